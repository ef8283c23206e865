/*
 * Tests the USB device port against a fake sysfs tree and a /dev folder built in a temporary
 * directory. Pseudo-terminal pairs stand in for the device nodes, so a test can read what the
 * device sends and write what it should receive. FakeSysfs lays out the devices, class and bus
 * folders. Loja fills them with a fixed mix of devices and points a TNerraDevice at them through
 * Preparar, which must run before enumerating or activating. The tests cover listing and naming,
 * the identification table, choosing and opening a device from the port text, timed and paced I/O,
 * log lines, and detecting kind and protocol.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "PtyPair.h"
#include "device/DeviceTestUtil.h"
#include "device/NerraDevice.h"
#include "device/NerraUSB.h"

using namespace nerra;
using namespace nerra::device;
using nerra::test::PtyPair;
using nerra::testing::ExpectMessage;
using nerra::testing::LogLines;
using nerra::testing::TempDir;
using nerra::testing::WriteFile;
namespace fs = std::filesystem;

namespace {

// A sysfs tree as the kernel lays it out: USB devices under devices/, their printer (usbmisc) and
// serial (tty) class devices below an interface folder, and the class and bus folders holding
// symbolic links to them. Device nodes live under a /dev of its own.
class FakeSysfs {
public:
    // Creates the class, bus and /dev/usb folders up front, so a shop with no devices still has
    // the folders the enumeration walks.
    explicit FakeSysfs(const TempDir& tmp) : fSys(tmp / "sys"), fDev(tmp / "dev") {
        fs::create_directories(fSys + "/class/usbmisc");
        fs::create_directories(fSys + "/class/tty");
        fs::create_directories(fSys + "/bus/usb/devices");
        fs::create_directories(fDev + "/usb");
    }
    const std::string& Sys() const { return fSys; }
    const std::string& Dev() const { return fDev; }

    // A USB device at the given location ("1-1"), with its descriptor's strings.
    void AddUSB(const std::string& loc, const std::string& vid, const std::string& pid,
                const std::string& manufacturer = "", const std::string& product = "") {
        std::string dir = UsbDir(loc);
        fs::create_directories(dir);
        // Each value ends in a newline, as real sysfs attribute files do, so the code that reads
        // them has to trim it.
        WriteFile(dir + "/idVendor", vid + "\n");
        WriteFile(dir + "/idProduct", pid + "\n");
        // An absent string leaves no file at all, as for a descriptor without that string (1-5 in
        // Loja).
        if (!manufacturer.empty()) WriteFile(dir + "/manufacturer", manufacturer + "\n");
        if (!product.empty()) WriteFile(dir + "/product", product + "\n");
        // The link is relative: three levels up from sys/bus/usb/devices is sys. So the link
        // resolves to sys/devices/pci0000:00/usb1/<loc>.
        fs::create_directory_symlink("../../../devices/pci0000:00/usb1/" + loc,
                                     fSys + "/bus/usb/devices/" + loc);
    }

    // A class device ("usbmisc"/"lp0", "tty"/"ttyUSB0") of that USB device, its node pointing at
    // target (a pseudo-terminal) when one is given.
    void AddNode(const std::string& loc, const std::string& cls, const std::string& name,
                 const std::string& target = "") {
        // The class device sits under the interface folder "<loc>:1.0". For example, "1-1" with
        // usbmisc lp0 gives devices/pci0000:00/usb1/1-1/1-1:1.0/usbmisc/lp0.
        std::string rel = "devices/pci0000:00/usb1/" + loc + "/" + loc + ":1.0/" +
                          (cls == "tty" ? "tty/" : "usbmisc/") + name;
        fs::create_directories(fSys + "/" + rel);
        // A tty node lives directly under dev and a printer node under dev/usb. This matches the
        // DEVNAME written to uevent.
        std::string devname = cls == "tty" ? name : "usb/" + name;
        WriteFile(fSys + "/" + rel + "/uevent", "MAJOR=180\nMINOR=0\nDEVNAME=" + devname + "\n");
        // Two levels up from class/<cls> is sys, so the class link reaches the class device
        // folder.
        fs::create_directory_symlink("../../" + rel, fSys + "/class/" + cls + "/" + name);
        // Without a target no node file is made, as for lp2 of 1-7.
        if (!target.empty()) fs::create_symlink(target, fDev + "/" + devname);
    }

private:
    std::string UsbDir(const std::string& loc) const { return fSys + "/devices/pci0000:00/usb1/" + loc; }
    std::string fSys, fDev;
};

// The usual shop: a USB printer on usblp, a printer behind a CDC serial port, a USB printer with
// no node, a label printer, a hub the table does not know, a printer the table does not know, and
// two entries that are not usable (garbage ids, a tty not on USB).
struct Loja {
    TempDir tmp;
    FakeSysfs sys{tmp};
    PtyPair lp0, acm0, lp1;
    Loja() {
        // 1-1 is in the table and has a usblp node on a pseudo-terminal.
        sys.AddUSB("1-1", "20d1", "7008", "ELGIN", "i9");
        sys.AddNode("1-1", "usbmisc", "lp0", lp0.SlavePath());
        // 1-2 is a CDC serial port. The listing shows it under the table's name, not under the
        // device's own strings.
        sys.AddUSB("1-2", "0483", "5743", "STM", "Virtual COM");
        sys.AddNode("1-2", "tty", "ttyACM0", acm0.SlavePath());
        // 1-3 and 1-5 have no node. They are still listed because the table knows them.
        sys.AddUSB("1-3", "04b8", "0e03", "EPSON", "TM-T20");
        // The hub never appears in the listing.
        sys.AddUSB("1-4", "1d6b", "0002", "Linux Foundation", "2.0 root hub");
        sys.AddUSB("1-5", "0a5f", "00d3");
        // 1-6 is not in the table, so it is listed under its own manufacturer and product strings.
        sys.AddUSB("1-6", "abcd", "1234", "ACME", "Thermal 80");
        sys.AddNode("1-6", "usbmisc", "lp1", lp1.SlavePath());
        // The vendor id is not hexadecimal, so this device is left out even though it has a class
        // entry.
        sys.AddUSB("1-7", "zz!", "0001");
        sys.AddNode("1-7", "usbmisc", "lp2");
        // A tty class device whose folder is not under a USB device. It is not listed.
        fs::create_directories(sys.Sys() + "/devices/platform/serial/tty/ttyUSB9");
        fs::create_directory_symlink("../../devices/platform/serial/tty/ttyUSB9",
                                     sys.Sys() + "/class/tty/ttyUSB9");
    }
    // A device port looking at this shop, with the built-in table.
    void Preparar(TNerraDevice& dev) const {
        // SetRaizes redirects the sysfs and /dev roots to the fake tree. The program folder only
        // holds a NerraUSBID.ini when a test writes one there.
        dev.WinUSB().SetRaizes(sys.Sys(), sys.Dev());
        dev.WinUSB().SetPastaPrograma(tmp / "programa");
    }
};

std::vector<std::string> Portas(TNerraDevice& dev) {
    std::vector<std::string> lista;
    // Wraps the out-parameter call in a returned list.
    dev.AcharPortasUSB(lista);
    return lista;
}

}  // namespace

// Enumeration and names -------------------------------------------------------------------

TEST(USBEnumeracao, ListsPrintersPortsThenKnownGenericDevices) {
    Loja loja;
    TNerraDevice dev;
    loja.Preparar(dev);
    // The expected order is printers with usblp nodes first, then serial ports, then node-less
    // devices the table knows. The hub, the unknown node-less device, the bad id and the non-USB
    // tty are all absent.
    EXPECT_EQ(Portas(dev), (std::vector<std::string>{
                               "USB:Elgin, I9",               // usblp, named from the table
                               "USB:ACME, Thermal 80",        // usblp, named by its own strings
                               "USB:Tanca,TP-550 (ttyACM0)",  // serial port carries its port name
                               "USB:Epson, TM-T20",           // no node, vendor known
                               "USB:Zebra, GC420t",           // label printer, no filter
                           }));
    // Devices() follows the port list index by index. Index 2 is the serial port, whose interface
    // is its tty node. Index 3 has no node, so its interface is empty.
    const auto& lista = dev.WinUSB().Devices();
    ASSERT_EQ(lista.size(), 5u);
    EXPECT_EQ(lista[0]->FDeviceInterface, loja.sys.Dev() + "/usb/lp0");
    // The hardware ID takes the upper-case hex form, although sysfs holds the ids in lower case.
    EXPECT_EQ(lista[0]->FHardwareID, "USB\\VID_20D1&PID_7008");
    EXPECT_EQ(lista[2]->FDeviceInterface, loja.sys.Dev() + "/ttyACM0");
    EXPECT_EQ(lista[3]->FDeviceInterface, "");
    EXPECT_EQ(lista[0]->DeviceKind(), htPOSPrinter);
    EXPECT_EQ(lista[0]->NerraProtocol(), 1);
    EXPECT_EQ(lista[4]->DeviceKind(), htLabelPrinter);
}

TEST(USBEnumeracao, KindFilterAppliesToDevicesWithoutNode) {
    Loja loja;
    TNerraDevice dev;
    loja.Preparar(dev);
    // With the POS printer filter, only the node-less Zebra label printer drops out. The other
    // four remain.
    dev.WinUSB().SetHardwareType(htPOSPrinter);
    auto lista = Portas(dev);
    EXPECT_EQ(lista.size(), 4u);
    EXPECT_EQ(std::count(lista.begin(), lista.end(), "USB:Zebra, GC420t"), 0);
}

TEST(USBEnumeracao, MissingSysfsGivesEmptyList) {
    TempDir tmp;
    TNerraDevice dev;
    // The roots point at a missing folder. The list is empty, and Ativar on a bare "USB" raises
    // and leaves the device inactive.
    dev.WinUSB().SetRaizes(tmp / "nada", tmp / "dev");
    EXPECT_TRUE(Portas(dev).empty());
    dev.SetPorta("USB");
    ExpectMessage([&] { dev.Ativar(); }, "Nenhum dispositivo USB encontrado");
    EXPECT_FALSE(dev.Ativo());
}

TEST(USBRegistro, IdsAndDisplayNames) {
    TNerraUSBWinDeviceAPI api;
    TNerraUSBWinDevice d(api);
    // An id that is not hexadecimal is rejected, and the message quotes it in brackets.
    ExpectMessage([&] { d.SetVendorID("12g4"); }, "VendorID inválido [12g4]");
    ExpectMessage([&] { d.SetProductID("x"); }, "ProductID inválido [x]");
    d.SetVendorID("20D1");
    d.SetProductID("7007");
    // Ids are stored in lower case.
    EXPECT_EQ(d.VendorID(), "20d1");
    EXPECT_EQ(d.DeviceName(), "Elgin, I7");  // a comma in the model: no vendor in front
    d.SetVendorID("0b1b");
    d.SetProductID("0003");
    EXPECT_EQ(d.DeviceName(), "Bematech, MP-4200 TH");
    EXPECT_EQ(d.NerraProtocol(), 2);
    d.SetVendorID("ffff");
    d.SetProductID("0001");
    // Ids the table does not know are shown as "vendor, product" from the raw ids.
    EXPECT_EQ(d.DeviceName(), "ffff, 0001");
    // A friendly name, once set, takes the place of the table name.
    d.FFrendlyName = "Impressora (ttyUSB1)";
    EXPECT_EQ(d.DeviceName(), "Impressora (ttyUSB1)");
    // The api holds no devices, so even index 0 raises.
    ExpectMessage([&] { api.Device(0); }, "Dispositivo USB num: 0 não existe");
}

TEST(USBRegistro, SerialPortNamesAreRenumberable) {
    // TrocarPortaSerial puts VCOM in place of a parenthesised COM or tty name, so a renumbered
    // port still compares equal. Parenthesised text that is not a port stays as it is.
    // PortaSerialDoNome extracts the tty name, or gives an empty string when there is none.
    EXPECT_EQ(TrocarPortaSerial("Porta (COM5) x"), "Porta (VCOM) x");
    EXPECT_EQ(TrocarPortaSerial("Tanca (ttyACM12)"), "Tanca (VCOM)");
    EXPECT_EQ(TrocarPortaSerial("Caixa (frente)"), "Caixa (frente)");
    EXPECT_EQ(PortaSerialDoNome("Prolific (ttyUSB0)"), "ttyUSB0");
    EXPECT_EQ(PortaSerialDoNome("Caixa (frente)"), "");
}

// The identification table -----------------------------------------------------------------

TEST(USBTabela, FileBesideProgramReplacesBuiltInTable) {
    Loja loja;
    fs::create_directories(loja.tmp / "programa");
    // The file mixes one good row with lines the parser must skip: a comment, a key before any
    // section, an empty key, a line without "=", and a section header missing its closing bracket,
    // whose following row is never read.
    WriteFile(loja.tmp / "programa/NerraUSBID.ini",
              "; ours\n"
              "linha sem secao=1\n"
              "[Vendors]\n"
              "20D1=Outra Marca\n"
              "=sem chave\n"
              "lixo\n"
              "[20d1]\n"
              "7008=Modelo X;2;5\n"
              "[abcd\n"
              "1234=nunca lido\n");
    TNerraDevice dev;
    loja.Preparar(dev);
    // The file replaces the whole built-in table. 20d1/7008 takes the file's names, and ACME still
    // uses its own strings. The node-less Epson and Zebra are no longer listed because the new
    // table does not know them.
    EXPECT_EQ(Portas(dev), (std::vector<std::string>{
                               "USB:Outra Marca, Modelo X", "USB:ACME, Thermal 80",
                               "USB:STM, Virtual COM (ttyACM0)",  // 0483 is gone with the old table
                           }));
    // The row "Modelo X;2;5" carries a kind and a protocol after the description. The checks
    // expect htLabelPrinter and 5.
    EXPECT_EQ(dev.WinUSB().Devices()[0]->DeviceKind(), htLabelPrinter);
    EXPECT_EQ(dev.WinUSB().Devices()[0]->NerraProtocol(), 5);
}

TEST(USBTabela, RowsWithMissingParts) {
    TNerraUSBIDDataBase tabela;
    std::string desc;
    // The outputs are preset to other values, so the checks show that Produto overwrote them. A
    // row with only a description gives htUnknown and 0.
    TNerraUSBHardwareType tipo = htFiscal;
    int protocolo = 9;
    EXPECT_TRUE(tabela.Produto("1753", "0b00", desc, tipo, protocolo));
    EXPECT_EQ(desc, "G250");
    EXPECT_EQ(tipo, htUnknown);
    EXPECT_EQ(protocolo, 0);
    EXPECT_TRUE(tabela.Produto("067b", "2303", desc, tipo, protocolo));
    EXPECT_EQ(desc, "USB-to-Serial Comm Port");
    // A known vendor with an unknown product gives false.
    EXPECT_FALSE(tabela.Produto("067b", "9999", desc, tipo, protocolo));
    ExpectMessage([&] { tabela.LoadFromFile("/nao/existe.ini"); }, "Arquivo: /nao/existe.ini não encontrado");
}

// Opening, sending, receiving --------------------------------------------------------------

TEST(USBConectar, ChoosesDeviceByPortText) {
    struct {
        const char* porta;
        int indice;  // into the list; -1 for a node given by path
    } casos[] = {
        {"USB", 0},
        {"usb:", 0},
        {"USB:elgin", 0},
        {"USB:ACME", 1},
        {"USB:Tanca,TP-550 (ttyACM3)", 2},  // the system renumbered the port
        {"USB:tanca,tp-550 (COM7)", 2},
    };
    Loja loja;
    // Each case uses a fresh device on the same shop. Desativar must close the node so the next
    // case can open it again.
    for (auto& c : casos) {
        TNerraDevice dev;
        loja.Preparar(dev);
        dev.SetPorta(c.porta);
        // A bare "USB" takes the first device. A name matches by prefix, in any case. A serial
        // port matches even after renumbering, or when it is written as COM.
        dev.Ativar();
        EXPECT_TRUE(dev.Ativo()) << c.porta;
        EXPECT_EQ(dev.WinUSB().DeviceIndex(), c.indice) << c.porta;
        dev.Desativar();
        EXPECT_FALSE(dev.WinUSB().Aberto());
    }
}

TEST(USBConectar, Failures) {
    Loja loja;
    struct {
        const char* porta;
        const char* msg;
    } casos[] = {
        {"USB:Nada", "Erro, dispositivo [USB:Nada] não encontrado"},
        {"USB:Epson", "Erro 00000013 ao abrir o Porta USB USB:Epson"},  // no driver gave it a node
        {"/dev/usb/lp97", "Erro 00000002 ao abrir o Porta USB /dev/usb/lp97"},
    };
    for (auto& c : casos) {
        TNerraDevice dev;
        loja.Preparar(dev);
        dev.SetPorta(c.porta);
        // Each case must raise exactly that message and leave the device inactive.
        ExpectMessage([&] { dev.Ativar(); }, c.msg);
        EXPECT_FALSE(dev.Ativo());
    }
}

TEST(USBIO, SendsAndReadsTheThreeWays) {
    Loja loja;
    TNerraDevice dev;
    loja.Preparar(dev);
    dev.SetPorta("USB:Elgin, I9");
    dev.Ativar();

    // The explicit length carries every byte, including ESC and one above 127. They must reach the
    // pseudo-terminal unchanged.
    dev.EnviaString(std::string("\x1b@ol\xe1", 5));
    EXPECT_EQ(loja.lp0.ReadExact(5, 2000), std::string("\x1b@ol\xe1", 5));

    // "12\r34" arrives as one packet, so the first read holds "34" back after the terminator.
    loja.lp0.Write("12\r34");
    EXPECT_EQ(dev.LeString(1000, 0, "\r"), "12");
    EXPECT_EQ(dev.LeString(1000, 0, ""), "34");  // the rest of the packet comes first

    loja.lp0.Write("AB");
    // A counted read returns exactly the two bytes asked for.
    EXPECT_EQ(dev.LeString(1000, 2, ""), "AB");
    dev.Desativar();
}

TEST(USBIO, TimeOutsAnswerWhatCameWithoutRaising) {
    Loja loja;
    TNerraDevice dev;
    loja.Preparar(dev);
    dev.SetPorta("USB:Elgin");
    dev.Ativar();

    loja.lp0.Write("ab");
    auto inicio = std::chrono::steady_clock::now();
    // Unlike TCP, a USB read that times out returns what arrived instead of raising. It returns
    // only after about the full 500 ms, since 4 bytes were asked for and 2 came.
    EXPECT_EQ(dev.LeString(500, 4, ""), "ab");
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(450));
    loja.lp0.Write("cd");
    EXPECT_EQ(dev.LeString(500, 4, ""), "cd");

    loja.lp0.Write("sem fim");
    EXPECT_EQ(dev.LeString(300, 0, "\n"), "");  // kept for the next read
    loja.lp0.Write("\n");
    // Once "\n" arrives, the held "sem fim" is returned without the terminator.
    EXPECT_EQ(dev.LeString(300, 0, "\n"), "sem fim");
    // With nothing pending, a read returns empty after its time-out.
    EXPECT_EQ(dev.LeString(200, 0, ""), "");
    dev.Desativar();
}

TEST(USBIO, PacedSendInPieces) {
    Loja loja;
    TNerraDevice dev;
    loja.Preparar(dev);
    dev.SetArqLOG(loja.tmp / "device.log");
    dev.SetSendBytesCount(4);
    dev.SetSendBytesInterval(1);
    dev.SetPorta("USB:Elgin");
    dev.Ativar();
    dev.EnviaString("0123456789");
    EXPECT_EQ(loja.lp0.ReadExact(10, 2000), "0123456789");
    auto linhas = LogLines(loja.tmp / "device.log");
    // Takes the lines from the EnviaString marker to the end of the log. Ten bytes at four per
    // piece give pieces of 4, 4 and 2, each followed by Sleep(1), and nothing else may follow.
    std::vector<std::string> envio(
        std::find(linhas.begin(), linhas.end(), "  TNerraDeviceWinUSB.EnviaString"), linhas.end());
    EXPECT_EQ(envio,
              (std::vector<std::string>{"  TNerraDeviceWinUSB.EnviaString", "  BytesToSend:4", "  Sleep(1)",
                                        "  BytesToSend:4", "  Sleep(1)", "  BytesToSend:2", "  Sleep(1)"}));
    dev.Desativar();
}

TEST(USBIO, DeviceGoneOrStalledFailsTheWrite) {
    Loja loja;
    TNerraDevice dev;
    loja.Preparar(dev);
    // The 300 ms time-out bounds the stalled write below.
    dev.SetTimeOutMilissegundos(300);
    dev.SetPorta("USB:Elgin");
    dev.Ativar();
    // Nobody reads the printer side: the write stops when the driver's queue is full.
    std::string muito(1 << 20, 'x');
    // The message carries the full byte count, 1 << 20 = 1048576.
    ExpectMessage([&] { dev.EnviaString(muito); }, "Erro TimeOut, ao enviar 1048576 bytes para USB");

    loja.lp0.CloseMaster();  // unplugged
    // After the unplug, a write fails at once with an error code rather than a time-out.
    ExpectMessage([&] { dev.EnviaString("abc"); }, "Erro 00000005, ao enviar 3 bytes para USB");
    EXPECT_EQ(dev.LeString(2000, 0, ""), "");  // at once, not after the time-out
    dev.Desativar();
    // Once the device is closed, the low-level send and receive raise instead of using the old
    // node.
    ExpectMessage([&] { dev.WinUSB().SendData("x"); }, "Dispositivo USB não está aberto");
    ExpectMessage([&] { dev.WinUSB().ReceivePacket(); }, "Dispositivo USB não está aberto");
}

TEST(USBIO, ListLogLinesCarryADash) {
    Loja loja;
    TNerraDevice dev;
    loja.Preparar(dev);
    std::string log = loja.tmp / "device.log";
    dev.SetArqLOG(log);
    dev.SetPorta("USB:Elgin");
    dev.Ativar();
    loja.lp0.Write(std::string("\x06", 1));
    EXPECT_EQ(dev.LeString(500, 1, ""), "\x06");
    auto linhas = LogLines(log);
    // The WinUSB layer's own log lines start with "- ". The line after ReceiveNumBytes reports the
    // time-out that is left. The bytes read are rendered with the control-byte names, so 0x06
    // shows as [ACK].
    auto de = std::find(linhas.begin(), linhas.end(), "- ReceiveNumBytes: BytesToRead: 1, TimeOut: 500");
    ASSERT_NE(de, linhas.end());
    EXPECT_EQ((de + 1)->rfind("- ReceivePacket: TimeOut: ", 0), 0u);  // what is left of the 500 ms
    EXPECT_NE(std::find(de, linhas.end(), "-   Buffer Lido: [ACK]"), linhas.end());

    std::vector<std::string> tratadas;
    // An OnLog handler that sets tratado to true takes over the WinUSB lines, and they are no
    // longer written to the file.
    dev.WinUSB().OnLog = [&](const std::string& linha, bool& tratado) {
        tratadas.push_back(linha);
        tratado = true;
    };
    size_t antes = LogLines(log).size();
    dev.LeString(100, 0, "");
    // The first line the handler gets names the time-out passed in, 100.
    EXPECT_EQ(tratadas.front(), "ReceivePacket: TimeOut: 100");
    EXPECT_EQ(LogLines(log).size(), antes + 2);  // only the device port's own lines
    dev.Desativar();
}

// Detection -------------------------------------------------------------------------------

TEST(USBDeteccao, KindAndModelFromThePortText) {
    struct {
        const char* porta;
        TNerraUSBHardwareType tipo;
        int protocolo;
        const char* portaDepois;
    } casos[] = {
        {"/dev/ttyACM0", htPOSPrinter, 10, "/dev/ttyACM0"},   // serial port named by the device
        {"USB:Tanca", htPOSPrinter, 10, "/dev/ttyACM0"},      // becomes that serial port
        {"USB:Elgin, I9", htPOSPrinter, 1, "USB:Elgin, I9"},  // no serial port: kept
        {"USB:Zebra", htLabelPrinter, 0, "USB:Zebra"},
        {"/dev/usb/lp0", htPOSPrinter, 1, "/dev/usb/lp0"},  // by device node
        {"/dev/ttyUSB5", htFiscal, 0, "/dev/ttyUSB5"},      // nothing matches: unchanged
        {"RAW:Caixa", htFiscal, 0, "RAW:Caixa"},            // not asked at all
    };
    Loja loja;
    for (auto& c : casos) {
        TNerraDevice dev;
        dev.WinUSB().SetRaizes(loja.sys.Sys(), "/dev");  // detection never opens the node
        dev.WinUSB().SetPastaPrograma(loja.tmp / "programa");
        dev.SetPorta(c.porta);
        // These presets differ from most expected values, so each check shows what detection
        // wrote.
        TNerraUSBHardwareType tipo = htFiscal;
        int protocolo = 99;
        dev.DetectarTipoEProtocoloDispositivoUSB(tipo, protocolo);
        EXPECT_EQ(tipo, c.tipo) << c.porta;
        EXPECT_EQ(protocolo, c.protocolo) << c.porta;
        // "USB:Tanca" gets its port text replaced by the tty node path. "USB:Elgin, I9" has no
        // serial port, so its text is kept.
        EXPECT_EQ(dev.Porta(), c.portaDepois) << c.porta;
    }
}

TEST(USBDeteccao, SwitchedPortIsSerial) {
    Loja loja;
    TNerraDevice dev;
    loja.Preparar(dev);
    dev.SetPorta("usb:tanca");
    TNerraUSBHardwareType tipo = htUnknown;
    int protocolo = 0;
    // The lower-case text still matches Tanca. After the switch to the tty node, the device treats
    // the port as serial.
    dev.DetectarTipoEProtocoloDispositivoUSB(tipo, protocolo);
    EXPECT_EQ(dev.Porta(), "/dev/ttyACM0");
    EXPECT_TRUE(dev.IsSerialPort());
}

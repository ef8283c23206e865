/*
 * Tests the TNerraDevice front end without hardware: port typing and storage, the transport each
 * type selects, activation and its log lines, settings with their ranges and defaults, the serial
 * parameter text, Assign, positioned printing into a file and the log format. Most tests set a
 * port with SetPorta, which deduces a type through DeduzirTipoPorta and picks the transport that
 * DeviceAtivo returns; Ativar then connects that transport. LoggedDevice gives each test its own
 * log file, and ClearLog drops setup lines so only the steps under test are compared. Printer-name
 * lookup is process-wide state, restored by PrinterLookupGuard.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>

#include "PtyPair.h"
#include "device/DeviceTestUtil.h"
#include "device/NerraDevice.h"
#include "device/NerraDeviceSerial.h"

using namespace nerra;
using namespace nerra::device;
using nerra::testing::ExpectMessage;
using nerra::testing::LogLines;
using nerra::testing::ReadFile;
using nerra::testing::TempDir;
using nerra::testing::WriteFile;

namespace {

// Raised by SetBaud, and by SetParamsString, for a baud outside 50 to 4000000.
const char* kBaudMsg =
    "Valor deve estar na faixa de 50 a 4000000.\nNormalmente os equipamentos Seriais utilizam: 9600";
// Raised by SetData, and by SetParamsString, for data bits outside 5 to 8.
const char* kDataMsg =
    "Valor deve estar na faixa de 5 a 8.\nNormalmente os equipamentos Seriais utilizam: 7 ou 8";
// The full parameter text of a new device: DeviceToString(false) names every key, even at its
// default value.
const char* kFullDefaults =
    "BAUD=9600 DATA=8 PARITY=N STOP=1 HANDSHAKE= MAXBANDWIDTH=0 SENDBYTESCOUNT=0 SENDBYTESINTERVAL=0";

// A device logging into a private folder.
struct LoggedDevice {
    TempDir tmp;
    std::string log = tmp / "device.log";
    TNerraDevice dev;
    LoggedDevice() { dev.SetArqLOG(log); }
    std::vector<std::string> Lines() { return LogLines(log); }
    // Removing the file makes the next Lines() start from the first later write.
    void ClearLog() { std::filesystem::remove(log); }
};

// Restores "no printer is installed" when a test that installed a lookup ends.
struct PrinterLookupGuard {
    // The lookup belongs to the process, not to one device, so it has to be undone.
    explicit PrinterLookupGuard(PrinterNameLookup lookup) { SetPrinterNameLookup(std::move(lookup)); }
    // Leaves no lookup, under which a plain name such as "Caixa" types as dtNenhum.
    ~PrinterLookupGuard() { SetPrinterNameLookup(nullptr); }
};

}  // namespace

// Port grammar ----------------------------------------------------------------------------

TEST(PortGrammar, DeducesTheDeviceType) {
    // Points the cases pin down: a .txt suffix wins over LPT and COM prefixes, and RAW: with an
    // empty name is still raw. A path under /dev that is not an existing file types as serial,
    // while /dev/null is a file and an upper-case /DEV path is a plain file. A UNC path no lookup
    // names is a file, and an unknown word or empty text is dtNenhum.
    struct {
        const char* porta;
        TNerraDeviceType tipo;
    } cases[] = {
        {"*", dtRawPrinter},
        {"NULL", dtNenhum},
        {"null", dtNenhum},
        {"NULL:x", dtNenhum},
        {"TCP:192.168.0.50:9100", dtTCP},
        {"tcp:balanca.local:4001", dtTCP},
        {"RAW:Caixa", dtRawPrinter},
        {"raw:", dtRawPrinter},
        {"BTH:00:11:22:33:44:55", dtBlueTooth},
        {"saida.txt", dtFile},
        {"SAIDA.TXT", dtFile},
        {"LPT1.txt", dtFile},  // .txt is tried before LPT and COM
        {"com1.Txt", dtFile},
        {"FILE:saida.prn", dtFile},
        {"file:/tmp/x", dtFile},
        {"LPT1", dtParallel},
        {"lpt2", dtParallel},
        {"/dev/lp0", dtParallel},
        {"COM1", dtSerial},
        {"com12", dtSerial},
        {"\\\\.\\COM3", dtSerial},
        {"/dev/ttyS0", dtSerial},
        {"/dev/ttyUSB0", dtSerial},
        {"/dev/ttyACM1", dtSerial},
        {"/dev/serial/by-id/usb-Prolific-if00-port0", dtSerial},
        {"/dev/pts/3", dtSerial},
        {"DLL", dtHook},
        {"dll:Elgin", dtHook},
        {"USB", dtUSB},
        {"usb:0", dtUSB},
        {"\\\\?\\usb#vid_0416&pid_5011", dtUSB},
        {"\\\\?\\USB#VID_0416", dtUSB},
        {"/dev/usb/lp0", dtUSB},
        {"\\\\servidor\\Caixa", dtFile},  // not an installed printer
        {"/tmp/saida.prn", dtFile},
        {"saidas/x.prn", dtFile},
        {"/dev/null", dtFile},
        {"/dev/balanca-que-nao-existe", dtSerial},  // never a file created under /dev
        {"/DEV/TTYS0", dtFile},                     // device paths keep their case
        {"XYZ", dtNenhum},
        {"", dtNenhum},
        {"Caixa", dtNenhum},  // no print system answers: no name is a printer
    };
    TNerraDevice dev;
    // EnumName turns both sides into names, so a failure prints dtSerial rather than a number,
    // followed by the port text.
    for (auto& c : cases) EXPECT_EQ(EnumName(dev.DeduzirTipoPorta(c.porta)), EnumName(c.tipo)) << c.porta;
}

TEST(PortGrammar, InstalledPrinterNames) {
    // The lookup receives the port text as given. Lowercasing here makes matches ignore case, so
    // CAIXA and the capitalised Balcao also count.
    PrinterLookupGuard guard([](const std::string& name) {
        return LowerCase(name) == "caixa" || LowerCase(name) == "\\\\servidor\\balcao";
    });
    TNerraDevice dev;
    EXPECT_EQ(dev.DeduzirTipoPorta("Caixa"), dtRawPrinter);
    EXPECT_EQ(dev.DeduzirTipoPorta("CAIXA"), dtRawPrinter);
    EXPECT_EQ(dev.DeduzirTipoPorta("\\\\servidor\\Balcao"), dtRawPrinter);
    // A UNC path the lookup does not know falls back to a file; a plain unknown name stays
    // dtNenhum.
    EXPECT_EQ(dev.DeduzirTipoPorta("\\\\servidor\\Outra"), dtFile);
    EXPECT_EQ(dev.DeduzirTipoPorta("Outra"), dtNenhum);
    EXPECT_EQ(dev.DeduzirTipoPorta("COM1"), dtSerial);  // earlier rules win
    // Clearing the lookup mid-test turns the same name back into dtNenhum; the guard clears it
    // again at the end.
    SetPrinterNameLookup(nullptr);
    EXPECT_EQ(dev.DeduzirTipoPorta("Caixa"), dtNenhum);
}

// A link to a device is the device it points at (a udev name, a simulator's --link); a link to
// anything else is still a file.
TEST(PortGrammar, LinksAreTypedByWhatTheyPointAt) {
    TempDir dir;
    nerra::test::PtyPair pty;
    const std::string balanca = dir / "balanca", saida = dir / "saida", nulo = dir / "nulo";
    WriteFile(dir / "alvo.prn", "");
    // The pty slave gives a real terminal device to link to, so no hardware is needed.
    ASSERT_EQ(symlink(pty.SlavePath().c_str(), balanca.c_str()), 0);
    ASSERT_EQ(symlink((dir / "alvo.prn").c_str(), saida.c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", nulo.c_str()), 0);
    TNerraDevice dev;
    // The link is followed: to a terminal it types as serial, and to a regular file or /dev/null
    // it types as a file.
    EXPECT_EQ(dev.DeduzirTipoPorta(balanca), dtSerial);
    EXPECT_EQ(dev.DeduzirTipoPorta(saida), dtFile);
    EXPECT_EQ(dev.DeduzirTipoPorta(nulo), dtFile);
}

TEST(PortGrammar, LogsTheTextAndTheAnswer) {
    LoggedDevice d;
    d.dev.DeduzirTipoPorta("com3");
    // The answer goes on its own line, indented two spaces under the call.
    EXPECT_EQ(d.Lines(), (std::vector<std::string>{"DeduzirTipoPorta(com3)", "  dtSerial"}));
}

// Port and type setters -------------------------------------------------------------------

TEST(Porta, StoresTrimmedTextAndSelectsTheType) {
    // COM and LPT names are trimmed and upper-cased; other texts keep their case, including TCP
    // hosts, file names and the dll keyword.
    struct {
        const char* in;
        const char* stored;
        TNerraDeviceType tipo;
    } cases[] = {
        {" com2 ", "COM2", dtSerial},
        {"lpt1", "LPT1", dtParallel},
        {"tcp:192.168.0.10:9100", "tcp:192.168.0.10:9100", dtTCP},
        {"raw:Caixa", "raw:Caixa", dtRawPrinter},
        {"lpt_saida.txt", "lpt_saida.txt", dtFile},  // a file name keeps its case
        {"/dev/ttyUSB0", "/dev/ttyUSB0", dtSerial},
        {"NULL", "NULL", dtNenhum},
        {"xyz", "xyz", dtNenhum},
        {"dll", "dll", dtHook},
    };
    for (auto& c : cases) {
        TNerraDevice dev;
        dev.SetPorta(c.in);
        EXPECT_EQ(dev.Porta(), c.stored) << c.in;
        // The stored text is normalised while the type is deduced, so both are checked.
        EXPECT_EQ(EnumName(dev.DeviceType()), EnumName(c.tipo)) << c.in;
    }
}

TEST(Porta, SelectsTheMatchingTransportAndItsPredicates) {
    TNerraDevice dev;
    dev.SetPorta("COM1");
    EXPECT_TRUE(dev.IsSerialPort());
    EXPECT_STREQ(dev.DeviceAtivo().ClassName(), "TNerraDeviceSerial");
    dev.SetPorta("TCP:h");
    EXPECT_TRUE(dev.IsTCPPort());
    EXPECT_STREQ(dev.DeviceAtivo().ClassName(), "TNerraDeviceTCP");
    dev.SetPorta("a.txt");
    EXPECT_TRUE(dev.IsTXTFilePort());
    // A .txt file and an LPT port both write through TNerraDeviceLPT.
    EXPECT_STREQ(dev.DeviceAtivo().ClassName(), "TNerraDeviceLPT");
    dev.SetPorta("LPT1");
    EXPECT_TRUE(dev.IsParallelPort());
    EXPECT_STREQ(dev.DeviceAtivo().ClassName(), "TNerraDeviceLPT");
    dev.SetPorta("RAW:x");
    EXPECT_TRUE(dev.IsRawPort());
    EXPECT_STREQ(dev.DeviceAtivo().ClassName(), "TNerraDeviceRaw");
    dev.SetPorta("DLL");
    EXPECT_TRUE(dev.IsDLLPort());
    EXPECT_STREQ(dev.DeviceAtivo().ClassName(), "TNerraDeviceHook");
    dev.SetPorta("USB");
    EXPECT_TRUE(dev.IsUSBPort());
    EXPECT_STREQ(dev.DeviceAtivo().ClassName(), "TNerraDeviceWinUSB");
    dev.SetPorta("BTH:x");
    EXPECT_STREQ(dev.DeviceAtivo().ClassName(), "TNerraDeviceBlueTooth");
    dev.SetPorta("NULL");
    // NULL falls back to the base transport class.
    EXPECT_STREQ(dev.DeviceAtivo().ClassName(), "TNerraDeviceClass");
}

TEST(Porta, LogLines) {
    LoggedDevice d;
    d.dev.SetPorta("tcp:10.0.0.1");
    d.dev.SetPorta("tcp:10.0.0.1");  // the same text: nothing at all
    // A new port logs the call, the type deduction and its answer, then SetDeviceType, which
    // deduces again to check the type against the text. The repeated call adds no line.
    EXPECT_EQ(d.Lines(), (std::vector<std::string>{"SetPorta(tcp:10.0.0.1)", "DeduzirTipoPorta(tcp:10.0.0.1)",
                                                   "  dtTCP", "SetDeviceType(dtTCP)",
                                                   "DeduzirTipoPorta(tcp:10.0.0.1)", "  dtTCP"}));
}

TEST(Porta, CannotChangeWhileActive) {
    LoggedDevice d;
    d.dev.SetPorta("NULL");
    d.dev.Ativar();
    // Repeating the current text while active passes because nothing changes.
    d.dev.SetPorta("NULL");  // the same text is allowed and does nothing
    // Drops the activation lines so only the failed change is compared.
    d.ClearLog();
    ExpectMessage([&] { d.dev.SetPorta("COM1"); }, "Não é possível mudar a Porta com o Dispositivo Ativo");
    EXPECT_EQ(d.dev.Porta(), "NULL");
    EXPECT_EQ(d.dev.DeviceType(), dtNenhum);
    EXPECT_TRUE(d.dev.Ativo());
    // The rejected call is still logged before its exception, and port, type and active state stay
    // as they were.
    EXPECT_EQ(d.Lines(),
              (std::vector<std::string>{"SetPorta(COM1)",
                                        "Exception: Não é possível mudar a Porta com o Dispositivo Ativo"}));
}

TEST(DeviceType, MustMatchThePortText) {
    const char* msg = "Tipo de dispositivo informado não condiz com o valor da Porta";
    struct {
        // Rules the cases show: a serial port may be forced to file or parallel, a .txt file to
        // serial, any port to dtNenhum and an untyped text to parallel. TCP and serial never swap,
        // and a serial port never becomes raw, hook, USB or Bluetooth. LPT1 may not become a file,
        // and an empty port takes no type.
        const char* porta;
        TNerraDeviceType tipo;
        bool allowed;
    } cases[] = {
        {"TCP:h", dtSerial, false}, {"COM1", dtTCP, false},    {"COM1", dtRawPrinter, false},
        {"COM1", dtHook, false},    {"COM1", dtUSB, false},    {"COM1", dtBlueTooth, false},
        {"LPT1", dtFile, false},    {"COM1", dtFile, true},    {"a.txt", dtSerial, true},
        {"COM1", dtParallel, true}, {"TCP:h", dtNenhum, true}, {"XYZ", dtParallel, true},
        {"", dtTCP, false},
    };
    for (auto& c : cases) {
        TNerraDevice dev;
        dev.SetPorta(c.porta);
        // Type and transport class are captured so a rejected change can be shown to leave both
        // untouched.
        TNerraDeviceType before = dev.DeviceType();
        std::string classBefore = dev.DeviceAtivo().ClassName();
        if (c.allowed) {
            dev.SetDeviceType(c.tipo);
            EXPECT_EQ(dev.DeviceType(), c.tipo) << c.porta << " " << EnumName(c.tipo);
        } else {
            ExpectMessage([&] { dev.SetDeviceType(c.tipo); }, msg);
            EXPECT_EQ(dev.DeviceType(), before) << c.porta << " " << EnumName(c.tipo);
            EXPECT_EQ(dev.DeviceAtivo().ClassName(), classBefore);
        }
    }
}

// Activation ------------------------------------------------------------------------------

TEST(Ativar, NullPortsWorkWithoutHardware) {
    // NULL matches in any case and with any suffix after a colon.
    for (const char* porta : {"NULL", "null", "NULL:x"}) {
        TNerraDevice dev;
        dev.SetPorta(porta);
        dev.Ativar();
        EXPECT_TRUE(dev.Ativo()) << porta;
        // Every call below is accepted without hardware: sends are dropped, reads give empty or
        // zero, and the link reports on line.
        dev.EnviaString("abc");
        dev.EnviaByte(27);
        EXPECT_EQ(dev.LeString(), "");
        EXPECT_EQ(dev.LeString(10, 5), "");
        EXPECT_EQ(dev.LeByte(10), 0);
        EXPECT_EQ(dev.BytesParaLer(), 0);
        EXPECT_TRUE(dev.EmLinha());
        dev.Limpar();
        dev.SetAtivo(false);
        EXPECT_FALSE(dev.Ativo());
    }
}

TEST(Ativar, LogLinesOfACycle) {
    LoggedDevice d;
    d.dev.SetPorta("NULL");
    d.ClearLog();
    d.dev.Ativar();
    d.dev.Ativar();  // already active: nothing
    // Control characters are logged by name in brackets, so CR and STX show as [CR] and [STX].
    d.dev.EnviaString("ab\r\x02");
    d.dev.EnviaByte(200);
    d.dev.LeString(0, 0, "\r");
    d.dev.LeString(250, 3, "");
    // A negative time-out is accepted and logged as given.
    d.dev.LeByte(-5);
    d.dev.Limpar();
    d.dev.BytesParaLer();
    d.dev.EmLinha(0);
    d.dev.EmLinha(3);
    d.dev.Desativar();
    d.dev.Desativar();  // already inactive: nothing
    // Each read logs its arguments, then its result indented two spaces, so an empty result leaves
    // a line of two spaces; booleans are written True. Activation logs the transport connect with
    // the 3000 ms default, and Desativar logs its disconnect.
    EXPECT_EQ(d.Lines(), (std::vector<std::string>{
                             "Ativar - Porta Nenhum: NULL",
                             "   TNerraDeviceClass.Conectar(NULL, 3000)",
                             "EnviaString(ab[CR][STX])",
                             "EnviaByte(200)",
                             "LeString(0, 0, [CR])",
                             "  ",
                             "LeString(250, 3, )",
                             "  ",
                             "LeByte(-5)",
                             "  0",
                             "Limpar",
                             "BytesParaLer: 0",
                             "EmLinha(0)",
                             "  True",
                             "EmLinha(3)",
                             "  True",
                             "Desativar",
                             "   TNerraDeviceClass.Desconectar(True)",
                         }));
}

TEST(Ativar, UnknownOrEmptyPortFails) {
    // Without a printer lookup, "Caixa" has no port type, so it fails like an empty or unknown
    // text.
    for (const char* porta : {"", "XYZ", "Caixa"}) {
        LoggedDevice d;
        d.dev.SetPorta(porta);
        d.ClearLog();
        ExpectMessage([&] { d.dev.Ativar(); }, "Porta não definida");
        EXPECT_FALSE(d.dev.Ativo()) << porta;
        // The activation line shows Nenhum as the type and repeats the raw port text, and the
        // exception line follows it.
        EXPECT_EQ(d.Lines(), (std::vector<std::string>{std::string("Ativar - Porta Nenhum: ") + porta,
                                                       "Exception: Porta não definida"}));
    }
}

TEST(Ativar, UsbAndBluetoothFailuresComeFromTheirTransports) {
    struct {
        const char* porta;
        const char* msg;
        bool logada;  // the USB device list raises directly; Bluetooth goes through the log
    } cases[] = {
        {"/dev/usb/lp99", "Erro 00000002 ao abrir o Porta USB /dev/usb/lp99", false},
        {"BTH:00:11:22:33:44:55", "Dispositivo [BTH:00:11:22:33:44:55] não encontrado ou não pareado", true},
    };
    for (auto& c : cases) {
        LoggedDevice d;
        d.dev.SetBlueToothManager(nullptr);  // no Bluetooth on this machine, whatever the host has
        d.dev.SetPorta(c.porta);
        ExpectMessage([&] { d.dev.Ativar(); }, c.msg);
        EXPECT_FALSE(d.dev.Ativo());
        auto lines = d.Lines();
        ASSERT_FALSE(lines.empty());
        // Compares whether the last line is the logged exception against logada, so the USB case
        // passes only when that line is something else.
        EXPECT_EQ(lines.back() == std::string("Exception: ") + c.msg, c.logada) << lines.back();
    }
}

// Settings --------------------------------------------------------------------------------

TEST(Settings, DefaultsAfterConstruction) {
    TNerraDevice dev;
    EXPECT_EQ(dev.Porta(), "");
    EXPECT_EQ(dev.DeviceType(), dtNenhum);
    EXPECT_FALSE(dev.Ativo());
    EXPECT_EQ(dev.TimeOutMilissegundos(), 3000);
    // Whole seconds derived from the 3000 ms default.
    EXPECT_EQ(dev.TimeOut(), 3);
    EXPECT_EQ(dev.SendBytesCount(), 0);
    EXPECT_EQ(dev.SendBytesInterval(), 0);
    // ProcessMessages starts on, and ParamsString is empty because every serial setting is at its
    // default.
    EXPECT_TRUE(dev.ProcessMessages());
    EXPECT_EQ(dev.ArqLOG(), "");
    EXPECT_FALSE(dev.TemArqLog());
    EXPECT_EQ(dev.MaxBandwidth(), 0);
    EXPECT_EQ(dev.Baud(), 9600);
    EXPECT_EQ(dev.Data(), 8);
    EXPECT_EQ(dev.Parity(), pNone);
    EXPECT_EQ(dev.Stop(), s1);
    EXPECT_EQ(dev.HandShake(), hsNenhum);
    EXPECT_FALSE(dev.SoftFlow());
    EXPECT_FALSE(dev.HardFlow());
    EXPECT_EQ(dev.PosImp().X, 0);
    EXPECT_EQ(dev.PosImp().Y, 0);
    EXPECT_FALSE(dev.HookAtivar());
    EXPECT_EQ(dev.ParamsString(), "");
}

TEST(Settings, TimeOutInSecondsAndMilliseconds) {
    struct {
        int segundos;
        int ms;
    } seconds[] = {{0, 1000}, {1, 1000}, {-4, 1000}, {2, 2000}, {30, 30000}};
    for (auto& c : seconds) {
        TNerraDevice dev;
        dev.SetTimeOut(c.segundos);
        EXPECT_EQ(dev.TimeOutMilissegundos(), c.ms) << c.segundos;
    }
    struct {
        int ms;
        int segundos;
    } millis[] = {{2500, 2}, {500, 1}, {999, 1}, {1000, 1}, {3999, 3}, {0, 1}};
    for (auto& c : millis) {
        TNerraDevice dev;
        dev.SetTimeOutMilissegundos(c.ms);
        EXPECT_EQ(dev.TimeOut(), c.segundos) << c.ms;
    }
}

TEST(Settings, LogLinesOnlyOnChange) {
    LoggedDevice d;
    d.dev.SetTimeOutMilissegundos(3000);  // unchanged: no line
    d.dev.SetTimeOut(3);                  // unchanged: no line
    // A change, since 0 becomes 1000 ms; the line keeps the value passed.
    d.dev.SetTimeOut(0);
    d.dev.SetTimeOutMilissegundos(2500);
    d.dev.SetMaxBandwidth(100);
    d.dev.SetNomeDocumento("  Cupom  ");
    EXPECT_EQ(d.Lines(), (std::vector<std::string>{"SetTimeOut(0)", "SetTimeOutMilissegundos(2500)",
                                                   "SetMaxBandwidth(100)", "SetNomeDocumento(  Cupom  )"}));
    EXPECT_EQ(d.dev.MaxBandwidth(), 0);  // the null transport keeps no limit
    // The log keeps the text as passed, while the stored name is trimmed.
    EXPECT_EQ(d.dev.NomeDocumento(), "Cupom");
}

TEST(Settings, NomeDocumentoDefaultsToTheClassName) {
    TNerraDevice dev;
    EXPECT_EQ(dev.NomeDocumento(), "TNerraDevice");
    // A blank name falls back to the class name instead of being stored.
    dev.SetNomeDocumento("   ");
    EXPECT_EQ(dev.NomeDocumento(), "TNerraDevice");
}

TEST(Settings, SendBytesCountIsNotNegative) {
    TNerraDevice dev;
    dev.SetSendBytesCount(-5);
    // A negative count is stored as 0.
    EXPECT_EQ(dev.SendBytesCount(), 0);
    dev.SetSendBytesCount(10);
    EXPECT_EQ(dev.SendBytesCount(), 10);
}

TEST(Settings, BaudAndDataRangesChangeNothing) {
    struct {
        int baud;
        bool ok;
    } bauds[] = {{49, false}, {4000001, false}, {0, false}, {50, true}, {4000000, true}, {19200, true}};
    for (auto& c : bauds) {
        LoggedDevice d;
        if (c.ok) {
            d.dev.SetBaud(c.baud);
            EXPECT_EQ(d.dev.Baud(), c.baud);
        } else {
            ExpectMessage([&] { d.dev.SetBaud(c.baud); }, kBaudMsg);
            // A rejected baud keeps the previous value and logs the exception as the last line.
            EXPECT_EQ(d.dev.Baud(), 9600) << c.baud;
            auto lines = d.Lines();
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), std::string("Exception: ") + kBaudMsg);
        }
    }
    struct {
        int data;
        bool ok;
    } datas[] = {{9, false}, {4, false}, {5, true}, {7, true}, {8, true}};
    for (auto& c : datas) {
        TNerraDevice dev;
        if (c.ok) {
            dev.SetData(c.data);
            EXPECT_EQ(dev.Data(), c.data);
        } else {
            ExpectMessage([&] { dev.SetData(c.data); }, kDataMsg);
            EXPECT_EQ(dev.Data(), 8) << c.data;
        }
    }
}

TEST(Settings, SetDefaultValuesResetsSerialSettingsAndPosition) {
    LoggedDevice d;
    d.dev.SetBaud(19200);
    // RTS/CTS also turns HardFlow on, which the reset must clear.
    d.dev.SetHandShake(hsRTS_CTS);
    d.dev.SetSendBytesCount(4);
    d.ClearLog();
    d.dev.SetDefaultValues();
    EXPECT_EQ(d.dev.Baud(), 9600);
    EXPECT_EQ(d.dev.HandShake(), hsNenhum);
    EXPECT_FALSE(d.dev.HardFlow());
    EXPECT_EQ(d.dev.SendBytesCount(), 4);  // pacing is not a serial setting
    // The reset logs its own name first.
    EXPECT_EQ(d.Lines().front(), "SetDefaultValues");
}

// Parameter text --------------------------------------------------------------------------

TEST(ParamsString, ReadsWhatItWasGiven) {
    // Rules the cases show: keys come out upper-case in a fixed order, and only values off their
    // defaults are written, so an empty or invalid text gives an empty string. Parity words reduce
    // to their first letter. STOP accepts 1,5 and 2 but not 3. RTS/CTS adds HARDFLOW and XON/XOFF
    // adds SOFTFLOW, DTR/DSR adds neither, and a bare SOFTFLOW or HARDFLOW sets the matching
    // handshake. Non-numeric values are ignored.
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"BAUD=19200 PARITY=E", "BAUD=19200 PARITY=E"},
        {"baud = 4800 data=7 parity=odd stop=2", "BAUD=4800 DATA=7 PARITY=O STOP=2"},
        {"PARITY=X", ""},  // not E, M, N, O or S: parity stays N
        {"PARITY=", ""},
        {"parity=Space", "PARITY=S"},
        {"STOP=1,5", "STOP=1,5"},
        {"STOP=3", ""},
        {"HANDSHAKE=RTS/CTS", "HANDSHAKE=RTS/CTS HARDFLOW"},
        {"HANDSHAKE=DTR/DSR", "HANDSHAKE=DTR/DSR"},
        {"SOFTFLOW", "HANDSHAKE=XON/XOFF SOFTFLOW"},
        {"HARDFLOW", "HANDSHAKE=RTS/CTS HARDFLOW"},
        {"BAUD=abc DATA=", ""},
        {"SENDBYTESCOUNT=10 SENDBYTESINTERVAL=50", "SENDBYTESCOUNT=10 SENDBYTESINTERVAL=50"},
        {"  BAUD=115200   DATA=7 PARITY=E STOP=2 HANDSHAKE=XON/XOFF  ",
         "BAUD=115200 DATA=7 PARITY=E STOP=2 HANDSHAKE=XON/XOFF SOFTFLOW"},
    };
    for (auto& c : cases) {
        TNerraDevice dev;
        dev.SetParamsString(c.in);
        // The quotes make leading and trailing spaces visible in a failure.
        EXPECT_EQ(dev.ParamsString(), c.out) << "'" << c.in << "'";
    }
}

TEST(ParamsString, WritingResetsTheSerialSettingsFirst) {
    TNerraDevice dev;
    dev.SetParamsString("BAUD=19200 PARITY=E");
    EXPECT_EQ(dev.Baud(), 19200);
    EXPECT_EQ(dev.Parity(), pEven);
    // Keys the text leaves out return to their defaults instead of keeping earlier values.
    EXPECT_EQ(dev.Data(), 8);
    EXPECT_EQ(dev.Stop(), s1);
    dev.SetData(7);
    dev.SetSendBytesCount(3);
    // An empty text resets baud, parity and data, but SendBytesCount stays 3 and so appears in
    // ParamsString.
    dev.SetParamsString("");
    EXPECT_EQ(dev.Baud(), 9600);
    EXPECT_EQ(dev.Parity(), pNone);
    EXPECT_EQ(dev.Data(), 8);
    EXPECT_EQ(dev.SendBytesCount(), 3);  // pacing is kept when the text does not name it
    EXPECT_EQ(dev.ParamsString(), "SENDBYTESCOUNT=3");
}

TEST(ParamsString, BadBaudFailsAfterTheReset) {
    LoggedDevice d;
    d.dev.SetData(7);
    // The reset runs before the baud is checked, so the earlier SetData(7) is lost. Data ends at
    // 8, so the text's DATA=7 is not applied either.
    ExpectMessage([&] { d.dev.SetParamsString("BAUD=10 DATA=7"); }, kBaudMsg);
    EXPECT_EQ(d.dev.Baud(), 9600);
    EXPECT_EQ(d.dev.Data(), 8);
    auto lines = d.Lines();
    // The call is logged before the failure, though not as the last line.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "SetParamsString(BAUD=10 DATA=7)"), lines.end());
    // Data bits out of range in the text raise the data message.
    ExpectMessage([&] { d.dev.SetParamsString("DATA=9"); }, kDataMsg);
}

TEST(ParamsString, FullFormAndItsLogLine) {
    LoggedDevice d;
    // Unlike ParamsString, this writes every key, defaults included, and logs the result after "
    // DeviceToString: ".
    EXPECT_EQ(d.dev.DeviceToString(false), kFullDefaults);
    auto lines = d.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), std::string("  DeviceToString: ") + kFullDefaults);
    d.dev.SetSendBytesInterval(20);
    // HARDFLOW follows from RTS/CTS and is written right after HANDSHAKE.
    d.dev.SetHandShake(hsRTS_CTS);
    EXPECT_EQ(d.dev.DeviceToString(false),
              "BAUD=9600 DATA=8 PARITY=N STOP=1 HANDSHAKE=RTS/CTS HARDFLOW MAXBANDWIDTH=0 SENDBYTESCOUNT=0 "
              "SENDBYTESINTERVAL=20");
}

// Assign ----------------------------------------------------------------------------------

TEST(Assign, CopiesSettingsButNotPortTimeOutNameOrLog) {
    TNerraDevice src;
    src.SetBaud(19200);
    src.SetData(7);
    src.SetParity(pEven);
    src.SetStop(s2);
    src.SetSendBytesCount(5);
    src.SetSendBytesInterval(10);
    src.SetHandShake(hsRTS_CTS);
    src.SetProcessMessages(false);
    std::string enviado;
    // The hook captures enviado by reference, so calling the copy's hook after Assign still
    // appends here.
    src.SetHookEnviaString([&](const Bytes& b) { enviado += b; });
    src.SetHookAtivar([](const std::string&, const std::string&) {});
    src.SetPorta("COM4");
    src.SetTimeOutMilissegundos(700);
    src.SetNomeDocumento("Doc");

    TempDir tmp;
    TNerraDevice dst;
    // The log path is set before Assign to show that Assign keeps it.
    dst.SetArqLOG(tmp / "dst.log");
    dst.Assign(src);
    EXPECT_EQ(dst.Baud(), 19200);
    EXPECT_EQ(dst.Data(), 7);
    EXPECT_EQ(dst.Parity(), pEven);
    EXPECT_EQ(dst.Stop(), s2);
    EXPECT_EQ(dst.SendBytesCount(), 5);
    EXPECT_EQ(dst.SendBytesInterval(), 10);
    EXPECT_EQ(dst.HandShake(), hsRTS_CTS);
    EXPECT_TRUE(dst.HardFlow());
    EXPECT_FALSE(dst.SoftFlow());
    EXPECT_FALSE(dst.ProcessMessages());
    EXPECT_TRUE(dst.HookAtivar());
    EXPECT_FALSE(dst.HookLeString());
    // Calling the copied hook shows the callable itself came over, not just a flag.
    dst.HookEnviaString()("x");
    EXPECT_EQ(enviado, "x");
    // Port, time-out, document name and log path keep dst's own values.
    EXPECT_EQ(dst.Porta(), "");
    EXPECT_EQ(dst.TimeOutMilissegundos(), 3000);
    EXPECT_EQ(dst.NomeDocumento(), "TNerraDevice");
    EXPECT_EQ(dst.ArqLOG(), tmp / "dst.log");
    // Every setting that ParamsString covers matches between the two devices.
    EXPECT_EQ(dst.ParamsString(), src.ParamsString());
}

// Positioned printing ---------------------------------------------------------------------

TEST(ImprimePos, MovesWithLineFeedsSpacesAndFormFeeds) {
    TempDir tmp;
    std::string arq = tmp / "imp.txt";
    TNerraDevice dev;
    // A file path types as dtFile, so each ImprimePos writes straight into arq.
    dev.SetPorta(arq);
    dev.Ativar();
    dev.ImprimePos(2, 5, "A");
    EXPECT_EQ(ReadFile(arq), "\n\n     A");
    EXPECT_EQ(dev.PosImp().X, 2);
    EXPECT_EQ(dev.PosImp().Y, 6);
    // Moving from column 6 to 8 takes two spaces; after "BC" the column is 10.
    dev.ImprimePos(2, 8, "BC");  // same line, further right: spaces only
    EXPECT_EQ(ReadFile(arq), "\n\n     A  BC");
    EXPECT_EQ(dev.PosImp().Y, 10);
    // Column 1 is left of 10, so a carriage return goes back to column 0 and one space reaches
    // column 1.
    dev.ImprimePos(2, 1, "D");  // left of the column: CR, then spaces
    EXPECT_EQ(ReadFile(arq), "\n\n     A  BC\r D");
    dev.ImprimePos(1, 0, "E");  // above the line: form feed first
    EXPECT_EQ(ReadFile(arq), "\n\n     A  BC\r D\f\n\rE");
    EXPECT_EQ(dev.PosImp().X, 1);
    EXPECT_EQ(dev.PosImp().Y, 1);
    // Nothing for an empty text or a negative coordinate.
    dev.ImprimePos(3, 3, "");
    dev.ImprimePos(-1, 3, "x");
    dev.ImprimePos(3, -1, "x");
    EXPECT_EQ(ReadFile(arq), "\n\n     A  BC\r D\f\n\rE");
    // Eject sends a form feed and sets the line back to 0.
    dev.Eject();
    EXPECT_EQ(dev.PosImp().X, 0);
    EXPECT_EQ(ReadFile(arq).back(), '\f');
    dev.Desativar();
}

// Logging ---------------------------------------------------------------------------------

TEST(GravaLog, StampIsLocalDayMonthAndTime) {
    TempDir tmp;
    std::string log = tmp / "l.txt";
    TNerraDevice dev;
    // With no log file set, the call writes nothing.
    dev.GravaLog("nada");  // no log file: nothing
    dev.SetArqLOG(log);
    std::time_t before = std::time(nullptr);
    // false writes control characters as they are; true writes them by name, so \x02 becomes
    // [STX].
    dev.GravaLog("texto \x02", false);
    dev.GravaLog("texto \x02", true);
    std::string text = ReadFile(log);
    struct tm t;
    localtime_r(&before, &t);
    char dayMonth[32];
    // The stamp uses local time, day first and then month, each in two digits.
    std::snprintf(dayMonth, sizeof dayMonth, "%02d/%02d", t.tm_mday, t.tm_mon + 1);
    ASSERT_GE(text.size(), 9u);
    // "-- dd/mm " is nine characters; the time follows and is not compared.
    EXPECT_EQ(text.substr(0, 9), std::string("-- ") + dayMonth + " ");  // unless midnight passed just now
    EXPECT_EQ(LogLines(log), (std::vector<std::string>{"texto \x02", "texto [STX]"}));
}

TEST(GravaLog, DoExceptionLogsTypeAndMessageAndKeepsTheType) {
    LoggedDevice d;
    try {
        // DoException logs the error and throws it again.
        d.dev.DoException(ESerialError(9997, "Communication error 9997: Timeout during operation"));
        FAIL();
    } catch (const ECommError& e) {
        EXPECT_EQ(e.Code(), 9997);
        EXPECT_STREQ(e.ClassName(), "ESerialError");
    }
    // The log line is the class name, a colon and the message.
    EXPECT_EQ(d.Lines(),
              (std::vector<std::string>{"ESerialError: Communication error 9997: Timeout during operation"}));
}

TEST(GravaLog, DestroyIsTheLastLine) {
    TempDir tmp;
    std::string log = tmp / "l.txt";
    {
        TNerraDevice dev;
        dev.SetArqLOG(log);
        dev.SetPorta("NULL");
        dev.Ativar();
    }
    auto lines = LogLines(log);
    ASSERT_FALSE(lines.empty());
    // Destruction writes Destroy as the final log line.
    EXPECT_EQ(lines.back(), "Destroy");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Desativar"), 0);  // destruction does not deactivate
}

// Receipt printers driven through their makers' libraries, with fake libraries built for the
// tests: each exports the maker's functions, records the calls and answers what the test sets.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "posprinter/NerraPosPrinterAdapters.h"
#include "posprinter/PosTestUtil.h"

using namespace nerra;
using namespace nerra::posprinter;
using namespace nerra::posprinter::teste;

namespace {

// Runs f and expects an exception derived from Exception with exactly this message. If nothing is
// thrown, that is a non-fatal failure and the test goes on. An exception of any other type passes
// through uncaught.
template <typename F>
void EsperaMensagem(F f, const std::string& mensagem) {
    try {
        f();
        ADD_FAILURE() << "esperava o erro: " << mensagem;
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.Message()), mensagem);
    }
}

bool Carregada(const std::string& caminho) {
    // RTLD_NOLOAD returns a handle only for a library already in the process and never loads one.
    void* h = ::dlopen(caminho.c_str(), RTLD_NOW | RTLD_NOLOAD);
    // The dlclose drops the reference that the check itself added, so checking does not keep the
    // library alive.
    if (h) ::dlclose(h);
    return h != nullptr;
}

// A folder standing for the executable's, with copies of the chosen fake libraries. The test
// keeps each copy loaded itself, so the calls recorded stay readable after an adapter is gone.
class Bibliotecas {
public:
    Bibliotecas(bool elgin, bool epson, bool manter = true) {
        // Each copy is named like the real library (the adapter's Biblioteca), so the adapters
        // find it in this folder. With manter false, loading and unloading are left entirely to
        // the adapter.
        if (elgin) Copiar(NERRA_FAKE_HPRT, TElginUSBPrinter::Biblioteca, manter);
        if (epson) Copiar(NERRA_FAKE_EPSON, TEpsonUSBPrinter::Biblioteca, manter);
        // pasta / "" yields the folder path with a trailing separator.
        SetPastaBibliotecasFabricantes(pasta / "");
    }
    ~Bibliotecas() {
        // The folder setting is cleared before the test's handles close. The copies themselves are
        // removed when pasta is destroyed after this body.
        SetPastaBibliotecasFabricantes("");
        for (auto& [nome, h] : fHandles) ::dlclose(h);
    }
    void Copiar(const std::string& origem, const std::string& nome, bool manter) {
        // copy_file throws when the name is already in the folder, so each library can be copied
        // once per Bibliotecas.
        std::filesystem::copy_file(origem, pasta / nome);
        if (!manter) return;
        void* h = ::dlopen((pasta / nome).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) throw std::runtime_error(::dlerror());
        fHandles[nome] = h;
    }
    template <typename F>
    F* Funcao(const std::string& lib, const char* nome) {
        // fHandles.at throws std::out_of_range for a library the test did not keep loaded, so
        // Registro, Definir and DefinirTexto need manter true.
        return reinterpret_cast<F*>(::dlsym(fHandles.at(lib), nome));
    }
    // This is the fake's record of calls, one line per call, written as Name(arguments).
    std::string Registro(const std::string& lib) { return Funcao<const char*()>(lib, "FakeRegistro")(); }
    void Definir(const std::string& lib, const char* funcao, int valor) {
        // Sets the integer the fake returns from the named function, as with PrtPortOpenW at -1 or
        // ComandoTX at 0 below.
        Funcao<void(const char*, int)>(lib, "FakeDefinir")(funcao, valor);
    }
    void DefinirTexto(const std::string& lib, const char* funcao, const char* texto) {
        // Sets the text the fake hands back from the named function, such as the PrtDirectIO
        // answer or the Le_Status_Slip string.
        Funcao<void(const char*, const char*)>(lib, "FakeDefinirTexto")(funcao, texto);
    }
    std::string Elgin() { return Registro(TElginUSBPrinter::Biblioteca); }
    std::string Epson() { return Registro(TEpsonUSBPrinter::Biblioteca); }

    PastaTemp pasta;

private:
    std::map<std::string, void*> fHandles;
};

// A POS printer on a "DLL" port, set up as its activation does, with its device opened.
void Preparar(TNerraPosPrinter& pos, const std::string& porta) {
    pos.SetPorta(porta);
    // AtualizarHookFabricante chooses the adapter from the port just set. Calling it again after
    // SetPorta is how these tests switch or drop adapters.
    AtualizarHookFabricante(pos);
}

}  // namespace

// Choosing the adapter ---------------------------------------------------------------------

TEST(HookFabricante, BrandFromPortOrFirstLibraryPresent) {
    // When both libraries are present, a plain DLL port picks TElginUSBPrinter. A brand after
    // "DLL:" is matched ignoring case and surrounding blanks.
    struct {
        bool elgin, epson;
        const char* porta;
        const char* classe;
    } casos[] = {
        {true, true, "DLL", "TElginUSBPrinter"},  // registered first
        {false, true, "DLL", "TEpsonUSBPrinter"},      {true, false, "dll", "TElginUSBPrinter"},
        {true, true, "DLL:epson", "TEpsonUSBPrinter"}, {true, true, "DLL: Elgin ", "TElginUSBPrinter"},
    };
    for (auto& c : casos) {
        Bibliotecas libs(c.elgin, c.epson);
        TNerraPosPrinter pos;
        Preparar(pos, c.porta);
        TNerraPosPrinterHook* a = AdaptadorInstalado(pos.Device());
        ASSERT_NE(a, nullptr) << c.porta;
        EXPECT_STREQ(a->ClassName(), c.classe) << c.porta;
        EXPECT_TRUE(a->Initialized());
        // Whichever adapter is chosen, the printer model becomes ppEscPosEpson.
        EXPECT_EQ(pos.Modelo(), ppEscPosEpson);
    }
}

TEST(HookFabricante, NoLibraryOrUnknownBrand) {
    Bibliotecas libs(false, false);
    TNerraPosPrinter pos;
    // A DLL port with neither a library nor a brand fails before any adapter is made.
    EsperaMensagem([&] { Preparar(pos, "DLL"); }, "Nenhuma biblioteca de modo USB encontrada");
    EsperaMensagem([&] { Preparar(pos, "DLL:BEMATECH"); }, "Marca BEMATECH, não tem suporte em modo USB");
    // The brand named is used even without its library: the failure comes when binding.
    EsperaMensagem([&] { Preparar(pos, "DLL:EPSON"); },
                   "Erro ao carregar a função: IniciaPorta na Biblioteca: libInterfaceEpsonNF.so");
    // None of the three failed preparations leaves an adapter behind.
    EXPECT_EQ(AdaptadorInstalado(pos.Device()), nullptr);
    EXPECT_THROW(Preparar(pos, "DLL:BEMATECH"), EPosPrinterException);
    // The two refusals are different types: an unknown brand raises EPosPrinterException, while a
    // library that cannot be bound raises ENerraPosPrinterHook.
    EXPECT_THROW(Preparar(pos, "DLL:EPSON"), ENerraPosPrinterHook);
}

TEST(HookFabricante, SameBrandKeepsTheAdapterOtherPortsReleaseIt) {
    Bibliotecas libs(true, false, false);  // not kept loaded by the test: unloading must show
    // The test never loads this copy itself, so Carregada reflects only the adapter's own load.
    std::string caminho = libs.pasta / TElginUSBPrinter::Biblioteca;
    TNerraPosPrinter pos;
    Preparar(pos, "DLL");
    TNerraPosPrinterHook* primeiro = AdaptadorInstalado(pos.Device());
    pos.Device().Ativar();
    pos.Device().Desativar();
    pos.SetPorta("DLL:ELGIN");
    AtualizarHookFabricante(pos);
    // Naming the brand that the plain DLL port had already chosen keeps the very same adapter,
    // even after an activation in between.
    EXPECT_EQ(AdaptadorInstalado(pos.Device()), primeiro);
    EXPECT_TRUE(Carregada(caminho));

    pos.SetPorta("NULL");
    // A port that is not DLL removes the adapter and stops sending through the hook. Because the
    // test holds no handle, the library leaves the process.
    AtualizarHookFabricante(pos);
    EXPECT_EQ(AdaptadorInstalado(pos.Device()), nullptr);
    EXPECT_FALSE(pos.Device().HookEnviaString());
    EXPECT_FALSE(Carregada(caminho));  // every load undone
}

TEST(HookFabricante, LibraryMissingAFunctionLeavesNothingLoaded) {
    Bibliotecas libs(false, false);
    // The incomplete fake is copied under the Epson name and not kept loaded, so only the
    // adapter's failed load could keep it in the process.
    libs.Copiar(NERRA_FAKE_EPSON_INCOMPLETA, TEpsonUSBPrinter::Biblioteca, false);
    TNerraPosPrinter pos;
    EsperaMensagem([&] { Preparar(pos, "DLL"); },
                   "Erro ao carregar a função: LeMICR na Biblioteca: libInterfaceEpsonNF.so");
    EXPECT_EQ(AdaptadorInstalado(pos.Device()), nullptr);
    // Binding stopped at LeMICR, and the library was unloaded anyway.
    EXPECT_FALSE(Carregada(libs.pasta / TEpsonUSBPrinter::Biblioteca));
}

// Elgin ------------------------------------------------------------------------------------

TEST(HookElgin, OpensWritesReadsAndClosesThroughTheLibrary) {
    Bibliotecas libs(true, false);
    // This is the fake's answer for a PrtDirectIO read, which LeString must return unchanged.
    libs.DefinirTexto(TElginUSBPrinter::Biblioteca, "PrtDirectIO", "\x12OK");
    {
        TNerraPosPrinter pos;
        Preparar(pos, "DLL:ELGIN");
        auto& dev = pos.Device();
        dev.Ativar();
        dev.EnviaString("\x1b@Ola");
        EXPECT_EQ(dev.LeString(200, 3, ""), "\x12OK");
        dev.Desativar();
        // The record shows one creation, one open, the write as hex, a single read asking for
        // 1024, and one close.
        EXPECT_EQ(libs.Elgin(),
                  "PrtPrinterCreatorW(i7)\n"
                  "PrtPortOpenW(USB)\n"
                  "PrtDirectIO(W:1B404F6C61)\n"
                  "PrtDirectIO(R:1024)\n"
                  "PrtPortClose()\n");
    }
    // Destroying pos after Desativar must not close the port a second time.
    EXPECT_EQ(libs.Elgin().find("PrtPortClose()\nPrtPortClose"), std::string::npos);  // closed once
}

TEST(HookElgin, LibraryRefusals) {
    {
        Bibliotecas libs(true, false);
        // A nonzero code from PrtPrinterCreatorW fails the preparation, and that code appears in
        // the message.
        libs.Definir(TElginUSBPrinter::Biblioteca, "PrtPrinterCreatorW", 7);
        TNerraPosPrinter pos;
        EsperaMensagem([&] { Preparar(pos, "DLL"); },
                       "Erro ao criar instância do Objeto da impressora ELGIN: 7");
        EXPECT_EQ(AdaptadorInstalado(pos.Device()), nullptr);
    }
    {
        Bibliotecas libs(true, false);
        // With PrtPortOpenW at -1, preparation still succeeds, but activation fails.
        libs.Definir(TElginUSBPrinter::Biblioteca, "PrtPortOpenW", -1);
        TNerraPosPrinter pos;
        Preparar(pos, "DLL");
        EsperaMensagem([&] { pos.Device().Ativar(); }, "Erro ao Abrir porta USB da impressora ELGIN");
        EXPECT_FALSE(pos.Device().Ativo());
        TNerraPosPrinterHook* a = AdaptadorInstalado(pos.Device());
        // After the failed open the adapter stays installed, but it is not connected, its port is
        // empty, and it refuses writes on its own.
        EXPECT_FALSE(a->Connected());
        EXPECT_EQ(a->Port(), "");
        EsperaMensagem([&] { a->WriteData("x"); }, "Não conectado a impressora ELGIN");
    }
}

// Epson ------------------------------------------------------------------------------------

TEST(HookEpson, StatusRequestsAnsweredFromTheLibrary) {
    // Each row holds the request sent, the fake function whose integer the adapter translates,
    // that integer, and the single byte expected back. For 10 04 02, Le_Status 32 gives 20, 0
    // gives 40 and 24 gives 00. 10 04 03 has no translation and gives 00.
    struct {
        const char* pedido;
        const char* funcao;
        int valor;
        int byte;
    } casos[] = {
        {"\x10\x04\x02", "Le_Status", 32, 0x20},       {"\x10\x04\x02", "Le_Status", 0, 0x40},
        {"\x10\x04\x02", "Le_Status", 9, 0x04},        {"\x10\x04\x02", "Le_Status", 24, 0x00},
        {"\x10\x04\x04", "Le_Status", 5, 0x04},        {"\x10\x04\x04", "Le_Status", 32, 0x40},
        {"\x10\x04\x01", "Le_Status_Gaveta", 2, 0x04}, {"\x10\x04\x01", "Le_Status_Gaveta", 1, 0x00},
        {"\x10\x04\x03", "Le_Status", 32, 0x00},  // a request the library has no answer for
    };
    Bibliotecas libs(false, true);
    TNerraPosPrinter pos;
    Preparar(pos, "DLL:EPSON");
    auto& dev = pos.Device();
    dev.Ativar();
    for (auto& c : casos) {
        // The value is set before each request, so each request reads the value of its own row.
        libs.Definir(TEpsonUSBPrinter::Biblioteca, c.funcao, c.valor);
        dev.EnviaString(c.pedido);
        EXPECT_EQ(dev.LeString(200, 1, ""), Bytes(1, static_cast<char>(c.byte)))
            << c.funcao << " " << c.valor;
    }
    // The adapter answers status requests itself, so none of them reaches ComandoTX.
    EXPECT_EQ(libs.Epson().find("ComandoTX"), std::string::npos);  // nothing of it was sent
    dev.Desativar();
}

TEST(HookEpson, SlipStatusReadsByPosition) {
    struct {
        const char* slip;
        int byte;
    } casos[] = {{"111", 0x0E}, {"000", 0x66}, {"1", 0x6E}, {" 11", 0x06}};
    Bibliotecas libs(false, true);
    TNerraPosPrinter pos;
    Preparar(pos, "DLL:EPSON");
    pos.Device().Ativar();
    for (auto& c : casos) {
        libs.DefinirTexto(TEpsonUSBPrinter::Biblioteca, "Le_Status_Slip", c.slip);
        pos.Device().EnviaString("\x10\x04\x05");
        EXPECT_EQ(pos.Device().LeString(200, 1, ""), Bytes(1, static_cast<char>(c.byte))) << c.slip;
    }
    // The adapter passes the library a buffer of four blanks to fill.
    EXPECT_NE(libs.Epson().find("Le_Status_Slip(    )"), std::string::npos);  // four blanks given
}

TEST(HookEpson, IdentificationAndPrintData) {
    Bibliotecas libs(false, true);
    // The trailing blanks of this text are dropped in the 1D 49 43 answer.
    libs.DefinirTexto(TEpsonUSBPrinter::Biblioteca, "LeModelo", "TM-H6000IV   ");
    TNerraPosPrinter pos;
    Preparar(pos, "DLL:EPSON");
    auto& dev = pos.Device();
    dev.Ativar();
    struct {
        Bytes pedido;
        // Requests the adapter knows are answered from its own values or from LeModelo. 1C 62 and
        // 1D 49 5A get an empty answer.
        Bytes resposta;
    } casos[] = {
        {"\x1dIB", "_EPSON"},
        {"\x1dIA", "A"},
        {"\x1dIC", "TM-H6000IV"},
        {"\x1dI2", "\x0a"},
        {"\x1dID", "X5EF012345"},
        {"\x1c"
         "b",
         ""},
        {"\x1dIZ", ""},
    };
    for (auto& c : casos) {
        dev.EnviaString(c.pedido);
        // LeString returns the answer left pending by the previous request, or empty when there is
        // none.
        EXPECT_EQ(dev.LeString(100, 0, ""), c.resposta) << Hex(c.pedido);
    }
    EXPECT_EQ(dev.LeString(100, 0, ""), "");  // nothing pending any more
    size_t primeiro = libs.Epson().find("LeModelo(32)");
    ASSERT_NE(primeiro, std::string::npos);
    // LeModelo is called once, with 32, and its text is reused for every later request.
    EXPECT_EQ(libs.Epson().find("LeModelo", primeiro + 1), std::string::npos);  // read once, kept

    dev.EnviaString("\x1b@Ola\n");
    // Print data reaches ComandoTX as hex, with the newline included.
    EXPECT_NE(libs.Epson().find("ComandoTX(1B404F6C610A)"), std::string::npos);
    libs.Definir(TEpsonUSBPrinter::Biblioteca, "ComandoTX", 0);
    // Once ComandoTX returns 0, the write fails with the Epson send message.
    EsperaMensagem([&] { dev.EnviaString("x"); }, "Erro ao Enviar Dados para porta USB da impressora EPSON");
    libs.Definir(TEpsonUSBPrinter::Biblioteca, "FechaPorta", 0);
    EsperaMensagem([&] { dev.Desativar(); }, "Erro ao Fechar a porta USB da impressora EPSON");
    // FechaPorta is set back to succeed, so any later close during teardown is not refused.
    libs.Definir(TEpsonUSBPrinter::Biblioteca, "FechaPorta", 1);
}

TEST(HookEpson, AdapterRulesWithoutPrinter) {
    Bibliotecas libs(false, true);
    // This adapter is used directly, with no TNerraPosPrinter and no Preparar.
    TEpsonUSBPrinter epson;
    EsperaMensagem([&] { epson.Open("DLL"); }, "TEpsonUSBPrinter não foi inicializada");
    Bytes r = "x";
    EsperaMensagem([&] { epson.ReadData(1, 100, r); }, "Não conectado a impressora EPSON");
    // A refused read still empties its output argument.
    EXPECT_EQ(r, "");
    epson.Init();
    // A port named usb001 is opened as USB, while a device path is passed on as it stands.
    epson.Open("usb001");
    EXPECT_EQ(epson.Port(), "USB");
    epson.Close();
    epson.Open("/dev/usb/lp0");
    EXPECT_EQ(epson.Port(), "/dev/usb/lp0");
    // Shutdown closes the port still open, which is the second FechaPorta in the record, and
    // leaves the adapter uninitialised.
    epson.Shutdown();
    EXPECT_FALSE(epson.Initialized());
    EXPECT_EQ(libs.Epson(), "IniciaPorta(USB)\nFechaPorta()\nIniciaPorta(/dev/usb/lp0)\nFechaPorta()\n");
}

TEST(HookFabricante, RegistryKeepsEachClassOnce) {
    size_t antes = PosPrinterHooksRegistrados().size();
    // Registering a name already present leaves the list size unchanged. The first two entries
    // stay TElginUSBPrinter and then TEpsonUSBPrinter, the order that decides a plain DLL port.
    RegistrarPosPrinterHook(
        {"TElginUSBPrinter", &TElginUSBPrinter::Brand, &TElginUSBPrinter::CanInitilize, nullptr});
    ASSERT_EQ(PosPrinterHooksRegistrados().size(), antes);
    EXPECT_EQ(PosPrinterHooksRegistrados()[0].Nome, "TElginUSBPrinter");
    EXPECT_EQ(PosPrinterHooksRegistrados()[1].Nome, "TEpsonUSBPrinter");
}

// Through the POS printer's own activation -------------------------------------------------

TEST(HookImpressora, ActivationUsesTheAdapterAndKeepsIt) {
    Bibliotecas libs(false, true);
    TNerraPosPrinter pos;
    pos.SetPorta("DLL");
    // With only the Epson fake present, activation on a plain DLL port chooses and connects the
    // adapter itself.
    pos.Ativar();
    EXPECT_EQ(pos.Modelo(), ppEscPosEpson);
    TNerraPosPrinterHook* adaptador = AdaptadorInstalado(pos.Device());
    ASSERT_NE(adaptador, nullptr);
    EXPECT_TRUE(adaptador->Connected());
    pos.Buffer().Add("Ola");
    pos.Imprimir();
    // Buffered text printed with Imprimir() reaches the library through ComandoTX, where it shows
    // as 4F6C61.
    EXPECT_NE(libs.Epson().find("4F6C61"), std::string::npos) << libs.Epson();  // "Ola" went to ComandoTX
    pos.Desativar();
    EXPECT_FALSE(adaptador->Connected());
    pos.Ativar();
    // Reactivating the same port reuses the adapter that deactivation left installed.
    EXPECT_EQ(AdaptadorInstalado(pos.Device()), adaptador);
    pos.Desativar();

    pos.SetPorta("DLL:BEMATECH");
    EsperaMensagem([&] { pos.Ativar(); }, "Marca BEMATECH, não tem suporte em modo USB");
    EXPECT_FALSE(pos.Ativo());
    // An unsupported brand fails activation, leaves the printer inactive and also removes the
    // adapter installed before.
    EXPECT_EQ(AdaptadorInstalado(pos.Device()), nullptr);
}

TEST(HookImpressora, ActivationTakesTheModelOfAUsbPrinter) {
    // A sysfs tree with a label printer on usblp and a receipt printer behind a serial port.
    PastaTemp pasta;
    namespace fs = std::filesystem;
    // Builds a sysfs-like entry: idVendor and idProduct files in the USB device folder, the class
    // node under its interface folder, and a link from sys/class/<classe>/<no> to that node.
    auto dispositivo = [&](const std::string& loc, const std::string& vid, const std::string& pid,
                           const std::string& classe, const std::string& no) {
        std::string usb = pasta / ("sys/devices/usb1/" + loc);
        std::string rel = "devices/usb1/" + loc + "/" + loc + ":1.0/" + classe + "/" + no;
        fs::create_directories(pasta / ("sys/" + rel));
        fs::create_directories(pasta / ("sys/class/" + classe));
        std::ofstream(usb + "/idVendor") << vid;
        std::ofstream(usb + "/idProduct") << pid;
        // The link target is relative to sys/class/<classe>, so it climbs two levels to reach sys.
        fs::create_directory_symlink("../../" + rel, pasta / ("sys/class/" + classe + "/" + no));
    };
    dispositivo("1-1", "0a5f", "00d3", "usbmisc", "lp0");
    dispositivo("1-2", "0483", "5743", "tty", "ttyACM0");

    TNerraPosPrinter pos;
    // The USB lookup is pointed at the fake sys and dev roots and at a program folder inside
    // pasta, so no real device is consulted.
    pos.Device().WinUSB().SetRaizes(pasta / "sys", pasta / "dev");
    pos.Device().WinUSB().SetPastaPrograma(pasta / "programa");
    pos.SetPorta("USB:Zebra");
    // The first named port fails activation with the not-connected message and leaves the printer
    // inactive.
    EsperaMensagem([&] { pos.Ativar(); }, "Porta: USB:Zebra não está conectada a uma Impressora");
    EXPECT_FALSE(pos.Ativo());

    pos.SetPorta("USB:Tanca");
    try {
        pos.Ativar();  // the serial port itself is not there
    } catch (const Exception&) {
    }
    // The second named port resolves to the tty entry, so the port and model are already set even
    // though opening /dev/ttyACM0 then fails.
    EXPECT_EQ(pos.Porta(), "/dev/ttyACM0");
    EXPECT_EQ(pos.Modelo(), ppEscGPrinter);  // model 10 of the table
}

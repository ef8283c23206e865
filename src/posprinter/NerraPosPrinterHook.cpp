/*
 * Provides the base behaviour for makers' library adapters, the registry of adapter classes, and
 * the wiring that plugs an adapter into a device's hooks. An adapter counts each library load made
 * while binding its functions and undoes exactly that many when it unloads. The registry lists
 * adapter classes by name, brand, library check and factory, under one mutex that also guards the
 * library folder setting. AtualizarHookFabricante picks an adapter by the port's brand, creates
 * and initialises it, and installs four device hooks that share it. The adapter therefore lives
 * while any hook holds it, and its destructor shuts it down when the last one goes.
 */
#include "posprinter/NerraPosPrinterHook.h"

#include <algorithm>
#include <mutex>

#include "device/NerraDevice.h"
#include "posprinter/NerraPosPrinter.h"
#include "posprinter/NerraPosPrinterAdapters.h"

namespace nerra::posprinter {

using nerra::device::TNerraDevice;

// Adapter base ----------------------------------------------------------------------------

TNerraPosPrinterHook::TNerraPosPrinterHook() = default;

TNerraPosPrinterHook::~TNerraPosPrinterHook() {
    // Here only the base Shutdown and Close run, because the derived part is already destroyed.
    // That is why derived destructors call Encerrar themselves.
    Encerrar();
}

void TNerraPosPrinterHook::Encerrar() noexcept {
    try {
        Shutdown();
    } catch (...) {
        // A library refusing to close its port must not stop the adapter from going.
    }
}

void TNerraPosPrinterHook::CheckInitialized() {
    if (!GetInitialized())
        throw ENerraPosPrinterHook(NerraStr(std::string(ClassName()) + " não foi inicializada"));
}

void TNerraPosPrinterHook::CheckConnected() {
    if (!GetConnected()) throw ENerraPosPrinterHook(NerraStr("Não conectado a impressora " + fpPrinterName));
}

std::string TNerraPosPrinterHook::CaminhoBiblioteca() const {
    return PathWithDelim(PastaBibliotecasFabricantes()) + fpLibName;
}

void* TNerraPosPrinterHook::CarregarFuncao(const std::string& AFuncao) {
    void* entrada = nullptr;
    // On success FunctionDetect fills entrada with the function's address.
    if (!FunctionDetect(CaminhoBiblioteca(), AFuncao, entrada)) {
        // The library may have loaded even though the function is missing: that load is undone.
        UnLoadLibrary(CaminhoBiblioteca());
        throw ENerraPosPrinterHook(
            NerraStr("Erro ao carregar a função: " + AFuncao + " na Biblioteca: " + fpLibName));
    }
    fpCargas++;  // every successful lookup loaded the library once more
    return entrada;
}

void TNerraPosPrinterHook::DescarregarBiblioteca() noexcept {
    // Counts down to zero, so a second call unloads nothing more.
    for (; fpCargas > 0; fpCargas--) UnLoadLibrary(CaminhoBiblioteca());
}

void TNerraPosPrinterHook::UnLoadLibFunctions() {
    if (GetInitialized()) DescarregarBiblioteca();
}

void TNerraPosPrinterHook::Init() {
    if (GetInitialized()) return;
    try {
        LoadLibFunctions();
    } catch (...) {
        // The loads counted before the failure are undone and the error passes on, leaving the
        // adapter uninitialised.
        DescarregarBiblioteca();
        throw;
    }
    fpInitialized = true;
    // Starts disconnected with no port, so Open begins afresh.
    fpConnected = false;
    fpPort.clear();
}

void TNerraPosPrinterHook::Shutdown() {
    if (!GetInitialized()) return;
    // Close comes before unloading, since a derived Close calls into the library.
    Close();
    UnLoadLibFunctions();
    fpInitialized = false;
}

void TNerraPosPrinterHook::Open(const std::string& APort) {
    if (GetConnected()) return;
    // Example: "dll:EPSON" gives the prefix "DLL" and the port "USB", while "COM1" is kept as
    // given. A port shorter than three characters yields just what is there.
    std::string prefixo = UpperCase(APort.substr(0, 3));
    fpPort = prefixo == "USB" || prefixo == "DLL" ? "USB" : APort;
    // Runs after the port is stored but before connecting, so an uninitialised adapter throws
    // while still disconnected.
    CheckInitialized();
    fpConnected = true;
}

void TNerraPosPrinterHook::Close() {
    if (!GetConnected()) return;
    fpPort.clear();
    fpConnected = false;
}

void TNerraPosPrinterHook::WriteData(const Bytes& AData) {
    // The base does no I/O; it only checks that the adapter is connected.
    CheckConnected();
}

void TNerraPosPrinterHook::ReadData(int NumBytes, int ATimeOut, Bytes& AResult) {
    AResult.clear();
    CheckConnected();
}

// Registry --------------------------------------------------------------------------------

namespace {

std::mutex gRegistroMutex;

std::vector<TNerraPosPrinterHookClass>& Registro() {
    // Built on first use, so the order is fixed whatever order the program's files start in.
    static std::vector<TNerraPosPrinterHookClass> registro{
        {"TElginUSBPrinter", &TElginUSBPrinter::Brand, &TElginUSBPrinter::CanInitilize,
         [] { return std::unique_ptr<TNerraPosPrinterHook>(new TElginUSBPrinter()); }},
        {"TEpsonUSBPrinter", &TEpsonUSBPrinter::Brand, &TEpsonUSBPrinter::CanInitilize,
         [] { return std::unique_ptr<TNerraPosPrinterHook>(new TEpsonUSBPrinter()); }},
    };
    return registro;
}

std::string& PastaBibliotecas() {
    static std::string pasta;
    return pasta;
}

}  // namespace

std::vector<TNerraPosPrinterHookClass> PosPrinterHooksRegistrados() {
    // A copy, so a registration on another thread cannot change the list while a print reads it.
    std::lock_guard<std::mutex> trava(gRegistroMutex);
    return Registro();
}

void RegistrarPosPrinterHook(const TNerraPosPrinterHookClass& AClasse) {
    std::lock_guard<std::mutex> trava(gRegistroMutex);
    auto& registro = Registro();
    bool existe = std::any_of(registro.begin(), registro.end(),
                              [&](const TNerraPosPrinterHookClass& c) { return c.Nome == AClasse.Nome; });
    // A duplicate name keeps the first entry; registering never replaces one.
    if (!existe) registro.push_back(AClasse);
}

std::string PastaBibliotecasFabricantes() {
    std::lock_guard<std::mutex> trava(gRegistroMutex);
    // An unset folder falls back to the application's path.
    return PastaBibliotecas().empty() ? ApplicationPath() : PastaBibliotecas();
}

void SetPastaBibliotecasFabricantes(const std::string& APasta) {
    std::lock_guard<std::mutex> trava(gRegistroMutex);
    PastaBibliotecas() = APasta;
}

// Wiring into the POS printer -------------------------------------------------------------

namespace {

// The activation hook carries the adapter and its brand, so the next activation can find both.
struct THookAbrir {
    std::shared_ptr<TNerraPosPrinterHook> Adaptador;
    std::string Marca;
    // The second argument is ignored; only the port goes to the adapter.
    void operator()(const std::string& APort, const std::string&) const { Adaptador->Open(APort); }
};

const THookAbrir* HookInstalado(const TNerraDevice& ADevice, nerra::device::TNerraDeviceHookAtivar& ACopia) {
    ACopia = ADevice.HookAtivar();
    // Points into ACopia, not into the device, so it stays valid only while the caller keeps
    // ACopia. It is null when no hook is set or the hook is another kind of callable.
    return ACopia ? ACopia.target<THookAbrir>() : nullptr;
}

void LiberarHook(TNerraDevice& ADevice) {
    ADevice.SetHookAtivar(nullptr);
    ADevice.SetHookDesativar(nullptr);
    ADevice.SetHookEnviaString(nullptr);
    ADevice.SetHookLeString(nullptr);
}

void InstalarHook(TNerraDevice& ADevice, std::shared_ptr<TNerraPosPrinterHook> AAdaptador,
                  const std::string& AMarca) {
    ADevice.SetHookAtivar(THookAbrir{AAdaptador, AMarca});
    ADevice.SetHookDesativar([a = AAdaptador](const std::string&) { a->Close(); });
    ADevice.SetHookEnviaString([a = AAdaptador](const Bytes& cmd) { a->WriteData(cmd); });
    ADevice.SetHookLeString([a = AAdaptador](int NumBytes, int ATimeOut, Bytes& Retorno) {
        a->ReadData(NumBytes, ATimeOut, Retorno);
    });
}

// The brand after the port text's first ":" ("DLL:EPSON"), else the first adapter whose library
// is present.
std::string MarcaDaPorta(const std::string& APorta) {
    size_t doisPontos = APorta.find(':');
    // Example: "DLL:epson " gives "EPSON". With no colon, or nothing after it, the registry is
    // searched instead, Elgin before Epson.
    std::string marca = doisPontos == std::string::npos ? "" : Trim(UpperCase(APorta.substr(doisPontos + 1)));
    if (!marca.empty()) return marca;
    for (const auto& classe : PosPrinterHooksRegistrados())
        if (classe.CanInitilize()) return classe.Brand();
    throw EPosPrinterException(NerraStr("Nenhuma biblioteca de modo USB encontrada"));
}

}  // namespace

TNerraPosPrinterHook* AdaptadorInstalado(const TNerraDevice& ADevice) {
    nerra::device::TNerraDeviceHookAtivar copia;
    const THookAbrir* hook = HookInstalado(ADevice, copia);
    return hook ? hook->Adaptador.get() : nullptr;
}

void AtualizarHookFabricante(TNerraPosPrinter& APrinter) {
    TNerraDevice& device = APrinter.Device();
    if (!device.IsDLLPort()) {
        LiberarHook(device);
        return;
    }
    std::string marca = MarcaDaPorta(device.Porta());
    nerra::device::TNerraDeviceHookAtivar copia;
    const THookAbrir* atual = HookInstalado(device, copia);
    // Same brand: the installed adapter is kept and not initialised again.
    if (atual && atual->Marca == marca) return;
    // Dropping this copy's reference before clearing the hooks lets the old adapter's last owner
    // go, so it shuts down before the new one is created.
    copia = nullptr;
    LiberarHook(device);

    const auto classes = PosPrinterHooksRegistrados();
    auto classe = std::find_if(classes.begin(), classes.end(),
                               [&](const TNerraPosPrinterHookClass& c) { return c.Brand() == marca; });
    if (classe == classes.end())
        throw EPosPrinterException(NerraStr("Marca " + marca + ", não tem suporte em modo USB"));
    std::shared_ptr<TNerraPosPrinterHook> adaptador = classe->Criar();
    // The model is set from the adapter before Init. If Init throws, no hooks are installed and
    // the new adapter is released.
    APrinter.SetModelo(static_cast<TNerraPosPrinterModelo>(adaptador->PosPrinterModel()));
    adaptador->Init();
    InstalarHook(device, adaptador, marca);
}

void AplicarDeteccaoUSB(TNerraPosPrinter& APrinter) {
    TNerraDevice& device = APrinter.Device();
    device.WinUSB().SetHardwareType(nerra::device::htPOSPrinter);
    nerra::device::TNerraUSBHardwareType tipo = nerra::device::htPOSPrinter;
    int protocolo = 0;
    device.DetectarTipoEProtocoloDispositivoUSB(tipo, protocolo);
    // Any detected type that comes after htPOSPrinter in the enum is refused.
    if (tipo > nerra::device::htPOSPrinter)
        throw EPosPrinterException(
            NerraStr("Porta: " + device.Porta() + " não está conectada a uma Impressora"));
    // Protocol numbers from 1 up to below ppExterno are taken as the printer model; any other
    // value leaves the model unchanged.
    if (protocolo > 0 && protocolo < ppExterno)
        APrinter.SetModelo(static_cast<TNerraPosPrinterModelo>(protocolo));
}

}  // namespace nerra::posprinter

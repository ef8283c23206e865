#pragma once
// Receipt printers driven through a library their maker ships ("DLL" port texts). An adapter
// wraps one maker's library; the POS printer installs the adapter's Open, Close, WriteData and
// ReadData as its device port's hooks. The libraries are looked for beside the executable as
// lib<name>.so and bound by function name at run time.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/NerraException.h"
#include "device/NerraUtils.h"

namespace nerra::device {
class TNerraDevice;
}

namespace nerra::posprinter {

class TNerraPosPrinter;

NERRA_DECLARE_EXCEPTION(ENerraPosPrinterHook, Exception);

class TNerraPosPrinterHook {
public:
    TNerraPosPrinterHook();
    virtual ~TNerraPosPrinterHook();
    TNerraPosPrinterHook(const TNerraPosPrinterHook&) = delete;
    TNerraPosPrinterHook& operator=(const TNerraPosPrinterHook&) = delete;

    virtual const char* ClassName() const { return "TNerraPosPrinterHook"; }

    virtual bool GetInitialized() { return fpInitialized; }
    virtual bool GetConnected() { return fpConnected; }
    // "%s não foi inicializada" (the class name) / "Não conectado a impressora %s".
    virtual void CheckInitialized();
    virtual void CheckConnected();
    virtual void LoadLibFunctions() {}
    virtual void UnLoadLibFunctions();
    virtual void Init();
    virtual void Shutdown();
    // "USB" for port texts beginning with USB or DLL, else the text itself.
    virtual void Open(const std::string& APort);
    virtual void Close();
    virtual void WriteData(const Bytes& AData);
    virtual void ReadData(int NumBytes, int ATimeOut, Bytes& AResult);

    bool Initialized() { return GetInitialized(); }
    bool Connected() { return GetConnected(); }
    int PosPrinterModel() const { return fpPosPrinterModel; }
    const std::string& PrinterName() const { return fpPrinterName; }
    const std::string& LibName() const { return fpLibName; }
    const std::string& Port() const { return fpPort; }

protected:
    // The library file in the makers' library folder.
    std::string CaminhoBiblioteca() const;
    // The entry point, or "Erro ao carregar a função: %s na Biblioteca: %s".
    void* CarregarFuncao(const std::string& AFuncao);
    // Shutdown that never throws, for destructors.
    void Encerrar() noexcept;
    // Undoes every load of the library made while binding.
    void DescarregarBiblioteca() noexcept;

    bool fpInitialized = false;
    bool fpConnected = false;
    std::string fpPrinterName = "NONE";
    std::string fpLibName;
    int fpPosPrinterModel = 1;  // ESC/POS Epson
    std::string fpPort;

private:
    int fpCargas = 0;  // times the library was loaded while binding, each undone on unloading
};

// An adapter class: its brand, whether its library is present, and a factory.
struct TNerraPosPrinterHookClass {
    std::string Nome;
    std::function<std::string()> Brand;
    std::function<bool()> CanInitilize;
    std::function<std::unique_ptr<TNerraPosPrinterHook>()> Criar;
};

// The adapter classes in registration order (Elgin, then Epson); each name at most once.
std::vector<TNerraPosPrinterHookClass> PosPrinterHooksRegistrados();
void RegistrarPosPrinterHook(const TNerraPosPrinterHookClass& AClasse);

// The folder the makers' libraries are looked for in: the executable's unless set.
std::string PastaBibliotecasFabricantes();
void SetPastaBibliotecasFabricantes(const std::string& APasta);

// Called by the POS printer's activation before its device opens: for a "DLL[:brand]" port,
// chooses, creates and initialises the adapter (kept while the brand stays), sets the printer's
// model to the adapter's and installs the hooks; for any other port releases the adapter and
// clears the hooks.
void AtualizarHookFabricante(TNerraPosPrinter& APrinter);
// The adapter the device's hooks lead to, if any.
TNerraPosPrinterHook* AdaptadorInstalado(const nerra::device::TNerraDevice& ADevice);

// Also part of activation: the kind and model of a USB device behind a serial or USB port. A
// label or fiscal printer fails with "Porta: <port> não está conectada a uma Impressora"; a known
// model becomes the printer's model.
void AplicarDeteccaoUSB(TNerraPosPrinter& APrinter);

}  // namespace nerra::posprinter

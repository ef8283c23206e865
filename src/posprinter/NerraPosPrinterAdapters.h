#pragma once
// The two makers' library adapters: Elgin (libHprtPrinter.so) and Epson (libInterfaceEpsonNF.so).
// Their functions are plain C functions bound by name; x86-64 Linux has one calling convention,
// so the Windows libraries' two conventions need no counterpart here.
#include "posprinter/NerraPosPrinterHook.h"

namespace nerra::posprinter {

class TElginUSBPrinter : public TNerraPosPrinterHook {
public:
    static constexpr const char* Biblioteca = "libHprtPrinter.so";
    static constexpr const wchar_t* ModeloImpressora = L"i7";

    TElginUSBPrinter();
    ~TElginUSBPrinter() override;
    const char* ClassName() const override { return "TElginUSBPrinter"; }
    static std::string Brand() { return "ELGIN"; }
    static bool CanInitilize();

    bool GetInitialized() override { return fHandle != nullptr; }
    void LoadLibFunctions() override;
    void UnLoadLibFunctions() override;
    void Init() override;
    void Shutdown() override;
    void Open(const std::string& APort) override;
    void Close() override;
    void WriteData(const Bytes& AData) override;
    void ReadData(int NumBytes, int ATimeOut, Bytes& AResult) override;

private:
    using TPrtPrinterCreatorW = int (*)(void** printer, const wchar_t* model);
    using TPrtPortOpenW = int (*)(void* printer, const wchar_t* port);
    using TPrtPortClose = int (*)(void* printer);
    using TPrtDirectIO = int (*)(void* printer, const unsigned char* writeData, unsigned int writeNum,
                                 unsigned char* readData, unsigned int readNum, unsigned int* readedNum);

    void* fHandle = nullptr;
    TPrtPrinterCreatorW fPrtPrinterCreatorW = nullptr;
    TPrtPortOpenW fPrtPortOpenW = nullptr;
    TPrtPortClose fPrtPortClose = nullptr;
    TPrtDirectIO fPrtDirectIO = nullptr;
};

// The library has no raw read, so the ESC/POS status (DLE EOT n) and identification (GS I n,
// FS b) requests are answered from its status functions instead of being sent.
class TEpsonUSBPrinter : public TNerraPosPrinterHook {
public:
    static constexpr const char* Biblioteca = "libInterfaceEpsonNF.so";

    TEpsonUSBPrinter();
    ~TEpsonUSBPrinter() override;
    const char* ClassName() const override { return "TEpsonUSBPrinter"; }
    static std::string Brand() { return "EPSON"; }
    static bool CanInitilize();

    void LoadLibFunctions() override;
    void UnLoadLibFunctions() override;
    void Init() override;
    void Open(const std::string& APort) override;
    void Close() override;
    void WriteData(const Bytes& AData) override;
    void ReadData(int NumBytes, int ATimeOut, Bytes& AResult) override;

private:
    using TComPorta = int (*)(const char* porta);
    using TSemArgumentos = int (*)();
    using TComandoTX = int (*)(const char* dados, int tamanho);
    using TComTexto = int (*)(char* texto);

    Bytes RespostaStatus(int AStatus);
    Bytes RespostaInfo(char AInfo);
    std::string Modelo();

    int FStatusToRead = 0;
    char FInfoToRead = ' ';
    std::string FModelo;
    TComPorta fIniciaPorta = nullptr;
    TSemArgumentos fFechaPorta = nullptr;
    TComandoTX fComandoTX = nullptr;
    TSemArgumentos fLe_Status = nullptr;
    TSemArgumentos fLe_Status_Gaveta = nullptr;
    TComTexto fLe_Status_Slip = nullptr;
    TComTexto fLeModelo = nullptr;
    TComTexto fLeNumeroSerie = nullptr;
    TComTexto fLeMICR = nullptr;
};

}  // namespace nerra::posprinter

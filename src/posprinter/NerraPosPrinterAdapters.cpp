/*
 * Binds the Elgin and Epson printer libraries, found by file name in the makers' library folder,
 * to the adapter interface that the device hooks call. Each adapter looks up its functions by name
 * through the base's loader. Init, Open, WriteData, ReadData, Close and Shutdown then follow in
 * that order over the adapter's life, and each returns early when the adapter is already in the
 * wanted state. The Elgin adapter moves bytes both ways through one direct-I/O call on a handle
 * that it creates in Init. The Epson adapter sends ordinary commands but holds back status and
 * identification requests, and the next ReadData builds their reply from the library's query
 * functions.
 */
#include "posprinter/NerraPosPrinterAdapters.h"

#include <filesystem>

namespace nerra::posprinter {

namespace {

// Uses the error_code overload, so a filesystem error counts as "library absent" and does not
// throw.
bool BibliotecaPresente(const char* ABiblioteca) {
    std::error_code ec;
    return std::filesystem::is_regular_file(PathWithDelim(PastaBibliotecasFabricantes()) + ABiblioteca, ec);
}

std::wstring Largo(const std::string& ATexto) {
    return std::wstring(ATexto.begin(), ATexto.end());  // port names are ASCII
}

// A text buffer of n blanks for the library to fill (with room for its terminating zero),
// answered trimmed.
template <typename F>
int LerTexto(F AFuncao, size_t n, std::string& ATexto) {
    std::string buffer(n, ' ');
    buffer.push_back('\0');
    int r = AFuncao(buffer.data());
    // The library's text ends at its first zero byte. If it writes none, the n blanks remain and
    // Trim leaves nothing. Example: n 32 with "ABC" and a zero written at the front gives a c_str
    // length of 3, so ATexto is "ABC".
    buffer.resize(std::min(n, std::string(buffer.c_str()).size()));
    ATexto = Trim(buffer);
    return r;
}

}  // namespace

// Elgin -----------------------------------------------------------------------------------

TElginUSBPrinter::TElginUSBPrinter() {
    fpPrinterName = "ELGIN";
    fpLibName = Biblioteca;
}

TElginUSBPrinter::~TElginUSBPrinter() {
    // In the base destructor a virtual Shutdown would reach only the base version, because the
    // derived part is already gone. Calling Encerrar here runs this class's Shutdown, which also
    // clears the handle.
    Encerrar();
}

bool TElginUSBPrinter::CanInitilize() {
    return BibliotecaPresente(Biblioteca);
}

void TElginUSBPrinter::LoadLibFunctions() {
    // GetInitialized here means a handle exists, so the functions are bound only before Init has
    // created one.
    if (GetInitialized()) return;
    fPrtPrinterCreatorW = reinterpret_cast<TPrtPrinterCreatorW>(CarregarFuncao("PrtPrinterCreatorW"));
    fPrtPortOpenW = reinterpret_cast<TPrtPortOpenW>(CarregarFuncao("PrtPortOpenW"));
    fPrtPortClose = reinterpret_cast<TPrtPortClose>(CarregarFuncao("PrtPortClose"));
    fPrtDirectIO = reinterpret_cast<TPrtDirectIO>(CarregarFuncao("PrtDirectIO"));
}

void TElginUSBPrinter::UnLoadLibFunctions() {
    TNerraPosPrinterHook::UnLoadLibFunctions();
    fPrtPrinterCreatorW = nullptr;
    fPrtPortOpenW = nullptr;
    fPrtPortClose = nullptr;
    fPrtDirectIO = nullptr;
}

void TElginUSBPrinter::Init() {
    if (GetInitialized()) return;
    TNerraPosPrinterHook::Init();
    fHandle = nullptr;
    // The creator writes the handle through the pointer. A non-zero result or a null handle both
    // count as failure.
    int r = fPrtPrinterCreatorW(&fHandle, ModeloImpressora);
    if (r != 0 || fHandle == nullptr) {
        // Not initialised: the library goes again, so a later Init starts afresh.
        fHandle = nullptr;
        DescarregarBiblioteca();
        fpInitialized = false;
        throw ENerraPosPrinterHook(
            NerraStr("Erro ao criar instância do Objeto da impressora ELGIN: " + std::to_string(r)));
    }
}

void TElginUSBPrinter::Shutdown() {
    TNerraPosPrinterHook::Shutdown();
    // Cleared only after the base Shutdown, because GetInitialized reads fHandle. Clearing it
    // first would make the base skip Close and the library unload.
    fHandle = nullptr;
}

void TElginUSBPrinter::Open(const std::string& APort) {
    if (GetConnected()) return;
    // The base maps any port starting with USB or DLL to "USB", throws if the adapter is not
    // initialised, and marks it connected. The library then opens that port text, widened.
    TNerraPosPrinterHook::Open(APort);
    // On failure the connected state and port are undone so a later Open tries again, and the
    // message names the port that was asked for.
    if (fPrtPortOpenW(fHandle, Largo(fpPort).c_str()) != 0) {
        std::string porta = fpPort;
        fpConnected = false;
        fpPort.clear();
        throw Exception(NerraStr("Erro ao Abrir porta " + porta + " da impressora " + fpPrinterName));
    }
}

void TElginUSBPrinter::Close() {
    if (!GetConnected()) return;
    // When the library refuses, this throws before the base Close runs, so the adapter still
    // counts as connected.
    if (fPrtPortClose(fHandle) != 0)
        throw Exception(NerraStr("Erro ao Fechar a porta " + fpPort + " da impressora " + fpPrinterName));
    TNerraPosPrinterHook::Close();
}

void TElginUSBPrinter::WriteData(const Bytes& AData) {
    CheckConnected();
    // A write only: the read buffer is null with size zero and no count pointer.
    fPrtDirectIO(fHandle, reinterpret_cast<const unsigned char*>(AData.data()),
                 static_cast<unsigned>(AData.size()), nullptr, 0, nullptr);
}

void TElginUSBPrinter::ReadData(int NumBytes, int ATimeOut, Bytes& AResult) {
    AResult.clear();
    CheckConnected();
    unsigned char buffer[1024];
    unsigned int lidos = 0;
    // Collects whatever the library returns, up to 1024 bytes. NumBytes and ATimeOut are not
    // passed to the library.
    fPrtDirectIO(fHandle, nullptr, 0, buffer, sizeof buffer, &lidos);
    // The count is clamped to the buffer size, so a larger count reported by the library cannot
    // read past the array.
    AResult.assign(reinterpret_cast<const char*>(buffer), std::min<size_t>(lidos, sizeof buffer));
}

// Epson -----------------------------------------------------------------------------------

TEpsonUSBPrinter::TEpsonUSBPrinter() {
    fpPrinterName = "EPSON";
    fpLibName = Biblioteca;
}

TEpsonUSBPrinter::~TEpsonUSBPrinter() {
    Encerrar();
}

bool TEpsonUSBPrinter::CanInitilize() {
    return BibliotecaPresente(Biblioteca);
}

void TEpsonUSBPrinter::LoadLibFunctions() {
    // A missing function makes CarregarFuncao throw, and the base Init then undoes the loads
    // already counted.
    fIniciaPorta = reinterpret_cast<TComPorta>(CarregarFuncao("IniciaPorta"));
    fFechaPorta = reinterpret_cast<TSemArgumentos>(CarregarFuncao("FechaPorta"));
    fComandoTX = reinterpret_cast<TComandoTX>(CarregarFuncao("ComandoTX"));
    fLe_Status = reinterpret_cast<TSemArgumentos>(CarregarFuncao("Le_Status"));
    fLe_Status_Gaveta = reinterpret_cast<TSemArgumentos>(CarregarFuncao("Le_Status_Gaveta"));
    fLe_Status_Slip = reinterpret_cast<TComTexto>(CarregarFuncao("Le_Status_Slip"));
    fLeModelo = reinterpret_cast<TComTexto>(CarregarFuncao("LeModelo"));
    fLeNumeroSerie = reinterpret_cast<TComTexto>(CarregarFuncao("LeNumeroSerie"));
    fLeMICR = reinterpret_cast<TComTexto>(CarregarFuncao("LeMICR"));
}

void TEpsonUSBPrinter::UnLoadLibFunctions() {
    TNerraPosPrinterHook::UnLoadLibFunctions();
    fIniciaPorta = nullptr;
    fFechaPorta = nullptr;
    fComandoTX = nullptr;
    fLe_Status = fLe_Status_Gaveta = nullptr;
    fLe_Status_Slip = fLeModelo = fLeNumeroSerie = fLeMICR = nullptr;
}

void TEpsonUSBPrinter::Init() {
    if (GetInitialized()) return;
    TNerraPosPrinterHook::Init();
    // Pending requests and the cached model are reset, so nothing from an earlier session is
    // answered.
    FStatusToRead = 0;
    FInfoToRead = ' ';
    FModelo.clear();
}

void TEpsonUSBPrinter::Open(const std::string& APort) {
    if (GetConnected()) return;
    TNerraPosPrinterHook::Open(APort);
    // This library reports success as 1, unlike Elgin's 0.
    if (fIniciaPorta(fpPort.c_str()) != 1) {
        std::string porta = fpPort;
        fpConnected = false;
        fpPort.clear();
        throw Exception(NerraStr("Erro ao Abrir porta " + porta + " da impressora " + fpPrinterName));
    }
}

void TEpsonUSBPrinter::Close() {
    if (!GetConnected()) return;
    if (fFechaPorta() != 1)
        throw Exception(NerraStr("Erro ao Fechar a porta " + fpPort + " da impressora " + fpPrinterName));
    TNerraPosPrinterHook::Close();
}

void TEpsonUSBPrinter::WriteData(const Bytes& AData) {
    CheckConnected();
    // Gives the command's third byte (n), or the default when the command is only two bytes long.
    auto terceiro = [&](char padrao) { return AData.size() > 2 ? AData[2] : padrao; };
    if (AData.size() >= 2 && AData[0] == 16 && AData[1] == 4) {  // DLE EOT n: status
        // Example: the bytes 16 4 1 store 1, so the next ReadData answers from the drawer query.
        // None of these three kinds reaches the library.
        FStatusToRead = static_cast<unsigned char>(terceiro(0));
    } else if (AData.size() >= 2 && AData[0] == 29 && AData[1] == 'I') {  // GS I n: identification
        FInfoToRead = terceiro(' ');
    } else if (AData.size() >= 2 && AData[0] == 28 && AData[1] == 'b') {  // FS b
        FInfoToRead = 'b';
    } else if (fComandoTX(AData.data(), static_cast<int>(AData.size())) != 1) {
        throw Exception(
            NerraStr("Erro ao Enviar Dados para porta " + fpPort + " da impressora " + fpPrinterName));
    }
}

void TEpsonUSBPrinter::ReadData(int NumBytes, int ATimeOut, Bytes& AResult) {
    AResult.clear();
    CheckConnected();
    // If both kinds are pending, the status request is answered first. Each request is answered
    // once and then cleared, and with none pending AResult stays empty.
    if (FStatusToRead != 0) {
        int status = FStatusToRead;
        FStatusToRead = 0;
        AResult = RespostaStatus(status);
    } else if (FInfoToRead != ' ') {
        char info = FInfoToRead;
        FInfoToRead = ' ';
        AResult = RespostaInfo(info);
    }
}

Bytes TEpsonUSBPrinter::RespostaStatus(int AStatus) {
    uint64_t bits = 0;
    // Builds the one-byte reply from n. 1 asks the drawer function, 2 and 4 read Le_Status but map
    // different codes, and 5 reads the slip text. Any other n gives a zero byte.
    switch (AStatus) {
        case 1:
            if (fLe_Status_Gaveta() == 2) SetBit(bits, 2);
            break;
        case 2: {
            int r = fLe_Status();
            if (r == 0) SetBit(bits, 6);
            if (r == 9) SetBit(bits, 2);
            if (r == 32) SetBit(bits, 5);
            break;
        }
        case 4: {
            int r = fLe_Status();
            if (r == 5) SetBit(bits, 2);
            if (r == 32) SetBit(bits, 6);
            break;
        }
        case 5: {
            char slip[5] = {' ', ' ', ' ', ' ', '\0'};  // read by position: not trimmed
            fLe_Status_Slip(slip);
            bits = 6;
            if (slip[0] == '1') SetBit(bits, 3);
            if (slip[1] != '1') SetBit(bits, 5);
            if (slip[2] != '1') SetBit(bits, 6);
            break;
        }
        default:
            break;  // a request the library cannot answer: no flag set
    }
    return Bytes(1, static_cast<char>(bits));
}

std::string TEpsonUSBPrinter::Modelo() {
    // Cached only after a read that returns 1, so a failed read is tried again on the next call.
    if (FModelo.empty()) {
        std::string modelo;
        if (LerTexto(fLeModelo, 32, modelo) == 1) FModelo = modelo;
    }
    return FModelo;
}

Bytes TEpsonUSBPrinter::RespostaInfo(char AInfo) {
    switch (AInfo) {
        case '2':
            // Request '2' is answered with byte 10 when the model text contains "H6000", otherwise
            // with byte 2.
            return Bytes(1, Modelo().find("H6000") != std::string::npos ? 10 : 2);
        case 'A':
            return "A";
        case 'B':
            return "_EPSON";
        case 'C':
            return Modelo();
        case 'D': {
            std::string serie;
            // The serial number is read fresh each time and is not cached. A result other than 1
            // gives empty text.
            return LerTexto(fLeNumeroSerie, 32, serie) == 1 ? serie : std::string();
        }
        default:
            return {};
    }
}

}  // namespace nerra::posprinter

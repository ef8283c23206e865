// The Elgin (HPRT) library's four functions. Success is 0.
#include <cstring>
#include <cwchar>

#include "FakeRegistro.h"

namespace {
// The address of this int is the only handle PrtPrinterCreatorW hands out; the port functions
// compare against it and put "?" in the record for any other handle.
int gImpressora;  // the printer object handed out
// Narrows each wide character by a plain cast, so the record holds ordinary text; a null pointer
// gives an empty string.
std::string Estreito(const wchar_t* s) {
    std::string r;
    for (; s && *s; s++) r += static_cast<char>(*s);
    return r;
}
}  // namespace

extern "C" {

// Only on a 0 answer is the handle written, so a test that sets a failure code for
// "PrtPrinterCreatorW" leaves the caller's pointer untouched.
int PrtPrinterCreatorW(void** printer, const wchar_t* model) {
    Registrar("PrtPrinterCreatorW(" + Estreito(model) + ")");
    int r = Valor("PrtPrinterCreatorW", 0);
    if (r == 0) *printer = &gImpressora;
    return r;
}

int PrtPortOpenW(void* printer, const wchar_t* port) {
    Registrar(std::string("PrtPortOpenW(") + (printer == &gImpressora ? "" : "?") + Estreito(port) + ")");
    return Valor("PrtPortOpenW", 0);
}

int PrtPortClose(void* printer) {
    Registrar(std::string("PrtPortClose(") + (printer == &gImpressora ? "" : "?") + ")");
    return Valor("PrtPortClose", 0);
}

// A read copies the text set for "PrtDirectIO", cut to readNum and with no terminator added: with
// "ABC" set and readNum 2, two bytes are copied and *readedNum becomes 2.
int PrtDirectIO(void* printer, const unsigned char* writeData, unsigned int writeNum, unsigned char* readData,
                unsigned int readNum, unsigned int* readedNum) {
    if (writeData && writeNum > 0) Registrar("PrtDirectIO(W:" + Hex(writeData, writeNum) + ")");
    if (readData && readedNum) {
        std::string resposta = Texto("PrtDirectIO", "");
        size_t n = resposta.size() < readNum ? resposta.size() : readNum;
        std::memcpy(readData, resposta.data(), n);
        *readedNum = static_cast<unsigned int>(n);
        Registrar("PrtDirectIO(R:" + std::to_string(readNum) + ")");
    }
    return 0;
}
}

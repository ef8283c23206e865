#include "printing/CharPrinter.h"

#include <algorithm>
#include <climits>

namespace nerra::printing {

using device::EPrintSystemError;
using device::PrintSystemLogLine;

TPrinterStream::TPrinterStream(device::TPrintSystem& APrinter, const std::string& ATitle)
    : fPrinter(APrinter), fTitle(ATitle) {
    CreateHandle();
}

TPrinterStream::~TPrinterStream() {
    FreeHandle();
}

void TPrinterStream::CreateHandle() {
    FreeHandle();  // a stream holds at most one job
    try {
        fPrinterName = fPrinter.CurrentPrinter();
        if (fPrinterName.empty()) {
            fErro = "nenhuma impressora definida";
            PrintSystemLogLine("Documento \"" + fTitle + "\" não impresso: " + fErro);
            return;
        }
        fHandle.Open(fPrinterName, fTitle);
    } catch (const EPrintSystemError& e) {
        fErro = e.what();
        PrintSystemLogLine("Documento \"" + fTitle + "\" não impresso: " + e.what());
    }
}

void TPrinterStream::FreeHandle() {
    if (!fHandle.IsOpen()) return;
    try {
        fHandle.Finish();
    } catch (const EPrintSystemError& e) {
        fErro = e.what();
        PrintSystemLogLine("Documento \"" + fTitle + "\" não impresso: " + e.what());
    }
}

int32_t TPrinterStream::Write(const void* Buffer, int32_t Count) {
    if (!fHandle.IsOpen() || Count <= 0) return 0;
    try {
        fHandle.Write(static_cast<const char*>(Buffer), static_cast<size_t>(Count));
        return Count;
    } catch (const EPrintSystemError& e) {
        // The job was cancelled; later writes find no job and send nothing.
        fErro = e.what();
        PrintSystemLogLine("Documento \"" + fTitle + "\" não impresso: " + e.what());
        return 0;
    }
}

TCharPrinter::~TCharPrinter() {
    CloseDoc();
}

void TCharPrinter::OpenDoc(const std::string& ATitle) {
    if (!fStream) fStream = std::make_unique<TPrinterStream>(device::TPrintSystem::Instance(), ATitle);
}

void TCharPrinter::CloseDoc() {
    fStream.reset();
}

void TCharPrinter::SendData(const std::string& AData) {
    if (!fStream) return;
    // Straight from the string, so lines longer than any staging buffer arrive whole; only a
    // string beyond the stream's 32-bit count is written in pieces.
    size_t done = 0;
    do {
        auto piece = static_cast<int32_t>(std::min<size_t>(AData.size() - done, INT32_MAX));
        if (fStream->Write(AData.data() + done, piece) != piece) return;
        done += static_cast<size_t>(piece);
    } while (done < AData.size());
}

}  // namespace nerra::printing

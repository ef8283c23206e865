#pragma once
// The raw print stream: a document is one raw job on the program's current printer, its bytes
// delivered unchanged. Used for labels; nothing here raises, a printer that cannot be reached
// gives no job and a line in the application log.
#include <cstdint>
#include <memory>
#include <string>

#include "device/NerraPrintSystem.h"

namespace nerra::printing {

// A write-only stream whose writes go into one open raw job.
class TPrinterStream {
public:
    TPrinterStream(device::TPrintSystem& APrinter, const std::string& ATitle);
    ~TPrinterStream();  // FreeHandle
    TPrinterStream(const TPrinterStream&) = delete;
    TPrinterStream& operator=(const TPrinterStream&) = delete;

    // Opens a job on the printer object's current printer; without one the stream stays closed.
    void CreateHandle();
    // Ends and releases the open job. A job that got no data is cancelled instead, because CUPS
    // would keep an empty document pending for ever.
    void FreeHandle();
    // Answers the number of bytes handed to the job: 0 when no job is open or the write failed.
    int32_t Write(const void* Buffer, int32_t Count);

    bool HasHandle() const { return fHandle.IsOpen(); }
    // Why the document did not print (the print system's text); empty while nothing failed.
    const std::string& Erro() const { return fErro; }
    int JobId() const { return fHandle.JobId(); }
    const std::string& Title() const { return fTitle; }

private:
    device::TPrintSystem& fPrinter;
    device::TRawPrintJob fHandle;
    std::string fTitle;
    std::string fPrinterName;
    std::string fErro;
};

class TCharPrinter {
public:
    TCharPrinter() = default;
    virtual ~TCharPrinter();
    TCharPrinter(const TCharPrinter&) = delete;
    TCharPrinter& operator=(const TCharPrinter&) = delete;

    // Opens a document on the program-wide printer object; while one is open, does nothing.
    virtual void OpenDoc(const std::string& ATitle);
    // Ends the open document, releasing its job to the printer.
    virtual void CloseDoc();
    // Writes the bytes into the open document in one piece, whatever their length.
    void SendData(const std::string& AData);

    TPrinterStream* Stream() const { return fStream.get(); }

private:
    std::unique_ptr<TPrinterStream> fStream;
};

}  // namespace nerra::printing

#pragma once
// The program's print system on CUPS: the printer list in the server's order, the process-wide
// current printer (the CUPS default until a dialog or a caller selects another) and raw jobs.
// Works against whatever server CUPS_SERVER names. Every call is thread-safe; every CUPS request
// uses its own connection, so jobs on different threads never share one.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/NerraException.h"

namespace nerra::device {

// A refusal or failure of the print system, carrying CUPS's own text.
NERRA_DECLARE_EXCEPTION(EPrintSystemError, Exception);

struct TPrinterInfo {
    std::string Name;       // CUPS queue name
    std::string DeviceURI;  // empty when the server does not tell
    std::string ShareName;  // last path segment of a network device URI, else empty
    bool IsDefault = false;
    // The queue as the server describes it now.
    std::string Info;                       // printer-info
    std::string Location;                   // printer-location
    int State = 3;                          // printer-state: 3 idle, 4 processing, 5 stopped
    std::vector<std::string> StateReasons;  // printer-state-reasons, "none" left out
    bool Accepting = true;                  // printer-is-accepting-jobs
};

// Last path segment of a network device URI (ipp, ipps, http, https, lpd, smb), the name of the
// remote queue or share; empty for any other URI.
std::string ShareNameOfDeviceURI(const std::string& uri);

// Where messages about printing that reach no user go (the application log). Process-wide; by
// default they are written to standard error.
using PrintSystemLog = std::function<void(const std::string& line)>;
void SetPrintSystemLog(PrintSystemLog log);
void PrintSystemLogLine(const std::string& line);

// The program-wide printer object.
class TPrintSystem {
public:
    // The one instance every part of the program shares.
    static TPrintSystem& Instance();

    // Fresh list from the server, in its order. Throws EPrintSystemError when the server cannot
    // be reached.
    std::vector<TPrinterInfo> Printers() const;
    std::vector<std::string> PrinterNames() const;

    // Index of the current printer in `list`: the selected one, else the server's default;
    // -1 when there is none or the selected one is no longer installed.
    int PrinterIndex(const std::vector<TPrinterInfo>& list) const;
    int PrinterIndex() const { return PrinterIndex(Printers()); }
    // Name of the current printer: the selected one, else the server's default; empty when
    // there is none.
    std::string CurrentPrinter() const;

    // Selects a printer for the whole process (what the printer dialogs do). An empty name goes
    // back to following the server's default.
    void SelectPrinter(const std::string& name);
    std::string SelectedPrinter() const;

    // Exact queue name, compared without regard to case.
    bool IsPrinterName(const std::string& name) const;

    // The server this process talks to, for messages.
    static std::string ServerName();

private:
    TPrintSystem() = default;
    struct State;
    static State& state();
};

// One raw job on one printer: Open creates the job, Write streams bytes into its document
// (started on the first non-empty write), Finish releases it. A job that got no data is
// cancelled, because CUPS refuses an empty document and would keep the job pending for ever.
class TRawPrintJob {
public:
    TRawPrintJob();
    ~TRawPrintJob();  // cancels a job not finished
    TRawPrintJob(const TRawPrintJob&) = delete;
    TRawPrintJob& operator=(const TRawPrintJob&) = delete;

    // Throws EPrintSystemError (CUPS's text) when the server or the printer refuses.
    void Open(const std::string& printer, const std::string& title);
    void Write(const char* data, size_t size);
    // Answers the job id, or 0 when the job got no data and was cancelled.
    int Finish();
    void Cancel();

    bool IsOpen() const;
    int JobId() const;
    size_t BytesWritten() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Prints `data` as one raw job named `title`; answers the job id. Empty data submits nothing
// and answers 0.
int PrintRaw(const std::string& printer, const std::string& title, const std::string& data);

// Prints a document file (a PDF) as one job named `title`, in the format CUPS detects, so the
// queue's filters turn it into what the printer takes. Answers the job id; throws
// EPrintSystemError with CUPS's text.
int PrintFile(const std::string& printer, const std::string& title, const std::string& path);

// Call once at start-up (application and tests): lets the device port recognise installed
// printer names. Calling it again does no harm.
void InitPrintSystem();

}  // namespace nerra::device

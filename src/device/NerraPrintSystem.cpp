#include "device/NerraPrintSystem.h"

#include <cups/cups.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include "device/NerraDeviceClass.h"

namespace nerra::device {

namespace {

bool SameTextNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// A connection of our own per request or job: CUPS's default connection is per thread and
// keeps state between calls, which a job spanning several calls must not share.
struct HttpConnection {
    http_t* http = nullptr;
    HttpConnection() {
        http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
        // libcups leaves no usable errno here; naming the server is what helps the user.
        if (!http)
            throw EPrintSystemError("Servidor de impressão CUPS não responde em [" +
                                    TPrintSystem::ServerName() + "]");
        // A server that accepts but never answers must not hang the caller.
        httpSetTimeout(http, 30.0, nullptr, nullptr);
    }
    ~HttpConnection() { Close(); }
    void Close() {
        if (http) httpClose(http);
        http = nullptr;
    }
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;
};

std::string CupsErrorText() {
    const char* text = cupsLastErrorString();
    return (text && *text) ? text : ippErrorString(cupsLastError());
}

[[noreturn]] void ThrowCupsError(const std::string& printer) {
    throw EPrintSystemError("Erro de impressão em [" + printer + "]: " + CupsErrorText());
}

std::mutex logMutex;
PrintSystemLog printSystemLog;

}  // namespace

std::string ShareNameOfDeviceURI(const std::string& uri) {
    static const char* const networkSchemes[] = {"ipp", "ipps", "http", "https", "lpd", "smb"};
    auto colon = uri.find(':');
    if (colon == std::string::npos) return {};
    std::string scheme = uri.substr(0, colon);
    bool network = false;
    for (const char* s : networkSchemes) network = network || SameTextNoCase(scheme, s);
    if (!network) return {};
    // The path ends before any query or fragment; trailing slashes name no segment.
    std::string path = uri.substr(colon + 1);
    path = path.substr(0, path.find_first_of("?#"));
    while (!path.empty() && path.back() == '/') path.pop_back();
    auto authority = path.rfind("//", 0) == 0 ? path.find('/', 2) : std::string::npos;
    if (path.rfind("//", 0) == 0 && authority == std::string::npos) return {};  // host only
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

void SetPrintSystemLog(PrintSystemLog log) {
    std::lock_guard<std::mutex> lock(logMutex);
    printSystemLog = std::move(log);
}

void PrintSystemLogLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex);
    if (printSystemLog)
        printSystemLog(line);
    else
        std::cerr << line << std::endl;
}

// TPrintSystem ----------------------------------------------------------------------------

struct TPrintSystem::State {
    mutable std::mutex mutex;
    std::string selected;  // empty: follow the server's default
};

TPrintSystem::State& TPrintSystem::state() {
    static State s;
    return s;
}

TPrintSystem& TPrintSystem::Instance() {
    static TPrintSystem instance;
    return instance;
}

std::string TPrintSystem::ServerName() {
    const char* server = cupsServer();
    return server ? server : "";
}

std::vector<TPrinterInfo> TPrintSystem::Printers() const {
    HttpConnection conn;
    cups_dest_t* dests = nullptr;
    int count = cupsGetDests2(conn.http, &dests);
    // The server answers "not found" when it has no queues at all: an empty list, not a fault.
    if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE &&
        cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        std::string text = CupsErrorText();
        cupsFreeDests(count, dests);
        throw EPrintSystemError("Servidor de impressão CUPS [" + ServerName() + "]: " + text);
    }
    std::vector<TPrinterInfo> list;
    for (int i = 0; i < count; ++i) {
        if (dests[i].instance) continue;  // lpoptions instances are settings, not queues
        TPrinterInfo info;
        info.Name = dests[i].name;
        const char* uri = cupsGetOption("device-uri", dests[i].num_options, dests[i].options);
        info.DeviceURI = uri ? uri : "";
        info.ShareName = ShareNameOfDeviceURI(info.DeviceURI);
        info.IsDefault = dests[i].is_default != 0;
        auto option = [&](const char* name) {
            const char* value = cupsGetOption(name, dests[i].num_options, dests[i].options);
            return std::string(value ? value : "");
        };
        info.Info = option("printer-info");
        info.Location = option("printer-location");
        if (const std::string state = option("printer-state"); !state.empty())
            info.State = std::atoi(state.c_str());
        const std::string reasons = option("printer-state-reasons");
        for (size_t start = 0; start < reasons.size();) {
            const size_t comma = std::min(reasons.find(',', start), reasons.size());
            const std::string reason = reasons.substr(start, comma - start);
            if (!reason.empty() && reason != "none") info.StateReasons.push_back(reason);
            start = comma + 1;
        }
        info.Accepting = option("printer-is-accepting-jobs") != "false";
        list.push_back(std::move(info));
    }
    cupsFreeDests(count, dests);
    return list;
}

std::vector<std::string> TPrintSystem::PrinterNames() const {
    std::vector<std::string> names;
    for (auto& p : Printers()) names.push_back(p.Name);
    return names;
}

int TPrintSystem::PrinterIndex(const std::vector<TPrinterInfo>& list) const {
    std::string selected = SelectedPrinter();
    // A chosen printer that went away is not silently replaced by another one.
    if (!selected.empty()) {
        for (size_t i = 0; i < list.size(); ++i)
            if (SameTextNoCase(list[i].Name, selected)) return static_cast<int>(i);
        return -1;
    }
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].IsDefault) return static_cast<int>(i);
    return -1;
}

std::string TPrintSystem::CurrentPrinter() const {
    std::string selected = SelectedPrinter();
    if (!selected.empty()) return selected;
    auto list = Printers();
    int index = PrinterIndex(list);
    return index < 0 ? std::string() : list[index].Name;
}

void TPrintSystem::SelectPrinter(const std::string& name) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().selected = name;
}

std::string TPrintSystem::SelectedPrinter() const {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().selected;
}

bool TPrintSystem::IsPrinterName(const std::string& name) const {
    for (auto& p : Printers())
        if (SameTextNoCase(p.Name, name)) return true;
    return false;
}

// TRawPrintJob ----------------------------------------------------------------------------

struct TRawPrintJob::Impl {
    std::unique_ptr<HttpConnection> conn;
    std::string printer;
    std::string title;
    int jobId = 0;
    bool documentStarted = false;
    size_t written = 0;
};

TRawPrintJob::TRawPrintJob() : d(std::make_unique<Impl>()) {}

TRawPrintJob::~TRawPrintJob() {
    try {
        Cancel();
    } catch (...) {
        // Nothing sensible to do in a destructor; Cancel already logged what it could.
    }
}

bool TRawPrintJob::IsOpen() const {
    return d->jobId != 0;
}
int TRawPrintJob::JobId() const {
    return d->jobId;
}
size_t TRawPrintJob::BytesWritten() const {
    return d->written;
}

namespace {

// One Create-Job request straight to the queue. cupsCreateJob would first look the queue up and
// fetch all its attributes, two more round trips that cost most of a small job's time; the
// server checks the queue itself and answers "not found" with its own text when it is missing.
// The daemon resolves /printers/<name> to a class as well, so class queues need no lookup.
int CreateRawJob(http_t* http, const std::string& printer, const std::string& title) {
    // A name CUPS could never have given a queue must not reach a URI or an HTTP path; it is
    // refused as the server refuses any other unknown queue.
    bool usable = !printer.empty() && printer.size() < 128;
    for (unsigned char c : printer)
        usable = usable && c > ' ' && c != 0x7F && c != '/' && c != '\\' && c != '#' && c != '?' &&
                 c != '\'' && c != '"';
    if (!usable)
        throw EPrintSystemError("Erro de impressão em [" + printer +
                                "]: The printer or class does not exist.");
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", printer.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    if (!title.empty())
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
    // cupsDoRequest frees the request; the answer's status also becomes cupsLastError().
    ipp_t* response = cupsDoRequest(http, request, ("/printers/" + printer).c_str());
    int id = 0;
    if (response && cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE)
        if (ipp_attribute_t* attr = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER))
            id = ippGetInteger(attr, 0);
    ippDelete(response);
    return id;
}

}  // namespace

void TRawPrintJob::Open(const std::string& printer, const std::string& title) {
    Cancel();
    auto conn = std::make_unique<HttpConnection>();
    int id = CreateRawJob(conn->http, printer, title);
    if (id <= 0) ThrowCupsError(printer);
    d->conn = std::move(conn);
    d->printer = printer;
    d->title = title;
    d->jobId = id;
    d->documentStarted = false;
    d->written = 0;
}

void TRawPrintJob::Write(const char* data, size_t size) {
    if (!IsOpen() || size == 0) return;
    http_t* http = d->conn->http;
    if (!d->documentStarted) {
        if (cupsStartDocument(http, d->printer.c_str(), d->jobId, d->title.c_str(), CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE) {
            std::string printer = d->printer;
            Cancel();
            ThrowCupsError(printer);
        }
        d->documentStarted = true;
    }
    if (cupsWriteRequestData(http, data, size) != HTTP_STATUS_CONTINUE) {
        std::string printer = d->printer;
        Cancel();
        ThrowCupsError(printer);
    }
    d->written += size;
}

int TRawPrintJob::Finish() {
    if (!IsOpen()) return 0;
    if (!d->documentStarted) {
        PrintSystemLogLine("Trabalho " + std::to_string(d->jobId) + " \"" + d->title + "\" em [" +
                           d->printer + "] cancelado: documento sem dados");
        Cancel();
        return 0;
    }
    ipp_status_t status = cupsFinishDocument(d->conn->http, d->printer.c_str());
    int id = d->jobId;
    std::string printer = d->printer;
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        std::string text = CupsErrorText();
        Cancel();
        throw EPrintSystemError("Erro de impressão em [" + printer + "]: " + text);
    }
    d->conn.reset();
    d->jobId = 0;
    return id;
}

void TRawPrintJob::Cancel() {
    if (!IsOpen()) return;
    int id = d->jobId;
    std::string printer = d->printer;
    // A document half sent cannot be ended on its connection; dropping it aborts the request.
    d->conn.reset();
    d->jobId = 0;
    d->documentStarted = false;
    HttpConnection conn;
    if (cupsCancelJob2(conn.http, printer.c_str(), id, 0) > IPP_STATUS_OK_EVENTS_COMPLETE)
        PrintSystemLogLine("Trabalho " + std::to_string(id) + " em [" + printer +
                           "] não pôde ser cancelado: " + CupsErrorText());
}

int PrintRaw(const std::string& printer, const std::string& title, const std::string& data) {
    if (data.empty()) return 0;
    TRawPrintJob job;
    job.Open(printer, title);
    job.Write(data.data(), data.size());
    return job.Finish();
}

int PrintFile(const std::string& printer, const std::string& title, const std::string& path) {
    HttpConnection conn;
    const int id = cupsPrintFile2(conn.http, printer.c_str(), path.c_str(), title.c_str(), 0, nullptr);
    if (id <= 0) ThrowCupsError(printer);
    return id;
}

void InitPrintSystem() {
    SetPrinterNameLookup([](const std::string& name) {
        try {
            return TPrintSystem::Instance().IsPrinterName(name);
        } catch (const std::exception&) {
            return false;  // no print system reachable: no name is a printer
        }
    });
}

}  // namespace nerra::device

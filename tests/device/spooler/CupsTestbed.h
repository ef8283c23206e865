#pragma once
// Test helpers around the private CUPS daemons: the jobs a queue holds, the bytes a job
// delivered, and daemons of a test's own for states the shared one must not be put in.
#include <cups/cups.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace nerra::testbed {

inline std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? v : fallback;
}

// The tests must never reach the machine's own CUPS and its real printers. When the runner did
// not pass the testbed's variables, they are derived from the test folder the testbed shares
// (<testbed>/tmp beside <testbed>/cups); failing that, CUPS is pointed nowhere.
inline const bool kTestbedEnvironment = [] {
    if (std::getenv("CUPS_SERVER")) return true;
    const char* tmp = std::getenv("NERRA_TEST_TMP");
    auto cups =
        tmp ? std::filesystem::path(tmp).parent_path() / "cups" : std::filesystem::path("/nonexistent");
    setenv("CUPS_SERVER", (cups / "run/cups.sock").c_str(), 1);
    setenv("NERRA_TESTBED_CAPTURE", (cups / "capture").c_str(), 1);
    return true;
}();

inline std::string SharedCaptureDir() {
    return EnvOr("NERRA_TESTBED_CAPTURE", "/nonexistent");
}

inline std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The bytes job `jobId` delivered, once its capture file is complete (renamed into place).
inline std::optional<std::string> WaitForCapture(const std::string& captureDir, const std::string& queue,
                                                 int jobId,
                                                 std::chrono::seconds limit = std::chrono::seconds(30)) {
    auto path = std::filesystem::path(captureDir) / queue / ("job-" + std::to_string(jobId) + ".bin");
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(path)) return ReadWholeFile(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

inline bool CaptureExists(const std::string& captureDir, const std::string& queue, int jobId) {
    return std::filesystem::exists(std::filesystem::path(captureDir) / queue /
                                   ("job-" + std::to_string(jobId) + ".bin"));
}

struct JobRecord {
    int id = 0;
    std::string dest, title, format;
    ipp_jstate_t state = IPP_JSTATE_PENDING;
};

// Every job the current server (cupsServer() of this thread) knows for `queue`, oldest first.
inline std::vector<JobRecord> Jobs(const std::string& queue) {
    http_t* http =
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
    if (!http) throw std::runtime_error("no CUPS at " + std::string(cupsServer()));
    cups_job_t* jobs = nullptr;
    int n = cupsGetJobs2(http, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    std::vector<JobRecord> out;
    for (int i = 0; i < n; ++i)
        out.push_back({jobs[i].id, jobs[i].dest ? jobs[i].dest : "", jobs[i].title ? jobs[i].title : "",
                       jobs[i].format ? jobs[i].format : "", jobs[i].state});
    cupsFreeJobs(n, jobs);
    httpClose(http);
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.id < b.id; });
    return out;
}

// Jobs of `queue` that were not in `before`: the ones the code under test submitted.
inline std::vector<JobRecord> NewJobs(const std::string& queue, const std::vector<JobRecord>& before) {
    std::vector<JobRecord> out;
    for (auto& j : Jobs(queue)) {
        bool old = false;
        for (auto& b : before) old = old || b.id == j.id;
        if (!old) out.push_back(j);
    }
    return out;
}

inline std::filesystem::path FixtureScript() {
    return std::filesystem::path(__FILE__).parent_path() / "../../fixtures/cups-testbed";
}

// Runs a CUPS command-line tool against `server`; answers its exit status.
inline int RunCupsTool(const std::string& server, const std::string& args) {
    std::string cmd = "CUPS_SERVER='" + server + "' PATH=\"$PATH:/usr/sbin\" " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str());
}

// Points this thread's CUPS calls at another server for the scope.
class ScopedCupsServer {
public:
    explicit ScopedCupsServer(const std::string& server) : fOld(cupsServer()) {
        cupsSetServer(server.c_str());
    }
    ~ScopedCupsServer() { cupsSetServer(fOld.c_str()); }
    ScopedCupsServer(const ScopedCupsServer&) = delete;
    ScopedCupsServer& operator=(const ScopedCupsServer&) = delete;

private:
    std::string fOld;
};

// A daemon of the test's own, for states the shared one must not be left in (no default, no
// queues, stopped). Started with the project's fixture script, stopped by its process id.
class PrivateCups {
public:
    PrivateCups(const std::string& name, const std::string& queues)
        : fDir(EnvOr("NERRA_TEST_TMP", "/tmp") + "/" + name + "-" + std::to_string(getpid())) {
        std::string cmd = FixtureScript().string() + " start '" + fDir + "' " + queues + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) throw std::runtime_error("private cupsd did not start");
    }
    ~PrivateCups() {
        Stop();
        std::filesystem::remove_all(fDir);
    }
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    void Stop() {
        std::string cmd = FixtureScript().string() + " stop '" + fDir + "' >/dev/null 2>&1";
        [[maybe_unused]] const int rc = std::system(cmd.c_str());  // stopping is best effort
    }
    // Leaves exactly `queues` (capturing raw queues, the first the default; none: no queue and
    // no default). Deleted queues keep their job history, so tests use names of their own.
    void Reset(const std::vector<std::string>& queues) const {
        http_t* http = httpConnect2(Server().c_str(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                    10000, nullptr);
        if (!http) throw std::runtime_error("private cupsd not answering");
        cups_dest_t* dests = nullptr;
        int n = cupsGetDests2(http, &dests);
        std::vector<std::string> old;
        for (int i = 0; i < n; ++i) old.push_back(dests[i].name);
        cupsFreeDests(n, dests);
        httpClose(http);
        for (auto& q : old) Tool("lpadmin -x '" + q + "'");
        for (auto& q : queues) {
            std::filesystem::create_directories(CaptureDir() + "/" + q);
            if (Tool("lpadmin -p '" + q + "' -E -v 'capture:" + CaptureDir() + "/" + q + "'") != 0)
                throw std::runtime_error("lpadmin failed for " + q);
        }
        if (!queues.empty()) Tool("lpadmin -d '" + queues.front() + "'");
    }
    std::string Server() const { return fDir + "/run/cups.sock"; }
    std::string CaptureDir() const { return fDir + "/capture"; }
    int Tool(const std::string& args) const { return RunCupsTool(Server(), args); }

private:
    std::string fDir;
};

}  // namespace nerra::testbed

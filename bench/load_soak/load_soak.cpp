// Load and soak client for a running server (see bench/load_soak.sh, which starts one).
//
//   load_soak load <port> <server pid> [requests=200000] [connections=64]
//       A mix of EchoString, ReverseString with big arguments, bad paths, malformed requests and
//       preflights, each reply checked against what that request must get. Prints the status
//       distribution, unexpected replies, p50/p99 latency, and the server's resident memory and
//       open descriptors at start, after a warm-up and after the run. Exit 1 on any unexpected
//       reply or when memory or descriptors do not come back to the warm-up baseline (10%).
//
//   load_soak soak <port> <server pid> <capture folder> [minutes=10]
//       One label job a second through imprimirEtiqueta; at the end every label must be in the
//       capture folder, byte for byte, and memory flat (last sample within 10% of the first
//       after a minute).
//
//   load_soak latency <port> <capture folder> <queue> [count=200]
//       What a user waits for: from sending imprimirEtiqueta to the label's bytes complete in the
//       capture, one label at a time; beside it, in the same run and alternating, `lp -d <queue>
//       -o raw` of the same bytes. Then the same for a 2 KB receipt through imprimirCupom against
//       `lp` of the bytes the first receipt produced. p50/p99/max in milliseconds.
#include <dirent.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HttpClient.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Every REST call is this prefix followed by the method name and its arguments as further path
// segments.
const std::string kRest = "/datasnap/rest/TServerMethods1/";
// Body of the 500 reply the server sends when it refuses a request for having too many in
// progress. RunMix compares it byte for byte, including the two spaces after the full stop, to
// count refusals apart from unexpected replies.
const std::string kBusyText = "Maximum number of concurrent connections exceeded.  Please try again later";

using Reply = nerra::test::HttpReply;

// The session every request names, as a web application keeps it once the first reply gave it;
// requests without one would each open a session that lives for 20 minutes.
std::string gSessionHeader;

// Each request goes out on its own connection, because Get always asks for Connection: close, and
// waits at most 30 seconds.
Reply Exchange(int port, const std::string& request) {
    return nerra::test::HttpExchange(port, request, {.timeoutSeconds = 30});
}

// Builds a request head with no body: request line, Host, Connection: close, the session header
// once OpenSession has set it, any extra headers (each ending in CRLF), then the blank line that
// closes the head. The verb parameter exists so preflights can be sent as OPTIONS.
std::string Get(const std::string& target, const char* verb = "GET", const std::string& headers = "") {
    return std::string(verb) + " " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n" +
           gSessionHeader + headers + "\r\n";
}

void OpenSession(int port) {
    const Reply reply = Exchange(port, Get(kRest + "EchoString/x"));
    const auto at = reply.Head().find("dssession=");
    if (at == std::string::npos) return;
    const auto end = reply.Head().find_first_of(",\r", at);
    gSessionHeader = "Pragma: " + reply.Head().substr(at, end - at) + "\r\n";
}

// One request of the mix and what its reply must be (an empty body means any body).
struct Case {
    // Label used as the first word of the tally key, so replies are grouped by kind of request.
    const char* kind;
    std::string request;
    int status;
    std::string body;
};

// Deterministic lowercase text: character i is 'a' + (i*7 + seed) % 26. With seed 0 that gives
// "ahovc...". Letters need no percent-encoding in the path and no JSON escaping in the expected
// reply.
std::string Letters(size_t size, size_t seed) {
    std::string text(size, 'a');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
    return text;
}

// index % 20 picks the kind. 0–7 are echo (8 in 20). 8–10 are big reverses. 11, 12 and 13 are one
// bad path each. 14 is the home page, 15 is malformed, and 16–19 are preflights. The same index
// always yields the same request, so threads pulling indices from a shared counter send the same
// mix whatever the scheduling.
Case MixCase(long index) {
    const size_t i = static_cast<size_t>(index);
    switch (index % 20) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7: {
            // The index is part of the text, so a reply delivered for a different request shows up
            // as a body mismatch.
            const std::string text = "eco" + std::to_string(index);
            return {"EchoString", Get(kRest + "EchoString/" + text), 200, "{\"result\":[\"" + text + "\"]}"};
        }
        case 8:
        case 9:
        case 10: {
            // 1 KiB, 16 KiB, 128 KiB, and 1 MiB every thousandth request.
            static const size_t sizes[] = {1024, 16384, 131072};
            // Since 1000 is a multiple of 20, indices 8, 1008, 2008, ... all land in this case and
            // get 1 MiB. Otherwise sizes[i % 3] applies: index 9 gives 1024, index 10 gives 16384,
            // index 28 gives 16384.
            const size_t size = index % 1000 == 8 ? 1048576 : sizes[i % 3];
            std::string text = Letters(size, i);
            std::string reversed(text.rbegin(), text.rend());
            return {"ReverseString big", Get(kRest + "ReverseString/" + text), 200,
                    "{\"result\":[\"" + reversed + "\"]}"};
        }
        case 11:
            return {"bad path", Get(kRest + "Nada/x"), 500,
                    R"({"error":"TServerMethods1.Nada method not found in the server method list"})"};
        case 12:
            return {
                "bad path", Get("/datasnap/rest/"), 500,
                R"({"error":"Invalid request format. \/className\/methodName and eventual parameters expected."})"};
        case 13:
            return {"bad path", Get("/datasnap/json/x"), 501,
                    "Specified protocol in request /datasnap/json/x is not supported. Current supported "
                    "protocols "
                    "are: rest, json, tunnel"};
        case 14:
            // A path outside the REST dispatcher, even one with the invalid escape %zz, must get
            // 200; any body is accepted.
            return {"home page", Get("/qualquer/coisa%zz"), 200, ""};
        case 15:
            // A request line with neither target nor version must get 400.
            return {"malformed", "GET\r\n\r\n", 400, ""};
        // Covers 16–19: a CORS preflight that must get 204.
        default:
            return {"preflight",
                    Get(kRest + "EchoString/x", "OPTIONS",
                        "Origin: http://loja.example\r\nAccess-Control-Request-Method: GET\r\n"),
                    204, ""};
    }
}

// Each thread fills its own Tally, and the results are merged once at the end. byStatus keys look
// like "EchoString 200", or "EchoString none" when no reply came.
struct Tally {
    std::map<std::string, long> byStatus;  // "kind status"
    std::vector<double> latenciesMs;
    long refused = 0;
    long unexpected = 0;
    std::vector<std::string> samples;  // first unexpected replies
};

// Index floor(p * n) clamped to n - 1: with 200 values, p50 is element 100 and p99 is element 198.
// nth_element reorders the caller's vector. Empty input gives 0.
double Percentile(std::vector<double>& values, double p) {
    if (values.empty()) return 0;
    const size_t at =
        std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<long>(at), values.end());
    return values[at];
}

// Starts `connections` threads that share one atomic counter, so each index from first to
// first+count-1 is sent exactly once. Each thread merges its tally under the mutex only after its
// loop, so the timed requests take no lock. total and mutex are captured by reference and stay
// alive because every thread is joined before return.
Tally RunMix(int port, long first, long count, int connections) {
    std::atomic<long> next{first};
    std::mutex mutex;
    Tally total;
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&] {
            Tally mine;
            // fetch_add returns the previous value. Each thread stops on the first index past the
            // range; the counter's overshoot, at most one per thread, is harmless.
            for (long index; (index = next.fetch_add(1)) < first + count;) {
                const Case c = MixCase(index);
                const auto start = Clock::now();
                const Reply reply = Exchange(port, c.request);
                mine.latenciesMs.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                // The status is counted before classification, so refused and unexpected replies
                // appear in the distribution as well.
                ++mine.byStatus[std::string(c.kind) + " " +
                                (reply.Received() ? std::to_string(reply.status) : "none")];
                // Busy refusals are checked first, so a busy 500 on a bad-path case is counted as
                // refused, not unexpected. The bad-path 500s carry different bodies.
                if (reply.Received() && reply.status == 500 && reply.body == kBusyText) {
                    ++mine.refused;
                } else if (!reply.Received() || reply.status != c.status ||
                           (!c.body.empty() && reply.body != c.body)) {
                    // Unexpected means no reply, a wrong status, or a different body when the case
                    // specifies one.
                    ++mine.unexpected;
                    // Keeps at most three samples per thread and five overall (see the merge
                    // below).
                    if (mine.samples.size() < 3)
                        mine.samples.push_back(std::string(c.kind) + ": " + std::to_string(reply.status) +
                                               " " + reply.body.substr(0, 120));
                }
            }
            std::lock_guard lock(mutex);
            for (const auto& [key, n] : mine.byStatus) total.byStatus[key] += n;
            total.latenciesMs.insert(total.latenciesMs.end(), mine.latenciesMs.begin(),
                                     mine.latenciesMs.end());
            total.refused += mine.refused;
            total.unexpected += mine.unexpected;
            for (auto& s : mine.samples)
                if (total.samples.size() < 5) total.samples.push_back(std::move(s));
        });
    }
    for (auto& thread : threads) thread.join();
    return total;
}

struct Usage {
    long rssKiB = 0;
    long descriptors = 0;
};

// Reads the VmRSS line from /proc/<pid>/status and counts the entries of /proc/<pid>/fd, skipping
// "." and "..". Unreadable files leave the fields at 0. Linux-only, and it needs permission to
// read the server's fd directory.
Usage UsageOf(int pid) {
    Usage usage;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) usage.rssKiB = std::atol(line.c_str() + 6);
    if (DIR* dir = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') ++usage.descriptors;
        ::closedir(dir);
    }
    return usage;
}

// Connections close after each reply; give the server a moment to finish closing them.
Usage SettledUsage(int pid, long baselineDescriptors) {
    Usage usage = UsageOf(pid);
    // Polls up to 150 times, 100 ms apart (about 15 s), until the descriptor count is back at or
    // below the baseline. The last sample is returned whether or not it got there.
    for (int i = 0; i < 150 && usage.descriptors > baselineDescriptors; ++i) {
        std::this_thread::sleep_for(100ms);
        usage = UsageOf(pid);
    }
    return usage;
}

// Only growth fails. With baseline 1000 and fraction 0.10, 1100 passes and 1101 fails; any drop
// passes.
bool Within(long value, long baseline, double fraction) {
    return static_cast<double>(value) <= static_cast<double>(baseline) * (1 + fraction);
}

// Order matters: the cold sample comes first, then the session, a 20000-request warm-up, a settled
// warm sample, the measured run, and a settled final sample. Memory and descriptors are judged
// against the warm sample, not the cold one.
int Load(int port, int pid, long requests, int connections) {
    const Usage cold = UsageOf(pid);
    OpenSession(port);
    // The warm-up brings every worker thread, allocator arena and buffer into use once.
    const long warmup = 20000;
    RunMix(port, 0, warmup, connections);
    const Usage warm = SettledUsage(pid, cold.descriptors);

    const auto start = Clock::now();
    // Indices continue from the warm-up. Because 20000 is a multiple of both 20 and 1000, the mix
    // and the 1 MiB spacing line up with the warm-up's.
    Tally tally = RunMix(port, warmup, requests, connections);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const Usage after = SettledUsage(pid, warm.descriptors);

    std::printf("%ld requests at %d connections in %.1f s: %.0f requests/s\n", requests, connections, seconds,
                static_cast<double>(requests) / seconds);
    std::printf("status distribution:\n");
    for (const auto& [key, n] : tally.byStatus) std::printf("  %-24s %8ld\n", key.c_str(), n);
    // Refusals are reported but do not affect PASS.
    std::printf("refused as over 32 in progress: %ld (%.2f%%)\n", tally.refused,
                100.0 * static_cast<double>(tally.refused) / static_cast<double>(requests));
    std::printf("unexpected replies: %ld\n", tally.unexpected);
    for (const auto& s : tally.samples) std::printf("  e.g. %s\n", s.c_str());
    const double p50 = Percentile(tally.latenciesMs, 0.50), p99 = Percentile(tally.latenciesMs, 0.99);
    std::printf("latency ms: p50 %.2f p99 %.2f\n", p50, p99);
    std::printf("server resident memory KiB: start %ld, after warm-up %ld, after the run %ld (%+.1f%%)\n",
                cold.rssKiB, warm.rssKiB, after.rssKiB,
                100.0 * static_cast<double>(after.rssKiB - warm.rssKiB) / static_cast<double>(warm.rssKiB));
    std::printf("server open descriptors: start %ld, after warm-up %ld, after the run %ld\n",
                cold.descriptors, warm.descriptors, after.descriptors);
    // PASS needs zero unexpected replies and resident memory and descriptors no more than 10%
    // above the warm-up values.
    const bool ok = tally.unexpected == 0 && Within(after.rssKiB, warm.rssKiB, 0.10) &&
                    Within(after.descriptors, warm.descriptors, 0.10);
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}

// Keeps ASCII letters, digits, '-', '_' and '.'. Every other byte becomes %XX in uppercase hex, so
// '{' becomes %7B and '^' becomes %5E. Multi-byte UTF-8 characters become one escape per byte.
std::string PercentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : text) {
        if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.') {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            out += hex[ch >> 4];
            out += hex[ch & 15];
        }
    }
    return out;
}

// Reads the whole file as binary; a missing file yields an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Collects files named job-<number>...bin and returns their contents ordered by that number, so
// job-10 comes after job-9. atol stops at the first non-digit. size > 8 rules out the bare
// "job-.bin".
std::vector<std::string> CapturedJobs(const std::string& folder) {
    std::vector<std::pair<long, std::string>> jobs;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.rfind("job-", 0) == 0 && name.size() > 8 && name.ends_with(".bin"))
                jobs.emplace_back(std::atol(name.c_str() + 4), ReadFile(folder + "/" + name));
        }
        ::closedir(dir);
    }
    std::sort(jobs.begin(), jobs.end());
    std::vector<std::string> contents;
    for (auto& job : jobs) contents.push_back(std::move(job.second));
    return contents;
}

// Counts the jobs already captured, then sends one label per second. The expected capture for each
// label is its text plus CRLF. At the end, the i-th sent label is compared with capture position
// before+i. This assumes captures are numbered in the order jobs were sent and that no other job
// lands in the folder meanwhile.
int Soak(int port, int pid, const std::string& capture, int minutes) {
    OpenSession(port);
    const size_t before = CapturedJobs(capture).size();
    std::vector<std::string> sent;
    std::vector<Usage> samples;
    long busyRetries = 0, failures = 0;
    const auto end = Clock::now() + std::chrono::minutes(minutes);
    auto tick = Clock::now();
    while (tick < end) {
        // Labels are numbered from 1, so every label's bytes differ.
        const std::string label = "^XA^FO20,20^FDsoak " + std::to_string(sent.size() + 1) + "^FS^XZ";
        const std::string target =
            kRest + "imprimirEtiqueta/" + PercentEncode("{\"CODIGO\":\"" + label + "\"}");
        // Success requires 200 and a body containing \"OK\", with escaped quotes because the
        // result is a JSON string inside the JSON reply. Any other received reply is retried 100
        // ms later. No reply, or a failure on attempt 20 (the 21st), counts the label as not
        // taken.
        for (int attempt = 0;; ++attempt) {
            const Reply reply = Exchange(port, Get(target));
            if (reply.Received() && reply.status == 200 &&
                reply.body.find("\\\"OK\\\"") != std::string::npos) {
                sent.push_back(label + "\r\n");
                break;
            }
            if (!reply.Received() || attempt == 20) {
                ++failures;
                std::printf("label %zu not taken: %d %s\n", sent.size() + 1, reply.status,
                            reply.body.c_str());
                break;
            }
            ++busyRetries;  // the previous job is still printing
            std::this_thread::sleep_for(100ms);
        }
        // Samples after labels 1, 61, 121, ..., about once a minute. A tick whose label was not
        // taken leaves the count unchanged and can add a repeat sample.
        if (sent.size() % 60 == 1) samples.push_back(UsageOf(pid));
        // The schedule advances from the previous tick, not from now, so retries do not shift it.
        // A tick that overran returns from sleep_until at once.
        tick += 1s;
        std::this_thread::sleep_until(tick);
    }
    std::vector<std::string> jobs;
    // Waits up to 300 × 100 ms = 30 s for every sent label to appear.
    for (int i = 0; i < 300; ++i) {  // the last jobs may still be on their way
        jobs = CapturedJobs(capture);
        if (jobs.size() >= before + sent.size()) break;
        std::this_thread::sleep_for(100ms);
    }
    long missing = 0, wrong = 0;
    for (size_t i = 0; i < sent.size(); ++i) {
        if (before + i >= jobs.size())
            ++missing;
        else if (jobs[before + i] != sent[i])
            ++wrong;
    }
    samples.push_back(UsageOf(pid));
    std::printf(
        "%zu labels sent in %d min (%ld busy retries, %ld not taken); %zu arrived, %ld missing, %ld "
        "different\n",
        sent.size(), minutes, busyRetries, failures, jobs.size() - before, missing, wrong);
    std::printf("server resident memory KiB, once a minute:");
    for (const Usage& u : samples) std::printf(" %ld", u.rssKiB);
    std::printf("\nserver open descriptors: first %ld, last %ld\n", samples.front().descriptors,
                samples.back().descriptors);
    // The first sample is taken after the first job, so the print path is already loaded.
    const Usage& reference = samples.size() > 1 ? samples[1] : samples.front();
    // Extra captures fail the run as well as missing ones. Memory is compared with the second
    // sample, taken after about a minute, and descriptors with the first.
    const bool ok = failures == 0 && missing == 0 && wrong == 0 && jobs.size() == before + sent.size() &&
                    Within(samples.back().rssKiB, reference.rssKiB, 0.10) &&
                    samples.back().descriptors <= samples.front().descriptors;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}

// Waits for the next job file to be renamed into the capture folder; its name, or "" after 30 s.
class CaptureWatch {
public:
    // Watches only IN_MOVED_TO, so only files renamed into the folder count. It is created before
    // any job is sent, and events queue in the kernel between calls to Next, so a rename that
    // happens before Next is not lost.
    explicit CaptureWatch(const std::string& folder) : fFolder(folder), fFd(::inotify_init1(IN_CLOEXEC)) {
        ::inotify_add_watch(fFd, folder.c_str(), IN_MOVED_TO);
    }
    ~CaptureWatch() { ::close(fFd); }
    // Each poll waits up to 30 s. Each read returns a batch of events, which is walked by
    // sizeof(inotify_event) + len. The first job-*.bin name is returned. A batch with no match
    // restarts the 30-second wait.
    std::string Next() {
        // The alignment allows the buffer to be read through inotify_event pointers.
        alignas(inotify_event) char buffer[4096];
        pollfd wait{fFd, POLLIN, 0};
        while (::poll(&wait, 1, 30000) > 0) {
            const ssize_t n = ::read(fFd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string name = event->len ? event->name : "";
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (name.rfind("job-", 0) == 0 && name.ends_with(".bin")) return fFolder + "/" + name;
            }
        }
        return "";
    }

private:
    std::string fFolder;
    int fFd;
};

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// `lp -d queue -o raw file`, waited for.
bool RunLp(const std::string& queue, const std::string& file) {
    const char* argv[] = {"lp", "-s", "-d", queue.c_str(), "-o", "raw", file.c_str(), nullptr};
    pid_t child;
    if (::posix_spawnp(&child, "lp", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return false;
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Series {
    std::vector<double> ms;
    long wrong = 0;
    long busyRetries = 0;
};

// Series is taken by value, so sorting leaves the caller's copy alone. For n = 200, p50 is
// ms[100], p99 is ms[198] and max is ms[199].
void ReportSeries(const char* what, Series series) {
    std::sort(series.ms.begin(), series.ms.end());
    const double p50 = series.ms.empty() ? 0 : series.ms[series.ms.size() / 2];
    const double p99 =
        series.ms.empty() ? 0 : series.ms[std::min(series.ms.size() - 1, series.ms.size() * 99 / 100)];
    std::printf(
        "  %-26s %4zu jobs  p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms  (%ld wrong bytes, %ld busy retries)\n",
        what, series.ms.size(), p50, p99, series.ms.empty() ? 0 : series.ms.back(), series.wrong,
        series.busyRetries);
}

// One job through the server: from the request to its bytes complete in the capture. `bytes`
// empty: take what arrives as the expected bytes.
bool TimeServerJob(int port, const std::string& target, CaptureWatch& watch, std::string& bytes,
                   Series& series) {
    // The clock restarts on each attempt, so only the accepted request is timed. A 200 without OK
    // is treated as busy and retried 1 ms later. No reply or another status aborts the series.
    // Reading the file happens after the time is taken.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const auto start = Clock::now();
        const Reply reply = Exchange(port, Get(target));
        if (!reply.Received() || reply.status != 200) return false;
        if (reply.body.find("\\\"OK\\\"") == std::string::npos) {
            ++series.busyRetries;  // the previous label's job has not released the printer yet
            std::this_thread::sleep_for(1ms);
            continue;
        }
        const std::string file = watch.Next();
        if (file.empty()) return false;
        series.ms.push_back(MsSince(start));
        const std::string arrived = ReadFile(file);
        // For receipts the caller passes an empty string, so the first arrival becomes the
        // reference for every later receipt. Labels pass their expected bytes.
        if (bytes.empty()) bytes = arrived;
        if (arrived != bytes) ++series.wrong;
        return true;
    }
    return false;
}

// Measures from spawning lp, including its process start, to the rename in the capture folder.
bool TimeLpJob(const std::string& queue, const std::string& file, const std::string& bytes,
               CaptureWatch& watch, Series& series) {
    const auto start = Clock::now();
    if (!RunLp(queue, file)) return false;
    const std::string arrived = watch.Next();
    if (arrived.empty()) return false;
    series.ms.push_back(MsSince(start));
    if (ReadFile(arrived) != bytes) ++series.wrong;
    return true;
}

// A receipt of about 2 KB in the receipt tag language: header, items, total, cut.
std::string Receipt() {
    std::string text =
        "<ce><e>Padaria Conceicao</e></ce>\n<c>Rua das Flores, 123 - Centro - Sao Paulo SP</c>\n";
    // Item lines are appended until the text reaches 1900 characters; the total and cut follow.
    for (int i = 1; text.size() < 1900; ++i)
        text += "<c>" + std::to_string(1000 + i) + " Pao frances kg     1,250 x 14,90    " +
                std::to_string(18 + i % 7) + ",63</c>\n";
    return text + "<n>TOTAL                                   R$ 512,40</n>\n</corte>\n";
}

// For each label, the server job runs first and then lp with the same bytes, alternating so both
// meet the same daemon state; then receipts are done the same way. The first failure ends both
// loops.
int Latency(int port, const std::string& capture, const std::string& queue, int count) {
    OpenSession(port);
    CaptureWatch watch(capture);
    // mkdtemp replaces the XXXXXX in place, so the name must be a writable array.
    char folder[] = "/tmp/latency-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    const std::string receipt = Receipt();
    // Newlines become the two-character escape \n so the receipt fits in one JSON string. The
    // whole object is then percent-encoded into the path.
    const std::string receiptTarget = kRest + "imprimirCupom/" + PercentEncode("{\"CODIGO\":\"" + [&] {
                                          std::string escaped;
                                          for (char c : receipt)
                                              escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
                                          return escaped;
                                      }() + "\"}");

    Series labels, lpLabels, receipts, lpReceipts;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        const std::string label = "^XA^FO40,40^A0N,40,40^FDPedido " + std::to_string(100000 + i) +
                                  "^FS^FO40,200^BY3^BCN,120,Y,N,N^FD" + std::to_string(100000 + i) + "^FS^XZ";
        std::string bytes = label + "\r\n";
        const std::string target =
            kRest + "imprimirEtiqueta/" + PercentEncode("{\"CODIGO\":\"" + label + "\"}");
        ok = TimeServerJob(port, target, watch, bytes, labels);
        const std::string file = std::string(folder) + "/label.bin";
        // The file is rewritten for each label with exactly the bytes the server's job was checked
        // against.
        std::ofstream(file, std::ios::binary) << bytes;
        ok = ok && TimeLpJob(queue, file, bytes, watch, lpLabels);
    }
    std::string receiptBytes;
    for (int i = 0; i < count && ok; ++i) {
        ok = TimeServerJob(port, receiptTarget, watch, receiptBytes, receipts);
        const std::string file = std::string(folder) + "/receipt.bin";
        // Written once, from the first receipt's capture; every lp receipt reuses it.
        if (i == 0) std::ofstream(file, std::ios::binary) << receiptBytes;
        ok = ok && TimeLpJob(queue, file, receiptBytes, watch, lpReceipts);
    }
    std::filesystem::remove_all(folder);
    std::printf("time from the request to the job's bytes complete in the capture (queue %s), alternating:\n",
                queue.c_str());
    ReportSeries("imprimirEtiqueta", labels);
    ReportSeries("lp -o raw, same label", lpLabels);
    std::printf("  receipt: %zu bytes of tagged text, %zu bytes to the printer\n", receipt.size(),
                receiptBytes.size());
    ReportSeries("imprimirCupom", receipts);
    ReportSeries("lp -o raw, same receipt", lpReceipts);
    // PASS needs every job to arrive and no bytes to differ in any of the four series.
    const bool fine = ok && labels.wrong + lpLabels.wrong + receipts.wrong + lpReceipts.wrong == 0;
    std::printf("%s\n", fine ? "PASS" : "FAIL (a job did not arrive, or arrived different)");
    return fine ? 0 : 1;
}

}  // namespace

// Dispatches on the mode word and its minimum argument count. Unparsable numbers become 0 through
// atoi/atol. Anything else prints usage and returns 2.
int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "load" && argc >= 4)
        return Load(std::atoi(argv[2]), std::atoi(argv[3]), argc > 4 ? std::atol(argv[4]) : 200000,
                    argc > 5 ? std::atoi(argv[5]) : 64);
    if (mode == "soak" && argc >= 5)
        return Soak(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argc > 5 ? std::atoi(argv[5]) : 10);
    if (mode == "latency" && argc >= 5)
        return Latency(std::atoi(argv[2]), argv[3], argv[4], argc > 5 ? std::atoi(argv[5]) : 200);
    std::fprintf(stderr,
                 "usage: load_soak load <port> <pid> [requests] [connections]\n"
                 "       load_soak latency <port> <capture folder> <queue> [count]\n"
                 "       load_soak soak <port> <pid> <capture folder> [minutes]\n");
    return 2;
}

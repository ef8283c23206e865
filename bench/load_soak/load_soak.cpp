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
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string kRest = "/datasnap/rest/TServerMethods1/";
const std::string kBusyText = "Maximum number of concurrent connections exceeded.  Please try again later";

struct Reply {
    bool received = false;
    int status = 0;
    std::string head;
    std::string body;
};

// The session every request names, as a web application keeps it once the first reply gave it;
// requests without one would each open a session that lives for 20 minutes.
std::string gSessionHeader;

Reply Exchange(int port, const std::string& request) {
    Reply reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return reply;
    timeval limit{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string raw;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[65536];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) raw.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    const auto headEnd = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos) return reply;
    reply.received = true;
    reply.status = std::atoi(raw.c_str() + 9);
    reply.head = raw.substr(0, headEnd);
    reply.body = raw.substr(headEnd + 4);
    return reply;
}

std::string Get(const std::string& target, const char* verb = "GET", const std::string& headers = "") {
    return std::string(verb) + " " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n" +
           gSessionHeader + headers + "\r\n";
}

void OpenSession(int port) {
    const Reply reply = Exchange(port, Get(kRest + "EchoString/x"));
    const auto at = reply.head.find("dssession=");
    if (at == std::string::npos) return;
    const auto end = reply.head.find_first_of(",\r", at);
    gSessionHeader = "Pragma: " + reply.head.substr(at, end - at) + "\r\n";
}

// One request of the mix and what its reply must be (an empty body means any body).
struct Case {
    const char* kind;
    std::string request;
    int status;
    std::string body;
};

std::string Letters(size_t size, size_t seed) {
    std::string text(size, 'a');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
    return text;
}

Case MixCase(long index) {
    const size_t i = static_cast<size_t>(index);
    switch (index % 20) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: {
            const std::string text = "eco" + std::to_string(index);
            return {"EchoString", Get(kRest + "EchoString/" + text), 200, "{\"result\":[\"" + text + "\"]}"};
        }
        case 8: case 9: case 10: {
            // 1 KiB, 16 KiB, 128 KiB, and 1 MiB every thousandth request.
            static const size_t sizes[] = {1024, 16384, 131072};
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
            return {"bad path", Get("/datasnap/rest/"), 500,
                    R"({"error":"Invalid request format. \/className\/methodName and eventual parameters expected."})"};
        case 13:
            return {"bad path", Get("/datasnap/json/x"), 501,
                    "Specified protocol in request /datasnap/json/x is not supported. Current supported protocols "
                    "are: rest, json, tunnel"};
        case 14:
            return {"home page", Get("/qualquer/coisa%zz"), 200, ""};
        case 15:
            return {"malformed", "GET\r\n\r\n", 400, ""};
        default:
            return {"preflight",
                    Get(kRest + "EchoString/x", "OPTIONS",
                        "Origin: http://loja.example\r\nAccess-Control-Request-Method: GET\r\n"),
                    204, ""};
    }
}

struct Tally {
    std::map<std::string, long> byStatus;  // "kind status"
    std::vector<double> latenciesMs;
    long refused = 0;
    long unexpected = 0;
    std::vector<std::string> samples;  // first unexpected replies
};

double Percentile(std::vector<double>& values, double p) {
    if (values.empty()) return 0;
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<long>(at), values.end());
    return values[at];
}

Tally RunMix(int port, long first, long count, int connections) {
    std::atomic<long> next{first};
    std::mutex mutex;
    Tally total;
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&] {
            Tally mine;
            for (long index; (index = next.fetch_add(1)) < first + count;) {
                const Case c = MixCase(index);
                const auto start = Clock::now();
                const Reply reply = Exchange(port, c.request);
                mine.latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                ++mine.byStatus[std::string(c.kind) + " " + (reply.received ? std::to_string(reply.status) : "none")];
                if (reply.received && reply.status == 500 && reply.body == kBusyText) {
                    ++mine.refused;
                } else if (!reply.received || reply.status != c.status || (!c.body.empty() && reply.body != c.body)) {
                    ++mine.unexpected;
                    if (mine.samples.size() < 3)
                        mine.samples.push_back(std::string(c.kind) + ": " + std::to_string(reply.status) + " " +
                                               reply.body.substr(0, 120));
                }
            }
            std::lock_guard lock(mutex);
            for (const auto& [key, n] : mine.byStatus) total.byStatus[key] += n;
            total.latenciesMs.insert(total.latenciesMs.end(), mine.latenciesMs.begin(), mine.latenciesMs.end());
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
    for (int i = 0; i < 150 && usage.descriptors > baselineDescriptors; ++i) {
        std::this_thread::sleep_for(100ms);
        usage = UsageOf(pid);
    }
    return usage;
}

bool Within(long value, long baseline, double fraction) {
    return static_cast<double>(value) <= static_cast<double>(baseline) * (1 + fraction);
}

int Load(int port, int pid, long requests, int connections) {
    const Usage cold = UsageOf(pid);
    OpenSession(port);
    // The warm-up brings every worker thread, allocator arena and buffer into use once.
    const long warmup = 20000;
    RunMix(port, 0, warmup, connections);
    const Usage warm = SettledUsage(pid, cold.descriptors);

    const auto start = Clock::now();
    Tally tally = RunMix(port, warmup, requests, connections);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const Usage after = SettledUsage(pid, warm.descriptors);

    std::printf("%ld requests at %d connections in %.1f s: %.0f requests/s\n", requests, connections, seconds,
                static_cast<double>(requests) / seconds);
    std::printf("status distribution:\n");
    for (const auto& [key, n] : tally.byStatus) std::printf("  %-24s %8ld\n", key.c_str(), n);
    std::printf("refused as over 32 in progress: %ld (%.2f%%)\n", tally.refused,
                100.0 * static_cast<double>(tally.refused) / static_cast<double>(requests));
    std::printf("unexpected replies: %ld\n", tally.unexpected);
    for (const auto& s : tally.samples) std::printf("  e.g. %s\n", s.c_str());
    const double p50 = Percentile(tally.latenciesMs, 0.50), p99 = Percentile(tally.latenciesMs, 0.99);
    std::printf("latency ms: p50 %.2f p99 %.2f\n", p50, p99);
    std::printf("server resident memory KiB: start %ld, after warm-up %ld, after the run %ld (%+.1f%%)\n",
                cold.rssKiB, warm.rssKiB, after.rssKiB,
                100.0 * static_cast<double>(after.rssKiB - warm.rssKiB) / static_cast<double>(warm.rssKiB));
    std::printf("server open descriptors: start %ld, after warm-up %ld, after the run %ld\n", cold.descriptors,
                warm.descriptors, after.descriptors);
    const bool ok = tally.unexpected == 0 && Within(after.rssKiB, warm.rssKiB, 0.10) &&
                    Within(after.descriptors, warm.descriptors, 0.10);
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}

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

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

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

int Soak(int port, int pid, const std::string& capture, int minutes) {
    OpenSession(port);
    const size_t before = CapturedJobs(capture).size();
    std::vector<std::string> sent;
    std::vector<Usage> samples;
    long busyRetries = 0, failures = 0;
    const auto end = Clock::now() + std::chrono::minutes(minutes);
    auto tick = Clock::now();
    while (tick < end) {
        const std::string label = "^XA^FO20,20^FDsoak " + std::to_string(sent.size() + 1) + "^FS^XZ";
        const std::string target = kRest + "imprimirEtiqueta/" + PercentEncode("{\"CODIGO\":\"" + label + "\"}");
        for (int attempt = 0;; ++attempt) {
            const Reply reply = Exchange(port, Get(target));
            if (reply.received && reply.status == 200 && reply.body.find("\\\"OK\\\"") != std::string::npos) {
                sent.push_back(label + "\r\n");
                break;
            }
            if (!reply.received || attempt == 20) {
                ++failures;
                std::printf("label %zu not taken: %d %s\n", sent.size() + 1, reply.status, reply.body.c_str());
                break;
            }
            ++busyRetries;  // the previous job is still printing
            std::this_thread::sleep_for(100ms);
        }
        if (sent.size() % 60 == 1) samples.push_back(UsageOf(pid));
        tick += 1s;
        std::this_thread::sleep_until(tick);
    }
    std::vector<std::string> jobs;
    for (int i = 0; i < 300; ++i) {  // the last jobs may still be on their way
        jobs = CapturedJobs(capture);
        if (jobs.size() >= before + sent.size()) break;
        std::this_thread::sleep_for(100ms);
    }
    long missing = 0, wrong = 0;
    for (size_t i = 0; i < sent.size(); ++i) {
        if (before + i >= jobs.size()) ++missing;
        else if (jobs[before + i] != sent[i]) ++wrong;
    }
    samples.push_back(UsageOf(pid));
    std::printf("%zu labels sent in %d min (%ld busy retries, %ld not taken); %zu arrived, %ld missing, %ld "
                "different\n",
                sent.size(), minutes, busyRetries, failures, jobs.size() - before, missing, wrong);
    std::printf("server resident memory KiB, once a minute:");
    for (const Usage& u : samples) std::printf(" %ld", u.rssKiB);
    std::printf("\nserver open descriptors: first %ld, last %ld\n", samples.front().descriptors,
                samples.back().descriptors);
    // The first sample is taken after the first job, so the print path is already loaded.
    const Usage& reference = samples.size() > 1 ? samples[1] : samples.front();
    const bool ok = failures == 0 && missing == 0 && wrong == 0 && jobs.size() == before + sent.size() &&
                    Within(samples.back().rssKiB, reference.rssKiB, 0.10) &&
                    samples.back().descriptors <= samples.front().descriptors;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "load" && argc >= 4)
        return Load(std::atoi(argv[2]), std::atoi(argv[3]), argc > 4 ? std::atol(argv[4]) : 200000,
                    argc > 5 ? std::atoi(argv[5]) : 64);
    if (mode == "soak" && argc >= 5)
        return Soak(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argc > 5 ? std::atoi(argv[5]) : 10);
    std::fprintf(stderr,
                 "usage: load_soak load <port> <pid> [requests] [connections]\n"
                 "       load_soak soak <port> <pid> <capture folder> [minutes]\n");
    return 2;
}

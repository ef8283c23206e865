// Load benchmark of the REST host: requests per second and latency of EchoString with many
// connections at once, one request per connection as the host closes after each reply.
//
//   rest_load [connections=64] [seconds=10] [port]
//   rest_load serve <port>        (only serve, for an outside load generator such as wrk)
//
// Without a port it starts a host in this process on a free loopback port (a window that does
// nothing) and, after the run, reports the resident memory after 200,000 requests that name no
// session. With a port it loads a server that is already running.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HttpClient.h"
#include "rest/NerraHttpHost.h"

namespace {

using Clock = std::chrono::steady_clock;
using nerra::rest::TJsonObject;

class IdleWindow : public nerra::rest::TServerWindow {
public:
    std::u16string ligarBalanca(const TJsonObject*) override { return u""; }
    std::u16string desligarBalanca(const TJsonObject*) override { return u""; }
    void appToTopStart() override {}
    std::u16string imprimirEtiqueta(const TJsonObject&) override { return u""; }
    std::u16string imprimirCupom(const TJsonObject&) override { return u""; }
    std::u16string imprimirEspelhoPonto(const TJsonObject&) override { return u""; }
    void RunOnMainThread(const std::function<void()>& call) override { call(); }
};

const std::string kRequest =
    "GET /datasnap/rest/TServerMethods1/EchoString/abc HTTP/1.1\r\nHost: localhost\r\nConnection: "
    "close\r\n\r\n";

enum class Outcome { Ok, Refused, Failed };

// One request on a new connection. Refused: the host's answer to more than 32 requests in
// progress at once.
Outcome OneRequest(int port) {
    const nerra::test::HttpReply reply = nerra::test::HttpExchange(port, kRequest);
    if (reply.status == 200) return Outcome::Ok;
    if (reply.status == 500) return Outcome::Refused;
    return Outcome::Failed;
}

struct Result {
    long requests = 0;
    long refused = 0;
    long failures = 0;
    std::vector<double> latenciesMs;
};

Result Run(int port, int connections, std::chrono::seconds duration, long maxRequests) {
    std::vector<Result> perThread(static_cast<size_t>(connections));
    std::atomic<long> started{0};
    const auto end = Clock::now() + duration;
    std::vector<std::thread> threads;
    for (auto& result : perThread) {
        threads.emplace_back([&, port] {
            while (Clock::now() < end && started.fetch_add(1) < maxRequests) {
                const auto start = Clock::now();
                const Outcome outcome = OneRequest(port);
                result.latenciesMs.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                ++(outcome == Outcome::Ok        ? result.requests
                   : outcome == Outcome::Refused ? result.refused
                                                 : result.failures);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    Result total;
    for (auto& result : perThread) {
        total.requests += result.requests;
        total.refused += result.refused;
        total.failures += result.failures;
        total.latenciesMs.insert(total.latenciesMs.end(), result.latenciesMs.begin(),
                                 result.latenciesMs.end());
    }
    std::sort(total.latenciesMs.begin(), total.latenciesMs.end());
    return total;
}

double Percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())))];
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

void Report(const char* title, const Result& result, double seconds) {
    std::printf(
        "%s: %ld answered, %ld refused (over 32 in progress), %ld failed, %.0f answered/s, "
        "latency ms p50 %.2f p99 %.2f max %.2f\n",
        title, result.requests, result.refused, result.failures,
        static_cast<double>(result.requests) / seconds, Percentile(result.latenciesMs, 0.50),
        Percentile(result.latenciesMs, 0.99), result.latenciesMs.empty() ? 0.0 : result.latenciesMs.back());
}

}  // namespace

int Serve(int port) {
    IdleWindow window;
    nerra::rest::THttpHost host(window);
    nerra::rest::StartServer(host, std::to_string(port));
    std::printf("serving on port %d\n", host.ListeningPort());
    std::fflush(stdout);
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "serve") return Serve(std::atoi(argv[2]));
    const int connections = argc > 1 ? std::atoi(argv[1]) : 64;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    int port = argc > 3 ? std::atoi(argv[3]) : 0;

    IdleWindow window;
    std::unique_ptr<nerra::rest::THttpHost> host;
    if (port == 0) {
        host = std::make_unique<nerra::rest::THttpHost>(window);
        host->Bindings() = {"127.0.0.1"};
        host->SetDefaultPort(0);
        host->SetActive(true);
        port = host->ListeningPort();
    }
    const long rssBefore = ResidentKiB();
    const auto start = Clock::now();
    const Result result = Run(port, connections, std::chrono::seconds(seconds), 1L << 40);
    Report("EchoString", result, std::chrono::duration<double>(Clock::now() - start).count());

    if (host) {
        // Every request above named no session, so each made one; top up to 200,000.
        const long more = std::max(0L, 200000 - result.requests - result.refused - result.failures);
        Run(port, connections, std::chrono::seconds(3600), more);
        std::printf("resident memory: %ld KiB before, %ld KiB after 200,000 requests without a session\n",
                    rssBefore, ResidentKiB());
    }
    return result.failures == 0 ? 0 : 1;
}

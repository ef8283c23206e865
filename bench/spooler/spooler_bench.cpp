// Latency of a raw job from EnviaString to its bytes landing in the capture file, median and p99
// over N jobs, side by side with the same bytes sent by `lp -o raw` in the same run.
//
//   spooler_bench QUEUE [JOBS=100] [BYTES=2048]
//
// Run against a testbed daemon (CUPS_SERVER and NERRA_TESTBED_CAPTURE set, as the fixture script
// gives them). Not a test: figures vary with the machine.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "device/NerraDevice.h"
#include "device/NerraPrintSystem.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::set<std::string> Captured(const fs::path& dir) {
    std::set<std::string> names;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".bin") names.insert(e.path().filename().string());
    return names;
}

// Milliseconds from the start of `send` until a new capture file appears in `dir`.
double TimeOneJob(const fs::path& dir, const std::function<void()>& send) {
    auto before = Captured(dir);
    auto t0 = Clock::now();
    send();
    while (true) {
        auto now = Captured(dir);
        if (now.size() > before.size()) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (Clock::now() - t0 > std::chrono::seconds(30)) return -1;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void Report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
    std::printf("%-12s jobs %zu  median %.2f ms  p99 %.2f ms  max %.2f ms\n", what, ms.size(), at(0.5),
                at(0.99), ms.back());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !std::getenv("NERRA_TESTBED_CAPTURE")) {
        std::fprintf(stderr, "usage: CUPS_SERVER=... NERRA_TESTBED_CAPTURE=... %s QUEUE [JOBS] [BYTES]\n",
                     argv[0]);
        return 2;
    }
    const std::string queue = argv[1];
    const int jobs = argc > 2 ? std::atoi(argv[2]) : 100;
    const size_t bytes = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 2048;
    const fs::path dir = fs::path(std::getenv("NERRA_TESTBED_CAPTURE")) / queue;

    std::string payload(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) payload[i] = static_cast<char>(i % 256);
    const fs::path file = fs::temp_directory_path() / "spooler_bench.bin";
    std::ofstream(file, std::ios::binary) << payload;

    nerra::device::InitPrintSystem();
    nerra::device::TNerraDevice dev;
    dev.SetPorta("RAW:" + queue);
    dev.Ativar();
    const std::string lp = "lp -s -d '" + queue + "' -o raw '" + file.string() + "'";

    // Interleaved, so both see the same daemon load.
    std::vector<double> ours, theirs;
    for (int i = 0; i < jobs; ++i) {
        ours.push_back(TimeOneJob(dir, [&] { dev.EnviaString(payload); }));
        theirs.push_back(TimeOneJob(dir, [&] { (void)std::system(lp.c_str()); }));
    }
    fs::remove(file);
    std::printf("%d jobs of %zu bytes on %s\n", jobs, bytes, queue.c_str());
    Report("EnviaString", ours);
    Report("lp -o raw", theirs);
    return 0;
}

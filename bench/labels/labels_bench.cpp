// Labels per second into CUPS: a batch of labels through excPrintEtiqueta, side by side with the
// same labels sent by a shell loop of `lp -o raw`, in one run on a private CUPS daemon that this
// program starts and stops. Rounds alternate so both see the same daemon; before each round the
// daemon has delivered every earlier job. Time is from the start of the batch until the last job
// is handed to CUPS (what the caller waits for), and, for information, until the last job's
// bytes have landed.
//
//   labels_bench [LABELS=200] [ROUNDS=5] [WORK_DIR=/tmp/labels-bench-<pid>]
//
// Not a test: figures vary with the machine.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "device/NerraPrintSystem.h"
#include "printing/AppLog.h"
#include "printing/Etiqueta.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using nerra::printing::kSeparadorEtiqueta;

const char* kQueue = "Etiqueta";

// A typical shipping label in a label printer's language, a dozen lines.
std::string Label(int n) {
    std::string id = std::to_string(100000 + n);
    return "^XA\r\n^CI28\r\n^PW800\r\n^LH0,0\r\n^FO40,40^A0N,40,40^FDPedido " + id +
           "^FS\r\n^FO40,100^A0N,30,30^FDRua das Flores, 123 - Centro^FS\r\n"
           "^FO40,140^A0N,30,30^FD01234-567 Sao Paulo SP^FS\r\n^FO40,200^BY3^BCN,120,Y,N,N^FD" +
           id + "^FS\r\n^FO40,360^GB720,3,3^FS\r\n^FO40,380^A0N,28,28^FDPeso: 1,250 kg^FS\r\n^PQ1\r\n^XZ\r\n";
}

int CapturedCount(const fs::path& dir) {
    int n = 0;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".bin") ++n;
    return n;
}

bool WaitForCaptures(const fs::path& dir, int count) {
    auto deadline = Clock::now() + std::chrono::minutes(5);
    while (CapturedCount(dir) < count) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

struct Round {
    double submitted = 0;  // seconds until every job was handed to CUPS
    double delivered = 0;  // seconds until every job's bytes landed
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Report(const char* what, int labels, const std::vector<Round>& rounds) {
    std::vector<double> sub, del;
    for (auto& r : rounds) sub.push_back(r.submitted), del.push_back(r.delivered);
    std::printf(
        "%-18s submitted: median %7.3f s  %8.1f labels/s   delivered: median %7.3f s  %7.1f labels/s\n", what,
        Median(sub), labels / Median(sub), Median(del), labels / Median(del));
}

}  // namespace

int main(int argc, char** argv) {
    const int labels = argc > 1 ? std::atoi(argv[1]) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const fs::path work = argc > 3 ? fs::path(argv[3])
                                   : fs::temp_directory_path() / ("labels-bench-" + std::to_string(getpid()));
    if (labels < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: %s [LABELS=200] [ROUNDS=5] [WORK_DIR]\n", argv[0]);
        return 2;
    }
    const fs::path daemon = work / "cups";
    const std::string script = NERRA_CUPS_TESTBED_SCRIPT;
    if (std::system((script + " start '" + daemon.string() + "' " + kQueue + " >/dev/null").c_str()) != 0) {
        std::fprintf(stderr, "could not start the private CUPS daemon\n");
        return 1;
    }
    const std::string server = (daemon / "run/cups.sock").string();
    setenv("CUPS_SERVER", server.c_str(), 1);
    const fs::path capture = daemon / "capture" / kQueue;

    // The same labels for both: one text for the routine, one file per label for lp.
    std::u16string text;
    const fs::path files = work / "labels";
    fs::create_directories(files);
    for (int i = 0; i < labels; ++i) {
        std::string label = Label(i);
        std::ofstream(files / ("label-" + std::to_string(i) + ".bin"), std::ios::binary) << label;
        text += std::u16string(label.begin(), label.end()) + kSeparadorEtiqueta + u"\r\n";
    }
    const std::string lpLoop = "CUPS_SERVER='" + server + "' sh -c 'for i in $(seq 0 " +
                               std::to_string(labels - 1) + "); do lp -d " + kQueue + " -o raw -t Etq \"" +
                               files.string() + "/label-$i.bin\" >/dev/null || exit 1; done'";

    nerra::device::InitPrintSystem();
    int failures = 0;
    nerra::printing::SetAppLog(
        [&](const std::string& line) { ++failures, std::fprintf(stderr, "%s\n", line.c_str()); });
    nerra::printing::THeadlessPrinterChooser ok;

    std::vector<Round> ours, lp;
    int expected = 0;
    bool fine = true;
    for (int r = 0; r < rounds && fine; ++r) {
        auto t0 = Clock::now();
        nerra::printing::excPrintEtiqueta(text, ok);
        Round a{Seconds(t0), 0};
        expected += labels;
        fine = WaitForCaptures(capture, expected);
        a.delivered = Seconds(t0);
        ours.push_back(a);

        t0 = Clock::now();
        fine = fine && std::system(lpLoop.c_str()) == 0;
        Round b{Seconds(t0), 0};
        expected += labels;
        fine = fine && WaitForCaptures(capture, expected);
        b.delivered = Seconds(t0);
        lp.push_back(b);
    }

    std::system((script + " stop '" + daemon.string() + "' >/dev/null").c_str());
    if (!fine || failures) {
        std::fprintf(stderr, "a round did not complete (%d failures logged)\n", failures);
        return 1;
    }
    fs::remove_all(work);
    std::printf("%d labels of %zu bytes, %d rounds, private CUPS\n", labels, Label(0).size(), rounds);
    Report("excPrintEtiqueta", labels, ours);
    Report("lp -o raw loop", labels, lp);
    std::vector<double> a, b;
    for (auto& x : ours) a.push_back(x.submitted);
    for (auto& x : lp) b.push_back(x.submitted);
    std::printf("speed-up (submitted): %.1fx\n", Median(b) / Median(a));
    return 0;
}

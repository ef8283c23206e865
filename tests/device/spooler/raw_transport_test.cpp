// The spooler transport against the shared private CUPS daemon (queues Etiqueta, the default,
// and Cupom) and, for states the shared daemon must not be left in, daemons of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "device/NerraDevice.h"
#include "device/NerraDeviceRaw.h"
#include "device/NerraPrintSystem.h"
#include "device/spooler/CupsTestbed.h"

namespace nerra::device {
namespace {

using testbed::JobRecord;
using testbed::Jobs;
using testbed::NewJobs;
using testbed::SharedCaptureDir;
using testbed::WaitForCapture;

// Because 7 is odd, i*7 % 256 visits every byte value once in each run of 256: i=0 gives 0, i=1
// gives 7, i=37 gives 259 % 256 = 3; larger sizes repeat the pattern.
std::string AllByteValues(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 7 % 256);
    return s;
}

class RawTransport : public ::testing::Test {
protected:
    // Run once for the suite, before any test reads the printer lists.
    static void SetUpTestSuite() { InitPrintSystem(); }
    void SetUp() override {
        // Clears any selection and snapshots both shared queues' jobs, so Submitted counts only
        // jobs made during this test.
        TPrintSystem::Instance().SelectPrinter("");
        before_["Etiqueta"] = Jobs("Etiqueta");
        before_["Cupom"] = Jobs("Cupom");
    }
    // Clears a selection a test made (for example Cupom) so it does not leak into the next test.
    void TearDown() override { TPrintSystem::Instance().SelectPrinter(""); }

    // A queue missing from before_ gets an empty snapshot, and then every one of its jobs counts
    // as new.
    std::vector<JobRecord> Submitted(const std::string& queue) { return NewJobs(queue, before_[queue]); }

    // Sends `data` through a device on `porta` and answers the queue the one job landed in.
    std::string QueueOfOneSend(const std::string& porta, const std::string& data) {
        TNerraDevice dev;
        dev.SetPorta(porta);
        dev.Ativar();
        dev.EnviaString(data);
        auto etiqueta = Submitted("Etiqueta"), cupom = Submitted("Cupom");
        // Any count other than one comes back as a "jobs: N" text, so the failing comparison shows
        // the count instead of a queue name.
        if (etiqueta.size() + cupom.size() != 1)
            return "jobs: " + std::to_string(etiqueta.size() + cupom.size());
        auto& job = etiqueta.empty() ? cupom.front() : etiqueta.front();
        auto bytes = WaitForCapture(SharedCaptureDir(), job.dest, job.id);
        if (bytes != data) return "bytes differ in " + job.dest;
        return job.dest;
    }

    std::map<std::string, std::vector<JobRecord>> before_;
};

TEST_F(RawTransport, EachSendIsOneRawJobNamedByNomeDocumentoWithExactBytes) {
    // `first` holds all 256 byte values, NUL included, followed by CR LF, 258 bytes in all.
    const std::string first = AllByteValues(256) + "\r\n", second = "\x1b@segundo\x1dV\x00";
    TNerraDevice dev;
    dev.SetNomeDocumento("VIDiVarUduzovoRaro");
    dev.SetPorta("RAW:Cupom");
    dev.Ativar();
    dev.EnviaString(first);
    dev.EnviaString(second);

    auto jobs = Submitted("Cupom");
    ASSERT_EQ(jobs.size(), 2u);
    // Two sends make two jobs, with ids rising in the order of the sends.
    EXPECT_LT(jobs[0].id, jobs[1].id);
    for (auto& job : jobs) {
        EXPECT_EQ(job.title, "VIDiVarUduzovoRaro");
        EXPECT_EQ(job.format, "application/vnd.cups-raw");
    }
    EXPECT_EQ(WaitForCapture(SharedCaptureDir(), "Cupom", jobs[0].id), first);
    EXPECT_EQ(WaitForCapture(SharedCaptureDir(), "Cupom", jobs[1].id), second);
    EXPECT_TRUE(Submitted("Etiqueta").empty());
}

TEST_F(RawTransport, JobsAreNamedTNerraDeviceWithoutNomeDocumentoAndEnviaByteSendsOneByte) {
    TNerraDevice dev;
    dev.SetPorta("RAW:Etiqueta");
    dev.Ativar();
    // A single 0xFF byte; with no NomeDocumento set, the job title is expected to be
    // "TNerraDevice".
    dev.EnviaByte(0xFF);
    auto jobs = Submitted("Etiqueta");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].title, "TNerraDevice");
    EXPECT_EQ(WaitForCapture(SharedCaptureDir(), "Etiqueta", jobs[0].id), std::string("\xff"));
}

TEST_F(RawTransport, PortTextsNamePrinters) {
    struct Case {
        std::string porta, queue;
    } cases[] = {
        {"RAW:*", "Etiqueta"},  // the CUPS default
        {"*", "Etiqueta"},
        {"RAW:Cupom", "Cupom"},
        {"raw:cUPOM", "Cupom"},  // prefix and name in any letter case
        {"RAW:ETIQUETA", "Etiqueta"},
        {"cupom", "Cupom"},  // an installed printer's name alone is a raw port
    };
    for (auto& c : cases) {
        // SetUp is run again for each case to refresh the snapshots; without it the second case
        // would see two new jobs and report "jobs: 2".
        SetUp();
        EXPECT_EQ(QueueOfOneSend(c.porta, "porta " + c.porta), c.queue) << c.porta;
    }
}

TEST_F(RawTransport, StarFollowsThePrinterACallerSelected) {
    // A selected printer takes precedence over the CUPS default for "*".
    TPrintSystem::Instance().SelectPrinter("Cupom");
    EXPECT_EQ(TPrintSystem::Instance().CurrentPrinter(), "Cupom");
    EXPECT_EQ(QueueOfOneSend("RAW:*", "selecionada"), "Cupom");

    // A chosen printer that went away is an error, not a silent switch to another printer.
    TPrintSystem::Instance().SelectPrinter("Removida");
    TNerraDevice dev;
    dev.SetPorta("*");
    try {
        dev.Ativar();
        FAIL() << "Ativar succeeded";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Impressora não encontrada [Removida]");
    }
    EXPECT_FALSE(dev.Ativo());
}

TEST_F(RawTransport, UnknownPrinterFailsAtAtivarAndLogsIt) {
    auto log = std::filesystem::path(testbed::EnvOr("NERRA_TEST_TMP", "/tmp")) / "raw-unknown.log";
    std::filesystem::create_directories(log.parent_path());
    // Removes a log left by an earlier run, so the search below sees only this run's lines.
    std::filesystem::remove(log);
    TNerraDevice dev;
    dev.SetArqLOG(log.string());
    dev.SetPorta("RAW:Inexistente");
    EXPECT_EQ(dev.DeviceType(), dtRawPrinter);
    try {
        dev.Ativar();
        FAIL() << "Ativar succeeded";
    } catch (const Exception& e) {
        // The plain Exception class, not EPrintSystemError.
        EXPECT_STREQ(e.ClassName(), "Exception");
        EXPECT_STREQ(e.what(), "Impressora não encontrada [Inexistente]");
    }
    EXPECT_FALSE(dev.Ativo());
    auto text = testbed::ReadWholeFile(log).value_or("");
    auto at = text.find("GetPrinterIndex");
    ASSERT_NE(at, std::string::npos) << text;
    // The error text must appear after the GetPrinterIndex entry, not merely somewhere in the log.
    EXPECT_NE(text.find("Exception: Impressora não encontrada [Inexistente]", at), std::string::npos) << text;
    std::filesystem::remove(log);
}

TEST_F(RawTransport, LogsTheSendAndTheResolvedIndex) {
    auto log = std::filesystem::path(testbed::EnvOr("NERRA_TEST_TMP", "/tmp")) / "raw-send.log";
    std::filesystem::create_directories(log.parent_path());
    std::filesystem::remove(log);
    // The expected log entries use Cupom's position in PrinterNames instead of a fixed number.
    int cupomIndex = -1;
    auto names = TPrintSystem::Instance().PrinterNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == "Cupom") cupomIndex = static_cast<int>(i);
    ASSERT_GE(cupomIndex, 0);
    {
        // The device lives in its own scope and is destroyed before the log is read.
        TNerraDevice dev;
        dev.SetArqLOG(log.string());
        dev.SetPorta("RAW:Cupom");
        dev.Ativar();
        dev.EnviaString("x");
    }
    // The texts after "-- dd/mm hh:nn:ss:zzz ", consecutive from the Conectar line on.
    std::vector<std::string> expected = {"   TNerraDeviceRaw.Conectar(RAW:Cupom, 3000)",
                                         "GetPrinterIndex",
                                         "  " + std::to_string(cupomIndex),
                                         "Ativar",
                                         "  TNerraDeviceRaw.EnviaStringWindows",
                                         "GetPrinterIndex",
                                         "  " + std::to_string(cupomIndex)};
    std::vector<std::string> texts;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Drops the 22-character prefix: "-- " (3) + "dd/mm" (5) + " " (1) + "hh:nn:ss:zzz" (12) +
        // " " (1); lines of 22 characters or fewer are kept whole.
        texts.push_back(line.size() > 22 ? line.substr(22) : line);
    }
    auto start = std::find(texts.begin(), texts.end(), expected[0]);
    ASSERT_NE(start, texts.end()) << testbed::ReadWholeFile(log).value_or("");
    size_t next = 0;
    for (auto it = start; it != texts.end() && next < expected.size(); ++it) {
        // "Ativar" acts as a wildcard: lines are skipped until one equals the entry after it, and
        // then both are consumed, so next jumps from 3 to 5 at the EnviaStringWindows line.
        if (expected[next] == "Ativar") {  // whatever the device itself logs between connect and send
            if (*it == expected[next + 1]) next += 2;
            continue;
        }
        // Any other mismatch ends the walk, and `next` records how far the expected sequence
        // matched.
        if (*it != expected[next]) break;
        ++next;
    }
    EXPECT_EQ(next, expected.size()) << "missing: " << (next < expected.size() ? expected[next] : "") << "\n"
                                     << testbed::ReadWholeFile(log).value_or("");
    std::filesystem::remove(log);
}

TEST_F(RawTransport, EmptyStringSubmitsNoJob) {
    TNerraDevice dev;
    dev.SetPorta("RAW:Cupom");
    dev.Ativar();
    // An empty send must create no job; the test also expects an empty read, a Limpar that does
    // not throw, and the device still online.
    dev.EnviaString("");
    EXPECT_TRUE(Submitted("Cupom").empty());
    EXPECT_TRUE(dev.LeString(1000, 0, "").empty());
    dev.Limpar();
    EXPECT_TRUE(dev.EmLinha());
}

TEST_F(RawTransport, TenMegabytesWithEveryByteValueArriveUnchanged) {
    // 10 MiB, that is 10,485,760 bytes, with 60 seconds allowed for the capture to appear.
    const std::string data = AllByteValues(10 * 1024 * 1024);
    TNerraDevice dev;
    dev.SetPorta("RAW:Cupom");
    dev.Ativar();
    dev.EnviaString(data);
    auto jobs = Submitted("Cupom");
    ASSERT_EQ(jobs.size(), 1u);
    auto bytes = WaitForCapture(SharedCaptureDir(), "Cupom", jobs[0].id, std::chrono::seconds(60));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), data.size());
    // EXPECT_TRUE is used instead of EXPECT_EQ, so a mismatch does not print both 10 MiB strings.
    EXPECT_TRUE(*bytes == data);
}

TEST_F(RawTransport, DevicesOnSeveralThreadsSendAtOnceWithoutMixingJobs) {
    // Job threads print at the same time: every job keeps its own bytes and name.
    constexpr int kThreads = 4, kSends = 5;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &failures] {
            try {
                TNerraDevice dev;
                dev.SetNomeDocumento("Thread" + std::to_string(t));
                dev.SetPorta("RAW:Cupom");
                dev.Ativar();
                for (int i = 0; i < kSends; ++i) {
                    // Thread t sends letter 'A'+t in 1000, 2000, … 5000 copies, so each job's size
                    // and letter show which send it came from.
                    dev.EnviaString(std::string(1000 * (i + 1), static_cast<char>('A' + t)));
                }
            } catch (const std::exception&) {
                // Failures are counted instead of asserted, because they happen on worker threads;
                // they are checked after the joins.
                ++failures;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, 0);
    auto jobs = Submitted("Cupom");
    ASSERT_EQ(jobs.size(), static_cast<size_t>(kThreads * kSends));
    std::map<std::string, int> perTitle;
    for (auto& job : jobs) {
        auto bytes = WaitForCapture(SharedCaptureDir(), "Cupom", job.id);
        ASSERT_TRUE(bytes.has_value()) << job.id;
        // The title's last digit gives the thread index, which holds while kThreads is at most 10.
        int t = job.title.back() - '0';
        // Every byte being the thread's letter and the size being a multiple of 1000 together show
        // that no job mixed the bytes of two sends.
        EXPECT_EQ(*bytes, std::string(bytes->size(), static_cast<char>('A' + t))) << job.title;
        EXPECT_EQ(bytes->size() % 1000, 0u);
        ++perTitle[job.title];
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(perTitle["Thread" + std::to_string(t)], kSends);
}

TEST_F(RawTransport, AcharPortasRAWListsEveryQueueInOrder) {
    // The entry already in the list stays first; "RAW:" names are appended in PrinterNames order.
    std::vector<std::string> portas{"COM1"};
    TNerraDevice dev;
    dev.AcharPortasRAW(portas);
    std::vector<std::string> expected{"COM1"};
    for (auto& name : TPrintSystem::Instance().PrinterNames()) expected.push_back("RAW:" + name);
    EXPECT_EQ(portas, expected);
    EXPECT_NE(std::find(portas.begin(), portas.end(), "RAW:Etiqueta"), portas.end());
    EXPECT_NE(std::find(portas.begin(), portas.end(), "RAW:Cupom"), portas.end());
}

}  // namespace
}  // namespace nerra::device

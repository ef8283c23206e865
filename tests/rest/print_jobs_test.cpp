// Server methods, print-job threads and the busy flag, over real HTTP with a fake window whose
// print routines can be held open like a printer dialog the user has not answered yet.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "rest/NerraHttpHost.h"
#include "rest/NerraPrintJobs.h"
#include "rest/RestTestSupport.h"

namespace nerra::rest {
namespace {

using namespace std::chrono_literals;
using test::FakeWindow;

// Reply for an accepted job; it is sent before the job prints, as an inner JSON string inside the
// result array.
constexpr char kOK[] = R"({"result":["{\"RESULT\" : \"OK\"}"]})";
// Reply for a call refused because the window is busy.
constexpr char kBusy[] = R"({"result":["{\"error\" : \"Impress\u00E3o em andamento.\"}"]})";

// Fixture that starts a real HTTP host on port "0", so the system chooses the port, then reads
// back that port for every call.
class PrintJobsTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<THttpHost>(window);
        StartServer(*host, "0");
        port = host->ListeningPort();
    }
    // Opening both gates first lets any held routine finish, so WaitForPrintJobs can return before
    // the host is destroyed.
    void TearDown() override {
        window.printGate.Open();
        window.scaleGate.Open();
        EXPECT_TRUE(WaitForPrintJobs(10s));
        host.reset();
    }
    std::string Call(const std::string& method, const std::string& argument) {
        return test::Get(port, "/datasnap/rest/TServerMethods1/" + method + "/" + argument).body;
    }
    // True only when all job threads end within ten seconds and the busy flag is clear.
    bool Idle() { return WaitForPrintJobs(10s) && window.Imprimindo == 0; }

    FakeWindow window;
    std::unique_ptr<THttpHost> host;
    int port = 0;
};

TEST_F(PrintJobsTest, LabelJobHoldsTheFlagUntilItsDialogCloses) {
    window.printGate.Close();
    EXPECT_EQ(Call("imprimirEtiqueta", "%7B%22CODIGO%22%3A%22L1%22%7D"), kOK);  // answered before printing
    // WaitFor confirms the job reached its routine, where the closed gate holds it like an
    // unanswered dialog.
    ASSERT_TRUE(window.WaitFor("imprimirEtiqueta L1"));
    EXPECT_EQ(window.Imprimindo, 1);

    // While the label job holds the flag, every printing method is refused.
    EXPECT_EQ(Call("imprimirEtiqueta", "%7B%22CODIGO%22%3A%22L2%22%7D"), kBusy);
    EXPECT_EQ(Call("imprimirEspelhoPonto", "%7B%7D"), kBusy);
    EXPECT_EQ(Call("imprimirCupom", "%7B%22CODIGO%22%3A%22C%22%7D"), kBusy);
    // Each of the three refusals is counted once in toTopCalls.
    EXPECT_EQ(window.toTopCalls, 3);

    window.printGate.Open();
    ASSERT_TRUE(Idle());
    const std::vector<std::string> expected = {"sync", "imprimirEtiqueta L1", "imprimirEtiqueta done"};
    EXPECT_EQ(window.Events(), expected);  // the rendezvous comes first; refused jobs never ran
    // Once the jobs are idle the flag is free again, and a new label is accepted.
    EXPECT_EQ(Call("imprimirEtiqueta", "%7B%22CODIGO%22%3A%22L3%22%7D"), kOK);
    EXPECT_TRUE(window.WaitFor("imprimirEtiqueta L3"));
}

TEST_F(PrintJobsTest, ReceiptJobsNeverTouchTheFlag) {
    window.printGate.Close();
    EXPECT_EQ(Call("imprimirCupom", "%7B%22CODIGO%22%3A%22C1%22%7D"), kOK);
    EXPECT_EQ(Call("imprimirCupom", "%7B%22CODIGO%22%3A%22C2%22%7D"), kOK);
    ASSERT_TRUE(window.WaitFor("imprimirCupom C1"));
    ASSERT_TRUE(window.WaitFor("imprimirCupom C2"));
    // Two receipts are held open at once and the flag is still 0, so receipts are not serialized
    // by it.
    EXPECT_EQ(window.Imprimindo, 0);
    // With both receipts still held, a label is accepted because the flag is clear.
    EXPECT_EQ(Call("imprimirEtiqueta", "%7B%22CODIGO%22%3A%22L%22%7D"), kOK);
    EXPECT_TRUE(window.WaitFor("imprimirEtiqueta L"));
}

TEST_F(PrintJobsTest, FlagIsReleasedWhenAJobFails) {
    // A failing job still answers OK because parsing happens in the job thread; the Idle check
    // after each call shows the flag was released.
    EXPECT_EQ(Call("imprimirEtiqueta", "isto%20nao%20e%20json"), kOK);  // nothing prints
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Call("imprimirEspelhoPonto", "%5B1%5D"), kOK);  // not an object
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Call("imprimirEtiqueta", "%7B%22OUTRO%22%3A1%7D"), kOK);  // no CODIGO
    ASSERT_TRUE(Idle());
    // An employee list with an element that is not an object: no timesheet with fewer employees.
    EXPECT_EQ(
        Call("imprimirEspelhoPonto", "%7B%22COLABORADORES%22%3A%5B%7B%22NOME%22%3A%22A%22%7D%2C2%5D%7D"),
        kOK);
    ASSERT_TRUE(Idle());
    window.printFails = true;
    EXPECT_EQ(Call("imprimirEtiqueta", "%7B%22CODIGO%22%3A%22X%22%7D"), kOK);  // the printer fails
    ASSERT_TRUE(Idle());
    // Every accepted job logs sync first. Text that is not JSON leaves only that event. [1] and
    // the bad employee list fail with the cast message, and the missing CODIGO fails with its own
    // message. Only the last job reaches the print routine, which then fails.
    const std::vector<std::string> expected = {
        "sync",
        "sync",
        "failed TEspelhoPontoTread: Invalid class typecast",
        "sync",
        "failed TEtiquetaTread: Membro \"CODIGO\" ausente",
        "sync",
        "failed TEspelhoPontoTread: Invalid class typecast",
        "sync",
        "imprimirEtiqueta X",
        "failed TEtiquetaTread: impressora falhou",
    };
    EXPECT_EQ(window.Events(), expected);
}

TEST_F(PrintJobsTest, JobsGetTheParsedCommand) {
    // Raw accented letters reach the routine reduced to ASCII; JSON escapes arrive intact. The
    // first of duplicate members wins.
    EXPECT_EQ(Call("imprimirEtiqueta", "%7B%22CODIGO%22%3A%22a%C3%A7%5Cu00e7%22%2C%22CODIGO%22%3A%22z%22%7D"),
              kOK);
    EXPECT_TRUE(window.WaitFor("imprimirEtiqueta ac\xC3\xA7"));
    ASSERT_TRUE(Idle());
    const std::string colaboradores =
        "%7B%22COLABORADORES%22%3A%5B%7B%22NOME%22%3A%22Ana%22%2C%22CODIGO%22%3A7%7D%2C%7B%22NOME%22%3A%22Jo%"
        "5Cu00e3o%22%2C%22CODIGO%22%3A%2208%22%7D%5D%7D";
    EXPECT_EQ(Call("imprimirEspelhoPonto", colaboradores), kOK);
    // The numeric CODIGO 7 and the string "08" both arrive as text, the second keeping its leading
    // zero.
    EXPECT_TRUE(window.WaitFor("imprimirEspelhoPonto Ana/7;Jo\xC3\xA3o/08;"));
}

TEST_F(PrintJobsTest, ScaleCommandsAlwaysRunAndKeepAJobsClaim) {
    // Scale commands answer OK for any argument, even one that is not JSON, and leave the flag at
    // 0 when done.
    EXPECT_EQ(Call("ligarBalanca", "letras"), kOK);
    EXPECT_EQ(Call("desligarBalanca", "%7B%7D"), kOK);
    EXPECT_EQ(window.Imprimindo, 0);

    window.printGate.Close();
    EXPECT_EQ(Call("imprimirEtiqueta", "%7B%22CODIGO%22%3A%22L%22%7D"), kOK);
    ASSERT_TRUE(window.WaitFor("imprimirEtiqueta L"));
    // A scale command runs even while a label holds the flag, and it does not clear the label's
    // claim.
    EXPECT_EQ(Call("ligarBalanca", "%7B%7D"), kOK);
    EXPECT_EQ(window.Imprimindo, 1);  // still the label's
    EXPECT_EQ(Call("imprimirEtiqueta", "%7B%22CODIGO%22%3A%22M%22%7D"), kBusy);
    window.printGate.Open();
    ASSERT_TRUE(Idle());

    // scaleReply replaces the routine's reply, which passes through as the result string.
    window.scaleReply = u"{\"error\" : \"Erro ao iniciar balan\u00E7a.\"}";
    EXPECT_EQ(Call("ligarBalanca", ""), R"({"result":["{\"error\" : \"Erro ao iniciar balan\u00E7a.\"}"]})");
    // Every scale routine saw busy=1, whether the flag was free or held by the label; the argument
    // was recorded as none for "letras" and "", and as object for {}.
    const std::vector<std::string> scaleEvents = {"ligarBalanca none busy=1", "desligarBalanca object busy=1",
                                                  "ligarBalanca object busy=1", "ligarBalanca none busy=1"};
    std::vector<std::string> seen;
    for (const auto& event : window.Events())
        if (event.find("Balanca") != std::string::npos) seen.push_back(event);
    EXPECT_EQ(seen, scaleEvents);
    EXPECT_EQ(window.Imprimindo, 0);
}

TEST_F(PrintJobsTest, ScaleCommandMarksTheWindowBusyWhileItRuns) {
    window.scaleGate.Close();
    // Runs the scale call on another thread because the closed scaleGate holds it open.
    auto scale = std::async(std::launch::async, [this] { return Call("ligarBalanca", "x"); });
    // Polls for up to about five seconds, until the scale routine is waiting inside the gate.
    for (int i = 0; i < 500 && window.scaleCallsWaiting == 0; ++i) std::this_thread::sleep_for(10ms);
    // While the scale command runs, even a receipt is refused as busy.
    EXPECT_EQ(Call("imprimirCupom", "%7B%22CODIGO%22%3A%22C%22%7D"), kBusy);
    window.scaleGate.Open();
    EXPECT_EQ(scale.get(), kOK);
    // Once the scale call has returned, the flag is clear again and the receipt is accepted.
    EXPECT_EQ(Call("imprimirCupom", "%7B%22CODIGO%22%3A%22C%22%7D"), kOK);
}

TEST_F(PrintJobsTest, ClientsAtOnceGetOneFlagJobAtATimeAndEveryAcceptedJobPrintsOnce) {
    // Clients mixing labels, timesheets, receipts and scale commands: the flag lets one label or
    // timesheet job run at a time, a job answered OK prints once, a refused one never.
    window.printTime = 5ms;  // long enough for other clients to meet the running job
    // 8 clients of 24 calls each make 192 calls; (c + i) % 4 cycles, so each client makes 6 calls
    // to each of the four methods.
    constexpr int kClients = 8, kCallsEach = 24;
    const std::string label = "%7B%22CODIGO%22%3A%22L%22%7D", receipt = "%7B%22CODIGO%22%3A%22C%22%7D",
                      timesheet =
                          "%7B%22COLABORADORES%22%3A%5B%7B%22NOME%22%3A%22N%22%2C%22CODIGO%22%3A1%7D%5D%7D";
    std::atomic<int> labels{0}, receipts{0}, timesheets{0}, unexpected{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            for (int i = 0; i < kCallsEach; ++i) {
                // Only OK counts as accepted, and any reply other than OK or busy counts as
                // unexpected.
                const auto count = [&](const std::string& reply, std::atomic<int>& accepted) {
                    if (reply == kOK)
                        ++accepted;
                    else if (reply != kBusy)
                        ++unexpected;
                };
                switch ((c + i) % 4) {
                    case 0:
                        count(Call("imprimirEtiqueta", label), labels);
                        break;
                    case 1:
                        count(Call("imprimirCupom", receipt), receipts);
                        break;
                    case 2:
                        count(Call("imprimirEspelhoPonto", timesheet), timesheets);
                        break;
                    default:
                        // Scale commands are never refused, so any reply but OK is unexpected.
                        if (Call("ligarBalanca", "%7B%7D") != kOK) ++unexpected;
                }
            }
        });
    for (auto& client : clients) client.join();
    ASSERT_TRUE(Idle());

    EXPECT_EQ(unexpected, 0);
    EXPECT_GT(labels + timesheets, 0);
    // mostFlagJobsAtOnce is 1, so no two label or timesheet jobs overlapped.
    EXPECT_EQ(window.mostFlagJobsAtOnce, 1);
    std::map<std::string, int> done;
    for (const auto& event : window.Events()) ++done[event];
    // Each accepted job printed exactly once, matching its count of OK replies.
    EXPECT_EQ(done["imprimirEtiqueta done"], labels);
    EXPECT_EQ(done["imprimirCupom done"], receipts);
    EXPECT_EQ(done["imprimirEspelhoPonto done"], timesheets);
    // The sync count equals the total of accepted calls, so no refused call started a job.
    EXPECT_EQ(done["sync"], labels + receipts + timesheets);
}

}  // namespace
}  // namespace nerra::rest

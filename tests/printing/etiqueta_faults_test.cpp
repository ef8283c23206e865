// The print system going away in the middle of a label batch sent over REST, and coming back.
// A daemon of the test's own is stopped after a few labels have arrived (the shared one serves
// other tests). The labels it no longer takes are reported in the application log, the busy flag
// comes back, and once the daemon is started again the next batch arrives whole, byte for byte.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "PrintJobsFixture.h"
#include "printing/Etiqueta.h"
#include "printing/PrinterChooser.h"
#include "rest/NerraHttpHost.h"
#include "rest/NerraPrintJobs.h"
#include "rest/NerraTextUtf.h"
#include "rest/RestTestSupport.h"

namespace nerra::printing {
namespace {

using namespace std::chrono_literals;

constexpr char kOK[] = R"({"result":["{\"RESULT\" : \"OK\"}"]})";

// The server window as far as labels go: the label routine with the current printer.
class LabelWindow : public rest::TServerWindow {
public:
    std::u16string ligarBalanca(const rest::TJsonObject*) override { return u""; }
    std::u16string desligarBalanca(const rest::TJsonObject*) override { return u""; }
    void appToTopStart() override {}
    std::u16string imprimirEtiqueta(const rest::TJsonObject& object) override {
        THeadlessPrinterChooser chooser;
        excPrintEtiqueta(object.Value("CODIGO"), chooser);
        return u"{\"RESULT\" : \"OK\"}";
    }
    std::u16string imprimirCupom(const rest::TJsonObject&) override { return u""; }
    std::u16string imprimirEspelhoPonto(const rest::TJsonObject&) override { return u""; }
    void RunOnMainThread(const std::function<void()>& call) override { call(); }
};

// n labels of a few lines each; label i holds its batch and number so a stray one shows.
std::vector<std::string> Labels(const std::string& batch, int n) {
    std::vector<std::string> labels;
    for (int i = 1; i <= n; ++i)
        labels.push_back("^XA\r\n^FO50,50^FD" + batch + " " + std::to_string(i) + "^FS\r\n" +
                         std::string(2000, 'a' + i % 26) + "\r\n^XZ\r\n");
    return labels;
}

// The label command for those labels: the lines sent as JSON escapes, separators between.
std::string Command(const std::vector<std::string>& labels) {
    std::string text;
    for (const std::string& label : labels) {
        if (!text.empty()) text += "#@QUEBRAR_ETIQUETA@#%5Cr%5Cn";
        for (char c : label)
            text += c == '\r' ? "%5Cr" : c == '\n' ? "%5Cn" : c == ' ' ? "%20" : std::string(1, c);
    }
    return "%7B%22CODIGO%22%3A%22" + text + "%22%7D";
}

class EtiquetaFaultsTest : public testing::PrintJobsTest {
protected:
    void SetUp() override {
        daemon = std::make_unique<testbed::PrivateCups>("cups-parada", "Lote");
        // Job threads start later and take the server from the environment; this thread is told.
        setenv("CUPS_SERVER", daemon->Server().c_str(), 1);
        server = std::make_unique<testbed::ScopedCupsServer>(daemon->Server());
        testing::PrintJobsTest::SetUp();
        host = std::make_unique<rest::THttpHost>(window);
        rest::StartServer(*host, "0");
        port = host->ListeningPort();
    }
    void TearDown() override {
        host.reset();
        EXPECT_TRUE(rest::WaitForPrintJobs(30s));
        testing::PrintJobsTest::TearDown();
        server.reset();
        daemon.reset();
    }
    std::string Send(const std::vector<std::string>& labels) {
        return rest::test::Get(port, "/datasnap/rest/TServerMethods1/imprimirEtiqueta/" + Command(labels))
            .body;
    }
    // The folder the fixture script keeps this daemon in.
    std::string DaemonDir() const {
        const std::string socket = daemon->Server();
        return socket.substr(0, socket.size() - std::string("/run/cups.sock").size());
    }

    LabelWindow window;
    std::unique_ptr<testbed::PrivateCups> daemon;
    std::unique_ptr<testbed::ScopedCupsServer> server;
    std::unique_ptr<rest::THttpHost> host;
    int port = 0;
};

TEST_F(EtiquetaFaultsTest, StoppedInTheMiddleOfABatchThenStartedAgain) {
    const std::vector<std::string> first = Labels("primeiro", 40);
    std::thread stopper([&] {
        // Stopped once the third label has arrived, while the batch goes on.
        testbed::WaitForCapture(daemon->CaptureDir(), "Lote", 3);
        daemon->Stop();
    });
    EXPECT_EQ(Send(first), kOK);
    stopper.join();
    ASSERT_TRUE(rest::WaitForPrintJobs(60s));
    EXPECT_EQ(window.Imprimindo, 0);

    // Every label that arrived is whole; the ones refused are counted in one log line.
    int arrived = 0;
    while (auto bytes = testbed::ReadWholeFile(daemon->CaptureDir() + "/Lote/job-" +
                                               std::to_string(arrived + 1) + ".bin")) {
        ASSERT_LT(arrived, 40);
        EXPECT_EQ(*bytes, first[arrived]) << "label " << arrived + 1;
        ++arrived;
    }
    EXPECT_GE(arrived, 3);
    const std::string appLog = AppLogText();
    const size_t at = appLog.find("excPrintEtiqueta: ");
    ASSERT_NE(at, std::string::npos) << appLog;
    const int refused = std::atoi(appLog.c_str() + at + 18);
    EXPECT_NE(appLog.find(std::to_string(refused) + " de 40 etiquetas não impressas em «Lote»: "),
              std::string::npos)
        << appLog;
    EXPECT_GE(refused, 1);
    EXPECT_LE(arrived + refused, 40);  // those in between were taken by the daemon when it stopped
    EXPECT_NE(PrintLogText().find("Documento \"Etq\" não impresso: "), std::string::npos) << PrintLogText();

    // Started again (fresh queue and job numbers): the next batch is accepted and arrives whole.
    const std::string start =
        testbed::FixtureScript().string() + " start '" + DaemonDir() + "' Lote >/dev/null 2>&1";
    ASSERT_EQ(std::system(start.c_str()), 0);
    const std::vector<std::string> second = Labels("segundo", 40);
    EXPECT_EQ(Send(second), kOK);
    for (int i = 0; i < 40; ++i) {
        auto bytes = testbed::WaitForCapture(daemon->CaptureDir(), "Lote", i + 1);
        ASSERT_TRUE(bytes) << "label " << i + 1 << " of the second batch never arrived";
        EXPECT_EQ(*bytes, second[i]) << "label " << i + 1;
    }
    ASSERT_TRUE(rest::WaitForPrintJobs(30s));
    EXPECT_EQ(testbed::Jobs("Lote").size(), 40u);
    EXPECT_EQ(window.Imprimindo, 0);
}

}  // namespace
}  // namespace nerra::printing

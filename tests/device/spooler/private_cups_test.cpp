// Print-system states the shared daemon must not be left in: no default, no queues, a network
// queue, queues that refuse or hold jobs, and the daemon gone. Each test has a daemon of its own.
#include <gtest/gtest.h>

#include <memory>

#include "device/NerraDevice.h"
#include "device/NerraDeviceRaw.h"
#include "device/NerraPrintSystem.h"
#include "device/spooler/CupsTestbed.h"

namespace nerra::device {
namespace {

using testbed::Jobs;
using testbed::PrivateCups;
using testbed::ScopedCupsServer;
using testbed::WaitForCapture;

// Runs Ativar on a fresh device and answers the text of the Exception it threw, or "activated"
// when none was thrown, so a test can compare an error message in one EXPECT_EQ; exceptions of
// other types still propagate.
std::string AtivarError(const std::string& porta) {
    TNerraDevice dev;
    dev.SetPorta(porta);
    try {
        dev.Ativar();
    } catch (const Exception& e) {
        return e.what();
    }
    return "activated";
}

// One daemon for the suite; each test sets up the queues it needs, under names of its own.
class PrivateCupsTest : public ::testing::Test {
protected:
    // One daemon for the whole suite, started with a queue "Inicial" that each test replaces
    // through Reset; deleting it in TearDownTestSuite stops the daemon and removes its folder.
    static void SetUpTestSuite() { daemon_ = new PrivateCups("spool-private", "Inicial"); }
    static void TearDownTestSuite() {
        delete daemon_;
        daemon_ = nullptr;
    }
    void SetUp() override {
        // Every CUPS call of this thread, including those inside TPrintSystem and the devices,
        // goes to the private daemon for the length of the test.
        server_ = std::make_unique<ScopedCupsServer>(daemon_->Server());
        // Clears any printer a caller selected on the singleton, so "*" resolves from the server's
        // default and not from a choice left by an earlier test.
        TPrintSystem::Instance().SelectPrinter("");
    }
    // Resetting the pointer restores the server that was current before SetUp, so later suites
    // reach the shared daemon again.
    void TearDown() override { server_.reset(); }

    static PrivateCups* daemon_;
    std::unique_ptr<ScopedCupsServer> server_;
};
PrivateCups* PrivateCupsTest::daemon_ = nullptr;

TEST_F(PrivateCupsTest, StarWithoutDefaultPrintsOnTheFirstPrinter) {
    PrivateCups& cups = *daemon_;
    cups.Reset({"Zeta", "Alfa", "Beta"});
    // Reset made Zeta, the first of the list, the default; deleting it leaves Alfa and Beta and no
    // default at all, hence the two printers below.
    ASSERT_EQ(cups.Tool("lpadmin -x Zeta"), 0);  // the default goes, none takes its place

    auto printers = TPrintSystem::Instance().Printers();
    ASSERT_EQ(printers.size(), 2u);
    // -1 is the answer when none of the listed printers is the default.
    EXPECT_EQ(TPrintSystem::Instance().PrinterIndex(printers), -1);
    EXPECT_EQ(TPrintSystem::Instance().CurrentPrinter(), "");

    TNerraDevice dev;
    dev.SetPorta("RAW:*");
    dev.Ativar();
    EXPECT_EQ(dev.DeviceAtivo().ClassName(), std::string("TNerraDeviceRaw"));
    // With no default to follow, "RAW:*" lands on index 0; the test then names printers[0] rather
    // than assuming which queue sorts first.
    EXPECT_EQ(static_cast<TNerraDeviceRaw&>(dev.DeviceAtivo()).GetPrinterIndex(), 0);
    dev.EnviaString("primeira");
    auto jobs = Jobs(printers[0].Name);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(WaitForCapture(cups.CaptureDir(), printers[0].Name, jobs[0].id), "primeira");
}

TEST_F(PrivateCupsTest, NetworkQueueIsFoundByItsShareName) {
    PrivateCups& cups = *daemon_;
    cups.Reset({"Local"});
    // Disabled, so nothing ever tries to reach the host.
    ASSERT_EQ(cups.Tool("lpadmin -p Balcao -E -v ipp://printhost.invalid/printers/Caixa"), 0);
    ASSERT_EQ(cups.Tool("cupsdisable Balcao"), 0);
    InitPrintSystem();

    auto printers = TPrintSystem::Instance().Printers();
    int balcao = -1;
    for (size_t i = 0; i < printers.size(); ++i)
        if (printers[i].Name == "Balcao") balcao = static_cast<int>(i);
    ASSERT_GE(balcao, 0);
    EXPECT_EQ(printers[balcao].ShareName, "Caixa");

    // The share name and the queue name both resolve to Balcao's index, in any letter case of name
    // and prefix.
    for (std::string porta : {"RAW:Caixa", "RAW:caixa", "RAW:Balcao", "raw:BALCAO"}) {
        TNerraDevice dev;
        dev.SetPorta(porta);
        dev.Ativar();
        EXPECT_EQ(static_cast<TNerraDeviceRaw&>(dev.DeviceAtivo()).GetPrinterIndex(), balcao) << porta;
    }
    // The port grammar knows queue names, not share names.
    TNerraDevice dev;
    dev.SetPorta("balcao");
    // A bare queue name, here in lower case, is still classified as a raw-printer port.
    EXPECT_EQ(dev.DeviceType(), dtRawPrinter);
    // The URI's host is not a name the lookup matches, so Ativar fails naming the text it was
    // given.
    EXPECT_EQ(AtivarError("RAW:printhost.invalid"), "Impressora não encontrada [printhost.invalid]");
}

TEST_F(PrivateCupsTest, NoPrintersAtAll) {
    // An empty list deletes every queue and leaves no default.
    daemon_->Reset({});

    EXPECT_TRUE(TPrintSystem::Instance().Printers().empty());
    // No default and a missing named queue give two different messages.
    EXPECT_EQ(AtivarError("RAW:*"), "Erro Nenhuma impressora Padrão foi detectada");
    EXPECT_EQ(AtivarError("RAW:Alfa"), "Impressora não encontrada [Alfa]");
    std::vector<std::string> portas;
    TNerraDevice dev;
    dev.AcharPortasRAW(portas);
    EXPECT_TRUE(portas.empty());
}

// The send right after Ativar trusts the list Ativar fetched; what changed since is still seen:
// a queue that went away fails the send by name, and a connection kept open follows the default.
TEST_F(PrivateCupsTest, SendsSeeQueuesThatChangedAfterAtivar) {
    PrivateCups& cups = *daemon_;
    cups.Reset({"Um", "Dois"});
    {
        TNerraDevice dev;
        dev.SetPorta("RAW:Dois");
        dev.Ativar();
        // The queue disappears between Ativar and the send; the send must fail naming it rather
        // than print elsewhere.
        ASSERT_EQ(cups.Tool("lpadmin -x Dois"), 0);
        try {
            dev.EnviaString("perdida");
            ADD_FAILURE() << "sent to a removed queue";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Impressora não encontrada [Dois]");
        }
    }
    // Dois is re-created with a capture device so its job can be read back below.
    ASSERT_EQ(cups.Tool("lpadmin -p Dois -E -v 'capture:" + cups.CaptureDir() + "/Dois'"), 0);
    TNerraDevice dev;
    dev.SetPorta("RAW:*");
    dev.Ativar();
    dev.EnviaString("primeira");
    // The same device, still open, is expected to follow the new default on its next send:
    // "primeira" to Um, "segunda" to Dois.
    ASSERT_EQ(cups.Tool("lpadmin -d Dois"), 0);
    dev.EnviaString("segunda");
    const auto um = Jobs("Um");
    const auto dois = Jobs("Dois");
    ASSERT_EQ(um.size(), 1u);
    ASSERT_EQ(dois.size(), 1u);
    EXPECT_EQ(WaitForCapture(cups.CaptureDir(), "Um", um[0].id), "primeira");
    EXPECT_EQ(WaitForCapture(cups.CaptureDir(), "Dois", dois[0].id), "segunda");
}

TEST_F(PrivateCupsTest, RefusedJobIsAnErrorAndAHeldJobIsDeliveredLater) {
    PrivateCups& cups = *daemon_;
    cups.Reset({"Recusa", "Retem"});
    // cupsreject refuses new jobs, while cupsdisable accepts them but holds them unprinted.
    ASSERT_EQ(cups.Tool("cupsreject Recusa"), 0);
    ASSERT_EQ(cups.Tool("cupsdisable Retem"), 0);

    TNerraDevice alfa;
    alfa.SetPorta("RAW:Recusa");
    alfa.Ativar();  // the queue exists; only the job is refused
    try {
        alfa.EnviaString("recusado");
        FAIL() << "a refused job was reported as sent";
    } catch (const EPrintSystemError& e) {
        // The message carries both the queue name and the server's reason for refusing.
        EXPECT_NE(std::string(e.what()).find("[Recusa]"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("not accepting jobs"), std::string::npos) << e.what();
    }
    // A refused job leaves no record on the queue.
    EXPECT_TRUE(Jobs("Recusa").empty());

    TNerraDevice beta;
    beta.SetPorta("RAW:Retem");
    beta.Ativar();
    beta.EnviaString("retido");
    auto jobs = Jobs("Retem");
    ASSERT_EQ(jobs.size(), 1u);
    // Still pending while the queue is disabled; enabling it releases the job, and WaitForCapture
    // waits up to 30 seconds for its bytes.
    EXPECT_EQ(jobs[0].state, IPP_JSTATE_PENDING);
    ASSERT_EQ(cups.Tool("cupsenable Retem"), 0);
    EXPECT_EQ(WaitForCapture(cups.CaptureDir(), "Retem", jobs[0].id), "retido");
}

TEST_F(PrivateCupsTest, ClassQueueTakesJobsAndBadNamesAreRefused) {
    PrivateCups& cups = *daemon_;
    cups.Reset({"Membro"});
    // Adds Membro to a new class Grupo, which must then be enabled and made to accept jobs.
    ASSERT_EQ(cups.Tool("lpadmin -p Membro -c Grupo"), 0);
    ASSERT_EQ(cups.Tool("cupsenable Grupo"), 0);
    ASSERT_EQ(cups.Tool("cupsaccept Grupo"), 0);

    // The job id comes back from the class but is captured under the member queue Membro with the
    // same id.
    int id = PrintRaw("Grupo", "classe", "pela classe");
    ASSERT_GT(id, 0);
    EXPECT_EQ(WaitForCapture(cups.CaptureDir(), "Membro", id), "pela classe");

    // Names no queue can have never reach the server as a path.
    for (std::string name : {"Inexistente", "Membro/../x", "Mem bro", "Membro#x", ""}) {
        // An unknown name, a path climb, a space, a fragment sign and the empty name must all give
        // the same "does not exist" message.
        try {
            PrintRaw(name, "x", "x");
            ADD_FAILURE() << "printed on [" << name << "]";
        } catch (const EPrintSystemError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Erro de impressão em [" + name + "]: The printer or class does not exist.");
        }
    }
}

// A daemon of its own because it is stopped mid-test; `server` is declared after `cups`, so it is
// destroyed first and the previous server is restored before the daemon's folder goes.
TEST(PrivateCupsStopped, DaemonStoppedMidRunGivesAnErrorNamingTheServer) {
    PrivateCups cups("spool-stopped", "Alfa");
    ScopedCupsServer server(cups.Server());
    TNerraDevice dev;
    dev.SetPorta("RAW:Alfa");
    dev.Ativar();
    // The daemon goes away after Ativar has already succeeded.
    cups.Stop();

    // The message names the socket path the device was talking to.
    const std::string expected = "Servidor de impressão CUPS não responde em [" + cups.Server() + "]";
    try {
        dev.EnviaString("perdido");
        FAIL() << "a send without a print system was reported as done";
    } catch (const EPrintSystemError& e) {
        EXPECT_EQ(e.what(), expected);
    }
    // A fresh Ativar fails with the same text, while AcharPortasRAW answers an empty list instead
    // of throwing.
    EXPECT_EQ(AtivarError("RAW:Alfa"), expected);
    std::vector<std::string> portas;
    dev.AcharPortasRAW(portas);
    EXPECT_TRUE(portas.empty());
}

TEST(ShareName, OfNetworkDeviceURIs) {
    struct Case {
        const char* uri;
        const char* share;
    } cases[] = {
        {"ipp://printhost/printers/Caixa", "Caixa"},
        {"IPPS://printhost:631/printers/Caixa/", "Caixa"},
        {"http://h/ipp/print?waiteof=false", "print"},
        {"https://h/printers/Caixa#x", "Caixa"},
        {"lpd://server/queue", "queue"},
        {"smb://WORKGROUP/server/Caixa", "Caixa"},
        {"smb://server", ""},
        {"ipp://printhost", ""},
        {"socket://10.0.0.5:9100", ""},
        {"usb://EPSON/TM-T20", ""},
        {"capture:/tmp/x/Caixa", ""},
        {"", ""},
    };
    // Network schemes give the last path segment, with a trailing slash, query or fragment
    // dropped; host-only URIs, socket, usb, capture and the empty string give "".
    for (auto& c : cases) EXPECT_EQ(ShareNameOfDeviceURI(c.uri), c.share) << c.uri;
}

}  // namespace
}  // namespace nerra::device

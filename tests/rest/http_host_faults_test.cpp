// Clients that misbehave at the socket: many that connect and say nothing, ones that reset the
// connection in the middle of a big reply, and ones that go away while their command still runs.
// The host must keep serving everybody else, give every descriptor and every request slot back,
// and never leave the busy flag set.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <future>
#include <memory>
#include <thread>

#include "OpenDescriptors.h"
#include "rest/NerraHttpHost.h"
#include "rest/NerraPrintJobs.h"
#include "rest/RestTestSupport.h"

namespace nerra::rest {
namespace {

using namespace std::chrono_literals;
using test::FakeWindow;
using test::Get;

using test::kRest;
constexpr char kOK[] = R"({"result":["{\"RESULT\" : \"OK\"}"]})";

using nerra::test::OpenDescriptors;

// Closing with a zero linger time sends a reset instead of an orderly end.
void Reset(test::Socket& socket) {
    linger now{1, 0};
    ::setsockopt(socket.fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    ::close(socket.fd);
    socket.fd = ::socket(AF_INET, SOCK_STREAM, 0);  // the wrapper closes something harmless
}

class HttpHostFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        options.headTimeout = 500ms;
        options.writeTimeout = 2s;
        host = std::make_unique<THttpHost>(window, options);
        StartServer(*host, "0");
        port = host->ListeningPort();
        ASSERT_EQ(Get(port, "/").statusLine, "HTTP/1.1 200 OK");  // whatever the host opens lazily
        baseline = OpenDescriptors();
    }
    void TearDown() override {
        window.printGate.Open();
        window.scaleGate.Open();
        EXPECT_TRUE(WaitForPrintJobs(10s));
        host.reset();
    }
    // The host, still running, holds no more descriptors than before the test's clients came.
    bool BackToBaseline() {
        for (int i = 0; i < 200; ++i) {
            if (OpenDescriptors() <= baseline) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    FakeWindow window;
    THostOptions options;
    std::unique_ptr<THttpHost> host;
    int port = 0;
    int baseline = 0;
};

TEST_F(HttpHostFaultsTest, FortySilentConnectionsNeitherBlockOthersNorStay) {
    std::vector<std::unique_ptr<test::Socket>> silent;
    for (int i = 0; i < 40; ++i) silent.push_back(std::make_unique<test::Socket>(port));
    // Served while all forty still hold their connections, several at once.
    std::vector<std::future<test::Reply>> others;
    for (int i = 0; i < 8; ++i)
        others.push_back(std::async(
            std::launch::async, [&, i] { return Get(port, kRest + "EchoString/c" + std::to_string(i)); }));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(others[i].get().body, R"({"result":["c)" + std::to_string(i) + R"("]})");
    for (auto& socket : silent) EXPECT_EQ(socket->ReadAll(), "");  // closed by the host
    silent.clear();
    EXPECT_TRUE(BackToBaseline()) << OpenDescriptors() << " open, " << baseline << " before";
    EXPECT_EQ(Get(port, kRest + "EchoString/ok").statusLine, "HTTP/1.1 200 OK");
}

TEST_F(HttpHostFaultsTest, ClientsResettingInTheMiddleOfABigReply) {
    // More resets than the host has request slots: a slot kept by a reset connection would
    // turn the 33rd request away.
    const std::string argument(2u << 20, 'x');
    for (int i = 0; i < 34; ++i) {
        test::Socket client(port);
        ASSERT_TRUE(client.Send("GET " + kRest + "ReverseString/" + argument + " HTTP/1.1\r\n\r\n"));
        char some[16384];
        ASSERT_GT(::recv(client.fd, some, sizeof some, 0), 0);  // the reply has started
        Reset(client);
    }
    const test::Reply next = Get(port, kRest + "ReverseString/abc");
    EXPECT_EQ(next.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(next.body, R"({"result":["cba"]})");
    EXPECT_TRUE(BackToBaseline()) << OpenDescriptors() << " open, " << baseline << " before";
}

// The client goes away while what it asked for still runs: a print job held in its dialog, a
// print job that then fails, a scale command that answers after the client left.
struct GoneCase {
    const char* name;
    std::string method;
    std::string argument;
    bool fails;
};

TEST_F(HttpHostFaultsTest, ClientGoneWhileItsCommandRuns) {
    const std::vector<GoneCase> cases = {
        {"label job", "imprimirEtiqueta", "%7B%22CODIGO%22%3A%22G%22%7D", false},
        {"label job that fails", "imprimirEtiqueta", "%7B%22CODIGO%22%3A%22G%22%7D", true},
        {"timesheet job", "imprimirEspelhoPonto", "%7B%22COLABORADORES%22%3A%5B%5D%7D", false},
        {"scale command", "desligarBalanca", "x", false},
    };
    for (const GoneCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool scale = c.method == "desligarBalanca";
        (scale ? window.scaleGate : window.printGate).Close();
        window.printFails = c.fails;
        {
            test::Socket client(port);
            ASSERT_TRUE(client.Send("GET " + kRest + c.method + "/" + c.argument + " HTTP/1.1\r\n\r\n"));
            for (int i = 0; i < 500 && window.Imprimindo == 0; ++i) std::this_thread::sleep_for(10ms);
            ASSERT_EQ(window.Imprimindo, 1);  // running, and the window is busy
            Reset(client);
        }
        std::this_thread::sleep_for(50ms);  // the host meets the reset before the command ends
        (scale ? window.scaleGate : window.printGate).Open();
        ASSERT_TRUE(WaitForPrintJobs(10s));
        for (int i = 0; i < 500 && window.Imprimindo != 0; ++i) std::this_thread::sleep_for(10ms);
        EXPECT_EQ(window.Imprimindo, 0);

        // The next job is accepted and runs to its end.
        window.printFails = false;
        const std::string code = std::string("N-") + c.name;
        std::string argument = "%7B%22CODIGO%22%3A%22" + code + "%22%7D";
        for (size_t at; (at = argument.find(' ')) != std::string::npos;) argument.replace(at, 1, "%20");
        EXPECT_EQ(Get(port, kRest + "imprimirEtiqueta/" + argument).body, kOK);
        EXPECT_TRUE(window.WaitFor("imprimirEtiqueta " + code));
        EXPECT_TRUE(WaitForPrintJobs(10s));
        EXPECT_EQ(window.Events().back(), "imprimirEtiqueta done");
    }
    EXPECT_TRUE(BackToBaseline()) << OpenDescriptors() << " open, " << baseline << " before";
}

}  // namespace
}  // namespace nerra::rest

// The TCP transport against loopback servers the tests start and script.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "device/DeviceTestUtil.h"
#include "device/NerraDevice.h"
#include "device/NerraDeviceTCP.h"

namespace nerra::device {
namespace {

using nerra::testing::LogLines;
using nerra::testing::TempDir;
using Clock = std::chrono::steady_clock;

// Milliseconds elapsed on the monotonic clock since t. The time-out tests use it to bound how long
// a call blocked, from both below and above.
long MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Reads from the client until n bytes came, the client closed, or waitMs passed without data.
std::string Recv(int fd, size_t n, int waitMs = 2000) {
    std::string out;
    while (out.size() < n) {
        pollfd p{fd, POLLIN, 0};
        // A poll result of 0 means no data came within waitMs, and a negative result is an error.
        // Either one ends the read, so a silent peer costs at most waitMs for each round instead
        // of blocking the test.
        if (::poll(&p, 1, waitMs) <= 0) break;
        char buf[1024];
        // Asking for no more than the remaining count leaves any later bytes in the socket for the
        // next Recv.
        ssize_t got = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
        // A result of 0 means the peer closed and a negative one is an error. Both return what has
        // come so far.
        if (got <= 0) break;
        out.append(buf, static_cast<size_t>(got));
    }
    return out;
}

void Send(int fd, const std::string& s) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE that
    // would end the test process. A failing ASSERT here only returns from this helper.
    ASSERT_EQ(::send(fd, s.data(), s.size(), MSG_NOSIGNAL), static_cast<ssize_t>(s.size()));
}

// A loopback server that accepts one client and runs the script on it, then closes it.
class LoopbackServer {
public:
    explicit LoopbackServer(std::function<void(int)> script) {
        // The zero-filled address has port 0, so the kernel picks a free port. getsockname then
        // reads that port back into a.
        fListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fListen, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fListen, 1) != 0 ||
            ::getsockname(fListen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("loopback server");
        fPort = ntohs(a.sin_port);
        // The thread captures the script by value and captures this. The destructor joins the
        // thread before the members go away.
        fThread = std::thread([this, script] {
            // accept blocks until the device connects, or until the destructor shuts the listener
            // down, which makes accept fail and the thread return.
            int c = ::accept(fListen, nullptr, nullptr);
            if (c < 0) return;
            script(c);
            ::close(c);
        });
    }
    // shutdown has to come before join. Otherwise join would wait forever in a test whose client
    // never connected. The listener is closed only after the join, so the thread never uses a
    // descriptor number that has been reused.
    ~LoopbackServer() {
        ::shutdown(fListen, SHUT_RDWR);  // frees an accept that never got a client
        fThread.join();
        ::close(fListen);
    }
    std::string Porta() const { return "TCP:127.0.0.1:" + std::to_string(fPort); }

private:
    int fListen = -1;
    int fPort = 0;
    std::thread fThread;
};

// SepararPorta splits a port text into host and port. A missing or empty port falls back to 9100,
// and the prefix matches in any case. An over-long port keeps its first five digits (1234567 gives
// 12345), and the brackets around an IPv6 host are removed.
TEST(TcpPortText, HostAndPort) {
    struct Case {
        const char* porta;
        const char* ip;
        const char* tcp;
    } cases[] = {
        {"TCP:192.168.0.50:9100", "192.168.0.50", "9100"},
        {"TCP:10.0.0.7", "10.0.0.7", "9100"},
        {"TCP:10.0.0.7:", "10.0.0.7", "9100"},
        {"tcp:Balanca.Local:4001", "Balanca.Local", "4001"},
        {"TCP:10.0.0.7:1234567", "10.0.0.7", "12345"},
        {"TCP:[::1]:9101", "::1", "9101"},
        {"TCP:", "", "9100"},
    };
    for (const auto& c : cases) {
        std::string ip, tcp;
        TNerraDeviceTCP::SepararPorta(c.porta, ip, tcp);
        EXPECT_EQ(ip, c.ip) << c.porta;
        EXPECT_EQ(tcp, c.tcp) << c.porta;
    }
}

class TcpTest : public ::testing::Test {
protected:
    // Each test gets a fresh temporary folder and a fresh device that logs to tcp.log inside it.
    void SetUp() override { dev.SetArqLOG(tmp / "tcp.log"); }
    std::vector<std::string> Log() { return LogLines(tmp / "tcp.log"); }
    // Polls every 5 ms, for up to 2 s, until the device reports unread bytes. On time-out it
    // returns without failing and leaves the later checks to catch the problem.
    void WaitForInput() {
        auto start = Clock::now();
        while (dev.BytesParaLer() == 0 && MsSince(start) < 2000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    TempDir tmp;
    TNerraDevice dev;
};

// The server greets before any command. "PONG\r\nrest" then arrives as one packet: the terminator
// read must return "PONG" without "\r\n", and a counted read of 4 must get "rest", which is held
// back from that same packet.
TEST_F(TcpTest, GreetingDiscardedAndTerminatorKeepsTheRest) {
    LoopbackServer server([](int c) {
        Send(c, "WELCOME\r\n");
        // A slow client discards the greeting while connecting and then waits out its own two
        // seconds for input, so the command may come late.
        if (Recv(c, 4, 10000) == "PING") Send(c, "PONG\r\nrest");
        Recv(c, 1);  // until the client closes
    });
    dev.SetPorta(server.Porta());
    dev.Ativar();
    WaitForInput();
    // Limpar runs only after the greeting has arrived. If it ran earlier, the greeting could land
    // after the clear and be read as the answer to PING.
    dev.Limpar();
    EXPECT_EQ(dev.BytesParaLer(), 0);
    dev.EnviaString("PING");
    EXPECT_EQ(dev.LeString(2000, 0, "\r\n"), "PONG");
    EXPECT_EQ(dev.LeString(2000, 4), "rest");
    dev.Desativar();
    EXPECT_FALSE(dev.TCP().Conectado());
    auto log = Log();
    // The connection log line must show the host and the port text that the TCP layer parsed.
    EXPECT_NE(std::find(log.begin(), log.end(), "  IP:127.0.0.1, Porta:" + dev.TCP().PortaTCP() + ")"),
              log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "  TNerraDeviceTCP.EnviaString"), log.end());
}

TEST_F(TcpTest, SilentServerTimesOut) {
    // The server reads but never answers. Unlike the USB port, a TCP read that times out raises
    // ESocketError with ETIMEDOUT, and its message carries the errno number and text. A read after
    // the time-out also raises.
    LoopbackServer server([](int c) { Recv(c, 1); });
    dev.SetPorta(server.Porta());
    dev.Ativar();
    auto start = Clock::now();
    try {
        dev.LeString(500, 0, "");
        FAIL() << "no time-out";
    } catch (const ESocketError& e) {
        EXPECT_EQ(e.Code(), ETIMEDOUT);
        EXPECT_EQ(std::string(e.Message()), "Socket Error # 110\nConnection timed out");
    }
    long ms = MsSince(start);
    EXPECT_GE(ms, 450);
    EXPECT_LT(ms, 5000);
    EXPECT_THROW(dev.LeByte(200), ESocketError);
    dev.Desativar();
}

// The server sends "bye" and closes. The counted read still gets those bytes. Every read after
// that, checked twice, must raise ECONNRESET rather than return an empty string.
TEST_F(TcpTest, ServerClosingAfterDataIsAReset) {
    LoopbackServer server([](int c) {
        Recv(c, 1);
        Send(c, "bye");
    });
    dev.SetPorta(server.Porta());
    dev.Ativar();
    dev.EnviaByte('!');
    EXPECT_EQ(dev.LeString(2000, 3), "bye");
    for (int i = 0; i < 2; ++i) {
        try {
            dev.LeString(2000, 0, "");
            FAIL() << "closed connection read";
        } catch (const ESocketError& e) {
            EXPECT_EQ(e.Code(), ECONNRESET);
        }
    }
    dev.Desativar();
}

TEST_F(TcpTest, SendsInPiecesWithPauses) {
    std::string got;
    {
        // The server sits in an inner scope so that its destructor joins the thread before got is
        // checked. got is captured by reference and written by that thread.
        LoopbackServer server([&](int c) { got = Recv(c, 10); });
        dev.SetPorta(server.Porta());
        dev.SetSendBytesCount(4);
        dev.SetSendBytesInterval(20);
        dev.Ativar();
        dev.EnviaString("0123456789");
        dev.EnviaString("");
        dev.Desativar();
    }
    EXPECT_EQ(got, "0123456789");
    auto log = Log();
    // Across both sends, the empty one included, the log must hold exactly three "BytesToSend:4"
    // lines and three "Sleep(20)" lines.
    EXPECT_EQ(std::count(log.begin(), log.end(), "  BytesToSend:4"), 3);
    EXPECT_EQ(std::count(log.begin(), log.end(), "  Sleep(20)"), 3);
}

TEST_F(TcpTest, RefusedConnectionLeavesTheDeviceInactive) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Binding to port 0 takes a free port, and closing the socket without listening leaves nothing
    // there. A connect to that port is refused.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), len), 0);
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
    ::close(s);  // a port nobody listens on
    dev.SetPorta("TCP:127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
    try {
        dev.Ativar();
        FAIL();
    } catch (const ESocketError& e) {
        EXPECT_EQ(e.Code(), ECONNREFUSED);
        EXPECT_EQ(std::string(e.Message()), "Socket Error # 111\nConnection refused");
    }
    // After the failed Ativar, the device must be inactive, the TCP layer must be disconnected,
    // and a direct read must still raise.
    EXPECT_FALSE(dev.Ativo());
    EXPECT_FALSE(dev.TCP().Conectado());
    EXPECT_THROW(dev.TCP().LeString(100, 0, ""), ESocketError);
}

TEST_F(TcpTest, ConnectionNotAnsweredTimesOut) {
    // A listener that never accepts: once its queue is full, the kernel drops further SYNs, so
    // the next connection attempt gets no answer at all.
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), len), 0);
    // The backlog is 0 and nothing ever accepts, so the filler connections below exhaust the
    // queue.
    ASSERT_EQ(::listen(s, 0), 0);
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
    std::vector<int> fillers;
    // Non-blocking connects start the handshakes without waiting. Their results are ignored.
    for (int i = 0; i < 4; ++i) {
        int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(c, reinterpret_cast<sockaddr*>(&a), len);
        fillers.push_back(c);
    }
    // The pause gives the fillers' handshakes time to reach the queue before the device's own
    // attempt.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    dev.SetPorta("TCP:127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
    // The 500 ms connect time-out is what the elapsed-time bounds below check.
    dev.SetTimeOutMilissegundos(500);
    auto start = Clock::now();
    try {
        dev.Ativar();
        ADD_FAILURE() << "connected";
    } catch (const ESocketError& e) {
        EXPECT_EQ(e.Code(), ETIMEDOUT);
    }
    long ms = MsSince(start);
    EXPECT_GE(ms, 450);
    EXPECT_LT(ms, 5000);
    EXPECT_FALSE(dev.Ativo());
    for (int c : fillers) ::close(c);
    ::close(s);
}

TEST_F(TcpTest, UnknownHostIsAClearError) {
    // The .invalid name never resolves. Only the "Socket Error # " prefix of the message is
    // checked, not the number.
    dev.SetPorta("TCP:nerra-host-that-does-not-exist.invalid:9100");
    try {
        dev.Ativar();
        FAIL();
    } catch (const ESocketError& e) {
        EXPECT_EQ(std::string(e.Message()).rfind("Socket Error # ", 0), 0u) << e.Message();
    }
    EXPECT_FALSE(dev.Ativo());
}

}  // namespace
}  // namespace nerra::device

// The receive buffer both transports read through, over a socket pair: one end is the buffer's,
// the test writes the device's side on the other.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "device/NerraReceiveBuffer.h"

namespace nerra::device {
namespace {

class ReceiveBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        // fds[0] becomes the buffer's end, made non-blocking before Attach; fds[1] is the test's
        // device end.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        buf.Attach(fds[0]);
    }
    void TearDown() override {
        ::close(fds[0]);
        // Tests that close fds[1] set it to -1, so it is not closed twice here.
        if (fds[1] >= 0) ::close(fds[1]);
    }
    void Device(const std::string& s) {
        ASSERT_EQ(::write(fds[1], s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    // Writes the pieces with a pause before each, on a thread, as a slow device would.
    std::thread Trickle(std::vector<std::string> pieces, int pauseMs) {
        // The pieces are captured by value; the thread uses the fixture's fds, so each test joins
        // it before the fixture goes away.
        return std::thread([this, pieces, pauseMs] {
            for (const auto& p : pieces) {
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                (void)!::write(fds[1], p.data(), p.size());
            }
        });
    }
    // Returns the reason of the TNerraIOFailure the call raises; a call that returns normally adds
    // a failure and gives SystemError, which none of the callers expect.
    TNerraIOFailure::TMotivo FailureOf(const std::function<void()>& read) {
        try {
            read();
        } catch (const TNerraIOFailure& f) {
            return f.Motivo;
        }
        ADD_FAILURE() << "read did not fail";
        return TNerraIOFailure::SystemError;
    }

    int fds[2] = {-1, -1};
    TNerraReceiveBuffer buf;
};

TEST_F(ReceiveBufferTest, TerminatorStraddlingPiecesAndTheRestKept) {
    // Each pause is shorter than the time-out, the whole read longer: the time-out counts
    // between pieces, not for the whole read.
    auto t = Trickle({"12", "34\r", "\nAB", "C\r\n"}, 120);
    // Pauses of 120 ms against a 300 ms time-out, about 480 ms in all: the read succeeds because
    // the wait restarts with each piece.
    EXPECT_EQ(buf.ReadUntil("\r\n", 300), "1234");
    EXPECT_EQ(buf.ReadUntil("\r\n", 300), "ABC");
    t.join();
    Device("\r\nxyz");
    // "\r\nxyz" starts with the terminator, so the read gives "" and uses up the terminator,
    // leaving the 3 bytes "xyz".
    EXPECT_EQ(buf.ReadUntil("\r\n", 300), "");  // a terminator first answers empty
    EXPECT_EQ(buf.Waiting(), 3);
    EXPECT_EQ(buf.ReadExact(2, 300), "xy");
    EXPECT_EQ(buf.ReadPacket(300), "z");
}

TEST_F(ReceiveBufferTest, PacketTakesBufferFirstThenQueueThenWaits) {
    Device("A|BC");
    EXPECT_EQ(buf.ReadUntil("|", 300), "A");
    Device("D");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // ReadPacket hands out only what is already buffered when there is any, and reaches the socket
    // queue on the next call.
    EXPECT_EQ(buf.ReadPacket(300), "BC");  // the buffer alone, though D is queued
    EXPECT_EQ(buf.ReadPacket(300), "D");
    auto t = Trickle({"late"}, 100);
    EXPECT_EQ(buf.ReadPacket(2000), "late");
    t.join();
    Device("\x05");
    EXPECT_EQ(buf.ReadByte(300), 5);
}

TEST_F(ReceiveBufferTest, TimeOutKeepsWhatCame) {
    // Each time-out keeps the bytes already received: after two failed reads all three remain, and
    // "de" completes the 5-byte read.
    EXPECT_EQ(FailureOf([&] { buf.ReadPacket(100); }), TNerraIOFailure::TimeOut);
    Device("abc");
    EXPECT_EQ(FailureOf([&] { buf.ReadExact(5, 100); }), TNerraIOFailure::TimeOut);
    EXPECT_EQ(FailureOf([&] { buf.ReadUntil("\r", 100); }), TNerraIOFailure::TimeOut);
    EXPECT_EQ(buf.Waiting(), 3);
    Device("de");
    EXPECT_EQ(buf.ReadExact(5, 100), "abcde");
}

TEST_F(ReceiveBufferTest, ClosedPeerAfterItsLastBytes) {
    Device("last");
    ::close(fds[1]);
    fds[1] = -1;
    EXPECT_EQ(buf.ReadPacket(100), "last");
    // After the last bytes are delivered, every further read reports Closed rather than TimeOut.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(FailureOf([&] { buf.ReadPacket(5000); }), TNerraIOFailure::Closed);
}

TEST_F(ReceiveBufferTest, ClearAndDiscard) {
    Device("x|yz");
    EXPECT_EQ(buf.ReadUntil("|", 100), "x");
    Device("queued");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Clear drops only the buffered "yz"; the six queued bytes stay, counted by Waiting until
    // DiscardQueued drops them and returns their number.
    buf.Clear();
    EXPECT_EQ(buf.Waiting(), 6);
    EXPECT_EQ(buf.DiscardQueued(), 6u);
    EXPECT_EQ(buf.Waiting(), 0);
}

TEST_F(ReceiveBufferTest, WriteToAPeerThatStopsReadingTimesOut) {
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    std::string big(8 * 1024 * 1024, 'x');  // more than any socket buffer holds
    try {
        // The peer never reads, so once the socket buffers fill, the write stops after its 200 ms
        // time-out.
        WriteWithTimeOut(fds[0], big.data(), big.size(), 200, 0, true);
        FAIL() << "write finished";
    } catch (const TNerraIOFailure& f) {
        EXPECT_EQ(f.Motivo, TNerraIOFailure::TimeOut);
    }
    ::close(fds[1]);
    fds[1] = -1;
    try {
        // With the peer closed, the failure is Closed rather than TimeOut.
        WriteWithTimeOut(fds[0], "y", 1, 200, 0, true);
        FAIL() << "write to a closed peer";
    } catch (const TNerraIOFailure& f) {
        EXPECT_EQ(f.Motivo, TNerraIOFailure::Closed);
    }
}

TEST_F(ReceiveBufferTest, PacedWriteDeliversEverything) {
    std::string data(300, 'p');
    // Returns the number of bytes written; all 300 must arrive as one read at the other end.
    EXPECT_EQ(WriteWithTimeOut(fds[0], data.data(), data.size(), 1000, 3000, true), data.size());
    std::string got(400, '\0');
    ssize_t n = ::read(fds[1], got.data(), got.size());
    EXPECT_EQ(n, 300);
}

}  // namespace
}  // namespace nerra::device

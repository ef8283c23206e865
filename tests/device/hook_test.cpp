#include <gtest/gtest.h>

#include <chrono>
#include <deque>

#include "device/DeviceTestUtil.h"
#include "device/NerraDevice.h"
#include "device/NerraDeviceHook.h"

using namespace nerra;
using namespace nerra::device;
using nerra::testing::LogLines;
using nerra::testing::TempDir;

namespace {

// A device on a "DLL" port whose read hook hands out queued pieces (empty once they run out)
// and records what it was asked.
struct HookedDevice {
    TempDir tmp;
    std::string log = tmp / "hook.log";
    TNerraDevice dev;
    std::deque<Bytes> pieces;
    std::vector<std::pair<int, int>> asked;  // (NumBytes, ATimeOut) of each call
    HookedDevice() {
        dev.SetArqLOG(log);
        dev.SetPorta("DLL:Elgin");
        dev.SetHookLeString([this](int NumBytes, int ATimeOut, Bytes& Retorno) {
            asked.emplace_back(NumBytes, ATimeOut);
            if (pieces.empty()) return;
            Retorno = pieces.front();
            pieces.pop_front();
        });
    }
};

}  // namespace

TEST(Hook, AtivarAndDesativarCallTheirHooks) {
    TNerraDevice dev;
    std::vector<std::string> calls;
    dev.SetHookAtivar(
        [&](const std::string& APort, const std::string& Params) { calls.push_back(APort + "|" + Params); });
    dev.SetHookDesativar([&](const std::string& APort) { calls.push_back("fim " + APort); });
    dev.SetPorta("dll:Elgin");
    dev.SetBaud(19200);
    dev.Ativar();
    dev.Desativar();
    EXPECT_EQ(calls,
              (std::vector<std::string>{
                  "dll:Elgin|BAUD=19200 DATA=8 PARITY=N STOP=1 HANDSHAKE= MAXBANDWIDTH=0 SENDBYTESCOUNT=0 "
                  "SENDBYTESINTERVAL=0",
                  "fim dll:Elgin"}));
}

TEST(Hook, WithoutHooksEverythingIsQuiet) {
    TNerraDevice dev;
    dev.SetPorta("DLL");
    dev.Ativar();
    dev.EnviaString("abc");
    EXPECT_EQ(dev.LeString(10, 0, "\r"), "");
    EXPECT_EQ(dev.LeByte(10), 0);
    dev.Limpar();
    dev.Desativar();
}

TEST(Hook, EnviaStringForwardsTheData) {
    HookedDevice h;
    Bytes sent;
    h.dev.SetHookEnviaString([&](const Bytes& cmd) { sent += cmd; });
    h.dev.Ativar();
    std::filesystem::remove(h.log);
    h.dev.EnviaString(Bytes("\x1B@ab\0", 5));
    EXPECT_EQ(sent, Bytes("\x1B@ab\0", 5));
    EXPECT_EQ(LogLines(h.log),
              (std::vector<std::string>{"EnviaString([ESC]@ab[NUL])", "  TNerraDeviceHook.EnviaString"}));
}

TEST(Hook, LeStringUpToATerminator) {
    HookedDevice h;
    // Empty pieces are asked again; a piece ending in the terminator ends the read without it.
    h.pieces = {"", "", "CD\r", "EF"};
    EXPECT_EQ(h.dev.LeString(1000, 0, "\r"), "CD");
    // The wanted count is at least 1; each call is asked for it with the time-out.
    EXPECT_EQ(h.asked, (std::vector<std::pair<int, int>>{{1, 1000}, {1, 1000}, {1, 1000}}));
    EXPECT_EQ(h.pieces.size(), 1u);

    // The terminator ends the read before the count is reached; without one the count decides.
    h.pieces = {"AB", "CD\r", "EF"};
    EXPECT_EQ(h.dev.LeString(1000, 6, "\r"), "ABCD");
    h.pieces = {"AB", "CD"};
    EXPECT_EQ(h.dev.LeString(1000, 0, "\r"), "AB");  // one byte was all that was wanted
}

TEST(Hook, LeStringAnExactCount) {
    HookedDevice h;
    h.pieces = {"AB", "CDE", "F"};
    EXPECT_EQ(h.dev.LeString(1000, 5, ""), "ABCDE");
    EXPECT_EQ(h.asked, (std::vector<std::pair<int, int>>{{5, 1000}, {5, 1000}}));
}

TEST(Hook, LeStringStopsAtTheDeadline) {
    HookedDevice h;  // the hook never answers anything
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(h.dev.LeString(200, 4, "\r"), "");
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(ms, 200);
    EXPECT_LT(ms, 2000);
    EXPECT_GT(h.asked.size(), 1u);
}

TEST(Hook, TimeOutBelowOneUsesTheDevicesTimeOut) {
    HookedDevice h;
    h.pieces = {"x", "y"};
    h.dev.SetTimeOutMilissegundos(1500);
    h.dev.LeString(0, 1, "");
    h.dev.LeByte(-1);
    EXPECT_EQ(h.asked, (std::vector<std::pair<int, int>>{{1, 1500}, {1, 1500}}));
}

TEST(Hook, LeByteAndLimparUseTheBase) {
    HookedDevice h;
    h.pieces = {"\xC8Z"};
    EXPECT_EQ(h.dev.LeByte(100), 200);
    h.pieces = {"a", "b"};
    h.asked.clear();
    auto t0 = std::chrono::steady_clock::now();
    h.dev.Limpar();  // reads with 100 ms until a read answers nothing
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_TRUE(h.pieces.empty());
    ASSERT_GE(h.asked.size(), 3u);
    EXPECT_EQ(h.asked.front(), (std::pair<int, int>{1, 100}));
    EXPECT_GE(ms, 100);  // the last, empty read waited out its 100 ms
}

TEST(Hook, LeStringLogLines) {
    HookedDevice h;
    h.pieces = {"12.5\x03"};
    std::filesystem::remove(h.log);
    EXPECT_EQ(h.dev.LeString(500, 0, "\x03"), "12.5");
    EXPECT_EQ(LogLines(h.log), (std::vector<std::string>{"LeString(500, 0, [ETX])", "  12.5"}));
}

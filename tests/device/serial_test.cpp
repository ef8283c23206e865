// The serial transport on pseudo-terminals: the test holds the master side and plays the device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "OpenDescriptors.h"
#include "PtyPair.h"
#include "device/DeviceTestUtil.h"
#include "device/NerraDevice.h"
#include "device/NerraDeviceSerial.h"
#include "device/NerraSerialLine.h"

namespace nerra::device {
namespace {

using nerra::test::PtyPair;
using nerra::testing::LogLines;
using nerra::testing::TempDir;
using Clock = std::chrono::steady_clock;

// Elapsed milliseconds on the steady clock, so a wall-clock change cannot disturb timing checks.
long MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Counts log lines equal to the given text, so checks do not depend on the position of lines
// around it.
size_t Count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// Members are built in order, so tmp and pty exist before dev points at the slave path, and dev is
// destroyed first.
class SerialTest : public ::testing::Test {
protected:
    void SetUp() override {
        dev.SetArqLOG(tmp / "serial.log");
        dev.SetPorta(pty.SlavePath());
    }
    std::vector<std::string> Log() { return LogLines(tmp / "serial.log"); }

    TempDir tmp;
    PtyPair pty;
    TNerraDevice dev;
};

TEST(SerialNames, PortTextsMapToDeviceNodes) {
    struct Case {
        const char* porta;
        const char* nome;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM12", "/dev/ttyS11"},
        {"com3", "/dev/ttyS2"},
        {"\\\\.\\COM12", "/dev/ttyS11"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/pts/7", "/dev/pts/7"},
        {"COMX", "COMX"},
        {"COM0", "COM0"},
    };
    // COMn becomes /dev/ttyS(n-1) regardless of letter case and with the "\\.\" prefix removed, so
    // COM12 gives /dev/ttyS11; paths pass unchanged, and COMX and COM0 are not taken as port
    // names.
    for (const auto& c : cases) EXPECT_EQ(TNerraDeviceSerial::NomeDispositivo(c.porta), c.nome) << c.porta;
}

// The fifth field true gives IXON|IXOFF and the sixth gives CRTSCTS. Parity 'E' sets PARENB, 'O'
// adds PARODD, 'M' adds PARODD|CMSPAR, 'S' sets CMSPAR without PARODD, and an unknown letter gives
// none; stop values 1 and 2 both set CSTOPB.
TEST(SerialLine, LineSettingsAsTermiosFlags) {
    const tcflag_t mask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
    struct Case {
        TNerraLinhaSerial linha;
        tcflag_t cflag;
        tcflag_t iflag;
        speed_t speed;
    } cases[] = {
        {{9600, 8, 'N', 0, false, false}, CS8, 0, B9600},
        {{4800, 7, 'E', 0, false, false}, CS7 | PARENB, 0, B4800},
        {{1200, 5, 'O', 2, false, false}, CS5 | PARENB | PARODD | CSTOPB, 0, B1200},
        {{2400, 6, 'M', 1, false, false}, CS6 | PARENB | PARODD | CMSPAR | CSTOPB, 0, B2400},
        {{38400, 8, 'S', 0, false, true}, CS8 | PARENB | CMSPAR | CRTSCTS, 0, B38400},
        {{4000000, 8, 'N', 0, true, false}, CS8, IXON | IXOFF, B4000000},
        {{50, 8, 'x', 0, false, false}, CS8, 0, B50},
    };
    for (const auto& c : cases) {
        termios t{};
        // Stale flags from an earlier setting must be cleared by the mapping wherever the case
        // does not ask for them.
        t.c_cflag = CSIZE | PARENB | CRTSCTS;  // leftovers of an earlier setting
        t.c_iflag = ICRNL | IXON;
        t.c_lflag = ICANON | ECHO;
        EXPECT_TRUE(MontarTermios(c.linha, t));
        EXPECT_EQ(t.c_cflag & mask, c.cflag) << c.linha.Baud;
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), c.iflag) << c.linha.Baud;
        // Every case must come out raw: receiver on, modem lines ignored, no canonical input or
        // echo.
        EXPECT_TRUE(t.c_cflag & (CLOCAL | CREAD));
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(cfgetispeed(&t), c.speed);
    }
    termios t{};
    // 250000 has no Bnnn constant, so the plain termios mapping refuses it.
    EXPECT_FALSE(MontarTermios({250000, 8, 'N', 0, false, false}, t));  // termios2's job
}

TEST_F(SerialTest, DeviceTypeOfAPtyPathIsSerial) {
    EXPECT_EQ(dev.DeviceType(), dtSerial);
}

TEST_F(SerialTest, LineSettingsReachTheOpenPortAndFollowChanges) {
    dev.SetBaud(19200);
    dev.SetData(7);
    dev.SetParity(pEven);
    dev.SetStop(s2);
    dev.Ativar();
    // A pty forces CS8 and clears PARENB whatever it is told, so those two are checked on the
    // mapping alone (LineSettingsAsTermiosFlags); the rest reads back from the port.
    const tcflag_t kept = PARODD | CMSPAR;
    // Read back from the slave as the port now stands, not from the device's stored values.
    termios t = pty.SlaveSettings();
    EXPECT_EQ(cfgetospeed(&t), B19200);
    EXPECT_EQ(t.c_cflag & kept, 0u);
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
    EXPECT_FALSE(t.c_oflag & OPOST);

    // Changes while open are applied at once.
    struct Case {
        TNerraSerialParity parity;
        tcflag_t bits;
    } parities[] = {{pOdd, PARODD}, {pMark, PARODD | CMSPAR}, {pSpace, CMSPAR}, {pNone, 0}};
    // Each parity change made while active must show on the port at once.
    for (const auto& c : parities) {
        dev.SetParity(c.parity);
        t = pty.SlaveSettings();
        EXPECT_EQ(t.c_cflag & kept, c.bits) << EnumName(c.parity);
    }
    dev.SetBaud(115200);
    dev.SetData(8);
    dev.SetStop(s1);
    dev.SetHandShake(hsXON_XOFF);
    t = pty.SlaveSettings();
    EXPECT_EQ(cfgetospeed(&t), B115200);
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
    // 17 and 19 are the ASCII XON and XOFF codes that software flow control uses.
    EXPECT_EQ(t.c_cc[VSTART], 17);
    EXPECT_EQ(t.c_cc[VSTOP], 19);

    // A pty has no modem lines: raising RTS must not fail the configuration.
    dev.SetHandShake(hsRTS_CTS);
    // Switching to RTS/CTS sets hardware flow and clears software flow.
    t = pty.SlaveSettings();
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    EXPECT_FALSE(t.c_iflag & IXON);

    auto log = Log();
    EXPECT_EQ(Count(log, "SetBaud(115200)"), 1u);
    EXPECT_EQ(Count(log, "  Serial.RTS"), 1u);
    // Each setter call made while active reconfigures the port: four parities, baud, data, stop
    // and two handshakes make at least nine.
    EXPECT_GE(Count(log, "  ConfigurarSerial"), 9u);

    // An unchanged value writes nothing and does not reconfigure.
    size_t before = Log().size();
    // Setting an unchanged value returns before logging or reconfiguring anything.
    dev.SetBaud(115200);
    dev.SetParity(pNone);
    dev.SetStop(s1);
    EXPECT_EQ(Log().size(), before);
}

TEST_F(SerialTest, RateOutsideTheTermiosTable) {
    dev.SetBaud(250000);
    dev.Ativar();
    EXPECT_EQ(dev.Baud(), 250000);  // applied through termios2, or refused with a serial error
}

TEST_F(SerialTest, OutOfRangeSettingsFailAndChangeNothing) {
    struct Case {
        int value;
        bool baud;
    } cases[] = {{49, true}, {4000001, true}, {4, false}, {9, false}};
    for (const auto& c : cases) {
        try {
            c.baud ? dev.SetBaud(c.value) : dev.SetData(c.value);
            ADD_FAILURE() << c.value << " accepted";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.ClassName(), "Exception");
            EXPECT_EQ(e.Message(),
                      std::string(c.baud ? "Valor deve estar na faixa de 50 a 4000000.\nNormalmente os "
                                           "equipamentos Seriais utilizam: 9600"
                                         : "Valor deve estar na faixa de 5 a 8.\nNormalmente os "
                                           "equipamentos Seriais utilizam: 7 ou 8"));
        }
    }
    // The rejected values left the defaults in place.
    EXPECT_EQ(dev.Baud(), 9600);
    EXPECT_EQ(dev.Data(), 8);
    auto log = Log();
    // The call is logged before its range check, so even the rejected SetBaud(49) appears; each
    // rejected data value adds its own exception line, two in all.
    EXPECT_EQ(Count(log, "SetBaud(49)"), 1u);
    EXPECT_EQ(Count(log,
                    "Exception: Valor deve estar na faixa de 5 a 8.\nNormalmente os equipamentos Seriais "
                    "utilizam: 7 ou 8"),
              2u);
}

// Hard and soft flow are views of the one handshake setting: turning one on replaces the other,
// and turning off a flow that is not current leaves the handshake alone.
TEST_F(SerialTest, FlowFlagsGoThroughTheHandshake) {
    TNerraDeviceSerial& s = dev.Serial();
    s.SetHardFlow(true);
    EXPECT_EQ(s.HandShake(), hsRTS_CTS);
    EXPECT_TRUE(s.HardFlow());
    EXPECT_FALSE(s.SoftFlow());
    s.SetSoftFlow(false);  // not the current handshake: stays
    EXPECT_EQ(s.HandShake(), hsRTS_CTS);
    s.SetSoftFlow(true);
    EXPECT_EQ(s.HandShake(), hsXON_XOFF);
    EXPECT_FALSE(s.HardFlow());
    s.SetSoftFlow(false);
    EXPECT_EQ(s.HandShake(), hsNenhum);
    EXPECT_FALSE(s.SoftFlow());
    auto log = Log();
    EXPECT_EQ(Count(log, "SetHardFlow(True)"), 1u);
    // Both SetSoftFlow(false) calls are logged, including the first one that changed nothing.
    EXPECT_EQ(Count(log, "SetSoftFlow(False)"), 2u);
    EXPECT_EQ(Count(log, "SetHandShake(hsXON_XOFF)"), 1u);
}

TEST_F(SerialTest, ParameterText) {
    TNerraDeviceSerial& s = dev.Serial();
    // With true, only values that differ from the defaults are listed, so a fresh port gives "";
    // with false, every value is listed.
    EXPECT_EQ(s.DeviceToString(true), "");
    EXPECT_EQ(
        s.DeviceToString(false),
        "BAUD=9600 DATA=8 PARITY=N STOP=1 HANDSHAKE= MAXBANDWIDTH=0 SENDBYTESCOUNT=0 SENDBYTESINTERVAL=0");
    s.SetBaud(4800);
    s.SetParity(pMark);
    s.SetStop(s1eMeio);
    s.SetHardFlow(true);
    dev.SetSendBytesCount(10);
    // The send piece count set on the device appears in the serial port's text, so both read the
    // same setting.
    EXPECT_EQ(s.DeviceToString(true),
              "BAUD=4800 PARITY=M STOP=1,5 HANDSHAKE=RTS/CTS HARDFLOW SENDBYTESCOUNT=10");
    EXPECT_EQ(
        Count(Log(),
              "  DeviceToString: BAUD=4800 PARITY=M STOP=1,5 HANDSHAKE=RTS/CTS HARDFLOW SENDBYTESCOUNT=10"),
        1u);
    // ValoresPadroes resets the line settings but keeps the send piece count.
    s.ValoresPadroes();
    EXPECT_EQ(s.DeviceToString(true), "SENDBYTESCOUNT=10");
}

TEST_F(SerialTest, SecondOpenerIsRefusedWithTheSystemText) {
    dev.Ativar();
    TNerraDevice other;
    other.SetPorta(pty.SlavePath());
    try {
        other.Ativar();
        FAIL() << "second open accepted";
    } catch (const ESerialError& e) {
        // 16 is EBUSY, and the message carries the system's text for it.
        EXPECT_EQ(e.Code(), EBUSY);
        EXPECT_STREQ(e.Message(), "Communication error 16: Device or resource busy");
    }
    EXPECT_FALSE(other.Ativo());
    EXPECT_FALSE(other.Serial().Aberta());
    // The first holder is untouched.
    pty.Write("ok");
    // The refused second open did not disturb the first holder, which still reads.
    EXPECT_EQ(dev.LeString(2000, 2), "ok");
    dev.Desativar();
    // Once the first device closes, the port is free for the other.
    other.Ativar();  // free again once closed
    EXPECT_TRUE(other.Ativo());
}

TEST_F(SerialTest, MissingPortNamesThePortText) {
    TNerraDevice d;
    d.SetArqLOG(tmp / "missing.log");
    const std::string porta = "/dev/ttyNerraNaoExiste0";
    d.SetPorta(porta);
    try {
        d.Ativar();
        FAIL();
    } catch (const ESerialError& e) {
        // A missing node is reported with the port text itself, not the system's text.
        EXPECT_EQ(e.Message(), "Porta " + porta + " não encontrada");
    }
    EXPECT_FALSE(d.Ativo());
    EXPECT_FALSE(d.Serial().Aberta());
    EXPECT_EQ(Count(LogLines(tmp / "missing.log"), "ESerialError: Porta " + porta + " não encontrada"), 1u);
}

TEST_F(SerialTest, ANonTerminalIsNotASerialPort) {
    TNerraDevice d;
    try {
        // /dev/null opens but is no terminal, so the failure carries ENOTTY; only the message
        // prefix is checked because the rest is the system's text.
        d.Serial().Conectar("/dev/null", 1000);
        FAIL();
    } catch (const ESerialError& e) {
        EXPECT_EQ(e.Code(), ENOTTY);
        EXPECT_EQ(std::string(e.Message()).rfind("Communication error 25: ", 0), 0u) << e.Message();
    }
    EXPECT_FALSE(d.Serial().Aberta());
}

using nerra::test::OpenDescriptors;

TEST_F(SerialTest, FailedOpensLeaveNoDescriptorBehind) {
    dev.Ativar();
    // Taken while dev holds the pty open, so the final check can expect one fewer once it closes.
    const int before = OpenDescriptors();
    for (const char* porta : {"", "/dev/ttyNerraNaoExiste0", "/dev/null"}) {
        TNerraDevice d;
        // The empty entry is replaced by the slave path dev already holds, so that open is refused
        // as busy; the other two fail as missing and as not a terminal.
        EXPECT_THROW(d.Serial().Conectar(*porta ? porta : pty.SlavePath(), 500), ESerialError) << porta;
        EXPECT_EQ(OpenDescriptors(), before) << porta;
    }
    dev.Desativar();
    EXPECT_EQ(OpenDescriptors(), before - 1);
}

TEST_F(SerialTest, ReadModes) {
    dev.Ativar();
    // Terminator: the rest stays for the next read.
    pty.Write("123456\rX");
    EXPECT_EQ(dev.LeString(2000, 0, "\r"), "123456");
    // The byte after the terminator waits in the buffer for the next read.
    EXPECT_EQ(dev.BytesParaLer(), 1);
    // No count and no terminator means a packet read: whatever is there.
    EXPECT_EQ(dev.LeString(2000, 0, ""), "X");

    // A two-byte terminator split across pieces, and an exact count gathered from pieces.
    std::thread device([&] {
        pty.Write("AB\r");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pty.Write("\n12");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pty.Write("345");
    });
    // "\r" and "\n" come in writes 100 ms apart and are still found as one terminator; "12" after
    // it is kept and the exact read waits for "345".
    EXPECT_EQ(dev.LeString(2000, 0, "\r\n"), "AB");
    EXPECT_EQ(dev.LeString(2000, 5, ""), "12345");
    device.join();

    // Packet: what is there, without waiting for more.
    pty.Write("P1");
    // The pause lets both bytes arrive, so the packet read returns them together.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(dev.LeString(2000, 0, ""), "P1");
    pty.Write("\x02Z");
    EXPECT_EQ(dev.LeByte(2000), 2);
    EXPECT_EQ(dev.LeByte(2000), 'Z');

    // Limpar forgets what came.
    pty.Write("junk");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(dev.BytesParaLer(), 4);
    dev.Limpar();
    EXPECT_EQ(dev.BytesParaLer(), 0);
}

TEST_F(SerialTest, SilentPortTimesOut) {
    dev.Ativar();
    struct Case {
        int numBytes;
        const char* terminador;
        const char* sent;
    } cases[] = {{0, "", ""}, {4, "", "ab"}, {0, "\r", "abc"}};
    for (const auto& c : cases) {
        pty.Write(c.sent);
        auto start = Clock::now();
        try {
            dev.LeString(300, c.numBytes, c.terminador);
            ADD_FAILURE() << "no time-out";
        } catch (const ESerialError& e) {
            EXPECT_EQ(e.Code(), 9997);
            EXPECT_STREQ(e.Message(), "Communication error 9997: Timeout during operation");
        }
        long ms = MsSince(start);
        EXPECT_GE(ms, 250);
        EXPECT_LT(ms, 5000);
        dev.Limpar();
    }
    // A partial exact read keeps what came: nothing is lost.
    pty.Write("ab");
    // The failed 3-byte read keeps "ab", so one more byte completes it.
    EXPECT_THROW(dev.LeString(200, 3), ESerialError);
    pty.Write("c");
    EXPECT_EQ(dev.LeString(2000, 3), "abc");
}

TEST_F(SerialTest, SendsInPiecesWithPauses) {
    dev.SetSendBytesCount(10);
    dev.SetSendBytesInterval(50);
    dev.Ativar();
    const std::string data = "0123456789ABCDEFGHIJabcde";
    dev.EnviaString(data);
    EXPECT_EQ(pty.ReadExact(data.size(), 2000), data);
    auto log = Log();
    EXPECT_EQ(Count(log, "  TNerraDeviceSerial.EnviaString"), 1u);
    // 25 bytes in pieces of 10 give three pieces, each logged and followed by a pause; no failure
    // line means every piece went out whole.
    EXPECT_EQ(Count(log, "  BytesToSend:10"), 3u);
    EXPECT_EQ(Count(log, "  Sleep(50)"), 3u);
    EXPECT_EQ(Count(log, "  FailCount:1"), 0u);

    dev.EnviaByte(0x1B);
    EXPECT_EQ(pty.ReadExact(1, 2000), "\x1B");
}

TEST_F(SerialTest, ClosingRightAfterASendLosesNothing) {
    dev.Ativar();
    const std::string receipt(3000, 'r');
    dev.EnviaString(receipt);
    dev.Desativar();
    // All 3000 bytes arrive even though Desativar follows the send at once: closing does not throw
    // away output still on its way.
    EXPECT_EQ(pty.ReadExact(receipt.size(), 2000).size(), receipt.size());
}

TEST_F(SerialTest, BandwidthLimitHoldsAcrossSends) {
    dev.SetMaxBandwidth(2000);  // bytes per second
    // The limit is the only non-default value, so it is all the short parameter text shows.
    EXPECT_EQ(dev.Serial().DeviceToString(true), "MAXBANDWIDTH=2000");
    dev.Ativar();
    auto start = Clock::now();
    std::string all;
    for (char c : std::string("abc")) {
        dev.EnviaString(std::string(100, c));
        all += std::string(100, c);
    }
    EXPECT_EQ(pty.ReadExact(all.size(), 3000), all);
    EXPECT_GE(MsSince(start), 80);  // 300 bytes at 2000 B/s: the second and third wait their turn
}

TEST_F(SerialTest, ADeviceThatTakesNothingCannotHangASend) {
    dev.SetTimeOutMilissegundos(300);  // the activation time-out is the write time-out
    dev.Ativar();
    const std::string big(1 << 20, 'x');  // far more than the pty holds while nobody reads
    auto start = Clock::now();
    try {
        dev.EnviaString(big);
        FAIL() << "send finished";
    } catch (const ESerialError& e) {
        // A write that cannot finish fails with the same 9997 time-out code as reads.
        EXPECT_EQ(e.Code(), 9997);
    }
    EXPECT_LT(MsSince(start), 5000);
    // The aborted output is gone; the port still works.
    pty.Read(200);
    dev.EnviaString("ok");
    EXPECT_EQ(pty.ReadExact(2, 2000), "ok");
}

TEST_F(SerialTest, UnplugDuringAReadIsAnError) {
    dev.Ativar();
    std::thread unplug([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Closing the master mimics an unplugged device during the read, which must fail long
        // before its 5000 ms time-out.
        pty.CloseMaster();
    });
    auto start = Clock::now();
    EXPECT_THROW(dev.LeString(5000, 0, ""), ESerialError);
    unplug.join();
    EXPECT_LT(MsSince(start), 4000);
    // And stays an error, at once, for reads and writes alike.
    EXPECT_THROW(dev.LeString(5000, 1, ""), ESerialError);
    EXPECT_THROW(dev.EnviaString("x"), ESerialError);
    dev.Desativar();
}

TEST_F(SerialTest, OnLineAndStatusEvents) {
    std::vector<THookSerialReason> reasons;
    dev.SetOnStatus([&](THookSerialReason r, const std::string&) { reasons.push_back(r); });
    // EmLinha is false while the port is closed; the events must start with a connect and end with
    // the serial close.
    EXPECT_FALSE(dev.Serial().EmLinha(50));  // closed
    dev.Ativar();
    EXPECT_TRUE(dev.Serial().EmLinha(50));
    dev.SetHandShake(hsRTS_CTS);
    EXPECT_TRUE(dev.Serial().EmLinha(50));  // a pty has no CTS to wait for
    dev.Desativar();
    ASSERT_FALSE(reasons.empty());
    EXPECT_EQ(reasons.front(), HR_Connect);
    EXPECT_EQ(reasons.back(), HR_SerialClose);
}

// A device folder of the test's own: on-board ports as COMn, adapters by path, and neither a
// port another program holds nor a node that is no terminal.
TEST(SerialDiscovery, ListsOnlyPortsThatAnswer) {
    namespace fs = std::filesystem;
    TempDir tmp;
    const fs::path& pasta = tmp.path();
    PtyPair com2, usb0, ocupada;
    // The discovery folder holds links named as on-board ports and adapters; ttyS1 must be listed
    // as COM2.
    fs::create_symlink(com2.SlavePath(), pasta / "ttyS1");
    fs::create_symlink(usb0.SlavePath(), pasta / "ttyUSB0");
    fs::create_symlink(ocupada.SlavePath(), pasta / "ttyACM0");
    std::ofstream(pasta / "ttyUSB1") << "not a terminal";
    const int dono = ::open(ocupada.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(dono, 0);
    // Another descriptor holding an exclusive non-blocking lock marks ttyACM0 as held by someone
    // else, so it must be left out.
    ASSERT_EQ(::flock(dono, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(PortasSeriaisDisponiveis(pasta.string(), 4),
              (std::vector<std::string>{"COM2", (pasta / "ttyUSB0").string()}));
    // With 1 as the second argument COM2 is no longer listed, while the adapter path still is.
    EXPECT_EQ(PortasSeriaisDisponiveis(pasta.string(), 1),
              std::vector<std::string>{(pasta / "ttyUSB0").string()});
    ::close(dono);
}

}  // namespace
}  // namespace nerra::device

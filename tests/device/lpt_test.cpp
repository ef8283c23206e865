/*
 * Checks the file and parallel-port transport through TNerraDevice: how port texts become file
 * names, that activation empties a regular file and each send appends to it, the log lines
 * written, paced sends, and failures. Failures must raise EInOutError carrying the system's code
 * and text. Each test builds its own TempDir and device. Counts from OpenDescriptors taken before
 * and after show that failed opens and failed sends leave nothing open.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "OpenDescriptors.h"
#include "device/DeviceTestUtil.h"
#include "device/NerraDevice.h"
#include "device/NerraDeviceLPT.h"

using namespace nerra;
using namespace nerra::device;
using nerra::testing::FileExists;
using nerra::testing::LogLines;
using nerra::testing::ReadFile;
using nerra::testing::TempDir;
using nerra::testing::WriteFile;

namespace {

using nerra::test::OpenDescriptors;

}  // namespace

// Each case pairs a port text with the name NomeArquivo must give; the port text is printed when a
// case fails.
TEST(LPT, FileNamesOfPortTexts) {
    struct {
        const char* porta;
        const char* nome;
    } cases[] = {
        {"FILE:saida.prn", "saida.prn"},
        {"file:/tmp/Saida.prn", "/tmp/Saida.prn"},
        {"/tmp/a.txt", "/tmp/a.txt"},
        {"LPT1", "/dev/lp0"},
        {"LPT3:", "/dev/lp2"},
        {"FILE:LPT2", "/dev/lp1"},
        {"LPT0", "LPT0"},
        {"LPTX", "LPTX"},
        {"LPT1.txt", "LPT1.txt"},
        {"/dev/lp0", "/dev/lp0"},
    };
    // LPTn becomes /dev/lp(n-1), with or without a trailing colon or a FILE: prefix, so "LPT3:"
    // gives /dev/lp2. LPT0, LPTX and LPT1.txt are not taken as port names and pass through
    // unchanged.
    for (auto& c : cases) EXPECT_EQ(TNerraDeviceLPT::NomeArquivo(c.porta), c.nome) << c.porta;
}

// A file that already holds data is emptied at activation; later sends append with nothing between.
TEST(LPT, FileIsEmptiedAtActivationAndAppendedPerSend) {
    // A bare path and a FILE: prefix must both resolve through NomeArquivo to the same file in the
    // temp folder.
    for (const char* forma : {"%s/saida.txt", "FILE:%s/saida.prn"}) {
        TempDir tmp;
        char porta[512];
        std::snprintf(porta, sizeof porta, forma, tmp.path().c_str());
        std::string arq = TNerraDeviceLPT::NomeArquivo(porta);
        WriteFile(arq, "conteudo antigo");
        TNerraDevice dev;
        dev.SetPorta(porta);
        ASSERT_EQ(dev.DeviceType(), dtFile);
        dev.Ativar();
        EXPECT_TRUE(FileExists(arq));
        // "conteudo antigo" is gone at activation, before anything is sent.
        EXPECT_EQ(ReadFile(arq), "");
        dev.EnviaString("abc\r\n");
        dev.EnviaString(Bytes("\x1B@\0", 3));
        dev.EnviaByte(0xC8);
        // The explicit length of 9 keeps the NUL byte; a plain C string would stop the expected
        // data there.
        EXPECT_EQ(ReadFile(arq), Bytes("abc\r\n\x1B@\0\xC8", 9));
        // Reading a file device answers empty instead of raising.
        EXPECT_EQ(dev.LeString(10), "");  // nothing can be read
        dev.Desativar();
        dev.Ativar();  // a new activation starts again from empty
        EXPECT_EQ(ReadFile(arq), "");
        dev.Desativar();
    }
}

TEST(LPT, LogLinesOfActivationAndSend) {
    TempDir tmp;
    std::string arq = tmp / "saida.txt";
    std::string log = tmp / "lpt.log";
    WriteFile(arq, "x");
    TNerraDevice dev;
    dev.SetPorta(arq);
    dev.SetArqLOG(log);
    dev.Ativar();
    dev.EnviaString("ab\x02");
    dev.Desativar();
    // Activation logs the port, a connect with the 3000 ms time-out, the resolved name and the
    // delete of the existing file; the send logs its text with control bytes escaped and one
    // 3-byte piece, since no piece size is set.
    EXPECT_EQ(LogLines(log), (std::vector<std::string>{
                                 "Ativar - Porta File: " + arq,
                                 "   TNerraDeviceLPT.Conectar(" + arq + ", 3000)",
                                 "  NomeArq: " + arq,
                                 "  DeleteFile(" + arq + ")",
                                 "EnviaString(ab[STX])",
                                 "  TNerraDeviceLPT.EnviaString ",
                                 "  BytesToSend:3",
                                 "Desativar",
                                 "   TNerraDeviceLPT.Desconectar(True)",
                             }));
}

TEST(LPT, SendsInPacedPieces) {
    TempDir tmp;
    std::string arq = tmp / "lento.txt";
    std::string log = tmp / "lpt.log";
    TNerraDevice dev;
    dev.SetPorta(arq);
    dev.SetSendBytesCount(10);
    dev.SetSendBytesInterval(50);
    dev.Ativar();
    // The log is set only after activation, so the expected lines below hold the send alone.
    dev.SetArqLOG(log);
    Bytes dados = "0123456789abcdefghijKLMNO";
    auto t0 = std::chrono::steady_clock::now();
    dev.EnviaString(dados);
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(ReadFile(arq), dados);
    // 25 bytes in pieces of 10 give three pieces, each followed by Sleep(50), so the send takes at
    // least 150 ms.
    EXPECT_GE(ms, 150);
    EXPECT_EQ(LogLines(log),
              (std::vector<std::string>{"EnviaString(" + dados + ")", "  TNerraDeviceLPT.EnviaString ",
                                        "  BytesToSend:10", "  Sleep(50)", "  BytesToSend:10", "  Sleep(50)",
                                        "  BytesToSend:10", "  Sleep(50)"}));
}

TEST(LPT, MissingFolderFailsAtActivation) {
    TempDir tmp;
    std::string arq = tmp / "nao/existe/saida.txt";
    std::string log = tmp / "lpt.log";
    // Taken before the failed activation and compared afterwards: the failed open must leave no
    // descriptor behind.
    int fds = OpenDescriptors();
    TNerraDevice dev;
    dev.SetPorta(arq);
    dev.SetArqLOG(log);
    try {
        dev.Ativar();
        FAIL() << "expected EInOutError";
    } catch (const EInOutError& e) {
        EXPECT_STREQ(e.Message(), "No such file or directory");
        EXPECT_EQ(e.Code(), ENOENT);
    }
    EXPECT_FALSE(dev.Ativo());
    // Activation creates no folders; the missing path stays missing.
    EXPECT_FALSE(FileExists(tmp / "nao"));
    EXPECT_EQ(LogLines(log).back(), "EInOutError: No such file or directory");
    EXPECT_EQ(OpenDescriptors(), fds);
    // Once the folder exists, the same device activates.
    std::filesystem::create_directories(tmp / "nao/existe");
    // A failed activation leaves the device usable; the same settings succeed once the folder
    // exists.
    dev.Ativar();
    EXPECT_TRUE(dev.Ativo());
}

TEST(LPT, MissingParallelPortIsNeverCreated) {
    TNerraDevice dev;
    dev.SetPorta("LPT9");
    ASSERT_EQ(dev.DeviceType(), dtParallel);
    // If /dev/lp8 exists the open could succeed, so the test would prove nothing.
    if (FileExists("/dev/lp8")) GTEST_SKIP() << "this machine has /dev/lp8";
    try {
        dev.Ativar();
        FAIL() << "expected EInOutError";
    } catch (const EInOutError& e) {
        EXPECT_STREQ(e.Message(), "No such file or directory");
    }
    EXPECT_FALSE(dev.Ativo());
    // The failed open must not have created /dev/lp8 as a regular file.
    EXPECT_FALSE(FileExists("/dev/lp8"));
}

// A send that fails raises the system's error and still closes the file.
TEST(LPT, FailedSendClosesTheFile) {
    TempDir tmp;
    std::filesystem::create_directories(tmp / "pasta");
    std::string arq = tmp / "pasta/saida.txt";
    int fds = OpenDescriptors();
    {
        TNerraDevice dev;
        dev.SetPorta(arq);
        dev.Ativar();
        // The send then fails with ENOENT, which shows it reaches the path again rather than
        // writing through a descriptor kept from activation.
        std::filesystem::remove_all(tmp / "pasta");
        try {
            dev.EnviaString("abc");
            FAIL() << "expected EInOutError";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Code(), ENOENT);
        }
        // The failed send left the descriptor count where it was before the device existed.
        EXPECT_EQ(OpenDescriptors(), fds);
        // /dev/full accepts the open and refuses the write.
        TNerraDevice full;
        full.SetPorta("FILE:/dev/full");
        full.Ativar();
        try {
            full.EnviaString("abc");
            FAIL() << "expected EInOutError";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Code(), ENOSPC);
            EXPECT_STREQ(e.Message(), "No space left on device");
        }
        EXPECT_EQ(OpenDescriptors(), fds);
    }
    // Both devices go out of scope here while still active; their destruction must close
    // everything.
    EXPECT_EQ(OpenDescriptors(), fds);  // destroyed while active: nothing left open
}

// A node that is not a regular file (here a pipe) is written as it is, never deleted.
TEST(LPT, NonRegularFileIsWrittenNotDeleted) {
    TempDir tmp;
    std::string fifo = tmp / "canal";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The read end is opened first, non-blocking, because without a reader the device's open of
    // the FIFO for writing would not complete.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    TNerraDevice dev;
    dev.SetPorta(fifo);
    ASSERT_EQ(dev.DeviceType(), dtFile);
    dev.Ativar();
    dev.EnviaString("abc");
    struct stat st;
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    // Still a FIFO: activation did not delete it and put a regular file in its place.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    char buffer[16] = {};
    // The three bytes came through the pipe to the reader.
    EXPECT_EQ(read(reader, buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "abc");
    close(reader);
    dev.Desativar();
}

// nerra-balanca run as a technician runs it: options, exit codes, a reply interpreted from standard
// input, and readings from a scale played on a pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "BalancaPty.h"

using nerra::test::BalancaPty;
namespace fs = std::filesystem;

namespace {

// Outcome of one run: the exit code (or -1 when the process did not exit normally), then
// everything the tool wrote to standard output and to standard error.
struct Resultado {
    int saida;
    std::string out, err;
};

// Each test works in its own folder, named after the test and placed under NERRA_TEST_TMP when
// that variable is set, or else under the system temporary folder. Rodar writes the tool's input
// and output files there, and TearDown deletes the folder.
class NerraBalanca : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("NERRA_TEST_TMP");
        // The test name in the folder name gives each test of the fixture its own in, out, err and
        // log files.
        pasta =
            fs::path(tmp ? tmp : fs::temp_directory_path().string()) /
            ("nerra-balanca-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(pasta);
    }
    // remove_all also deletes whatever the tool created in the folder, such as bal.log.
    void TearDown() override { fs::remove_all(pasta); }

    // Reads the whole file in binary mode, so CR, STX and other control bytes come back exactly as
    // the tool wrote them.
    static std::string Ler(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    // Runs the tool in the C locale with the given arguments and standard input.
    Resultado Rodar(const std::string& args, const std::string& entrada = "") {
        // The input file is rewritten on every call, even with an empty string, so the shell's "<
        // in" redirection always finds a file and never feeds a reply left by an earlier call.
        std::ofstream(pasta / "in", std::ios::binary) << entrada;
        // The command changes into the test folder first, so a relative path such as --log bal.log
        // is created there. The arguments are spliced in unquoted so the shell splits them into
        // words, and each case string is written with that in mind.
        const std::string cmd =
            "cd '" + pasta.string() + "' && LC_ALL=C '" NERRA_BALANCA_BIN "' " + args + " < in > out 2> err";
        const int status = std::system(cmd.c_str());
        // std::system returns a wait status, not the exit code. WEXITSTATUS takes the code out
        // only when WIFEXITED says the tool exited normally, and a run killed by a signal gives
        // -1.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Ler(pasta / "out"), Ler(pasta / "err")};
    }

    fs::path pasta;
};

// --help must succeed and name the two options the other tests depend on.
TEST_F(NerraBalanca, Ajuda) {
    Resultado r = Rodar("--help");
    EXPECT_EQ(r.saida, 0);
    EXPECT_NE(r.out.find("--interpretar"), std::string::npos);
    EXPECT_NE(r.out.find("--leituras"), std::string::npos);
}

// Command lines the tool cannot parse must exit with 2. Command lines that parse but are refused
// afterwards must exit with 1: an unknown model, a model number out of range, a bad serial value
// or a missing port. In every case nothing may reach standard output, and the reason must reach
// standard error.
TEST_F(NerraBalanca, CodigosDeSaidaDasOpcoes) {
    const std::vector<std::pair<std::string, int>> casos = {
        {"", 2},  // no --modelo
        {"--porta COM1", 2},
        {"--modelo balFilizola --velocidade 9600", 2},  // unknown option
        {"--modelo balFilizola --baud", 2},             // value missing
        {"--modelo balFilizola extra", 2},
        {"--modelo balFilizola --interpretar --porta COM1", 2},
        {"--modelo balFilizola --hex", 2},
        {"--modelo balInexistente --interpretar", 1},  // unknown model
        {"--modelo 256 --interpretar", 1},
        {"--modelo -1 --interpretar", 1},
        {"--modelo balFilizola --baud abc --porta COM99", 1},
        {"--modelo balFilizola --paridade impar --porta COM99", 1},
        {"--modelo balFilizola --stop s3 --porta COM99", 1},
        {"--modelo balFilizola --leituras 0 --porta COM99", 1},
        {"--modelo balFilizola --data 12 --porta COM99", 1},  // refused by the serial settings
        {"--modelo balFilizola --porta COM99", 1},            // no such port
    };
    for (const auto& [args, saida] : casos) {
        Resultado r = Rodar(args);
        // The tool's own error text is added to the failure message, so a wrong exit code shows
        // what the tool complained about.
        EXPECT_EQ(r.saida, saida) << args << "\n" << r.err;
        EXPECT_TRUE(r.out.empty()) << args;
        EXPECT_FALSE(r.err.empty()) << args;
    }
}

// Each case feeds one reply on standard input and expects the printed weight followed by a
// newline. Models may be named or given by number. --hex reads the reply as hexadecimal byte
// pairs. --posini and --posfim give the generic model its field, and an empty reply still exits
// with 0 but prints -9.
TEST_F(NerraBalanca, InterpretaRespostaDaEntrada) {
    struct Caso {
        std::string args, entrada, saida;
    };
    const std::vector<Caso> casos = {
        {"--modelo balFilizola --interpretar",
         "\x02"
         "01500\x03",
         "1.5\n"},
        {"--modelo 1 --interpretar",
         "\x02"
         "IIIII\x03",
         "-1\n"},
        {"--modelo balMagna --interpretar", "P 001500kg\r\n", "1.5\n"},  // the line break counts
        {"--modelo balFilizola --interpretar --hex", "02 30 31 35 30 30 03\n", "1.5\n"},
        {"--modelo 255 --interpretar --posini 2 --posfim 6",
         "\x02"
         "002500\x03",
         "2.5\n"},
        {"--modelo balGenerica --interpretar",
         "\x02"
         "002500\x03",
         "0\n"},  // no field positions
        {"--modelo balGenerica --interpretar --posini=2 --posfim=6", "\x02      \x03", "-9\n"},
        {"--modelo balDigitron --interpretar", "", "-9\n"},
    };
    for (const auto& c : casos) {
        Resultado r = Rodar(c.args, c.entrada);
        EXPECT_EQ(r.saida, 0) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, c.saida) << c.args;
    }
    // A hexadecimal reply that ends on a lone digit, like the "3" here, is refused with exit code
    // 1 instead of being read.
    EXPECT_EQ(Rodar("--modelo balFilizola --interpretar --hex", "02 3").saida, 1);
}

// The pseudo-terminal scale answers each request with the given frame. With --leituras 2 the tool
// prints two lines, each holding the weight, a tab and the reply with its control bytes written in
// brackets.
TEST_F(NerraBalanca, LeituraPelaPorta) {
    BalancaPty balanca(
        {"\x02"
         "001250\x03"});
    // bal.log is a relative path, so it is created in the test folder because Rodar changes into
    // that folder first.
    Resultado r = Rodar("--modelo balDigitron --porta " + balanca.Porta() + " --leituras 2 --log bal.log");
    EXPECT_EQ(r.saida, 0) << r.err;
    EXPECT_EQ(r.out, "12.5\t[STX]001250[ETX]\n12.5\t[STX]001250[ETX]\n");
    // Pedidos lists every request the scale received, one per reading, so two readings must have
    // produced exactly two identical requests.
    EXPECT_EQ(balanca.Pedidos(), (std::vector<std::string>{"\x05", "\x05"}));
    const std::string log = Ler(pasta / "bal.log");  // relative to the current folder
    EXPECT_NE(log.find("Modelo: Digitron - Porta: " + balanca.Porta()), std::string::npos);
    EXPECT_NE(log.find("UltimoPesoLido: 12.5 - Resposta: [STX]001250[ETX]"), std::string::npos);
}

// The serial options come after --modelo and must reach the device, as the log's Device line
// shows. The reply ends in CR alone, which the output writes as [CR].
TEST_F(NerraBalanca, LinhaSerialDepoisDoModelo) {
    BalancaPty balanca({"PS: 001250\r"});
    Resultado r = Rodar("--modelo balAlfa --porta " + balanca.Porta() +
                        " --baud 4800 --data 7 --paridade even --stop s2 --handshake XON/XOFF --log bal.log");
    EXPECT_EQ(r.saida, 0) << r.err;
    EXPECT_EQ(r.out, "12.5\tPS: 001250[CR]\n");
    EXPECT_NE(Ler(pasta / "bal.log").find("Device: BAUD=4800 DATA=7 PARITY=E STOP=2 HANDSHAKE=XON/XOFF"),
              std::string::npos);
}

// A scale that never answers does not make the tool fail. After the 300 ms time-out it prints -9,
// a tab and an empty reply, and still exits with 0.
TEST_F(NerraBalanca, BalancaMudaImprimeMenosNove) {
    BalancaPty balanca;
    Resultado r = Rodar("--modelo balAlfa --porta " + balanca.Porta() + " --timeout 300");
    EXPECT_EQ(r.saida, 0) << r.err;
    EXPECT_EQ(r.out, "-9\t\n");
}

}  // namespace

// The nerra-pos tool, end to end: a receipt file in, the printer's bytes in a file port out.
#include <sys/wait.h>

#include <cstdlib>

#include "PosTestUtil.h"

#ifdef NERRA_POS_BIN

namespace nerra::posprinter::teste {
namespace {

struct Resultado {
    int status = -1;
    std::string saida, erro;
};

class FerramentaPos : public ::testing::Test {
protected:
    // Writes the receipt before each test: an accented word in an n tag, CRLF and LF line ends, a
    // centred x and a cut.
    void SetUp() override {
        std::ofstream(entrada, std::ios::binary) << "<n>Pão</n>\r\n<ce>x</ce>\n</corte>\n";
    }
    // Runs the tool with the arguments (already quoted for the shell) and standard input.
    Resultado Rodar(const std::string& args, const std::string& stdinArquivo = "/dev/null") {
        // Standard output and error go to files in the temporary folder and are read back after
        // the run; the shell applies the redirections.
        const std::string comando = std::string(NERRA_POS_BIN) + " " + args + " <" + stdinArquivo + " >" +
                                    (pasta / "out.txt") + " 2>" + (pasta / "err.txt");
        const int r = std::system(comando.c_str());
        Resultado res;
        // A run ended by a signal has no exit code and is reported as -1, which matches no
        // expected status.
        res.status = WIFEXITED(r) ? WEXITSTATUS(r) : -1;
        res.saida = LerArquivo(pasta / "out.txt");
        res.erro = LerArquivo(pasta / "err.txt");
        return res;
    }
    Bytes Impresso() { return LerArquivo(saida); }

    // pasta must come first, because members are initialised in declaration order and the three
    // paths below are built from it.
    PastaTemp pasta;
    std::string entrada = pasta / "cupom.txt";
    std::string saida = pasta / "saida.bin";
    // The port is a plain file, so Impresso can read back the exact bytes the tool sent.
    std::string porta = "--porta FILE:" + saida;
};

// x centred in the default 48 columns: 23 spaces before and 24 after.
const Bytes Centro = std::string(23, ' ') + "x" + std::string(24, ' ');

TEST_F(FerramentaPos, ImprimeOCupomComOsPadroes) {
    const Resultado r = Rodar(porta + " " + entrada);
    EXPECT_EQ(r.status, 0) << r.erro;
    // The ã comes out as the single byte C6, between the n tag's 1B 21 08 and 1B 21 00.
    EXPECT_EQ(Hex(Impresso()),
              Hex(H("1B 32 1B 74 02 1B 21 08 50 C6 6F 1B 21 00 0A") + Centro + H("0A 1D 56 00 0A")));
}

TEST_F(FerramentaPos, AceitaTodosOsDialetos) {
    // Each dialect's full cut, which the receipt ends with.
    const std::vector<std::pair<std::string, Bytes>> dialetos = {
        {"ppEscBematech", H("1B 77")},   {"ppEscDaruma", H("1B 6D")},    {"ppEscVox", H("1B 77")},
        {"ppEscDiebold", H("1D 56 00")}, {"ppEscEpsonP2", ""},           {"ppCustomPos", H("1B 69")},
        {"ppEscPosStar", H("1D 56 00")}, {"ppEscZJiang", H("1D 56 01")}, {"ppEscGPrinter", H("1D 56 00")},
        {"ppEscDatecs", H("1D 56 00")}};
    for (const auto& [nome, corte] : dialetos) {
        SCOPED_TRACE(nome);
        const Resultado r = Rodar(porta + " --modelo " + nome + " " + entrada);
        EXPECT_EQ(r.status, 0) << r.erro;
        const Bytes impresso = Impresso();
        EXPECT_NE(impresso.find(Centro), Bytes::npos);
        const Bytes fim = corte + H("0A");
        // std::min keeps substr in range when the output is shorter than the expected tail.
        // ppEscEpsonP2 has no cut bytes, so only 0A must end its output.
        EXPECT_EQ(Hex(impresso.substr(impresso.size() - std::min(impresso.size(), fim.size()))), Hex(fim));
    }
}

TEST_F(FerramentaPos, OpcoesMudamOCupom) {
    struct Caso {
        std::string args;
        Bytes esperado;
    };
    // With 10 columns, x is centred as 4 spaces, x, 5 spaces. pc1252 gives ã as E3 and pcUTF8 as
    // C3 A3. --sem-tags prints the tags as text, --espaco 20 appears as 0x14, and two copies
    // repeat the whole output.
    const std::vector<Caso> casos = {
        {"--modelo ppTexto --pagina pc1252 --colunas 10", H("50 E3 6F 0A") + "    x     \n\n"},
        {"--modelo 0 --pagina 6 --sem-tags",
         H("3C 6E 3E 50 E3 6F 3C 2F 6E 3E 0A") + "<ce>x</ce>\n</corte>\n"},
        {"--sem-corte --linhas-entre-cupons 1 --espaco 20 --pagina pcUTF8",
         H("1B 33 14 1B 21 08 50 C3 A3 6F 1B 21 00 0A") + Centro + H("0A 20 0A 0A")},
        {"--modelo ppTexto --sem-codificar --copias 2",
         H("50 E3 6F 0A") + Centro + "\n\n" + H("50 E3 6F 0A") + Centro + "\n\n"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.args);
        // Here the receipt comes through standard input rather than as an argument.
        const Resultado r = Rodar(porta + " " + c.args, entrada);  // from standard input
        EXPECT_EQ(r.status, 0) << r.erro;
        EXPECT_EQ(Hex(Impresso()), Hex(c.esperado));
    }
}

TEST_F(FerramentaPos, ListaDeTagsEAjuda) {
    Resultado r = Rodar("--tags");
    EXPECT_EQ(r.status, 0);
    // The list must have 78 lines, and rfind at 0 checks that it begins with the <e> entry.
    EXPECT_EQ(std::count(r.saida.begin(), r.saida.end(), '\n'), 78);
    EXPECT_EQ(r.saida.rfind("<e> - Liga Expandido\n", 0), 0u);
    r = Rodar("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.saida.find("--linhas-entre-cupons"), std::string::npos);
}

TEST_F(FerramentaPos, ErrosDeUsoSaemComDoisEDaImpressoraComUm) {
    // Usage errors must exit with 2, and failures opening the port or reading the receipt with 1.
    // Every case must also write something to standard error.
    const std::vector<std::pair<std::string, int>> casos = {
        {entrada, 2},                                   // no port
        {porta + " --bobina 3 " + entrada, 2},          // unknown option
        {porta + " --copias abc " + entrada, 2},        // malformed number
        {porta + " --espaco 256 " + entrada, 2},        // beyond a byte
        {porta + " --modelo Epson " + entrada, 2},      // unknown model name
        {porta + " --copias", 2},                       // missing value
        {porta + " --modelo ppExterno " + entrada, 2},  // the tool has no external model to give
        {"--porta FILE:" + (pasta / "nao/existe.bin") + " " + entrada, 1},
        {porta + " " + (pasta / "sumiu.txt"), 1},
    };
    for (const auto& [args, status] : casos) {
        SCOPED_TRACE(args);
        const Resultado r = Rodar(args);
        EXPECT_EQ(r.status, status);
        EXPECT_FALSE(r.erro.empty());
    }
    // The refusal of ppExterno must name the rejected value in its message.
    EXPECT_NE(Rodar(porta + " --modelo ppExterno " + entrada).erro.find("valor desconhecido: ppExterno"),
              std::string::npos);
}

}  // namespace
}  // namespace nerra::posprinter::teste

#endif

// nerra-scale-sim: its frames, its options, and every model read end to end through it by the
// scale component on a pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "SimuladorProcesso.h"
#include "device/NerraException.h"
#include "scale/NerraBAL.h"
#include "scale/NerraBALSimulador.h"

using namespace nerra::scale;
using nerra::test::SimuladorProcesso;
namespace fs = std::filesystem;

namespace {

const std::string S = "\x02";
const std::string E = "\x03";

// Frames ----------------------------------------------------------------------------------

TEST(QuadroSimulado, BytesDeAlgunsModelos) {
    struct Caso {
        TNerraBALModelo modelo;
        double peso, tara;
        TEstadoBalanca estado;
        std::string quadro;
    };
    // Weights are written in the model's own units and fields. Generica uses six digits of grams,
    // Toledo rounds 1.2345 kg to 01235 grams, and Digitron uses hundredths of a kilogram, so 1.25
    // becomes 000125. An unstable Toledo 2180 sends five lines that rise by 10 g each.
    const std::vector<Caso> casos = {
        {balGenerica, 1.25, 0, ebEstavel, S + "001250" + E},
        {balGenerica, 1.25, 0, ebSobrecarga, S + "S     " + E},
        {balToledo, 1.2345, 0, ebEstavel, S + "01235" + E},  // rounded to the gram
        {balToledo, 1.25, 0, ebInstavel, S + "IIIII" + E},
        {balDigitron, 1.25, 0, ebEstavel, S + "000125" + E},  // hundredths of a kilogram
        {balToledo2090N, 1.25, 0.5, ebInstavel, S + "0y0001250000500" + E},
        {balToledo9091_8530_8540, 12, 3, ebNegativo, S + "1\" 000012000003\r"},  // sign bit in byte B
        {balLider, 1.25, 0, ebEstavel, "\x01  1.250E" + S},
        {balLibratek, 1.25, 0, ebNegativo, "OL,GS,-001.250kg\r\n"},
        {balPrecision, 1.25, 0, ebInstavel, "A001250\r"},
        {balToledo2180, 1.25, 0, ebInstavel,
         "P`01.250 kg\rP`01.260 kg\rP`01.270 kg\rP`01.280 kg\rP`01.290 kg\r"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(nerra::TranslateUnprintable(QuadroSimulado(c.modelo, c.peso, c.tara, c.estado)),
                  nerra::TranslateUnprintable(c.quadro))
            << NomeModelo(c.modelo) << " " << NomeEstado(c.estado);
}

TEST(QuadroSimulado, RecusaOQueOQuadroNaoDiz) {
    // QuadroSimulado refuses a state the model's frame cannot express. It also refuses a negative
    // weight or tare, and a weight that does not fit: with five digits of grams, 99.999 is the
    // most Filizola can say, so 100 throws.
    EXPECT_THROW(QuadroSimulado(balMicheletti, 1, 0, ebInstavel), nerra::Exception);
    EXPECT_THROW(QuadroSimulado(balToledo2090, 1, 0, ebInstavel), nerra::Exception);
    EXPECT_THROW(QuadroSimulado(balLider, 1, 0, ebNegativo), nerra::Exception);
    EXPECT_THROW(QuadroSimulado(balMagna, 1, 0, ebSobrecarga), nerra::Exception);
    EXPECT_THROW(QuadroSimulado(balFilizola, 100, 0, ebEstavel), nerra::Exception);  // 5 digits of grams
    EXPECT_THROW(QuadroSimulado(balFilizola, -1, 0, ebEstavel), nerra::Exception);
    EXPECT_THROW(QuadroSimulado(balLucasTec, 1, -0.5, ebEstavel), nerra::Exception);
    EXPECT_NO_THROW(QuadroSimulado(balFilizola, 99.999, 0, ebEstavel));
    // Every model says a stable weight, and asks with ENQ unless it asks otherwise or not at all.
    for (int m = 0; m < NumModelosBAL; ++m)
        EXPECT_FALSE(QuadroSimulado(static_cast<TNerraBALModelo>(m), 1, 0, ebEstavel).empty()) << m;
    EXPECT_EQ(PedidoSimulado(balMagellan), 'W');
    EXPECT_EQ(PedidoSimulado(balMagna), 'P');
    // PedidoSimulado is the byte the simulated scale expects as a request, and 0 for a model that
    // sends without being asked.
    EXPECT_EQ(PedidoSimulado(balPrecision), 0);
}

// The tool --------------------------------------------------------------------------------

struct Resultado {
    int saida;
    std::string out, err;
};

std::string Ler(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The same per-test folder as the nerra-balanca fixture, with a different prefix.
class NerraScaleSim : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("NERRA_TEST_TMP");
        pasta = fs::path(tmp ? tmp : fs::temp_directory_path().string()) /
                ("nerra-scale-sim-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(pasta);
    }
    void TearDown() override { fs::remove_all(pasta); }

    // Runs a command that must end by itself (an option error); timeout(1) guards against one
    // that starts serving instead.
    Resultado Rodar(const std::string& cmd) {
        // Commands run from the test folder, so a relative --link lands there. If timeout has to
        // kill a command that started serving, the run returns timeout's own status, which matches
        // none of the expected codes.
        const std::string linha = "cd '" + pasta.string() + "' && timeout 5 " + cmd + " > out 2> err";
        const int status = std::system(linha.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Ler(pasta / "out"), Ler(pasta / "err")};
    }

    fs::path pasta;
};

// Exit code 2 is for command lines that do not parse. Exit code 1 is for values the simulator
// refuses: a bad number, a weight that does not fit, or a state the model's protocol lacks. Every
// error must be reported on standard error with the "nerra-scale-sim: " prefix.
TEST_F(NerraScaleSim, CodigosDeSaidaDasOpcoes) {
    const std::vector<std::pair<std::string, int>> casos = {
        {"", 2},                                   // no --modelo
        {"--modelo", 2},                           // value missing
        {"--modelo balToledo --velocidade 3", 2},  // unknown option
        {"--modelo balToledo extra", 2},
        {"--modelo balToledo --negativo=1", 2},
        {"--modelo balToledo --negativo --sobrecarga", 2},
        {"--modelo balInexistente", 1},
        {"--modelo 256", 1},
        {"--modelo balToledo --peso -1", 1},
        {"--modelo balToledo --peso abc", 1},
        {"--modelo balToledo --peso 1e3", 1},
        {"--modelo balToledo --tara x", 1},
        {"--modelo balToledo --instavel -1", 1},
        {"--modelo balLider --intervalo 0", 1},
        {"--modelo balToledo --peso 100", 1},      // does not fit five digits of grams
        {"--modelo balMicheletti --negativo", 1},  // the protocol has no such state
        {"--modelo balToledo2090 --instavel 1", 1},
        {"--modelo balLider --sobrecarga", 1},
    };
    for (const auto& [args, saida] : casos) {
        // The binary path is quoted; the arguments are not, so the shell splits them into words.
        Resultado r = Rodar("'" NERRA_SCALE_SIM_BIN "' " + args);
        EXPECT_EQ(r.saida, saida) << args << "\n" << r.err;
        EXPECT_TRUE(r.out.empty()) << args;
        EXPECT_NE(r.err.find("nerra-scale-sim: "), std::string::npos) << args;
    }
    Resultado ajuda = Rodar("'" NERRA_SCALE_SIM_BIN "' --help");
    EXPECT_EQ(ajuda.saida, 0);
    EXPECT_NE(ajuda.out.find("--intervalo"), std::string::npos);
}

// The link is made before the port is announced and removed on the way out.
TEST_F(NerraScaleSim, LinkEPortaAteOSinal) {
    // A fresh simulator runs once for SIGINT and once for SIGTERM. Each time it must point the
    // link at its /dev/pts port, exit with 0 on the signal and remove the link.
    const fs::path link = pasta / "balanca";
    fs::create_symlink("/dev/null", link);  // left by an earlier run: replaced
    for (int sinal : {SIGINT, SIGTERM}) {
        SimuladorProcesso sim(NERRA_SCALE_SIM_BIN, "--modelo balToledo --link " + link.string());
        // ASSERT stops the test here, because the following checks compare the link with this
        // port.
        ASSERT_EQ(sim.Porta().rfind("/dev/pts/", 0), 0u) << sim.Porta();
        EXPECT_EQ(fs::read_symlink(link).string(), sim.Porta());
        EXPECT_EQ(sim.Encerrar(sinal), 0);
        // symlink_status looks at the link itself, so a link left behind would be found even when
        // its target is gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    }
    std::ofstream(link) << "não é um link";
    // A regular file at the link path is refused with exit code 1 and left as it was.
    EXPECT_EQ(Rodar("'" NERRA_SCALE_SIM_BIN "' --modelo balToledo --link balanca").saida, 1);
    EXPECT_EQ(Ler(link), "não é um link");
}

// What the README shows: the simulator read by nerra-balanca.
TEST_F(NerraScaleSim, LidoPeloNerraBalanca) {
    // With --instavel 1 the first frame is unstable and the next ones are stable, so the tool's
    // two readings print -1 and then 2.5, each with its frame.
    SimuladorProcesso sim(NERRA_SCALE_SIM_BIN, "--modelo balToledo --peso 2.5 --instavel 1");
    Resultado r = Rodar("env LC_ALL=C '" NERRA_BALANCA_BIN "' --modelo balToledo --porta " + sim.Porta() +
                        " --leituras 2");
    EXPECT_EQ(r.saida, 0) << r.err;
    EXPECT_EQ(r.out, "-1\t[STX]IIIII[ETX]\n2.5\t[STX]02500[ETX]\n");
    EXPECT_EQ(sim.Encerrar(), 0);
}

// Every model end to end ------------------------------------------------------------------

struct Leitura {
    // The model under test, the simulator options, the expected weight or code, and the read's
    // time-out in milliseconds.
    TNerraBALModelo modelo;
    std::string opcoes;  // of the simulator
    double esperado;
    int timeOutMs = 3000;
    bool leituraUnica = false;  // one LeSerial instead of the model's whole exchange
};

// gtest uses this to print a failing parameter as the model name, the simulator options and the
// expected value.
void PrintTo(const Leitura& l, std::ostream* os) {
    *os << NomeModelo(l.modelo) << " [" << l.opcoes << "] -> " << l.esperado;
}

// Test names are the model name plus the parameter index, and the index keeps them unique when a
// model appears more than once. A model without a name is written as "ordinal" and its number.
std::string NomeLeitura(const ::testing::TestParamInfo<Leitura>& info) {
    const std::string nome = NomeModelo(info.param.modelo);
    return (nome.empty() ? "ordinal" + std::to_string(info.param.modelo) : nome) + "_" +
           std::to_string(info.index);
}

class LeituraSimulada : public ::testing::TestWithParam<Leitura> {
protected:
    void SetUp() override { SetDecimalSeparator('.'); }
};

// The component reads the simulated scale as the server would: inactive, LePeso opens the port,
// reads (asking again where the model does) and closes it.
TEST_P(LeituraSimulada, ComponenteLeOPeso) {
    const Leitura& l = GetParam();
    SimuladorProcesso sim(NERRA_SCALE_SIM_BIN,
                          "--modelo " + std::to_string(l.modelo) + " --intervalo 50 " + l.opcoes);
    ASSERT_FALSE(sim.Porta().empty());
    TNerraBAL bal;
    bal.SetModelo(l.modelo);
    // The generic field, and Libratek's: columns 8 to 14 of "ST,GS,+001.250kg".
    bal.SetPosIni(l.modelo == balLibratek ? 8 : 2);
    bal.SetPosFim(l.modelo == balLibratek ? 7 : 6);
    bal.SetPorta(sim.Porta());
    // A single read opens the device, makes one LeSerial call and closes it. The weight is then
    // taken from UltimoPesoLido, because LeSerial's own result is not used.
    if (l.leituraUnica) {
        bal.Ativar();
        bal.BAL().LeSerial(l.timeOutMs);
        bal.Desativar();
        EXPECT_DOUBLE_EQ(bal.UltimoPesoLido(), l.esperado)
            << nerra::TranslateUnprintable(bal.UltimaResposta());
    } else {
        // LePeso opens the port, runs the model's whole exchange and closes the port itself.
        EXPECT_DOUBLE_EQ(bal.LePeso(l.timeOutMs), l.esperado)
            << nerra::TranslateUnprintable(bal.UltimaResposta());
    }
    // Both paths must leave the device inactive.
    EXPECT_FALSE(bal.Device().Ativo());
    // Encerrar stops the simulator and returns its exit status, which must be 0.
    EXPECT_EQ(sim.Encerrar(), 0);
}

// Model 255 is built from its number, as the tools' "--modelo 255" does.
const TNerraBALModelo Ordinal255 = static_cast<TNerraBALModelo>(255);

// A stable weight for every model.
INSTANTIATE_TEST_SUITE_P(
    Estavel, LeituraSimulada,
    ::testing::Values(
        Leitura{balNenhum, "", 1}, Leitura{balGenerica, "--peso 2.5", 2.5},
        Leitura{Ordinal255, "--peso 0.75", 0.75}, Leitura{balFilizola, "--peso 2.5", 2.5},
        Leitura{balToledo, "--peso 2.5", 2.5}, Leitura{balToledo2090, "--peso 2.5", 2.5},
        Leitura{balToledo2180, "--peso 2.5", 2.5}, Leitura{balUrano, "--peso 12.345", 12.345},
        Leitura{balLucasTec, "--peso 2.5 --tara 0.3", 2.5}, Leitura{balMagna, "--peso 2.5", 2.5},
        Leitura{balDigitron, "--peso 2.5", 2.5}, Leitura{balMagellan, "--peso 2.5", 2.5},
        Leitura{balUranoPOP, "--peso 12.345", 12.345}, Leitura{balLider, "--peso 2.5", 2.5},
        Leitura{balRinnert, "--peso 2.5", 2.5}, Leitura{balMuller, "--peso 2.5", 2.5},
        Leitura{balSaturno, "--peso 2.5", 2.5}, Leitura{balAFTS, "--peso 2.5", 2.5},
        Leitura{balLibratek, "--peso 2.5", 2.5}, Leitura{balMicheletti, "--peso 2.5", 2.5},
        Leitura{balAlfa, "--peso 2.5", 2.5}, Leitura{balToledo9091_8530_8540, "--peso 12 --tara 3", 12},
        Leitura{balWeightechWT1000, "--peso 2.5", 2.5}, Leitura{balMarelCG62XL, "--peso 2.5", 2.5},
        Leitura{balWeightechWT3000_ABS, "--peso 2.5", 2.5},
        Leitura{balToledo2090N, "--peso 2.5 --tara 0.5", 2.5}, Leitura{balToledoBCS21, "--peso 2.5", 2.5},
        Leitura{balPrecision, "--peso 2.5", 2.5}, Leitura{balDigitron_UL, "--peso 2.5", 2.5},
        Leitura{balLibratekWT3000IR, "--peso 2.5", 2.5}, Leitura{balToledoTi420, "--peso 2.5", 2.5},
        Leitura{balWeightechWT27R_ETH, "--peso 2.5", 2.5}),
    NomeLeitura);

// An unstable start: the looping models ask (or listen) again until the weight settles; the
// others report the unstable reading they got.
INSTANTIATE_TEST_SUITE_P(
    Instavel, LeituraSimulada,
    ::testing::Values(
        Leitura{balGenerica, "--peso 2.5 --instavel 2", 2.5}, Leitura{balNenhum, "--instavel 2", 1},
        Leitura{balFilizola, "--peso 2.5 --instavel 2", 2.5},
        Leitura{balUrano, "--peso 2.5 --instavel 2", 2.5},
        Leitura{balRinnert, "--peso 2.5 --instavel 2", 2.5},
        Leitura{balMuller, "--peso 2.5 --instavel 2", 2.5},
        Leitura{balMarelCG62XL, "--peso 2.5 --instavel 2", 2.5},
        Leitura{balWeightechWT1000, "--peso 2.5 --instavel 2", 2.5},
        Leitura{balWeightechWT3000_ABS, "--peso 2.5 --instavel 2", 2.5},
        Leitura{balLider, "--peso 2.5 --instavel 3", 2.5},
        Leitura{balLibratek, "--peso 2.5 --instavel 3", 2.5}, Leitura{balToledo, "--instavel 1", -1},
        Leitura{balMagellan, "--instavel 1", -1}, Leitura{balUranoPOP, "--instavel 1", -1},
        Leitura{balDigitron, "--instavel 1", -1}, Leitura{balDigitron_UL, "--instavel 1", -1},
        Leitura{balAlfa, "--instavel 1", -1}, Leitura{balAFTS, "--instavel 1", -1},
        Leitura{balSaturno, "--instavel 1", -1}, Leitura{balToledo2090N, "--instavel 1", -1},
        Leitura{balToledo2090N, "--instavel 1 --tara 0.5", -1}, Leitura{balToledoBCS21, "--instavel 1", -1},
        Leitura{balPrecision, "--instavel 1000", -1}, Leitura{balLucasTec, "--instavel 1", -1},
        Leitura{balToledo2180, "--instavel 1", -1}, Leitura{balToledoTi420, "--instavel 1", -1},
        Leitura{balWeightechWT27R_ETH, "--instavel 1", -1}, Leitura{balLibratekWT3000IR, "--instavel 1", -1}),
    NomeLeitura);

// Negative weights and overloads, where the model's protocol has them. Libratek keeps listening
// past every code until its time-out, so its codes are checked on single reads.
INSTANTIATE_TEST_SUITE_P(
    NegativoESobrecarga, LeituraSimulada,
    ::testing::Values(
        Leitura{balGenerica, "--negativo", -2}, Leitura{balGenerica, "--sobrecarga", -10},
        Leitura{balFilizola, "--negativo", -2}, Leitura{balFilizola, "--instavel 1 --sobrecarga", -10},
        Leitura{balToledo, "--negativo", -2}, Leitura{balToledo, "--sobrecarga", -10},
        Leitura{balToledo2090, "--peso 2.5 --negativo", -2.5}, Leitura{balToledo2090, "--sobrecarga", -10},
        Leitura{balUrano, "--negativo", -2}, Leitura{balLucasTec, "--negativo --tara 0.2", -2},
        Leitura{balMagna, "--negativo", -2}, Leitura{balDigitron, "--negativo", -2},
        Leitura{balDigitron, "--sobrecarga", -10}, Leitura{balMagellan, "--negativo", -2},
        Leitura{balMagellan, "--sobrecarga", -10}, Leitura{balUranoPOP, "--negativo", -2},
        Leitura{balRinnert, "--negativo", -2}, Leitura{balRinnert, "--sobrecarga", -10},
        Leitura{balMuller, "--negativo", -2}, Leitura{balMuller, "--sobrecarga", -10},
        Leitura{balSaturno, "--negativo", -2}, Leitura{balSaturno, "--sobrecarga", -10},
        Leitura{balAFTS, "--negativo", -2}, Leitura{balAFTS, "--sobrecarga", -10},
        Leitura{balLibratek, "--negativo", -2, 1000, true},
        Leitura{balLibratek, "--sobrecarga", -10, 1000, true}, Leitura{balAlfa, "--negativo", -2},
        Leitura{balAlfa, "--sobrecarga", -10}, Leitura{balMarelCG62XL, "--instavel 1 --negativo", -2},
        Leitura{balMarelCG62XL, "--sobrecarga", -10}, Leitura{balToledo2090N, "--negativo", -2},
        Leitura{balToledo2090N, "--sobrecarga", -10}, Leitura{balToledoBCS21, "--negativo", -2},
        Leitura{balPrecision, "--negativo", -2}, Leitura{balDigitron_UL, "--negativo", -2},
        Leitura{balDigitron_UL, "--sobrecarga", -10}, Leitura{balLibratekWT3000IR, "--negativo", -2},
        Leitura{balLibratekWT3000IR, "--sobrecarga", -10}, Leitura{balWeightechWT27R_ETH, "--negativo", -2},
        Leitura{balWeightechWT27R_ETH, "--sobrecarga", -10}),
    NomeLeitura);

}  // namespace

// Exchanges of the Toledo-protocol, multi-reading, listening and fixed-column drivers through the
// component's device port, with a scale played on a pseudo-terminal: what is asked, how many
// reads a weighing takes, and the log entries these models change.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "BalancaPty.h"
#include "SimuladorProcesso.h"
#include "scale/NerraBAL.h"

using namespace nerra::scale;
using nerra::test::BalancaPty;
using nerra::test::SimuladorProcesso;
using Relogio = std::chrono::steady_clock;

namespace {

const std::string S = "\x02";
const std::string E = "\x03";

long long MsDesde(Relogio::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - t0).count();
}

void Esperar(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class TrocaProtocolo : public ::testing::Test {
protected:
    void SetUp() override { SetDecimalSeparator('.'); }
    TNerraBAL bal;
};

TEST_F(TrocaProtocolo, PedidosDeCadaModelo) {
    const std::vector<std::pair<TNerraBALModelo, std::string>> casos = {
        {balToledo, "\x05"},           {balMagellan, "W"}, {balToledo2090, "\x05"}, {balToledoBCS21, "\x05"},
        {balLibratekWT3000IR, "\x05"}, {balPrecision, ""},
    };
    for (const auto& [modelo, pedido] : casos) {
        BalancaPty balanca({S + "01250" + E});
        TNerraBAL b;
        b.SetModelo(modelo);
        b.SetPorta(balanca.Porta());
        b.LePeso(300);
        Esperar(30);
        EXPECT_EQ(balanca.Pedidos(),
                  pedido.empty() ? std::vector<std::string>{} : std::vector<std::string>{pedido})
            << NomeModelo(modelo);
    }
}

// Toledo 2090 asks without clearing the input, so a line break left waiting becomes the reply's
// first line; a model that clears loses it.
TEST_F(TrocaProtocolo, Toledo2090NaoLimpaAEntrada) {
    const std::string linha = S + "0 00001250" + "00000" + "\r";
    for (auto [modelo, esperado] : {std::pair{balToledo2090, 1.25}, std::pair{balToledo, 0.0}}) {
        BalancaPty balanca({linha});
        TNerraBAL b;
        b.SetModelo(modelo);
        b.SetPorta(balanca.Porta());
        b.Ativar();
        balanca.Enviar("\r");
        Esperar(50);
        EXPECT_DOUBLE_EQ(b.LePeso(1000), esperado) << NomeModelo(modelo);
    }
}

// Precision only listens: what is waiting is the reply.
TEST_F(TrocaProtocolo, PrecisionLeOQueJaChegou) {
    BalancaPty balanca;
    bal.SetModelo(balPrecision);
    bal.SetPorta(balanca.Porta());
    bal.Ativar();
    balanca.Enviar("H001250\r");
    EXPECT_DOUBLE_EQ(bal.LePeso(1000), -2);
    EXPECT_TRUE(balanca.Pedidos().empty());
}

std::string LinhaLucas(const std::string& peso) {
    return "L " + peso + " kg L T 0.000 kg T B " + peso + " kg B \r";
}

TEST_F(TrocaProtocolo, LucasTecQuatroLinhas) {
    struct Caso {
        std::vector<std::string> pesos;
        double esperado;
    };
    const std::vector<Caso> casos = {
        {{"1.500", "2.000", "2.000", "2.000"}, 2.0},  // the first line is not compared
        {{"2.000", "2.000", "2.100", "2.000"}, -1},
    };
    for (const auto& c : casos) {
        std::string resposta;
        for (const auto& p : c.pesos) resposta += LinhaLucas(p);
        BalancaPty balanca({resposta});
        TNerraBAL b;
        b.SetModelo(balLucasTec);
        b.SetPorta(balanca.Porta());
        EXPECT_DOUBLE_EQ(b.LePeso(500), c.esperado);
        EXPECT_EQ(b.UltimaResposta(), LinhaLucas(c.pesos[3]).substr(0, LinhaLucas(c.pesos[3]).size() - 1));
    }
}

// A line that never comes: -9, and the reply is the error's text, not a line.
TEST_F(TrocaProtocolo, LucasTecTempoEsgotadoNaTerceiraLinha) {
    BalancaPty balanca({LinhaLucas("1.000") + LinhaLucas("1.000")});
    bal.SetModelo(balLucasTec);
    bal.SetPorta(balanca.Porta());
    nerra::Bytes noEvento;
    bal.SetOnLePeso([&](double, nerra::Bytes resposta) { noEvento = resposta; });
    EXPECT_EQ(bal.LePeso(300), -9);
    EXPECT_FALSE(bal.UltimaResposta().empty());
    EXPECT_EQ(bal.UltimaResposta().find("kg"), std::string::npos);
    EXPECT_EQ(noEvento, bal.UltimaResposta());
}

TEST_F(TrocaProtocolo, Toledo2180CincoLinhas) {
    BalancaPty balanca({"`09.000\r`01.000\r`01.250\r`01.250\r`01.250\r"});
    bal.SetModelo(balToledo2180);
    bal.SetPorta(balanca.Porta());
    EXPECT_DOUBLE_EQ(bal.LePeso(500), 1.25);

    // Three lines, then silence: -9, and the reply keeps the last line read.
    BalancaPty muda({"`01.000\r`01.250\r`01.500\r"});
    TNerraBAL ti420;
    ti420.SetModelo(balToledoTi420);
    ti420.SetPorta(muda.Porta());
    EXPECT_EQ(ti420.LePeso(300), -9);
    EXPECT_EQ(ti420.UltimaResposta(), "`01.500");
}

// Lider reads, without asking, until the weight settles or the time runs out; a scale that sends
// nothing ends the weighing after the first read.
TEST_F(TrocaProtocolo, LiderEscutaAteOPrazo) {
    SimuladorProcesso sim(NERRA_SCALE_SIM_BIN, "--modelo balLider --instavel 1000000 --intervalo 50");
    bal.SetModelo(balLider);
    bal.SetPorta(sim.Porta());
    auto t0 = Relogio::now();
    EXPECT_EQ(bal.LePeso(1200), -1);
    EXPECT_GE(MsDesde(t0), 1200);

    BalancaPty muda;
    bal.SetPorta(muda.Porta());
    t0 = Relogio::now();
    EXPECT_EQ(bal.LePeso(1000), -9);
    EXPECT_LT(MsDesde(t0), 1900);
    EXPECT_TRUE(muda.Pedidos().empty());
    EXPECT_EQ(sim.Encerrar(), 0);
}

// Libratek reads again past every code, and a negative scale is still negative at the time-out.
TEST_F(TrocaProtocolo, LibratekEscutaPassandoPorCodigos) {
    SimuladorProcesso sim(NERRA_SCALE_SIM_BIN, "--modelo balLibratek --negativo --intervalo 50");
    bal.SetModelo(balLibratek);
    bal.SetPosIni(8);
    bal.SetPosFim(7);
    bal.SetPorta(sim.Porta());
    const auto t0 = Relogio::now();
    const double peso = bal.LePeso(600);
    EXPECT_GE(MsDesde(t0), 600);
    EXPECT_TRUE(peso == -2 || peso == -9) << peso;  // the last read may time out at the deadline
    EXPECT_EQ(sim.Encerrar(), 0);

    // Without the field's place a stable frame cannot be read.
    SimuladorProcesso estavel(NERRA_SCALE_SIM_BIN, "--modelo balLibratek --intervalo 50");
    TNerraBAL semCampo;
    semCampo.SetModelo(balLibratek);
    semCampo.SetPorta(estavel.Porta());
    semCampo.Ativar();
    semCampo.BAL().LeSerial(1000);
    EXPECT_EQ(semCampo.UltimoPesoLido(), -9);
}

// Log entries ------------------------------------------------------------------------------

class LogProtocolo : public ::testing::Test {
protected:
    void SetUp() override {
        SetDecimalSeparator('.');
        const char* tmp = std::getenv("NERRA_TEST_TMP");
        std::filesystem::path pasta = tmp ? tmp : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(pasta);
        arquivo =
            (pasta / ("balp_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                      ".txt"))
                .string();
        std::filesystem::remove(arquivo);
    }
    void TearDown() override { std::filesystem::remove(arquivo); }

    // The entries after the activation block, time stamps masked.
    std::string Leituras() const {
        std::ifstream f(arquivo, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        std::string t = ss.str();
        const std::string tracos(80, '-');
        t = t.substr(t.rfind(tracos) + tracos.size() + 4);  // the dashes, CR LF and the entry's line break
        return std::regex_replace(t, std::regex(R"(\d\d:\d\d:\d\d:\d\d\d)"), "hh:nn:ss:zzz");
    }
    std::string arquivo;
};

TEST_F(LogProtocolo, ToledoNomeiaOProtocolo) {
    BalancaPty balanca({S + "01250" + E});
    TNerraBAL bal;
    bal.SetModelo(balToledo);
    bal.SetPorta(balanca.Porta());
    bal.SetArqLOG(arquivo);
    bal.LePeso(1000);
    EXPECT_EQ(Leituras(),
              " - hh:nn:ss:zzz TX -> [ENQ]\r\n"
              " - hh:nn:ss:zzz RX <- [STX]01250[ETX]\r\n"
              "              UltimoPesoLido: 1.25 - Resposta: [STX]01250[ETX] - Protocolo: Protocolo B\r\n");
}

// The cut frame replaces the reply in the closing entry, not in the reception entry.
TEST_F(LogProtocolo, MarelMostraOQuadroCortado) {
    BalancaPty balanca({"xx" + S + "001  NET kg      1.250\r"});
    TNerraBAL bal;
    bal.SetModelo(balMarelCG62XL);
    bal.SetPorta(balanca.Porta());
    bal.SetArqLOG(arquivo);
    bal.LePeso(1000);
    EXPECT_EQ(Leituras(),
              " - hh:nn:ss:zzz TX -> [ENQ]\r\n"
              " - hh:nn:ss:zzz RX <- xx[STX]001  NET kg      1.250[CR]\r\n"
              "              UltimoPesoLido: 1.25 - Resposta: [STX]001  NET kg      1.250[CR]\r\n");
}

TEST_F(LogProtocolo, LibratekMostraOCampo) {
    BalancaPty balanca;
    TNerraBAL bal;
    bal.SetModelo(balLibratek);
    bal.SetPosIni(8);
    bal.SetPosFim(7);
    bal.SetPorta(balanca.Porta());
    bal.SetArqLOG(arquivo);
    bal.Ativar();
    balanca.Enviar("ST,GS,+001.500kg\r\n");
    EXPECT_DOUBLE_EQ(bal.LePeso(1000), 1.5);
    EXPECT_EQ(Leituras(),
              "- hh:nn:ss:zzz RX <- ST,GS,+001.500kg[CR][LF]\r\n"
              "              UltimoPesoLido: 1.5 , Resposta: 001.500\r\n");
}

TEST_F(LogProtocolo, LucasTecVirgulaComBranco) {
    BalancaPty balanca({"L 1.000 kg L T 0.000 kg T B 1.000 kg B \r"});
    TNerraBAL bal;
    bal.SetModelo(balLucasTec);
    bal.SetPorta(balanca.Porta());
    bal.SetArqLOG(arquivo);
    bal.LePeso(300);  // one line comes, the second read times out
    const std::string log = Leituras();
    EXPECT_EQ(log.rfind(" - hh:nn:ss:zzz TX -> [ENQ]\r\n - hh:nn:ss:zzz RX <- L 1.000 kg L", 0), 0u) << log;
    EXPECT_NE(log.find("\r\n              UltimoPesoLido: -9 , Resposta: "), std::string::npos) << log;
}

}  // namespace

// The request/response cycle end to end: the scale component reads through its device port from
// a scale played on a pseudo-terminal. The scale records the exact request bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "BalancaPty.h"
#include "scale/NerraBAL.h"
#include "scale/NerraBALStatusLetra.h"

using namespace nerra::scale;
using nerra::test::BalancaPty;
using Relogio = std::chrono::steady_clock;

namespace {

// STX and ETX frame most replies; ENQ is the request most models send.
const std::string S = "\x02";
const std::string E = "\x03";
const std::string ENQs(1, '\x05');

// A steady clock, so a wall-clock change during a test cannot distort the measured time.
long long MsDesde(Relogio::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - t0).count();
}

// One parameter case: the scripted replies, the request the scale must receive, how many times,
// and the weight LePeso must return.
struct Troca {
    TNerraBALModelo modelo;
    std::vector<std::string> respostas;  // one per request; the last repeats
    std::string pedido;                  // the request bytes
    int pedidos;                         // how many requests the exchange sends
    // Checked both as LePeso's return value and as the weight passed to OnLePeso.
    double esperado;
};

// Lets gtest name a failing case by its model instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& os, const Troca& t) {
    return os << NomeModelo(t.modelo);
}

class TrocaPty : public ::testing::TestWithParam<Troca> {
protected:
    // Fixes the separator so parsing does not depend on what an earlier test set.
    void SetUp() override { SetDecimalSeparator('.'); }
};

// Every model reads a weight; the looping ones ask again past an unstable reading, the others ask
// once and take what they get.
TEST_P(TrocaPty, PedidoERespostaPelaPorta) {
    const Troca& t = GetParam();
    BalancaPty balanca(t.respostas);
    TNerraBAL bal;
    bal.SetModelo(t.modelo);
    // The same field positions are set for every case, whether or not the model reads by them.
    bal.SetPosIni(2);
    bal.SetPosFim(6);
    bal.SetPorta(balanca.Porta());
    int eventos = 0;
    // The handler must see the same weight LePeso returns.
    bal.SetOnLePeso([&](double peso, nerra::Bytes resposta) {
        ++eventos;
        EXPECT_DOUBLE_EQ(peso, t.esperado);
    });

    const auto t0 = Relogio::now();
    EXPECT_DOUBLE_EQ(bal.LePeso(3000), t.esperado);
    // Each request is followed by PausaPedidoMs, so n requests take at least n pauses; for
    // balFilizola with three requests that is 3 × PausaPedidoMs.
    EXPECT_GE(MsDesde(t0), TNerraBALClass::PausaPedidoMs * t.pedidos);
    // One event per LePeso, however many times the model asked.
    EXPECT_EQ(eventos, 1);
    // Exactly the expected count of identical requests: no extra asks and no different bytes.
    EXPECT_EQ(balanca.Pedidos(), std::vector<std::string>(static_cast<size_t>(t.pedidos), t.pedido));
    // The component was never activated beforehand, and LePeso leaves both it and its device
    // closed afterwards.
    EXPECT_FALSE(bal.Ativo());
    EXPECT_FALSE(bal.Device().Ativo());
}

// Filizola asks again only on -1, so 'S' (-10) stops after one request. The same "+001.25" text
// gives 1.25 for Rinnert but 125 for Muller. Magna sends "P" instead of ENQ. A value outside the
// named models still uses ENQ and an STX-framed reply.
INSTANTIATE_TEST_SUITE_P(
    Modelos, TrocaPty,
    ::testing::Values(Troca{balGenerica, {S + "I     " + E, S + "001234" + E}, ENQs, 2, 1.234},
                      Troca{balNenhum, {S + "01,500" + E}, ENQs, 1, 1.5},
                      Troca{balFilizola, {S + "IIIII" + E, S + "IIIII" + E, S + "01500" + E}, ENQs, 3, 1.5},
                      Troca{balFilizola, {S + "SSSSS" + E}, ENQs, 1, -10},  // only -1 asks again
                      Troca{balUrano, {"  PESO L: 1.500kg", "PESO L: 2.500kg"}, ENQs, 2, 2.5},
                      Troca{balUranoPOP, {"PESO L: IIIII kg"}, ENQs, 1, -1},  // never asks again
                      Troca{balRinnert, {"+IIIIII" + E, "+001.25" + E}, ENQs, 2, 1.25},
                      Troca{balMuller, {"+IIIIII" + E, "+001.25"}, ENQs, 2, 125},
                      Troca{balDigitron, {S + "IIIIII" + E}, ENQs, 1, -1},
                      Troca{balDigitron_UL, {"DF@01250"}, ENQs, 1, 12.5},
                      Troca{balAlfa, {"PS: 001250\r"}, ENQs, 1, 12.5},
                      Troca{balMicheletti, {"ABC001.250"}, ENQs, 1, 1.25},
                      Troca{balAFTS, {S + "0521   "}, ENQs, 1, 1250},
                      Troca{balSaturno,
                            {"\xb1\xb2\xb5"
                             "E"},
                            ENQs,
                            1,
                            125},
                      Troca{balMagna, {"P 001500kg\r\n"}, "P", 1, 1.5},
                      Troca{static_cast<TNerraBALModelo>(255), {S + "002500" + E}, ENQs, 1, 2.5}));

// The UranoPOP read takes at least PausaUranoPOPMs, and its "1,500" reply reads as 1.5 even with
// '.' as the separator.
TEST(TrocaPtyPausas, UranoPOPEsperaSeiscentosMilissegundos) {
    BalancaPty balanca({"PESO L: 1,500 kg"});
    TNerraBAL bal;
    bal.SetModelo(balUranoPOP);
    bal.SetPorta(balanca.Porta());
    const auto t0 = Relogio::now();
    EXPECT_DOUBLE_EQ(bal.LePeso(2000), 1.5);
    EXPECT_GE(MsDesde(t0), TNerraBALUranoPOP::PausaUranoPOPMs);
}

// A scale that never settles: the loop asks again every pass until the time-out, then answers -1.
TEST(TrocaPtyPausas, LacoAteOPrazoComBalancaInstavel) {
    // The only reply, repeated for every request.
    BalancaPty balanca({S + "IIIII" + E});
    TNerraBAL bal;
    bal.SetModelo(balFilizola);
    bal.SetPorta(balanca.Porta());
    const auto t0 = Relogio::now();
    EXPECT_EQ(bal.LePeso(1500), -1);
    const auto gasto = MsDesde(t0);
    EXPECT_GE(gasto, 1500);
    // The upper bound shows the deadline really ends the loop rather than letting it run on.
    EXPECT_LT(gasto, 3500);
    const auto horarios = balanca.Horarios();
    // At least four requests, so the mean gap below covers three or more intervals.
    ASSERT_GE(horarios.size(), 4u);
    // Between requests: the pause, then a read that finds the reply waiting. Scheduling delays
    // only lengthen it, so the mean is a stable lower bound.
    const auto total =
        std::chrono::duration_cast<std::chrono::milliseconds>(horarios.back() - horarios.front());
    // Mean gap = span between first and last request / (count − 1); the 5 ms slack absorbs timer
    // granularity.
    EXPECT_GE(total.count() / static_cast<long long>(horarios.size() - 1), TNerraBALClass::PausaPedidoMs - 5);
}

// A zero deadline returns -1 without sending anything, and UltimoPesoLido stays 0, so no reading
// was recorded.
TEST(TrocaPtyPausas, PrazoZeroNaoPedeNemLe) {
    BalancaPty balanca({S + "001000" + E});
    TNerraBAL bal;
    bal.SetPosIni(2);
    bal.SetPosFim(6);
    bal.SetPorta(balanca.Porta());
    EXPECT_EQ(bal.LePeso(0), -1);
    // Gives any stray request time to reach the pseudo-terminal before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(balanca.Pedidos().empty());
    EXPECT_EQ(bal.UltimoPesoLido(), 0);
}

// Bytes the scale sent earlier (a reading nobody took) are discarded before asking.
TEST(TrocaPtyPausas, RestosAntigosDescartadosAntesDoPedido) {
    BalancaPty balanca({S + "001250" + E});
    TNerraBAL bal;
    bal.SetModelo(balDigitron);
    bal.SetPorta(balanca.Porta());
    bal.Ativar();
    // A stale frame sent after activation but before the request.
    balanca.Enviar(S + "000990" + E);
    // The stale bytes are already waiting in the input when LePeso runs, so the expected reply
    // shows they were dropped, not merely missed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_DOUBLE_EQ(bal.LePeso(1000), 12.5);
    // The reply holds only the answered frame, none of the stale one.
    EXPECT_EQ(bal.UltimaResposta(), S + "001250" + E);
}

// Log files ---------------------------------------------------------------------------------

class LogPty : public ::testing::Test {
protected:
    // The log uses ',' so weights appear as "1,5". The file is named after the test so tests do
    // not share files, and it is removed before and after each test.
    void SetUp() override {
        SetDecimalSeparator(',');
        const char* tmp = std::getenv("NERRA_TEST_TMP");
        std::filesystem::path pasta = tmp ? tmp : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(pasta);
        arquivo =
            (pasta /
             ("bal_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".txt"))
                .string();
        std::filesystem::remove(arquivo);
    }
    void TearDown() override {
        SetDecimalSeparator('.');
        std::filesystem::remove(arquivo);
    }
    // The file with its time stamps masked.
    std::string Log() const {
        std::ifstream f(arquivo, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        // Dated stamps are masked first; running the bare-time pattern first would mask the time
        // inside them and leave their dates unmatched.
        std::string t = std::regex_replace(ss.str(), std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d:\d\d\d)"),
                                           "dd/mm/yy hh:nn:ss:zzz");
        return std::regex_replace(t, std::regex(R"(\d\d:\d\d:\d\d:\d\d\d)"), "hh:nn:ss:zzz");
    }
    // The expected activation block: a blank line, 80 dashes, the ATIVAR line with model, port and
    // device settings, dashes again, and a blank line.
    std::string Ativacao(const std::string& modelo, const std::string& porta) const {
        const std::string tracos(80, '-');
        return "\r\n" + tracos + "\r\nATIVAR - dd/mm/yy hh:nn:ss:zzz - Modelo: " + modelo +
               " - Porta: " + porta +
               "         Device: BAUD=9600 DATA=8 PARITY=N STOP=1 HANDSHAKE= MAXBANDWIDTH=0 SENDBYTESCOUNT=0 "
               "SENDBYTESINTERVAL=0\r\n" +
               tracos + "\r\n\r\n";
    }
    std::string arquivo;
};

TEST_F(LogPty, LeituraCompleta) {
    BalancaPty balanca({S + "01500" + E});
    TNerraBAL bal;
    bal.SetModelo(balFilizola);
    bal.SetPorta(balanca.Porta());
    bal.SetArqLOG(arquivo);
    EXPECT_DOUBLE_EQ(bal.LePeso(2000), 1.5);
    // One TX entry, one RX entry, then a closing entry with the weight in the log's separator.
    EXPECT_EQ(Log(), Ativacao("Filizola", balanca.Porta()) +
                         " - hh:nn:ss:zzz TX -> [ENQ]\r\n"
                         " - hh:nn:ss:zzz RX <- [STX]01500[ETX]\r\n"
                         "              UltimoPesoLido: 1,5 - Resposta: [STX]01500[ETX]\r\n");
}

TEST_F(LogPty, BalancaMudaDaMenosNove) {
    BalancaPty balanca;  // answers nothing
    TNerraBAL bal;
    bal.SetModelo(balDigitron);
    bal.SetPorta(balanca.Porta());
    bal.SetArqLOG(arquivo);
    int eventos = 0;
    bal.SetOnLePeso([&](double peso, nerra::Bytes resposta) {
        ++eventos;
        EXPECT_EQ(peso, -9);
        EXPECT_EQ(resposta, "");
    });
    EXPECT_EQ(bal.LePeso(300), -9);
    EXPECT_EQ(eventos, 1);
    // No reply means no RX entry; the closing entry has -9 and an empty reply.
    EXPECT_EQ(Log(), Ativacao("Digitron", balanca.Porta()) +
                         " - hh:nn:ss:zzz TX -> [ENQ]\r\n"
                         "              UltimoPesoLido: -9 - Resposta: \r\n");
}

// A scale unplugged before the request: the request cannot be sent, and the reading raises
// instead of reporting a weight code; the component stays active for the next try.
TEST_F(LogPty, BalancaDesconectadaLevantaErroNoPedido) {
    BalancaPty balanca({S + "01500" + E});
    TNerraBAL bal;
    bal.SetModelo(balFilizola);
    bal.SetPorta(balanca.Porta());
    bal.SetArqLOG(arquivo);
    bal.Ativar();
    EXPECT_DOUBLE_EQ(bal.LePeso(1000), 1.5);
    // The scale is unplugged after a successful reading.
    balanca.Desligar();
    EXPECT_THROW(bal.LePeso(1000), nerra::Exception);
    EXPECT_DOUBLE_EQ(bal.UltimoPesoLido(), 1.5);  // no weight code was invented
    EXPECT_TRUE(bal.Ativo());
    bal.Desativar();
    // The first reading's closing entry is still in the log after deactivation.
    EXPECT_NE(Log().find("UltimoPesoLido: 1,5 - Resposta: [STX]01500[ETX]\r\n"), std::string::npos);
}

TEST_F(LogPty, PortaInexistenteNaoAtivaMasRegistraAtivacao) {
    TNerraBAL bal;
    bal.SetModelo(balMagna);
    bal.SetPorta("COM99");
    bal.SetArqLOG(arquivo);
    // Monitoring is turned on to show that a failed activation keeps the flag but does not start
    // its timer.
    bal.SetMonitorarBalanca(true);
    EXPECT_THROW(bal.LePeso(500), nerra::Exception);
    EXPECT_FALSE(bal.Ativo());
    EXPECT_TRUE(bal.MonitorarBalanca());
    EXPECT_FALSE(bal.Timer().Enabled());
    // The activation block is written even though opening the port failed, and nothing follows it.
    EXPECT_EQ(Log(), Ativacao("Magna", "COM99"));
}

}  // namespace

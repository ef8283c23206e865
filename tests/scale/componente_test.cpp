// The scale component: defaults, model changes, activation, LePeso leaving the state as it found
// it, and monitoring driven by a manual timer. Requests are checked through the hook transport
// (which captures what is sent) and through a pseudo-terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "BalancaPty.h"
#include "scale/NerraBAL.h"

using namespace nerra::scale;
using nerra::device::TNerraDevice;
using nerra::test::BalancaPty;

namespace {

const std::string S = "\x02";
const std::string E = "\x03";

// Tests call Disparar and then check events straight away, so a tick runs inside that call; the
// cast throws std::bad_cast if the component's timer is any other type.
TNerraManualTimer& Manual(TNerraBAL& bal) {
    return dynamic_cast<TNerraManualTimer&>(bal.Timer());
}

// Balance-model default: Modelo is balNenhum yet ModeloStr already reads "Generica", the port text
// is "COM1", the monitoring interval is 200 and the device time-out is 1000 ms, and with nothing
// active the timer starts disabled.
TEST(Componente, ValoresIniciais) {
    TNerraBAL bal;
    EXPECT_EQ(bal.Modelo(), balNenhum);
    EXPECT_EQ(bal.ModeloStr(), "Generica");
    EXPECT_EQ(bal.Porta(), "COM1");
    EXPECT_EQ(bal.Intervalo(), 200);
    EXPECT_FALSE(bal.MonitorarBalanca());
    EXPECT_FALSE(bal.Ativo());
    EXPECT_EQ(bal.PosIni(), 0);
    EXPECT_EQ(bal.PosFim(), 0);
    EXPECT_EQ(bal.ArqLOG(), "");
    EXPECT_EQ(bal.UltimoPesoLido(), 0);
    EXPECT_EQ(bal.Device().TimeOutMilissegundos(), 1000);
    EXPECT_FALSE(bal.Timer().Enabled());
}

// balNenhum, balGenerica and the unlisted numbers 255 and 31 all fall back to "Generica", and two
// models share or shorten a name (balUranoPOP reads "Urano", balMarelCG62XL reads "Marel");
// ModeloPorNome takes the enumerator's own name and answers false for an unknown one.
TEST(Componente, ModeloStrDeCadaModelo) {
    const std::vector<std::pair<int, std::string>> casos = {
        {balNenhum, "Generica"},
        {balGenerica, "Generica"},
        {255, "Generica"},
        {31, "Generica"},
        {balFilizola, "Filizola"},
        {balUrano, "Urano"},
        {balUranoPOP, "Urano"},
        {balRinnert, "Rinnert"},
        {balMuller, "Muller"},
        {balDigitron, "Digitron"},
        {balDigitron_UL, "Digitron_UL"},
        {balAlfa, "Alfa"},
        {balMicheletti, "Micheletti"},
        {balAFTS, "AFTS"},
        {balSaturno, "Saturno"},
        {balMagna, "Magna"},
        {balToledo, "Toledo"},
        {balToledo2090, "Toledo 2090"},
        {balToledo2180, "Toledo 2180"},
        {balLucasTec, "LucasTec"},
        {balMagellan, "Magellan"},
        {balLider, "Lider"},
        {balLibratek, "Libratek"},
        {balToledo9091_8530_8540, "Toledo 9091 8530 8540"},
        {balWeightechWT1000, "Weightech WT1000"},
        {balMarelCG62XL, "Marel"},
        {balWeightechWT3000_ABS, "Weightech WT3000_ABS"},
        {balToledo2090N, "Toledo 2090N"},
        {balToledoBCS21, "Toledo BCS21"},
        {balPrecision, "Precision"},
        {balLibratekWT3000IR, "Libratek WT3000IR"},
        {balToledoTi420, "Toledo Ti420"},
        {balWeightechWT27R_ETH, "WeightechWT27R_ETH"},
    };
    TNerraBAL bal;
    for (const auto& [modelo, texto] : casos) {
        // The cast is needed because plain ints outside the enumerators are fed on purpose to
        // reach the "Generica" fallback.
        bal.SetModelo(static_cast<TNerraBALModelo>(modelo));
        EXPECT_EQ(bal.ModeloStr(), texto) << modelo;
    }
    TNerraBALModelo m{};
    EXPECT_TRUE(ModeloPorNome("balWeightechWT27R_ETH", m));
    EXPECT_EQ(m, balWeightechWT27R_ETH);
    EXPECT_FALSE(ModeloPorNome("balToledoX", m));
    EXPECT_STREQ(NomeModelo(balDigitron_UL), "balDigitron_UL");
}

// A model change keeps the log file and field positions but rewrites the line settings to the
// model's own; for Filizola that is 9600 baud, 8 data bits, no parity, 1 stop bit, no handshake,
// replacing the 19200/7/E/2/RTS-CTS set first.
TEST(Componente, TrocaDeModeloGuardaLogEPosicoesEZeraALinha) {
    TNerraBAL bal;
    bal.SetArqLOG("bal.txt");
    bal.SetPosIni(3);
    bal.SetPosFim(5);
    bal.Device().SetBaud(19200);
    bal.Device().SetParity(nerra::device::pEven);
    bal.Device().SetStop(nerra::device::s2);
    bal.Device().SetData(7);
    bal.Device().SetHandShake(nerra::device::hsRTS_CTS);
    bal.SetModelo(balFilizola);
    EXPECT_EQ(bal.ArqLOG(), "bal.txt");
    EXPECT_EQ(bal.PosIni(), 3);
    EXPECT_EQ(bal.PosFim(), 5);
    EXPECT_EQ(bal.Device().Baud(), 9600);
    EXPECT_EQ(bal.Device().Data(), 8);
    EXPECT_EQ(bal.Device().Parity(), nerra::device::pNone);
    EXPECT_EQ(bal.Device().Stop(), nerra::device::s1);
    EXPECT_EQ(bal.Device().HandShake(), nerra::device::hsNenhum);

    // The same model again changes nothing, not even the line settings.
    bal.Device().SetBaud(4800);
    bal.SetModelo(balFilizola);
    EXPECT_EQ(bal.Device().Baud(), 4800);
}

// While active, setting the model it already has is accepted, but a different model throws the
// message below and leaves balAlfa in place.
TEST(Componente, ModeloNaoMudaComBalancaAtiva) {
    TNerraBAL bal;
    bal.SetPorta("");  // activates without opening anything
    bal.SetModelo(balAlfa);
    bal.Ativar();
    EXPECT_TRUE(bal.Ativo());
    EXPECT_NO_THROW(bal.SetModelo(balAlfa));
    try {
        bal.SetModelo(balMagna);
        FAIL() << "model changed while active";
    } catch (const nerra::Exception& e) {
        EXPECT_STREQ(e.Message(), "Não é possível mudar o Modelo com NerraBAL Ativo");
    }
    EXPECT_EQ(bal.Modelo(), balAlfa);
    EXPECT_EQ(bal.ModeloStr(), "Alfa");
}

// A driver built with no owning component refuses at construction, so it cannot be used on its
// own.
TEST(Componente, DriverSemComponenteRecusado) {
    try {
        TNerraBALClass driver(nullptr);
        FAIL();
    } catch (const nerra::Exception& e) {
        EXPECT_STREQ(e.Message(), "Essa Classe deve ser instanciada por TNerraBAL");
    }
}

// Hook transport: the test captures each request and hands back the scale's reply.
class ComponenteHook : public ::testing::Test {
protected:
    // With a port text starting "DLL:", the tests expect the device's open, close, send and read
    // to land in the four hooks set below, which is how opens and closes are counted.
    void SetUp() override {
        SetDecimalSeparator('.');
        bal.SetPorta("DLL:balanca");
        TNerraDevice& d = bal.Device();
        d.SetHookAtivar([this](const std::string&, const std::string&) { ++aberturas; });
        d.SetHookDesativar([this](const std::string&) { ++fechamentos; });
        // Each send copies resposta into pendente and the read hook hands it over once and clears
        // it, so a read only gets bytes after a request; a second read with no new send gets an
        // empty reply.
        d.SetHookEnviaString([this](const nerra::Bytes& cmd) {
            pedidos.push_back(cmd);
            pendente = resposta;
        });
        // The read hook ignores both int arguments and always returns at once.
        d.SetHookLeString([this](int, int, nerra::Bytes& retorno) {
            retorno = pendente;
            pendente.clear();
        });
    }
    TNerraBAL bal;
    std::vector<nerra::Bytes> pedidos;
    nerra::Bytes resposta, pendente;
    int aberturas = 0, fechamentos = 0;
};

// Starting inactive, LePeso opens once, sends the Digitron request byte 0x05, reads "001250" as
// 12.5 (hundredths: 1250 / 100) and fires the event while still open, then closes once and leaves
// both component and device inactive.
TEST_F(ComponenteHook, LePesoInativoAbreLeEFecha) {
    bal.SetModelo(balDigitron);
    resposta = S + "001250" + E;
    std::vector<double> eventos;
    bal.SetOnLePeso([&](double peso, nerra::Bytes r) {
        eventos.push_back(peso);
        EXPECT_EQ(r, resposta);
        EXPECT_TRUE(bal.Ativo());
    });
    EXPECT_DOUBLE_EQ(bal.LePeso(500), 12.5);
    EXPECT_EQ(pedidos, std::vector<nerra::Bytes>{"\x05"});
    EXPECT_EQ(eventos, std::vector<double>{12.5});
    EXPECT_EQ(aberturas, 1);
    EXPECT_EQ(fechamentos, 1);
    EXPECT_FALSE(bal.Ativo());
    EXPECT_FALSE(bal.Device().Ativo());
}

// For Magna, LePeso and SolicitarPeso send the same "P"; only LePeso reads and parses "P 001500kg"
// to 1.5.
TEST_F(ComponenteHook, MagnaPedeComPESolicitarPesoSoEnvia) {
    bal.SetModelo(balMagna);
    resposta = "P 001500kg\r\n";
    bal.Ativar();
    EXPECT_DOUBLE_EQ(bal.LePeso(500), 1.5);
    bal.SolicitarPeso();
    EXPECT_EQ(pedidos, (std::vector<nerra::Bytes>{"P", "P"}));
    EXPECT_EQ(fechamentos, 0);  // it was active before, so it stays open
    EXPECT_TRUE(bal.Ativo());
}

// An exception from the event reaches the caller only after LePeso has closed the port it opened
// and left MonitorarBalanca as it was.
TEST_F(ComponenteHook, ErroNoEventoSaiDepoisDeRestaurar) {
    bal.SetModelo(balAlfa);
    resposta = "PS: 001250\r";
    bal.SetMonitorarBalanca(true);
    bal.SetOnLePeso([](double, nerra::Bytes) { throw nerra::Exception("tela fechada"); });
    EXPECT_THROW(bal.LePeso(500), nerra::Exception);
    EXPECT_FALSE(bal.Ativo());
    EXPECT_EQ(fechamentos, 1);
    EXPECT_TRUE(bal.MonitorarBalanca());
}

// An empty port text lets Ativar mark the component active without opening the device; monitoring
// still enables the timer, and Desativar disables it.
TEST(ComponenteAtivacao, PortaVaziaAtivaSemAbrir) {
    TNerraBAL bal;
    bal.SetPorta("");
    bal.SetMonitorarBalanca(true);
    bal.Ativar();
    EXPECT_TRUE(bal.Ativo());
    EXPECT_FALSE(bal.Device().Ativo());
    EXPECT_TRUE(bal.Timer().Enabled());
    bal.Desativar();
    EXPECT_FALSE(bal.Timer().Enabled());
}

// Monitoring ----------------------------------------------------------------------------------

TEST(Monitoramento, RegraDoTimer) {
    // The timer runs only when the component is active, monitoring is on and the interval is above
    // 0; SetIntervalo and SetMonitorarBalanca reapply that rule at once, with no new Ativar
    // needed.
    TNerraBAL bal;
    bal.SetPorta("");
    bal.SetMonitorarBalanca(true);
    EXPECT_FALSE(bal.Timer().Enabled());  // not active yet
    bal.SetIntervalo(0);
    bal.Ativar();
    EXPECT_FALSE(bal.Timer().Enabled());  // interval 0 never runs
    bal.SetIntervalo(500);
    EXPECT_TRUE(bal.Timer().Enabled());
    EXPECT_EQ(bal.Timer().Interval(), 500);
    EXPECT_EQ(bal.Intervalo(), 500);
    bal.SetMonitorarBalanca(false);
    EXPECT_FALSE(bal.Timer().Enabled());
}

// A pseudo-terminal scale that answers a request with STX 00250 ETX (0.25 for Filizola), opened
// for monitoring. The event also records whether the timer was enabled while it ran.
class MonitoramentoPty : public ::testing::Test {
protected:
    void SetUp() override {
        SetDecimalSeparator('.');
        bal.SetModelo(balFilizola);
        bal.SetPorta(balanca.Porta());
        bal.SetOnLePeso([this](double peso, nerra::Bytes resposta) {
            pesos.push_back(peso);
            timerDuranteEvento = bal.Timer().Enabled();
        });
        bal.SetMonitorarBalanca(true);
        bal.Ativar();
    }
    // Waits until the port sees the bytes the scale sent.
    void EsperarBytes() {
        for (int i = 0; i < 100 && bal.Device().BytesParaLer() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Declared before bal, so it exists when SetUp passes its port to bal, and it is destroyed
    // after bal closes that port.
    BalancaPty balanca{{S + "00250" + E}};
    TNerraBAL bal;
    std::vector<double> pesos;
    // Starts true so that a false value proves the event ran with the timer stopped.
    bool timerDuranteEvento = true;
};

// A tick only reads what the scale sent on its own: the first finds nothing and fires no event,
// the second reads STX 01750 ETX as 1.75 (1750 / 1000). The timer is off during the event and back
// on after it.
TEST_F(MonitoramentoPty, TickLeOQueABalancaMandaSozinha) {
    ASSERT_TRUE(bal.Timer().Enabled());
    EXPECT_TRUE(Manual(bal).Disparar());  // nothing waiting: no read, no event
    EXPECT_TRUE(pesos.empty());
    EXPECT_TRUE(bal.Timer().Enabled());

    balanca.Enviar(S + "01750" + E);
    EsperarBytes();
    EXPECT_TRUE(Manual(bal).Disparar());
    EXPECT_EQ(pesos, std::vector<double>{1.75});
    EXPECT_FALSE(timerDuranteEvento);
    EXPECT_TRUE(bal.Timer().Enabled());
    EXPECT_TRUE(balanca.Pedidos().empty());  // a tick never asks
}

// LePeso during monitoring stops the timer for the reading and its event, then restores both timer
// and active state as it found them.
TEST_F(MonitoramentoPty, LePesoDesligaOTimerDuranteALeitura) {
    EXPECT_DOUBLE_EQ(bal.LePeso(1000), 0.25);
    EXPECT_FALSE(timerDuranteEvento);
    EXPECT_TRUE(bal.Timer().Enabled());
    EXPECT_TRUE(bal.Ativo());
}

// An exception from the event during a tick is caught and written to the log as an " ERRO ->
// Exception: " line, yet the weight is still stored in UltimoPesoLido and the timer keeps running.
TEST_F(MonitoramentoPty, ErroNoTickNaoParaOMonitoramento) {
    const char* tmp = std::getenv("NERRA_TEST_TMP");
    const std::filesystem::path pasta = tmp ? tmp : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(pasta);
    const std::string log = (pasta / "bal_tick_erro.txt").string();
    std::filesystem::remove(log);
    bal.SetArqLOG(log);
    bal.SetOnLePeso([](double, nerra::Bytes) { throw nerra::Exception("janela ocupada"); });
    balanca.Enviar(S + "01750" + E);
    EsperarBytes();
    EXPECT_NO_THROW(Manual(bal).Disparar());
    EXPECT_TRUE(bal.Timer().Enabled());
    EXPECT_DOUBLE_EQ(bal.UltimoPesoLido(), 1.75);
    std::ifstream f(log);
    std::stringstream texto;
    texto << f.rdbuf();
    EXPECT_NE(texto.str().find(" ERRO -> Exception: janela ocupada\r\n"), std::string::npos) << texto.str();
    std::filesystem::remove(log);
}

// Reactivated on an empty port, the timer runs but a tick finds no open device and fires no event.
TEST_F(MonitoramentoPty, TickComPortaFechadaNaoFazNada) {
    bal.Desativar();
    bal.SetPorta("");
    bal.Ativar();  // active, but with no port open
    ASSERT_TRUE(bal.Timer().Enabled());
    EXPECT_TRUE(Manual(bal).Disparar());
    EXPECT_TRUE(pesos.empty());
    EXPECT_TRUE(bal.Timer().Enabled());
}

}  // namespace

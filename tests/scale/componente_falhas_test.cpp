// The scale pulled out while the component uses it: during monitoring and in the middle of a
// LePeso exchange. The component must answer the failed-read code, log it, keep the state the
// rules give it, hold no dead descriptor, and read again once the scale is plugged back in and
// activated anew. The port is a link to the pseudo-terminal, as a udev name is to the device, so
// plugging back in is pointing the same port text at a new device.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "BalancaPty.h"
#include "FaultFolders.h"
#include "OpenDescriptors.h"
#include "scale/NerraBAL.h"

using namespace nerra::scale;
using nerra::test::BalancaPty;
using nerra::test::PtyPair;

namespace {

const std::string S = "\x02";
const std::string E = "\x03";

using nerra::test::OpenDescriptors;

TNerraManualTimer& Manual(TNerraBAL& bal) {
    return dynamic_cast<TNerraManualTimer&>(bal.Timer());
}

class BalancaDesplugada : public ::testing::Test {
protected:
    void SetUp() override {
        SetDecimalSeparator('.');
        const char* tmp = std::getenv("NERRA_TEST_TMP");
        pasta = std::filesystem::path(tmp ? tmp : "/tmp") / ("desplugar-" + std::to_string(::getpid()));
        std::filesystem::remove_all(pasta);
        std::filesystem::create_directories(pasta);
        porta = (pasta / "ttyBalanca").string();
        log = (pasta / "BalLog.txt").string();
        descritoresAntes = OpenDescriptors();
        Plugar({S + "00250" + E});
        bal = std::make_unique<TNerraBAL>();
        bal->SetModelo(balFilizola);
        bal->SetPorta(porta);
        bal->SetArqLOG(log);
        bal->SetOnLePeso([this](double peso, nerra::Bytes) { eventos.push_back(peso); });
    }
    void TearDown() override {
        bal.reset();
        balanca.reset();
        EXPECT_EQ(OpenDescriptors(), descritoresAntes);  // no descriptor of a dead port kept
        std::filesystem::remove_all(pasta);
    }

    // A scale on a new pseudo-terminal, reached through the same port text.
    void Plugar(std::vector<std::string> respostas) {
        balanca.reset();
        balanca = std::make_unique<BalancaPty>(std::move(respostas));
        const auto novo = pasta / "ttyBalanca.novo";
        std::filesystem::remove(novo);
        std::filesystem::create_symlink(balanca->Porta(), novo);
        std::filesystem::rename(novo, porta);
    }
    void EsperarBytes() {
        for (int i = 0; i < 200 && bal->Device().BytesParaLer() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string Log() const {
        std::ifstream f(log, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    std::filesystem::path pasta;
    std::string porta, log;
    int descritoresAntes = 0;
    std::unique_ptr<BalancaPty> balanca;
    std::unique_ptr<TNerraBAL> bal;
    std::vector<double> eventos;
};

TEST_F(BalancaDesplugada, DuranteOMonitoramento) {
    bal->SetMonitorarBalanca(true);
    bal->Ativar();
    balanca->Enviar(S + "01750" + E);
    EsperarBytes();
    ASSERT_TRUE(Manual(*bal).Disparar());
    EXPECT_EQ(eventos, std::vector<double>{1.75});

    balanca->Desligar();
    // Ticks meet the dead port: no weight is invented, the error is logged once, and the ticks
    // stop instead of failing every 200 ms for as long as the scale stays out.
    for (int i = 0; i < 5; ++i) Manual(*bal).Disparar();
    EXPECT_EQ(eventos, std::vector<double>{1.75});
    EXPECT_TRUE(bal->Ativo());
    EXPECT_TRUE(bal->MonitorarBalanca());
    EXPECT_FALSE(bal->Timer().Enabled());
    const std::string texto = Log();
    const size_t erro = texto.find(" ERRO -> ESerialError: Communication error 5: ");
    EXPECT_NE(erro, std::string::npos) << texto;
    EXPECT_EQ(texto.find(" ERRO -> ", erro + 1), std::string::npos) << texto;

    // A manual reading on the dead port cannot send its request: it raises, with no weight
    // invented, and leaves the scale as it was.
    EXPECT_THROW(bal->LePeso(300), nerra::Exception);
    EXPECT_EQ(eventos, std::vector<double>{1.75});
    EXPECT_TRUE(bal->Ativo());
    EXPECT_TRUE(bal->MonitorarBalanca());

    // Plugged back in, the "Ativar" action (deactivate, activate) monitors the new device.
    Plugar({});
    bal->Desativar();
    bal->Ativar();
    EXPECT_TRUE(bal->Timer().Enabled());
    balanca->Enviar(S + "02000" + E);
    EsperarBytes();
    ASSERT_TRUE(Manual(*bal).Disparar());
    EXPECT_EQ(eventos.back(), 2.0);
    EXPECT_TRUE(bal->Timer().Enabled());
}

TEST_F(BalancaDesplugada, NoMeioDoLePeso) {
    // Either way round: active and monitoring (left active, monitoring again), or inactive
    // (opened for the reading and closed again).
    for (bool ativa : {true, false}) {
        SCOPED_TRACE(ativa ? "active and monitoring" : "inactive");
        eventos.clear();
        Plugar({""});  // takes the request and never answers
        bal->SetMonitorarBalanca(ativa);
        if (ativa) bal->Ativar();
        std::thread tirar([this] {
            for (int i = 0; i < 200 && balanca->Pedidos().empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            balanca->Desligar();  // between the request and the reply
        });
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(bal->LePeso(3000), -9);
        tirar.join();
        EXPECT_LT(std::chrono::steady_clock::now() - t0,
                  std::chrono::milliseconds(2500));  // not the whole time-out
        EXPECT_EQ(eventos, std::vector<double>{-9});
        EXPECT_EQ(bal->UltimaResposta(), "");
        EXPECT_EQ(bal->Ativo(), ativa);
        EXPECT_EQ(bal->Timer().Enabled(), ativa);
        EXPECT_EQ(Log().substr(Log().size() - 47), "              UltimoPesoLido: -9 - Resposta: \r\n");

        Plugar({S + "00400" + E});
        bal->Desativar();
        EXPECT_DOUBLE_EQ(bal->LePeso(1000), 0.4);
        EXPECT_FALSE(bal->Ativo());
    }
}

// The scale's log and its device port's log where they cannot be written: in a folder that
// refuses them, or on a disk that is full. The weighing goes on as if there were no log.
struct LogImpossivel {
    const char* nome;
    // Prepares the folder; answers the reason to skip, or empty.
    std::string (*preparar)(const std::filesystem::path& pasta);
};

std::string SomenteLeitura(const std::filesystem::path& pasta) {
    return nerra::test::ReadOnlyFolder(pasta) ? "" : "no way to make a folder read-only here";
}

std::string DiscoCheio(const std::filesystem::path& pasta) {
    if (nerra::test::FullDisk(pasta, 64 * 1024)) {
        nerra::test::Fill(pasta);
        return "";
    }
    std::filesystem::create_directories(pasta);  // no mount allowed: the kernel's full device
    for (const char* nome : {"BalLog.txt", "Porta.txt"})
        std::filesystem::create_symlink("/dev/full", pasta / nome);
    return "";
}

TEST(LogImpossivelDaBalanca, APesagemContinua) {
    for (const LogImpossivel& caso :
         {LogImpossivel{"read-only folder", SomenteLeitura}, LogImpossivel{"full disk", DiscoCheio}}) {
        SCOPED_TRACE(caso.nome);
        SetDecimalSeparator('.');
        const char* tmp = std::getenv("NERRA_TEST_TMP");
        const auto pasta =
            std::filesystem::path(tmp ? tmp : "/tmp") / ("log-falha-" + std::to_string(::getpid()));
        std::filesystem::remove_all(pasta);
        if (const std::string motivo = caso.preparar(pasta); !motivo.empty()) GTEST_SKIP() << motivo;
        const auto tamanho = [&](const char* nome) {
            std::error_code ec;
            const auto n = std::filesystem::file_size(pasta / nome, ec);
            return ec ? 0 : n;
        };
        {
            BalancaPty balanca({S + "00250" + E});
            TNerraBAL bal;
            bal.SetModelo(balFilizola);
            bal.SetPorta(balanca.Porta());
            bal.SetArqLOG((pasta / "BalLog.txt").string());
            bal.Device().SetArqLOG((pasta / "Porta.txt").string());
            std::vector<double> eventos;
            bal.SetOnLePeso([&](double peso, nerra::Bytes) { eventos.push_back(peso); });
            EXPECT_DOUBLE_EQ(bal.LePeso(1000), 0.25);
            EXPECT_DOUBLE_EQ(bal.LePeso(1000), 0.25);
            EXPECT_EQ(eventos, (std::vector<double>{0.25, 0.25}));
            EXPECT_FALSE(bal.Ativo());
        }
        EXPECT_EQ(tamanho("BalLog.txt"), 0u);
        EXPECT_EQ(tamanho("Porta.txt"), 0u);
        nerra::test::WritableAgain(pasta);
        ::umount2(pasta.c_str(), MNT_DETACH);
        std::filesystem::remove_all(pasta);
    }
}

}  // namespace

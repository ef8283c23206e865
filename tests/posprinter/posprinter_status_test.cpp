// Status and identification reads against a loopback TCP "printer" that answers real-time
// status (DLE EOT n) and identification (GS I n) queries like an ESC/POS printer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "PosTestUtil.h"

namespace nerra::posprinter::teste {
namespace {

class ImpressoraTCP {
public:
    // Answers for each query; a query without an answer is read and left unanswered.
    explicit ImpressoraTCP(std::map<Bytes, Bytes> respostas) : fRespostas(std::move(respostas)) {
        fEscuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in end{};
        end.sin_family = AF_INET;
        end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tam = sizeof end;
        if (fEscuta < 0 || ::bind(fEscuta, reinterpret_cast<sockaddr*>(&end), sizeof end) != 0 ||
            ::listen(fEscuta, 4) != 0 || ::getsockname(fEscuta, reinterpret_cast<sockaddr*>(&end), &tam) != 0)
            throw std::runtime_error("servidor de teste");
        fPorta = ntohs(end.sin_port);
        fThread = std::thread([this] { Servir(); });
    }
    ~ImpressoraTCP() {
        fParar = true;
        fThread.join();
        ::close(fEscuta);
    }
    std::string Porta() const { return "TCP:127.0.0.1:" + std::to_string(fPorta); }
    Bytes Recebido() {
        std::lock_guard<std::mutex> l(fMutex);
        return fRecebido;
    }

private:
    void Servir() {
        int conexao = -1;
        Bytes pendente;
        while (!fParar) {
            pollfd p{conexao >= 0 ? conexao : fEscuta, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            if (conexao < 0) {
                conexao = ::accept4(fEscuta, nullptr, nullptr, SOCK_CLOEXEC);
                continue;
            }
            char buf[256];
            const ssize_t n = ::read(conexao, buf, sizeof buf);
            if (n <= 0) {
                ::close(conexao);
                conexao = -1;
                continue;
            }
            pendente.append(buf, static_cast<size_t>(n));
            {
                std::lock_guard<std::mutex> l(fMutex);
                fRecebido.append(buf, static_cast<size_t>(n));
            }
            Responder(conexao, pendente);
        }
        if (conexao >= 0) ::close(conexao);
    }
    // Takes every complete query off the front of what arrived and answers it.
    void Responder(int conexao, Bytes& pendente) {
        for (bool achou = true; achou && !pendente.empty();) {
            achou = false;
            for (const auto& [consulta, resposta] : fRespostas) {
                if (pendente.compare(0, consulta.size(), consulta) != 0) continue;
                pendente.erase(0, consulta.size());
                if (!resposta.empty()) (void)!::write(conexao, resposta.data(), resposta.size());
                achou = true;
                break;
            }
        }
        if (!pendente.empty() && pendente[0] != 0x10 && pendente[0] != 0x1D) pendente.clear();  // printed data
    }

    std::map<Bytes, Bytes> fRespostas;
    int fEscuta = -1;
    int fPorta = 0;
    std::atomic<bool> fParar{false};
    std::mutex fMutex;
    Bytes fRecebido;
    std::thread fThread;
};

const Bytes Dle1 = H("10 04 01"), Dle2 = H("10 04 02"), Dle4 = H("10 04 04");

TEST(PosStatusTCP, BitsDasRespostasViramOStatus) {
    struct Caso {
        const char* nome;
        Bytes r1, r2, r4;
        TNerraPosPrinterStatus esperado;
    };
    const std::vector<Caso> casos = {
        {"tudo bem", H("16"), H("12"), H("12"), {}},
        {"gaveta aberta e offline", H("1A"), H("12"), H("12"), {stGavetaAberta, stOffLine}},
        {"sem papel e tampa aberta", H("16"), H("36"), H("72"), {stSemPapel, stTampaAberta}},
        {"pouco papel e erro", H("36"), H("52"), H("1E"), {stPoucoPapel, stErro}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ImpressoraTCP impressora({{Dle1, c.r1}, {Dle2, c.r2}, {Dle4, c.r4}});
        TNerraPosPrinter pos;
        pos.SetModelo(ppEscPosEpson);
        pos.SetPorta(impressora.Porta());
        EXPECT_EQ(pos.LerStatusImpressora().Bits(), c.esperado.Bits());
        EXPECT_FALSE(pos.Ativo());  // a read leaves the printer as it found it
    }
}

TEST(PosStatusTCP, VerificarImpressoraRecusaSemPapelEGavetaInvertida) {
    ImpressoraTCP impressora({{Dle1, H("12")}, {Dle2, H("32")}, {Dle4, H("12")}});
    TNerraPosPrinter pos;
    pos.SetModelo(ppEscPosEpson);
    pos.SetPorta(impressora.Porta());
    pos.ConfigGaveta().SetSinalInvertido(true);
    pos.Ativar();
    EXPECT_EQ(pos.LerStatusImpressora(), (TNerraPosPrinterStatus{stSemPapel}));
    pos.SetVerificarImpressora(true);
    pos.Buffer().Add("cupom");
    try {
        pos.Imprimir();
        FAIL();
    } catch (const EPosPrinterException& e) {
        EXPECT_STREQ(e.Message(), "Impressora Sem Papel");
    }
    EXPECT_EQ(pos.Buffer().Count(), 0u);
    EXPECT_TRUE(pos.Ativo());
    EXPECT_EQ(impressora.Recebido().find("cupom"), Bytes::npos);
}

TEST(PosStatusTCP, SemRespostaETentativasMarcamErroDeLeitura) {
    ImpressoraTCP impressora({{Dle1, ""}});
    TNerraPosPrinter pos;
    pos.SetModelo(ppEscPosEpson);
    pos.SetPorta(impressora.Porta());
    pos.Ativar();
    EXPECT_EQ(pos.LerStatusImpressora(2), (TNerraPosPrinterStatus{stErroLeitura}));
    // Each attempt stops at its first unanswered query.
    EXPECT_EQ(Hex(impressora.Recebido()), Hex(Dle1 + Dle1));
}

TEST(PosStatusTCP, InformacoesECapacidades) {
    ImpressoraTCP impressora({
        {H("1D 49 42"), Bytes("_EPSON") + '\0'},
        {H("1D 49 41"), Bytes("_1.01 ") + '\0'},
        {H("1D 49 43"), Bytes("_TM-T20") + '\0'},
        {H("1D 49 44"), Bytes("_X123") + '\0'},
        {H("1D 49 32"), H("4A")},
    });
    TNerraPosPrinter pos;
    pos.SetModelo(ppEscPosEpson);
    pos.SetPorta(impressora.Porta());
    EXPECT_EQ(pos.LerInfoImpressora(),
              "Fabricante=EPSON\r\nFirmware=1.01\r\nModelo=TM-T20\r\nSerial=X123\r\n"
              "Guilhotina=1\r\nCheque=1\r\n MICR=1\r\nAutenticacao=1\r\n");
    EXPECT_FALSE(pos.Ativo());
    pos.Ativar();
    EXPECT_EQ(pos.TemGuilhotina(), 1);
    EXPECT_EQ(pos.TemCheque(), 1);
    EXPECT_EQ(pos.TemMICR(), 1);
    EXPECT_EQ(pos.TemAutenticacao(), 1);
}

}  // namespace
}  // namespace nerra::posprinter::teste

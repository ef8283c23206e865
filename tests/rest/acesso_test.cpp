// Who may use the devices: the decision per request as a table, the rules read from the
// settings, the question to the user, and the guard on the wire.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "rest/NerraAcesso.h"
#include "rest/NerraGuardaAcesso.h"
#include "rest/NerraHttpHost.h"
#include "rest/NerraOrigem.h"
#include "rest/NerraPrintJobs.h"
#include "rest/RestTestSupport.h"

namespace nerra::rest {
namespace {

using namespace std::chrono_literals;

const TNomesLocais kLocais{{"caixa1", "caixa1.local", "192.168.0.10", "[fe80::10]"}};

TAcessoTextos Textos(std::string politica, std::string sites = "", std::string redes = "",
                     std::string bloqueados = "", std::string token = "", std::string nomes = "") {
    TAcessoTextos t;
    t.politica = std::move(politica);
    t.sites = std::move(sites);
    t.redes = std::move(redes);
    t.bloqueados = std::move(bloqueados);
    t.token = std::move(token);
    t.nomes = std::move(nomes);
    return t;
}

TPedidoAcesso Pedido(std::string origin, std::string peer = "127.0.0.1", std::string host = "localhost:8081",
                     std::string secFetchSite = "", std::string referer = "",
                     std::string authorization = "") {
    return {std::move(origin), std::move(referer),       std::move(secFetchSite),
            std::move(host),   std::move(authorization), std::move(peer)};
}

TEST(Acesso, DecisionTable) {
    const std::string erp = "https://erp.exemplo.com.br";
    const auto perguntar = Textos("perguntar", erp + ",http://127.0.0.1:5000", "192.168.0.0/24,fd00::/8",
                                  "https://mau.exemplo,192.168.0.66");
    const auto lista = Textos("lista", erp, "192.168.0.0/24");
    const auto aberta = Textos("aberta");
    const auto comToken = Textos("lista", erp, "", "", "s3gr3d0");
    const auto comNomes = Textos("perguntar", "", "", "", "", "impressora.loja, proxy.loja");
    const std::string longo = "https://" + std::string(2000, 'a') + ".com";
    using V = TVeredito;
    using T = TTipoSolicitante;
    struct Case {
        const char* caso;
        TAcessoTextos textos;
        TPedidoAcesso pedido;
        V veredito;
        T tipo;
        std::string solicitante;
        std::string motivo;  // part of the reason, for refusals
    };
    const Case cases[] = {
        {"local program", perguntar, Pedido(""), V::Permitir, T::Local, "local", ""},
        {"local over IPv6", perguntar, Pedido("", "::1", "[::1]:8081"), V::Permitir, T::Local, "local", ""},
        {"local, IPv4-mapped", perguntar, Pedido("", "::ffff:127.0.0.1"), V::Permitir, T::Local, "local", ""},
        {"typed address", perguntar, Pedido("", "127.0.0.1", "127.0.0.1:8081", "none"), V::Permitir, T::Local,
         "local", ""},
        {"listed site", perguntar, Pedido(erp), V::Permitir, T::Site, erp, ""},
        {"listed site, other case and default port", perguntar, Pedido("HTTPS://ERP.Exemplo.com.br:443"),
         V::Permitir, T::Site, erp, ""},
        {"listed site on loopback", perguntar, Pedido("http://127.0.0.1:5000"), V::Permitir, T::Site,
         "http://127.0.0.1:5000", ""},
        {"other port is another site", perguntar, Pedido("http://127.0.0.1:5001"), V::Perguntar, T::Site,
         "http://127.0.0.1:5001", ""},
        {"unknown site asked about", perguntar, Pedido("https://novo.exemplo"), V::Perguntar, T::Site,
         "https://novo.exemplo", ""},
        {"unknown site, list only", lista, Pedido("https://novo.exemplo"), V::Recusar, T::Site,
         "https://novo.exemplo", "não está na lista de sites permitidos"},
        {"blocked site", perguntar, Pedido("https://mau.exemplo"), V::Recusar, T::Site, "https://mau.exemplo",
         "https://mau.exemplo está bloqueado"},
        {"null origin", perguntar, Pedido("null"), V::Recusar, T::Site, "null", "Origem inválida"},
        {"origin without scheme", perguntar, Pedido("erp.exemplo.com.br"), V::Recusar, T::Site,
         "erp.exemplo.com.br", "Origem inválida"},
        {"huge origin", perguntar, Pedido(longo), V::Recusar, T::Site, longo.substr(0, 200),
         "Origem inválida"},
        {"origin with CR LF", perguntar, Pedido("https://a.com\r\nX: y"), V::Recusar, T::Site,
         "https://a.comX: y", "Origem inválida"},
        {"image from another site", perguntar, Pedido("", "127.0.0.1", "localhost:8081", "cross-site"),
         V::Recusar, T::Site, "site desconhecido", "site desconhecido"},
        {"link from a same-site page", perguntar, Pedido("", "127.0.0.1", "localhost:8081", "same-site"),
         V::Recusar, T::Site, "site desconhecido", "site desconhecido"},
        {"image, open policy", aberta, Pedido("", "127.0.0.1", "localhost:8081", "cross-site"), V::Permitir,
         T::Site, "site desconhecido", ""},
        {"listed network", perguntar, Pedido("", "192.168.0.7", "192.168.0.10:8081"), V::Permitir, T::Rede,
         "192.168.0.7", ""},
        {"listed network, IPv4-mapped peer", perguntar, Pedido("", "::ffff:192.168.0.7", "caixa1:8081"),
         V::Permitir, T::Rede, "192.168.0.7", ""},
        {"listed IPv6 network", perguntar, Pedido("", "fd00::5", "[fe80::10]:8081"), V::Permitir, T::Rede,
         "fd00::5", ""},
        {"blocked address inside a listed network", perguntar, Pedido("", "192.168.0.66", "caixa1.local"),
         V::Recusar, T::Rede, "192.168.0.66", "192.168.0.66 está bloqueado"},
        {"unknown network client asked about", perguntar, Pedido("", "10.1.2.3", "caixa1"), V::Perguntar,
         T::Rede, "10.1.2.3", ""},
        {"unknown network client, list only", lista, Pedido("", "10.1.2.3", "caixa1"), V::Recusar, T::Rede,
         "10.1.2.3", "não está nas redes permitidas"},
        // A page on the shop network without Origin is judged by its Referer.
        {"referer of a listed site", lista,
         Pedido("", "192.168.0.7", "192.168.0.10:8081", "", erp + "/vendas?x=1"), V::Permitir, T::Site, erp,
         ""},
        {"referer of an unlisted site from a listed network", lista,
         Pedido("", "192.168.0.7", "192.168.0.10:8081", "", "http://intranet.exemplo/pagina"), V::Recusar,
         T::Site, "http://intranet.exemplo", "não está na lista"},
        {"malformed referer", perguntar, Pedido("", "127.0.0.1", "localhost", "", "about:blank"), V::Recusar,
         T::Site, "about:blank", "inválida"},
        // DNS rebinding: a same-origin request on a name that is not this machine.
        {"rebound name", perguntar, Pedido("", "127.0.0.1", "evil.example:8081", "same-origin"), V::Recusar,
         T::Local, "local", "«evil.example»"},
        {"rebound name, listed site asks", perguntar, Pedido(erp, "127.0.0.1", "evil.example"), V::Recusar,
         T::Site, erp, "«evil.example»"},
        {"rebound name, open policy", aberta, Pedido("", "127.0.0.1", "evil.example:8081", "same-origin"),
         V::Permitir, T::Local, "local", ""},
        {"host of a listed site", perguntar, Pedido("", "127.0.0.1", "erp.exemplo.com.br"), V::Permitir,
         T::Local, "local", ""},
        {"configured name", comNomes, Pedido("", "127.0.0.1", "Proxy.Loja:80"), V::Permitir, T::Local,
         "local", ""},
        {"machine name with .local", perguntar, Pedido("", "127.0.0.1", "caixa1.local:8081"), V::Permitir,
         T::Local, "local", ""},
        {"other loopback address", perguntar, Pedido("", "127.0.0.1", "127.0.0.2:8081"), V::Permitir,
         T::Local, "local", ""},
        {"no Host (HTTP/1.0 program)", perguntar, Pedido("", "127.0.0.1", ""), V::Permitir, T::Local, "local",
         ""},
        // The token is asked of everyone, listed sites too.
        {"token missing", comToken, Pedido(erp), V::Recusar, T::Site, erp, "Token ausente ou inválido"},
        {"token wrong", comToken, Pedido(erp, "127.0.0.1", "localhost", "", "", "Bearer s3gr3d1"), V::Recusar,
         T::Site, erp, "Token"},
        {"token without Bearer", comToken, Pedido(erp, "127.0.0.1", "localhost", "", "", "s3gr3d0"),
         V::Recusar, T::Site, erp, "Token"},
        {"token longer", comToken, Pedido(erp, "127.0.0.1", "localhost", "", "", "Bearer s3gr3d00"),
         V::Recusar, T::Site, erp, "Token"},
        {"token right", comToken, Pedido(erp, "127.0.0.1", "localhost", "", "", "bearer  s3gr3d0 "),
         V::Permitir, T::Site, erp, ""},
        {"token right, local program", comToken,
         Pedido("", "127.0.0.1", "localhost", "", "", "Bearer s3gr3d0"), V::Permitir, T::Local, "local", ""},
        {"token missing, local program", comToken, Pedido(""), V::Recusar, T::Local, "local", "Token"},
    };
    for (const auto& c : cases) {
        const TDecisao d = DecidirAcesso(CompilarAcesso(c.textos), kLocais, c.pedido);
        EXPECT_EQ(d.veredito, c.veredito) << c.caso << ": " << d.motivo;
        EXPECT_EQ(d.tipo, c.tipo) << c.caso;
        EXPECT_EQ(d.solicitante, c.solicitante) << c.caso;
        if (c.motivo.empty())
            EXPECT_EQ(d.motivo, "") << c.caso;
        else
            EXPECT_NE(d.motivo.find(c.motivo), std::string::npos) << c.caso << ": " << d.motivo;
    }
}

TEST(Acesso, MalformedSettingsAreReportedAndNeverWidenAccess) {
    TAcessoTextos t;
    t.politica = "tudo";
    t.sites = "https://erp.exemplo.com.br, erp2.exemplo.com.br ,,https://a.com/caminho";
    t.redes = "192.168.0.0/24, 192.168.1.0/33, 192.168.2/24, 10.0.0.1/x, abc, fd00::/129, fd00::/8";
    t.bloqueados = "https://mau.exemplo, 10.9.9.9, lixo";
    t.semTela = "sim";
    t.enderecos = "localhost, 0.0.0.0.0";
    const TAcessoRegras r = CompilarAcesso(t);
    EXPECT_EQ(r.politica, TPolitica::Perguntar);
    EXPECT_FALSE(r.semTelaPermitir);
    EXPECT_EQ(r.sites, std::vector<std::string>{"https://erp.exemplo.com.br"});
    ASSERT_EQ(r.redes.size(), 2u);
    EXPECT_EQ(r.redes[0].texto, "192.168.0.0/24");
    EXPECT_EQ(r.redes[1].texto, "fd00::/8");
    EXPECT_EQ(r.sitesBloqueados, std::vector<std::string>{"https://mau.exemplo"});
    ASSERT_EQ(r.redesBloqueadas.size(), 1u);
    // Listening addresses that are all malformed mean loopback only, not every address.
    EXPECT_EQ(r.enderecos, (std::vector<std::string>{"127.0.0.1", "::1"}));
    const std::vector<std::string> nomeados = {"Politica=tudo",
                                               "erp2.exemplo.com.br",
                                               "https://a.com/caminho",
                                               "lixo",
                                               "192.168.1.0/33",
                                               "192.168.2/24",
                                               "10.0.0.1/x",
                                               "abc",
                                               "fd00::/129",
                                               "SemTela=sim",
                                               "localhost",
                                               "0.0.0.0.0"};
    ASSERT_EQ(r.erros.size(), nomeados.size());
    for (size_t i = 0; i < nomeados.size(); ++i)
        EXPECT_NE(r.erros[i].find(nomeados[i]), std::string::npos) << r.erros[i];

    // Written back, the rules read the same.
    const TAcessoTextos escritos = TextosDoAcesso(r);
    EXPECT_EQ(escritos.politica, "perguntar");
    EXPECT_EQ(escritos.redes, "192.168.0.0/24,fd00::/8");
    EXPECT_EQ(escritos.bloqueados, "https://mau.exemplo,10.9.9.9");
    EXPECT_TRUE(CompilarAcesso(escritos).erros.empty());
}

TEST(Acesso, OriginsAndHosts) {
    const std::pair<const char*, const char*> origens[] = {
        {"http://localhost:8080", "http://localhost:8080"},
        {"https://A.b.C", "https://a.b.c"},
        {"http://x.com:80", "http://x.com"},
        {"http://[::1]:5000", "http://[::1]:5000"},
        {"https://x.com:0", nullptr},
        {"https://x.com:65536", nullptr},
        {"https://", nullptr},
        {"https://x.com:", nullptr},
        {"https://user@x.com", nullptr},
        {"file://", nullptr},
    };
    for (const auto& [texto, esperado] : origens) {
        const auto origem = LerOrigem(texto);
        if (esperado)
            EXPECT_EQ(origem ? origem->Texto() : "<nenhuma>", esperado) << texto;
        else
            EXPECT_FALSE(origem) << texto;
    }
    EXPECT_EQ(OrigemDaUrl("https://erp.exemplo.com.br:8443/a/b?c#d")->Texto(),
              "https://erp.exemplo.com.br:8443");
    EXPECT_FALSE(OrigemDaUrl("https://user:senha@erp.exemplo.com.br/"));
    EXPECT_EQ(HostSemPorta("[::1]:8081"), "[::1]");
    EXPECT_EQ(HostSemPorta("Caixa1.Local:8081"), "caixa1.local");
}

// The guard with a window that can show questions, answered by the test.
class Guarda : public ::testing::Test {
protected:
    void SetUp() override {
        janela.podePerguntar = true;
        guarda.SetRegras(CompilarAcesso(Textos("perguntar")));
    }
    std::future<TDecisao> Pedir(const std::string& origem) {
        return std::async(std::launch::async, [this, origem] { return guarda.Autorizar(Pedido(origem)); });
    }
    void EsperarPerguntas(int n) {
        for (int i = 0; i < 500 && janela.perguntas < n; ++i) std::this_thread::sleep_for(5ms);
        ASSERT_EQ(janela.perguntas, n);
    }

    test::FakeWindow janela;
    TGuardaAcesso guarda{janela};
};

TEST_F(Guarda, OneQuestionAtATimeAndTheAnswerIsRemembered) {
    auto primeiro = Pedir("https://novo.exemplo");
    EsperarPerguntas(1);
    EXPECT_TRUE(janela.WaitFor(
        "pergunta O site https://novo.exemplo quer imprimir e usar a balança deste computador."));
    auto mesmo = Pedir("https://novo.exemplo");
    // Another unknown site meanwhile is refused at once, without a second question.
    const TDecisao outro = guarda.Autorizar(Pedido("https://outro.exemplo"));
    EXPECT_EQ(outro.veredito, TVeredito::Recusar);
    EXPECT_NE(outro.motivo.find("outra pergunta"), std::string::npos);
    std::this_thread::sleep_for(50ms);
    janela.Responder(TRespostaAcesso::Permitir);
    EXPECT_EQ(primeiro.get().veredito, TVeredito::Permitir);
    EXPECT_EQ(mesmo.get().veredito, TVeredito::Permitir);
    EXPECT_EQ(janela.perguntas, 1);
    EXPECT_EQ(janela.RegrasGravadas().sites, std::vector<std::string>{"https://novo.exemplo"});
    EXPECT_EQ(guarda.Autorizar(Pedido("https://novo.exemplo")).veredito, TVeredito::Permitir);
    EXPECT_EQ(janela.perguntas, 1);
}

TEST_F(Guarda, BlockAndJustNow) {
    auto bloqueado = Pedir("https://mau.exemplo");
    EsperarPerguntas(1);
    janela.Responder(TRespostaAcesso::Bloquear);
    EXPECT_EQ(bloqueado.get().veredito, TVeredito::Recusar);
    EXPECT_EQ(janela.RegrasGravadas().sitesBloqueados, std::vector<std::string>{"https://mau.exemplo"});
    EXPECT_EQ(guarda.Autorizar(Pedido("https://mau.exemplo")).veredito, TVeredito::Recusar);

    auto soAgora = Pedir("https://visita.exemplo");
    EsperarPerguntas(2);
    janela.Responder(TRespostaAcesso::SoAgora);
    EXPECT_EQ(soAgora.get().veredito, TVeredito::Permitir);
    EXPECT_EQ(guarda.Autorizar(Pedido("https://visita.exemplo")).veredito, TVeredito::Permitir);
    EXPECT_EQ(janela.perguntas, 2);
    EXPECT_EQ(janela.gravacoes, 1);  // "just now" is not saved
    EXPECT_TRUE(guarda.Regras().sites.empty());
}

TEST_F(Guarda, UnansweredQuestionsTimeOutAndAFloodWaitsInSmallNumbers) {
    guarda.SetTempoPergunta(300ms);
    std::vector<std::future<TDecisao>> pedidos;
    for (int i = 0; i < 30; ++i) pedidos.push_back(Pedir("https://insistente.exemplo"));
    int recusadosJa = 0, esperaram = 0;
    for (auto& p : pedidos) {
        const TDecisao d = p.get();
        EXPECT_EQ(d.veredito, TVeredito::Recusar);
        if (d.motivo.find("pedidos demais") != std::string::npos) ++recusadosJa;
        if (d.motivo.find("não respondeu") != std::string::npos) ++esperaram;
    }
    EXPECT_EQ(janela.perguntas, 1);
    EXPECT_LE(esperaram, TGuardaAcesso::kMaxEsperando);
    EXPECT_EQ(recusadosJa + esperaram, 30);
    // After the time-out a new question may be asked; a late answer to the old one still counts.
    janela.Responder(TRespostaAcesso::Permitir);
    EXPECT_EQ(guarda.Autorizar(Pedido("https://insistente.exemplo")).veredito, TVeredito::Permitir);
}

TEST_F(Guarda, WithoutADisplayTheSettingAnswers) {
    janela.podePerguntar = false;
    const TDecisao bloqueado = guarda.Autorizar(Pedido("https://novo.exemplo"));
    EXPECT_EQ(bloqueado.veredito, TVeredito::Recusar);
    EXPECT_NE(bloqueado.motivo.find("SemTela"), std::string::npos);
    auto textos = Textos("perguntar");
    textos.semTela = "permitir";
    guarda.SetRegras(CompilarAcesso(textos));
    EXPECT_EQ(guarda.Autorizar(Pedido("https://novo.exemplo")).veredito, TVeredito::Permitir);
    EXPECT_EQ(janela.perguntas, 0);
}

// The guard on the wire, through the HTTP host on loopback.
class AcessoNoFio : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<THttpHost>(janela);
        StartServer(*host, "0");
        port = host->ListeningPort();
    }
    void TearDown() override {
        host.reset();
        EXPECT_TRUE(WaitForPrintJobs(10s));
    }
    void Regras(const TAcessoTextos& textos) { host->Guarda().SetRegras(CompilarAcesso(textos)); }
    test::Reply Etiqueta(const std::string& headers, const std::string& host = "localhost") {
        return test::Exchange(
            port,
            "GET /datasnap/rest/TServerMethods1/imprimirEtiqueta/%7B%22CODIGO%22%3A%22x%22%7D/ "
            "HTTP/1.1\r\nHost: " +
                host + "\r\n" + headers + "\r\n");
    }

    test::FakeWindow janela;
    std::unique_ptr<THttpHost> host;
    int port = 0;
};

TEST_F(AcessoNoFio, RefusalsAreReadableByThePageAndPrintNothing) {
    Regras(Textos("lista", "http://127.0.0.1:5000"));
    const test::Reply recusado = Etiqueta("Origin: http://127.0.0.1:6000\r\n");
    EXPECT_EQ(recusado.statusLine, "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(
        recusado.body,
        R"({"error":"O site http:\/\/127.0.0.1:6000 n\u00E3o est\u00E1 na lista de sites permitidos"})");
    EXPECT_EQ(recusado.Header("Access-Control-Allow-Origin"), "http://127.0.0.1:6000");
    EXPECT_EQ(recusado.Header("Access-Control-Allow-Credentials"), "true");
    EXPECT_EQ(Etiqueta("Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\n").statusLine,
              "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(Etiqueta("Sec-Fetch-Site: same-origin\r\n", "evil.example:" + std::to_string(port)).statusLine,
              "HTTP/1.1 403 Forbidden");
    // Echo and preflights are never guarded; the preflight lets the page send its token.
    EXPECT_EQ(
        test::Get(port, "/datasnap/rest/TServerMethods1/EchoString/a/", "Origin: http://127.0.0.1:6000\r\n")
            .body,
        R"({"result":["a"]})");
    const test::Reply preflight = test::Request(
        port, "OPTIONS", "/datasnap/rest/TServerMethods1/imprimirEtiqueta/x/",
        "Origin: http://127.0.0.1:6000\r\nAccess-Control-Request-Headers: authorization,pragma\r\n");
    EXPECT_EQ(preflight.statusLine, "HTTP/1.1 204 No Content");
    EXPECT_EQ(preflight.Header("Access-Control-Allow-Headers"), "authorization,pragma");

    const test::Reply permitido = Etiqueta("Origin: http://127.0.0.1:5000\r\n");
    EXPECT_EQ(permitido.body, R"({"result":["{\"RESULT\" : \"OK\"}"]})");
    EXPECT_TRUE(janela.WaitFor("imprimirEtiqueta done"));
    EXPECT_TRUE(WaitForPrintJobs(10s));
    int impressos = 0;
    for (const auto& e : janela.Events()) impressos += e == "imprimirEtiqueta x";
    EXPECT_EQ(impressos, 1);
    const auto atividades = janela.Atividades();
    ASSERT_EQ(atividades.size(), 4u);
    EXPECT_EQ(atividades[0],
              "http://127.0.0.1:6000 imprimirEtiqueta recusado: O site http://127.0.0.1:6000 não está na "
              "lista de sites "
              "permitidos");
    EXPECT_EQ(atividades[1],
              "site desconhecido imprimirEtiqueta recusado: Pedido de uma página de um site "
              "desconhecido (sem Origin) recusado");
    EXPECT_EQ(atividades.back(), "http://127.0.0.1:5000 imprimirEtiqueta permitido");
}

// The question waits on a worker; the one I/O thread goes on answering everyone else.
TEST_F(AcessoNoFio, AQuestionOnScreenHoldsNoOtherClient) {
    host.reset();
    THostOptions umaThread;
    umaThread.ioThreads = 1;
    host = std::make_unique<THttpHost>(janela, umaThread);
    StartServer(*host, "0");
    port = host->ListeningPort();
    janela.podePerguntar = true;
    Regras(Textos("perguntar"));
    auto pendente =
        std::async(std::launch::async, [this] { return Etiqueta("Origin: https://novo.exemplo\r\n"); });
    for (int i = 0; i < 500 && janela.perguntas < 1; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(janela.perguntas, 1);
    EXPECT_EQ(test::Get(port, "/datasnap/rest/TServerMethods1/EchoString/a").body, R"({"result":["a"]})");
    janela.Responder(TRespostaAcesso::Bloquear);
    EXPECT_EQ(pendente.get().statusLine, "HTTP/1.1 403 Forbidden");
}

TEST_F(AcessoNoFio, NamesOfThisMachineAreServedAndOthersRefused) {
    Regras(Textos("perguntar"));
    char nome[256] = {};
    gethostname(nome, sizeof nome - 1);
    const std::string porta = ":" + std::to_string(port);
    for (const std::string& h :
         {"localhost" + porta, "127.0.0.1" + porta, "[::1]" + porta, std::string(nome) + porta})
        EXPECT_EQ(Etiqueta("Sec-Fetch-Site: same-origin\r\n", h).statusLine, "HTTP/1.1 200 OK") << h;
    const test::Reply rebound = Etiqueta("Sec-Fetch-Site: same-origin\r\n", "evil.example" + porta);
    EXPECT_NE(rebound.body.find("evil.example"), std::string::npos);
}

TEST_F(AcessoNoFio, TokenOnEveryGuardedRequest) {
    Regras(Textos("aberta", "", "", "", "abc123"));  // an open policy allows everything, token or not
    EXPECT_EQ(Etiqueta("").statusLine, "HTTP/1.1 200 OK");
    Regras(Textos("lista", "http://127.0.0.1:5000", "", "", "abc123"));
    EXPECT_EQ(Etiqueta("Origin: http://127.0.0.1:5000\r\n").statusLine, "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(Etiqueta("Origin: http://127.0.0.1:5000\r\nAuthorization: Bearer abc123\r\n").statusLine,
              "HTTP/1.1 200 OK");
    EXPECT_EQ(Etiqueta("Authorization: Bearer abc124\r\n").statusLine, "HTTP/1.1 403 Forbidden");
}

}  // namespace
}  // namespace nerra::rest

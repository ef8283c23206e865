// Who may use the devices, as the window sees it: the "[ACESSO]" settings, the question, the
// Acesso and Atividade pages, with the real host on loopback and the offscreen platform.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <thread>

#include "AppTestSupport.h"
#include "JanelaTeste.h"
#include "app/shell/AcessoSettings.h"
#include "app/shell/Form1.h"
#include "app/shell/PaginaAcesso.h"
#include "app/shell/PaginaAtividade.h"
#include "app/shell/PerguntaAcesso.h"
#include "app/shell/ServerWindowAdapter.h"
#include "app/shell/ShellEnvironment.h"
#include "rest/NerraHttpHost.h"

using namespace nerra::app;
using namespace nerra::app::test;
using nerra::rest::TAcessoTextos;
using nerra::rest::TRespostaAcesso;

namespace {

// Reads the whole file. If the file cannot be opened, Qt's readAll returns an empty array, so the
// checks that use it fail instead of crashing.
QByteArray LerArquivo(const QString& nome) {
    QFile f(nome);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Truncate drops any earlier content. The bytes go in exactly as given, so the "\r\n" line ends
// the tests later compare are the ones the program will read.
void EscreverArquivo(const QString& nome, const QByteArray& conteudo) {
    QFile f(nome);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(conteudo);
}

// Serves the event loop until `pronto` holds, or fails after the limit.
template <typename F>
bool Esperar(F pronto, int limiteMs = 5000) {
    // The deadline is fixed once, before the loop. A predicate that already holds returns true at
    // once, even with a limit of zero.
    const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(limiteMs);
    while (!pronto()) {
        if (std::chrono::steady_clock::now() > fim) return false;
        // Letting up to 5 ms of events run is what delivers calls that other threads posted to the
        // main thread, so the window's state can change while the test waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A guarded request: the scale-weight method with the argument "x". The access tests only look at
// its status line.
const char kPeso[] = "/datasnap/rest/TServerMethods1/pesoBalanca/x";

class JanelaAcesso : public JanelaTeste {
protected:
    // App() runs before the base SetUp, which then picks the port and sets the log.
    void SetUp() override {
        App();
        JanelaTeste::SetUp();
    }
    // The cast is unchecked. It needs Criar() to have run, since form is null before that, and it
    // needs JanelaServidor() to hold a TJanelaServidor.
    TJanelaServidor& Janela() { return static_cast<TJanelaServidor&>(form->JanelaServidor()); }
    // Rereads the whole log the base fixture named, so every call sees lines written since the
    // last one.
    QByteArray Log() const { return LerArquivo(pasta.filePath("NerraWebDevices.log")); }
};

}  // namespace

TEST(AcessoConfiguracao, LeEGravaSemPerderOutrasChavesNemSecoes) {
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath("x_bal.ini");
    // Names in any case, a key of the section this program does not know, and other sections.
    EscreverArquivo(
        arquivo,
        "[PATH]\r\nBalanca=3\r\n\r\n[acesso]\r\npolitica=lista\r\nSITES= https://erp.exemplo.com.br , "
        "erp sem esquema\r\nPortaHttps=8443\r\nsemtela=permitir\r\nToken=abc\r\nEnderecos=127.0.0.1,::1\r\n"
        "Nomes=caixa1.loja\r\n\r\n[Outra]\r\nX=1\r\n");
    TAcessoTextos lidos = LerAcesso(arquivo);
    EXPECT_EQ(lidos.politica, "lista");
    EXPECT_EQ(lidos.sites, "https://erp.exemplo.com.br , erp sem esquema");
    EXPECT_EQ(lidos.bloqueados, "");
    EXPECT_EQ(lidos.semTela, "permitir");
    EXPECT_EQ(lidos.token, "abc");
    EXPECT_EQ(lidos.enderecos, "127.0.0.1,::1");
    EXPECT_EQ(lidos.nomes, "caixa1.loja");

    lidos.redes = "192.168.0.0/24";
    lidos.politica = "perguntar";
    GravarAcesso(arquivo, lidos);
    const QByteArray gravado = LerArquivo(arquivo);
    // The section keeps its place after [PATH], and the keys keep the spelling found in the file
    // ("[acesso]", "politica"). Only the value changes.
    EXPECT_TRUE(gravado.startsWith("[PATH]\r\nBalanca=3\r\n\r\n[acesso]\r\npolitica=perguntar\r\n"))
        << gravado.constData();
    EXPECT_TRUE(gravado.contains("\r\nPortaHttps=8443\r\n"));
    // Keys absent from the file are added to the section, Bloqueados with an empty value and then
    // Redes. The unknown PortaHttps line stays.
    EXPECT_TRUE(gravado.contains("\r\nBloqueados=\r\nRedes=192.168.0.0/24\r\n"));
    EXPECT_TRUE(gravado.endsWith("\r\n[Outra]\r\nX=1\r\n")) << gravado.constData();
    const TAcessoTextos relidos = LerAcesso(arquivo);
    // The comparison goes through the table of keys with a pointer to member. A field added to
    // ChavesAcesso is checked here with no change to the test.
    for (const TChaveAcesso& chave : ChavesAcesso())
        EXPECT_EQ(relidos.*chave.campo, lidos.*chave.campo) << chave.nome;

    // A file without the section gets it with every key, as written here.
    const QString novo = pasta.filePath("novo_bal.ini");
    // A new file gets the section in upper case, with all eight keys in table order and empty
    // values.
    GravarAcesso(novo, TAcessoTextos{});
    EXPECT_EQ(LerArquivo(novo),
              "[ACESSO]\r\nPolitica=\r\nSites=\r\nBloqueados=\r\nRedes=\r\nSemTela=\r\nToken=\r\nEnderecos="
              "\r\nNomes=\r\n");
}

TEST(AcessoConfiguracao, RespostaLembradaGuardaAGrafiaEOsItensComErro) {
    TAcessoTextos atuais;
    atuais.politica = "Perguntar";
    atuais.sites = "HTTPS://ERP.Exemplo.com.br, erp.sem.esquema";
    atuais.bloqueados = "10.0.0.0/33";
    atuais.redes = "192.168.0.0/24";
    atuais.semTela = "talvez";       // malformed and not changed: stays as typed
    atuais.enderecos = "localhost";  // malformed: the rules listen on loopback, the file keeps it

    nerra::rest::TAcessoRegras regras = nerra::rest::CompilarAcesso(atuais);
    // The four errors are the site without a scheme, the /33 prefix, "talvez" and "localhost".
    // "Perguntar" and the upper-case HTTPS site compile.
    ASSERT_EQ(regras.erros.size(), 4u);
    regras.sites.push_back("https://novo.exemplo");
    regras.sitesBloqueados.push_back("https://mau.exemplo");
    // Texts already present are kept as typed, malformed items included. Entries that exist only
    // in the rules are appended. The list is joined again with bare commas, which is why ",
    // erp.sem.esquema" loses its blank.
    const TAcessoTextos mesclados = MesclarAcesso(atuais, regras);
    EXPECT_EQ(mesclados.politica, "Perguntar");
    EXPECT_EQ(mesclados.sites, "HTTPS://ERP.Exemplo.com.br,erp.sem.esquema,https://novo.exemplo");
    EXPECT_EQ(mesclados.bloqueados, "10.0.0.0/33,https://mau.exemplo");
    EXPECT_EQ(mesclados.redes, "192.168.0.0/24");
    EXPECT_EQ(mesclados.semTela, "talvez");
    EXPECT_EQ(mesclados.enderecos, "localhost");
    // The merged texts mean what the rules say.
    const auto recompiladas = nerra::rest::CompilarAcesso(mesclados);
    EXPECT_EQ(recompiladas.sites, regras.sites);
    EXPECT_EQ(recompiladas.sitesBloqueados, regras.sitesBloqueados);
    EXPECT_EQ(recompiladas.enderecos, regras.enderecos);

    // A network client remembered.
    regras = nerra::rest::CompilarAcesso(atuais);
    regras.redes.push_back(*nerra::rest::LerRede("10.1.2.3"));
    EXPECT_EQ(MesclarAcesso(atuais, regras).redes, "192.168.0.0/24,10.1.2.3");
}

TEST(AcessoConfiguracao, TokenGeradoTem32LetrasOuDigitosDiferentesACadaVez) {
    const QString a = GerarToken(), b = GerarToken();
    EXPECT_EQ(a.size(), 32);
    EXPECT_NE(a, b);
    // Each character is an ASCII letter or digit, since the code is checked to be below 128.
    for (const QChar c : a) EXPECT_TRUE(c.isLetterOrNumber() && c.unicode() < 128) << a.toStdString();
}

TEST_F(JanelaAcesso, ConfiguracaoComErroNaoAbreOAcessoEApareceNoLogENaJanela) {
    EscreverArquivo(Arquivo(),
                    "[ACESSO]\r\nPolitica=aberto\r\nSites=https://erp.exemplo.com.br,erp.exemplo\r\n"
                    "Redes=192.168.0.0/33\r\nEnderecos=127.0.0.1\r\n");
    TForm1& f = Criar();
    ASSERT_TRUE(f.Servidor().Active());
    const auto regras = f.Servidor().Guarda().Regras();
    // "aberto" is not a policy the code accepts, so the rules fall back to Perguntar.
    EXPECT_EQ(regras.politica, nerra::rest::TPolitica::Perguntar);  // a typo never opens the server
    // Only the well-formed site enters the rules. The malformed site and the /33 network are
    // dropped from the compiled rules.
    EXPECT_EQ(regras.sites, std::vector<std::string>{"https://erp.exemplo.com.br"});
    EXPECT_TRUE(regras.redes.empty());
    EXPECT_EQ(f.Servidor().Bindings(), std::vector<std::string>{"127.0.0.1"});

    // Each malformed item is named both in the log and in the error label.
    for (const char* parte : {"aberto", "erp.exemplo", "192.168.0.0/33"}) {
        EXPECT_TRUE(Log().contains(parte)) << parte;
        EXPECT_TRUE(f.PaginaAcesso->lblErros->text().contains(parte)) << parte;
    }
    EXPECT_FALSE(f.PaginaAcesso->lblErros->isHidden());
    // The malformed site is listed, marked, and can be removed.
    QListWidget* sites = f.PaginaAcesso->lstSites->lista;
    // The page lists both sites as written. The malformed one, at row 1, carries a tooltip.
    ASSERT_EQ(sites->count(), 2);
    EXPECT_EQ(sites->item(1)->text(), "erp.exemplo");
    EXPECT_FALSE(sites->item(1)->toolTip().isEmpty());
    sites->setCurrentRow(1);
    // Removing rewrites the file at once, with only the good site left.
    f.PaginaAcesso->lstSites->btnRemover->click();
    EXPECT_EQ(LerAcesso(Arquivo()).sites, "https://erp.exemplo.com.br");
    EXPECT_FALSE(f.PaginaAcesso->lblErros->text().contains("erp.exemplo»"));
}

TEST_F(JanelaAcesso, PerguntaRespondidaPorCadaBotaoOuSemResposta) {
    TForm1& f = Criar();
    TJanelaServidor& janela = Janela();
    // A 300 ms limit keeps the time-out case short, well inside Esperar's 5 s.
    janela.SetTempoPergunta(std::chrono::milliseconds(300));
    struct Caso {
        const char* nome;
        std::function<void(TPerguntaAcesso&)> agir;  // nothing: the time limit closes it
        TRespostaAcesso esperada;
    };
    const Caso casos[] = {
        {"Permitir", [](TPerguntaAcesso& p) { p.btnPermitir->click(); }, TRespostaAcesso::Permitir},
        {"Bloquear", [](TPerguntaAcesso& p) { p.btnBloquear->click(); }, TRespostaAcesso::Bloquear},
        {"Só agora", [](TPerguntaAcesso& p) { p.btnSoAgora->click(); }, TRespostaAcesso::SoAgora},
        {"fechada", [](TPerguntaAcesso& p) { p.close(); }, TRespostaAcesso::SemResposta},
        {"tempo esgotado", nullptr, TRespostaAcesso::SemResposta},
    };
    for (const Caso& caso : casos) {
        std::atomic<int> respostas{0};
        // The answer starts as Permitir. The separate counter is what shows that the callback ran
        // at all.
        std::atomic<TRespostaAcesso> resposta{TRespostaAcesso::Permitir};
        // Asked from a worker thread, which gets its call back at once.
        std::thread([&] {
            janela.PerguntarAcesso("https://loja.exemplo",
                                   "O site https://loja.exemplo quer imprimir e usar a balança "
                                   "deste computador.",
                                   [&](TRespostaAcesso r) {
                                       resposta = r;
                                       ++respostas;
                                   });
        }).join();
        ASSERT_TRUE(Esperar([&] { return janela.PerguntaAberta() != nullptr; })) << caso.nome;
        TPerguntaAcesso& pergunta = *janela.PerguntaAberta();
        EXPECT_TRUE(pergunta.isVisible());
        EXPECT_EQ(pergunta.lblPergunta->text(),
                  QString::fromUtf8(
                      "O site https://loja.exemplo quer imprimir e usar a balança deste computador."));
        if (caso.agir) caso.agir(pergunta);
        // The test waits for both things, the callback and the question gone, so the next case
        // starts with no dialog open.
        ASSERT_TRUE(Esperar([&] { return respostas > 0 && !janela.PerguntaAberta(); })) << caso.nome;
        // The predicate never holds, so this always returns false after 20 ms. It works only as a
        // timed event pump.
        Esperar([] { return false; }, 20);  // a second answer would come now
        // Each question is answered exactly once, whichever way it closed.
        EXPECT_EQ(respostas, 1) << caso.nome;
        EXPECT_EQ(resposta, caso.esperada) << caso.nome;
    }
    (void)f;
}

TEST_F(JanelaAcesso, FecharAJanelaRespondeAPerguntaSemResposta) {
    std::atomic<int> respostas{0};
    std::atomic<TRespostaAcesso> resposta{TRespostaAcesso::Permitir};
    auto responder = [&](TRespostaAcesso r) {
        resposta = r;
        ++respostas;
    };
    // Asked, and the window closes before the question is shown.
    Criar();
    // The call is made on the main thread and no events are served, so the question is still
    // pending when the window is destroyed.
    Janela().PerguntarAcesso("https://a.exemplo", "?", responder);
    form.reset();
    // The answer may arrive through the event queue, so events are served once before counting.
    QCoreApplication::processEvents();
    EXPECT_EQ(respostas, 1);
    EXPECT_EQ(resposta, TRespostaAcesso::SemResposta);

    // A request waits for the question on screen when the window closes: closing does not wait
    // for the user, and the request is refused.
    Criar();
    Janela().SetPodePerguntar(true);
    const int p = porta;
    // The request runs on its own thread, since the main thread must serve the question.
    auto pedido =
        std::async(std::launch::async, [p] { return HttpGet(p, kPeso, "Origin: https://a.exemplo\r\n"); });
    ASSERT_TRUE(Esperar([&] { return Janela().PerguntaAberta() != nullptr; }));
    // A QPointer turns null when the dialog object is destroyed. That lets the test see afterwards
    // that the dialog is gone.
    QPointer<TPerguntaAcesso> pergunta = Janela().PerguntaAberta();
    const auto antes = std::chrono::steady_clock::now();
    form.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(5));
    ASSERT_EQ(pedido.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The blanks around 403 match the status code in the status line, not digits elsewhere in the
    // reply.
    EXPECT_NE(pedido.get().find(" 403 "), std::string::npos);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pergunta.isNull());
}

TEST_F(JanelaAcesso, PermitirPelaPerguntaServeOPedidoEFicaGuardado) {
    TForm1& f = Criar();
    Janela().SetPodePerguntar(true);
    // The user answers as soon as the question shows.
    QTimer usuario;
    // The timer fires every 5 ms and clicks Permitir as soon as a question is open, as a user
    // would.
    QObject::connect(&usuario, &QTimer::timeout, [&] {
        if (TPerguntaAcesso* p = Janela().PerguntaAberta()) p->btnPermitir->click();
    });
    usuario.start(5);
    const int p = porta;
    // The request runs while the main thread keeps serving events, which both the timer and the
    // question need.
    const std::string resposta = EnquantoServe(
        [p] { return HttpGet(p, kPeso, "Origin: https://loja.exemplo\r\nSec-Fetch-Site: cross-site\r\n"); });
    EXPECT_NE(resposta.find(" 200 "), std::string::npos) << resposta;
    // The file may be written after the reply arrives, so the test polls for it.
    ASSERT_TRUE(Esperar([&] { return LerAcesso(Arquivo()).sites == "https://loja.exemplo"; }));
    EXPECT_EQ(f.Servidor().Guarda().Regras().sites, std::vector<std::string>{"https://loja.exemplo"});
    ASSERT_EQ(f.PaginaAcesso->lstSites->lista->count(), 1);
    EXPECT_EQ(f.PaginaAcesso->lstSites->lista->item(0)->text(), "https://loja.exemplo");
    // Once remembered, no question.
    usuario.stop();
    EXPECT_NE(
        EnquantoServe([p] { return HttpGet(p, kPeso, "Origin: https://loja.exemplo\r\n"); }).find(" 200 "),
        std::string::npos);
    EXPECT_EQ(Janela().PerguntaAberta(), nullptr);
}

TEST_F(JanelaAcesso, PaginaAcessoValeNaHoraEVaiParaOArquivo) {
    TForm1& f = Criar();
    TPaginaAcesso& pagina = *f.PaginaAcesso;
    auto regras = [&] { return f.Servidor().Guarda().Regras(); };

    // No save button: changing the combo updates the live rules and the file at once.
    pagina.cmbPolitica->setCurrentText("lista");
    EXPECT_EQ(regras().politica, nerra::rest::TPolitica::Lista);
    EXPECT_EQ(LerAcesso(Arquivo()).politica, "lista");
    const int p = porta;
    // The policy is "lista" and no site is listed yet, so the origin is refused.
    EXPECT_NE(
        EnquantoServe([p] { return HttpGet(p, kPeso, "Origin: https://erp.exemplo\r\n"); }).find(" 403 "),
        std::string::npos);

    // Adding: a good site goes in; a malformed one is refused with its reason and not saved.
    pagina.lstSites->edtNovo->setText("https://erp.exemplo");
    pagina.lstSites->btnAdicionar->click();
    EXPECT_EQ(regras().sites, std::vector<std::string>{"https://erp.exemplo"});
    EXPECT_NE(
        EnquantoServe([p] { return HttpGet(p, kPeso, "Origin: https://erp.exemplo\r\n"); }).find(" 200 "),
        std::string::npos);
    // A site without a scheme is refused. The error label names it and the file keeps only the
    // good site.
    pagina.lstSites->edtNovo->setText("erp sem esquema");
    pagina.lstSites->btnAdicionar->click();
    EXPECT_TRUE(pagina.lblErros->text().contains("erp sem esquema"));
    EXPECT_EQ(LerAcesso(Arquivo()).sites, "https://erp.exemplo");
    pagina.lstRedes->edtNovo->setText("192.168.0.0/24");
    pagina.lstRedes->btnAdicionar->click();
    pagina.lstBloqueados->edtNovo->setText("https://mau.exemplo");
    pagina.lstBloqueados->btnAdicionar->click();
    EXPECT_EQ(regras().redes.size(), 1u);
    EXPECT_EQ(regras().sitesBloqueados, std::vector<std::string>{"https://mau.exemplo"});

    // Removing.
    pagina.lstSites->lista->setCurrentRow(0);
    pagina.lstSites->btnRemover->click();
    EXPECT_TRUE(regras().sites.empty());
    EXPECT_EQ(LerAcesso(Arquivo()).sites, "");

    // The token.
    pagina.btnGerarToken->click();
    const std::string token = regras().token;
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(LerAcesso(Arquivo()).token, token);
    EXPECT_EQ(pagina.edtToken->text().toStdString(), token);

    pagina.cmbSemTela->setCurrentText("permitir");
    EXPECT_TRUE(regras().semTelaPermitir);
    pagina.edtNomes->setText("caixa1.loja");
    emit pagina.edtNomes->editingFinished();
    EXPECT_EQ(regras().nomes, std::vector<std::string>{"caixa1.loja"});
    // Bindings stays empty because no addresses have been set yet.
    EXPECT_TRUE(f.Servidor().Bindings().empty());  // no restart for these

    // New addresses: the listener opens again on them, on the same port.
    pagina.edtEnderecos->setText("127.0.0.1");
    emit pagina.edtEnderecos->editingFinished();
    EXPECT_TRUE(f.Servidor().Active());
    EXPECT_EQ(f.Servidor().ListeningPort(), porta);
    EXPECT_EQ(f.Servidor().Bindings(), std::vector<std::string>{"127.0.0.1"});
    // Calling the idle handler directly refreshes the state label without running the loop.
    f.ApplicationEvents1Idle();
    // The first line is the HTTP listener; HTTPS says its own state below it.
    EXPECT_EQ(f.lblEstadoServidor->text().section(u'\n', 0, 0),
              QStringLiteral("Ouvindo em http://127.0.0.1:%1").arg(porta));
    // Several addresses are joined with " e ", and an IPv6 address goes in brackets before the
    // port.
    EXPECT_EQ(UrlsDeEscuta({"127.0.0.1", "::1"}, 8081), "http://127.0.0.1:8081 e http://[::1]:8081");

    const TAcessoTextos salvos = LerAcesso(Arquivo());
    EXPECT_EQ(salvos.politica, "lista");
    EXPECT_EQ(salvos.redes, "192.168.0.0/24");
    EXPECT_EQ(salvos.bloqueados, "https://mau.exemplo");
    EXPECT_EQ(salvos.semTela, "permitir");
    EXPECT_EQ(salvos.nomes, "caixa1.loja");
    EXPECT_EQ(salvos.enderecos, "127.0.0.1");
    // The scale settings of the first start are still there.
    EXPECT_TRUE(LerArquivo(Arquivo()).startsWith("[PATH]\r\nBalanca=0\r\n"));

    f.PageControl1->setCurrentWidget(&pagina);
    // The screenshot goes to /tmp so someone can look at it.
    f.grab().save(QStringLiteral("/tmp/nerra-form1-acesso.png"));
}

TEST_F(JanelaAcesso, AtividadeMaisRecentePrimeiroEFalhasDeImpressao) {
    TForm1& f = Criar();
    TJanelaServidor& janela = Janela();
    const auto agora = std::chrono::system_clock::now();
    std::thread([&] {
        // There are 502 entries, two more than the table keeps. Odd indexes are refusals.
        for (int i = 0; i < 502; ++i)
            janela.AtividadeRegistrada({agora + std::chrono::seconds(i),
                                        "https://s" + std::to_string(i) + ".exemplo", "pesoBalanca",
                                        i % 2 ? "recusado: x" : "permitido"});
    }).join();
    QTableWidget* tabela = f.PaginaAtividade->tabela;
    // The table caps at 500 rows with the newest on top: s501 is row 0 and s2 is row 499, so s0
    // and s1 were dropped.
    ASSERT_TRUE(Esperar([&] { return tabela->rowCount() == 500; }));
    EXPECT_EQ(tabela->item(0, 1)->text(), "https://s501.exemplo");
    EXPECT_EQ(tabela->item(0, 2)->text(), "pesoBalanca");
    EXPECT_EQ(tabela->item(0, 3)->text(), "recusado: x");
    EXPECT_EQ(tabela->item(499, 1)->text(), "https://s2.exemplo");
    // The log line reads "origin method: result".
    EXPECT_TRUE(Log().contains("https://s501.exemplo pesoBalanca: recusado: x"));

    // A print job that failed long after its request was answered.
    std::thread([&] { janela.JobFailed("TCupomTread", "impressora sem papel"); }).join();
    ASSERT_TRUE(Esperar([&] { return tabela->item(0, 3)->text() == "falhou: impressora sem papel"; }));
    EXPECT_EQ(tabela->item(0, 1)->text(), "cupom");
    EXPECT_EQ(tabela->item(0, 2)->text(), "imprimirCupom");
    EXPECT_EQ(tabela->rowCount(), 500);

    // A guarded request through the host lands there too.
    const int p = porta;
    // A request without an Origin header appears with origin "local".
    EnquantoServe([p] { return HttpGet(p, kPeso, ""); });
    ASSERT_TRUE(Esperar([&] { return tabela->item(0, 1)->text() == "local"; }));
    EXPECT_EQ(tabela->item(0, 2)->text(), "pesoBalanca");

    f.PageControl1->setCurrentWidget(f.PaginaAtividade);
    f.grab().save(QStringLiteral("/tmp/nerra-form1-atividade.png"));
}

// The client-print window on the offscreen platform with the real web engine, loading pages from
// a loopback server and printing to the private CUPS (default queue "Etiqueta").
#include "app/clientprint/Form2.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <memory>
#include <set>

#include "PaginasTeste.h"
#include "app/clientprint/ClientPrintSettings.h"
#include "app/shell/ShellEnvironment.h"
#include "printing/PrinterChooser.h"

using namespace nerra::app;
using nerra::app::test::TPagina;
using nerra::app::test::TServidorPaginas;

namespace {

// Print jobs for the "Etiqueta" queue land as files in this folder. If NERRA_TESTBED_CAPTURE is
// unset, the path becomes "/Etiqueta".
QString PastaCaptura() {
    return qEnvironmentVariable("NERRA_TESTBED_CAPTURE") + QStringLiteral("/Etiqueta");
}

// Only names matching job-*.bin count. They come back as a set so the fixture can subtract the
// snapshot taken in SetUp.
std::set<QString> JobsNaCaptura() {
    const QStringList nomes = QDir(PastaCaptura()).entryList({QStringLiteral("job-*.bin")}, QDir::Files);
    return {nomes.begin(), nomes.end()};
}

// A file that cannot be opened reads as empty, so a missing log and an empty log look the same to
// the checks.
QByteArray LerArquivo(const QString& arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ClientPrint : public ::testing::Test {
protected:
    // home/Nerra must exist before a run because PastaLog sits under it; one test deletes it on
    // purpose. The job snapshot is taken first, so jobs left by earlier tests are never counted.
    void SetUp() override {
        ASSERT_TRUE(pasta.isValid());
        QDir(pasta.path()).mkpath(QStringLiteral("home/Nerra"));
        DefinirLogAplicacao(pasta.filePath(QStringLiteral("NerraWebDevices.log")));
        antes = JobsNaCaptura();
        servidor.Html("/a", "<html><body><pre>Pagina A</pre></body></html>");
        // Page B holds a tab and ":)", which the first test expects to come out as a tab and STX.
        servidor.Html("/b", "<html><body><pre>B1\nB2\t:)X</pre></body></html>");
    }
    // The application log points into the temporary folder, which is removed after the test;
    // resetting it keeps later writes from going there.
    void TearDown() override { DefinirLogAplicacao(QString()); }

    QString Ini() const { return pasta.filePath(QStringLiteral("NerraWebDevices.ini")); }
    QString PastaLog() const { return pasta.filePath(QStringLiteral("home/Nerra/PrintLog")); }
    // The form gets a single parameter, "URL1?URL2". With TipoPrint 1 it loads URL 2, and with
    // TipoPrint 2 it loads URL 1.
    QString Argumento(const QString& url1, const QString& url2) const {
        return servidor.Url(url1) + QStringLiteral("?") + servidor.Url(url2);
    }
    // This must run before Rodar. The first test skips it and checks the defaults the form writes
    // itself.
    void Configurar(int tipoPrint, int autoPrint, int salveLog) const {
        GravarConfiguracaoClientPrint(Ini(), {tipoPrint, autoPrint, salveLog});
    }

    // SemTela makes the window close on its own after printing or failing, which is what Rodar
    // waits for.
    TOpcoesForm2 Opcoes(const QString& parametro) const {
        TOpcoesForm2 o;
        o.Parametro = parametro;
        o.ArquivoConfiguracao = Ini();
        o.PastaLogImpressao = PastaLog();
        o.TempoLimiteCargaS = 30;
        o.SemTela = true;
        return o;
    }

    // Creates the window and runs the event loop until it closes; `antesDeFechar` sees it then.
    bool Rodar(const TOpcoesForm2& o, const std::function<void(TForm2&)>& antesDeFechar = {},
               int limiteMs = 40000) {
        // The form lives only until Rodar returns. antesDeFechar is the last chance to read its
        // widgets.
        auto form = std::make_unique<TForm2>(o);
        QEventLoop loop;
        bool fechou = false;
        // Messages pile up in the fixture across every Rodar call in the same test.
        QObject::connect(form.get(), &TForm2::Mensagem, [this](const QString& m) { mensagens << m; });
        QObject::connect(form.get(), &TForm2::Fechada, [&] {
            fechou = true;
            if (antesDeFechar) antesDeFechar(*form);
            loop.quit();
        });
        // If the form never emits Fechada, the loop ends here and Rodar answers false.
        QTimer::singleShot(limiteMs, &loop, &QEventLoop::quit);
        relogio.start();
        if (!fechou) loop.exec();
        return fechou;
    }

    // The jobs printed since the test began, in job order, once `esperados` have arrived.
    std::vector<QByteArray> Jobs(size_t esperados) const {
        // This polls up to 100 times at 50 ms, about 5 s. When zero jobs are expected, it still
        // waits at least 10 rounds (about 0.5 s), so a late job can show up and fail an "empty"
        // check.
        std::vector<QString> novos;
        for (int tentativa = 0; tentativa < 100; ++tentativa) {
            novos.clear();
            for (const QString& n : JobsNaCaptura())
                if (!antes.count(n)) novos.push_back(n);
            if (novos.size() >= esperados && (esperados > 0 || tentativa >= 10)) break;
            QThread::msleep(50);
        }
        // The name is cut down to its number, so "job-12.bin" becomes 12. Sorting by number puts
        // job-10 after job-9, which the set's string order would not.
        std::sort(novos.begin(), novos.end(), [](const QString& a, const QString& b) {
            return a.mid(4).chopped(4).toInt() < b.mid(4).chopped(4).toInt();
        });
        std::vector<QByteArray> jobs;
        for (const QString& n : novos) jobs.push_back(LerArquivo(PastaCaptura() + "/" + n));
        return jobs;
    }

    QString LogAplicacao() const {
        return QString::fromUtf8(LerArquivo(pasta.filePath("NerraWebDevices.log")));
    }

    QTemporaryDir pasta;
    TServidorPaginas servidor;
    std::set<QString> antes;
    QStringList mensagens;
    QElapsedTimer relogio;
};

// No ini exists, so the defaults apply. Only /b is requested and printed. Each line break becomes
// CRLF and a final CRLF is added.
TEST_F(ClientPrint, Url2ImpressaSozinhaComConfiguracaoNova) {
    ASSERT_TRUE(Rodar(Opcoes(Argumento("/a", "/b"))));
    const auto jobs = Jobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], QByteArray("B1\r\nB2\t\x02X\r\n"));  // tab kept, ":)" as STX
    EXPECT_TRUE(servidor.Pedidos().contains("/b"));
    EXPECT_FALSE(servidor.Pedidos().contains("/a"));
    EXPECT_EQ(mensagens, QStringList{"fim"});
    // The form writes the defaults back in this exact sectioned, CRLF form.
    EXPECT_EQ(LerArquivo(Ini()), QByteArray("[PATH]\r\nTipoPrint=1\r\nAutoPrint=1\r\nSalveLog=0\r\n"));
    // The log folder is created even when SalveLog is off, but stays empty.
    EXPECT_TRUE(QDir(PastaLog()).exists());
    EXPECT_TRUE(QDir(PastaLog()).isEmpty());  // no log without SalveLog
}

// TipoPrint 2 switches the printed page to URL 1. The check box is checked and the colour differs
// from (0,128,128). The setting is not overwritten afterwards.
TEST_F(ClientPrint, ImpressaoRemotaCarregaUrl1) {
    Configurar(2, 1, 0);
    bool marcada = false;
    QColor cor;
    ASSERT_TRUE(Rodar(Opcoes(Argumento("/a", "/b")), [&](TForm2& f) {
        marcada = f.CheckBox1->isChecked();
        cor = f.Cor();
    }));
    const auto jobs = Jobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], QByteArray("Pagina A\r\n"));
    EXPECT_TRUE(marcada);
    EXPECT_NE(cor, QColor(0, 128, 128));
    EXPECT_EQ(LerConfiguracaoClientPrint(Ini()).TipoPrint, 2);
}

// The separator line splits the text into two jobs and disappears from both. The frame's own load
// must not start a third.
TEST_F(ClientPrint, SeparadorFazDuasEtiquetasEQuadroNaoImprimeDeNovo) {
    servidor.Html(
        "/duas",
        "<html><body><pre>A\n#@QUEBRAR_ETIQUETA@#\nB</pre><iframe src=\"/quadro\"></iframe></body></html>");
    servidor.Html("/quadro", "<html><body>quadro</body></html>");
    ASSERT_TRUE(Rodar(Opcoes(Argumento("/a", "/duas"))));
    const auto jobs = Jobs(2);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0], QByteArray("A\r\n"));
    EXPECT_EQ(jobs[1], QByteArray("B\r\n"));
    EXPECT_EQ(mensagens, QStringList{"fim"});
}

// The text appears 400 ms after the load event, so the form must take the page text later than
// that event to print it.
TEST_F(ClientPrint, TextoEscritoPorScriptDepoisDaCarga) {
    servidor.Html("/js",
                  "<html><body><script>window.addEventListener('load', function () {"
                  " setTimeout(function () { document.body.innerHTML = '<pre>JS1\\nJS2</pre>'; }, 400); });"
                  "</script></body></html>");
    ASSERT_TRUE(Rodar(Opcoes(Argumento("/a", "/js"))));
    const auto jobs = Jobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], QByteArray("JS1\r\nJS2\r\n"));
}

// The UTF-8 "é" reaches the printer as the single byte 0xE9. The log file name is a millisecond
// timestamp plus the URL 1 path after "/print/", here "_123".
TEST_F(ClientPrint, SalveLogGravaOTextoEmCp1252) {
    Configurar(1, 1, 1);
    servidor.Html("/log", "<html><body><pre>Ol\xC3\xA9 :)\nL2</pre></body></html>");
    ASSERT_TRUE(Rodar(Opcoes(Argumento("/print/123", "/log"))));
    const auto jobs = Jobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], QByteArray("Ol\xE9 \x02\r\nL2\r\n"));
    const QStringList logs = QDir(PastaLog()).entryList(QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(QRegularExpression("^\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d{3}_123$")
                    .match(logs[0])
                    .hasMatch())
        << logs[0].toStdString();
    // The log keeps ":)" because it is written before ":)" is replaced by STX.
    EXPECT_EQ(LerArquivo(PastaLog() + "/" + logs[0]), QByteArray("Ol\xE9 :)\r\nL2\r\n"));  // saved before STX
}

TEST_F(ClientPrint, NomeDeLogPerigosoFicaNaPastaEImprime) {
    Configurar(1, 1, 1);
    // Quoted, so URL 1 may hold "?"; after "print/" it tries to climb out of the folder.
    const QString arg = "\"" + servidor.Url("/print/../../fora?q=1") + "\"?" + servidor.Url("/b");
    ASSERT_TRUE(Rodar(Opcoes(arg)));
    EXPECT_EQ(Jobs(1).size(), 1u);
    const QStringList logs = QDir(PastaLog()).entryList(QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(logs[0].endsWith("_.._.._fora_q=1")) << logs[0].toStdString();
    EXPECT_EQ(QDir(pasta.filePath("home")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"Nerra"});
    EXPECT_EQ(QDir(pasta.filePath("home/Nerra")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"PrintLog"});
}

TEST_F(ClientPrint, PastaDeLogSemPaiNaoImprimeComSalveLog) {
    // With the parent gone and SalveLog on, nothing prints and no "fim" is sent. The reason goes
    // to the application log, and the folder is not recreated.
    QDir(pasta.filePath("home/Nerra")).removeRecursively();
    Configurar(1, 1, 1);
    ASSERT_TRUE(Rodar(Opcoes(Argumento("/a", "/b"))));
    EXPECT_TRUE(Jobs(0).empty());
    EXPECT_TRUE(mensagens.filter("fim").isEmpty());
    EXPECT_TRUE(LogAplicacao().contains("log de impressão")) << LogAplicacao().toStdString();
    EXPECT_FALSE(QDir(PastaLog()).exists());

    // Without SalveLog the missing folder does not matter.
    Configurar(1, 1, 0);
    // The snapshot is still from SetUp. Since the first run printed nothing, exactly one new job
    // is expected.
    ASSERT_TRUE(Rodar(Opcoes(Argumento("/a", "/b"))));
    EXPECT_EQ(Jobs(1).size(), 1u);
}

TEST_F(ClientPrint, CancelarNaoImprimeEFecha) {
    nerra::printing::TScriptedPrinterChooser escolha;
    // The scripted chooser cancels on its first call. The run must close with no job and no
    // message at all, not even "fim".
    escolha.Cancelar();
    TOpcoesForm2 o = Opcoes(Argumento("/a", "/b"));
    o.Escolher = &escolha;
    ASSERT_TRUE(Rodar(o));
    EXPECT_EQ(escolha.Chamadas(), 1);
    EXPECT_TRUE(Jobs(0).empty());
    EXPECT_TRUE(mensagens.isEmpty());
}

TEST_F(ClientPrint, AutoPrintDesligadoSemTelaTerminaSemImprimir) {
    Configurar(1, 0, 0);
    QString memo;
    // The memo keeps the page text as loaded, with LF line breaks and ":)" untouched. The reason
    // for not printing is logged under "AutoPrint".
    ASSERT_TRUE(Rodar(Opcoes(Argumento("/a", "/b")), [&](TForm2& f) { memo = f.Memo1->toPlainText(); }));
    EXPECT_EQ(memo, "B1\nB2\t:)X");  // loaded, not printed
    EXPECT_TRUE(Jobs(0).empty());
    EXPECT_TRUE(LogAplicacao().contains("AutoPrint"));
}

// Each case expects NoLog in its own log file. TempoLimiteS overrides the 30 s load limit.
struct TCasoRuim {
    const char* Nome;
    std::function<QString(TServidorPaginas&)> Argumento;
    const char* NoLog;
    int TempoLimiteS = 30;
};

// With a display a first page that fails leaves the window open with its text, for "P" or
// "Fechar"; nothing prints meanwhile.
TEST_F(ClientPrint, ComTelaAPrimeiraCargaQueFalhaDeixaAJanelaAberta) {
    TOpcoesForm2 o = Opcoes(Argumento(QStringLiteral("/a"), QStringLiteral("/nada")));
    // Without SemTela the form does not close by itself, so the test drives events by hand on a
    // stack-held form.
    o.SemTela = false;
    TForm2 form(o);
    bool fechou = false;
    QObject::connect(&form, &TForm2::Fechada, [&] { fechou = true; });
    QObject::connect(&form, &TForm2::Mensagem, [this](const QString& m) { mensagens << m; });
    QElapsedTimer espera;
    espera.start();
    // This waits until the failure is reported, then watches for one more second that the window
    // neither closes nor prints.
    while (mensagens.filter(QStringLiteral("Nada foi impresso")).isEmpty() && espera.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(mensagens.filter(QStringLiteral("404")).isEmpty()) << mensagens.join(u'|').toStdString();
    espera.restart();
    while (espera.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(fechou);
    EXPECT_TRUE(form.isVisible());
    // After the failure the memo shows the raw parameter.
    EXPECT_EQ(form.Memo1->toPlainText(), o.Parametro);
    EXPECT_TRUE(Jobs(0).empty());
}

TEST_F(ClientPrint, EntradaRuimTerminaSemImprimir) {
    TPagina interminavel{200, "text/html", "<html><body><pre>meia", true};
    servidor.Pagina("/nunca", interminavel);
    servidor.Pagina("/imagem", {200, "image/png",
                                QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQ"
                                                       "VR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==")});
    servidor.Pagina("/grande", {200, "text/plain", QByteArray(9 * 1024 * 1024, 'x')});
    servidor.Pagina("/enorme", {200, "text/plain", QByteArray(50 * 1024 * 1024, 'x')});
    // The server is destroyed on return, so the port it got is free again and connections to it
    // are refused.
    const int portaFechada = [] {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        return s.serverPort();
    }();
    const std::vector<TCasoRuim> casos = {
        {"sem ?", [](TServidorPaginas& s) { return s.Url("/b"); }, "dois URLs"},
        {"recusada",
         [&](TServidorPaginas&) {
             return QStringLiteral("http://127.0.0.1:%1/x?http://127.0.0.1:%1/y").arg(portaFechada);
         },
         "não carregou"},
        {"DNS",
         [](TServidorPaginas&) {
             // Names under .invalid never resolve, so both URLs fail at name lookup.
             return QStringLiteral("http://a.invalid/x?http://nerra-nao-existe.invalid/y");
         },
         "não carregou"},
        {"404", [](TServidorPaginas& s) { return s.Url("/a") + "?" + s.Url("/nada"); }, "404"},
        {"imagem", [](TServidorPaginas& s) { return s.Url("/a") + "?" + s.Url("/imagem"); },
         "não é um documento HTML"},
        {"interminavel", [](TServidorPaginas& s) { return s.Url("/a") + "?" + s.Url("/nunca"); },
         "não carregou em 3 s", 3},
        {"9 MB", [](TServidorPaginas& s) { return s.Url("/a") + "?" + s.Url("/grande"); },
         "caracteres de texto"},
        // Chromium may take longer to load it than the time-out; either way it ends, unprinted.
        {"50 MB", [](TServidorPaginas& s) { return s.Url("/a") + "?" + s.Url("/enorme"); },
         "Nada foi impresso", 10},
    };
    for (const TCasoRuim& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        // A separate log per case means NoLog can only match that case's own output.
        DefinirLogAplicacao(pasta.filePath(QStringLiteral("%1.log").arg(caso.Nome)));
        TOpcoesForm2 o = Opcoes(caso.Argumento(servidor));
        o.TempoLimiteCargaS = caso.TempoLimiteS;
        // The run limit is raised above the 30 s load limit, so a slow failure still closes inside
        // Rodar.
        ASSERT_TRUE(Rodar(o, {}, 60000));
        const QString log =
            QString::fromUtf8(LerArquivo(pasta.filePath(QStringLiteral("%1.log").arg(caso.Nome))));
        EXPECT_TRUE(log.contains(QString::fromUtf8(caso.NoLog))) << log.toStdString();
        // mensagens is never cleared between cases, so this check covers every case run so far.
        EXPECT_TRUE(mensagens.filter("fim").isEmpty());
    }
    EXPECT_TRUE(Jobs(0).empty());
}

}  // namespace

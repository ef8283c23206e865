// The web-engine half of the client-print window: navigation, progress, and reading the page's
// rendered text once it has loaded.
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "app/clientprint/ClientPrintTexto.h"
#include "app/clientprint/Form2.h"
#include "app/shell/ShellEnvironment.h"

namespace nerra::app {

namespace {

// Label pages are small; a page with more text than this is not a label page, and laying it out
// would hold the program for minutes.
constexpr int kLimiteTextoPagina = 8 * 1024 * 1024;
constexpr int kIntervaloLeituraMs = 100;
// After the first page (reloads by "L") there is no load time-out, so the wait for a body ends.
constexpr int kTentativasDepoisDaPrimeira = 100;

// Runs in an isolated world, so the page's own scripts cannot change what we read. Counting text
// nodes first stops early on a huge page, before innerText lays it all out.
QString ScriptTexto() {
    return QStringLiteral(R"((function () {
  var corpo = document.body;
  if (!corpo) return { semCorpo: true };
  var tipo = document.contentType || '';
  var n = 0, w = document.createTreeWalker(corpo, NodeFilter.SHOW_TEXT);
  while (w.nextNode()) {
    n += w.currentNode.nodeValue.length;
    if (n > %1) return { tipo: tipo, grande: true };
  }
  return { tipo: tipo, texto: corpo.innerText };
})())")
        .arg(kLimiteTextoPagina);
}

// Text documents only: Chromium shows images and other files inside a body of its own, whose
// text is not the page's.
bool DocumentoDeTexto(const QString& tipo) {
    return tipo.startsWith(QStringLiteral("text/")) || tipo == QStringLiteral("application/xhtml+xml");
}

QString MotivoDaFalha(const QWebEngineLoadingInfo& info) {
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
        return QStringLiteral("HTTP %1").arg(info.errorCode());
    const QString texto = info.errorString();
    return texto.isEmpty() ? QStringLiteral("erro %1").arg(info.errorCode()) : texto;
}

}  // namespace

void TForm2::CriarNavegador() {
    WebBrowser1 = new QWebEngineView(this);
    WebBrowser1->setGeometry(344, 114, 300, 235);
    connect(WebBrowser1, &QWebEngineView::loadStarted, this, [this] { ++fCarga; });
    connect(WebBrowser1, &QWebEngineView::loadProgress, this,
            [this](int progresso) { WebBrowser1ProgressChange(progresso, 100); });
    connect(WebBrowser1->page(), &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) {
                switch (info.status()) {
                    case QWebEngineLoadingInfo::LoadSucceededStatus:
                        WebBrowser1DocumentComplete(true, {});
                        break;
                    case QWebEngineLoadingInfo::LoadFailedStatus:
                        WebBrowser1DocumentComplete(false, MotivoDaFalha(info));
                        break;
                    case QWebEngineLoadingInfo::LoadStoppedStatus:
                        WebBrowser1DocumentComplete(false, QStringLiteral("carga interrompida"));
                        break;
                    default:
                        break;
                }
            });
}

void TForm2::Navegar(const QString& url) {
    const QUrl endereco = QUrl::fromUserInput(url.trimmed());
    if (!endereco.isValid() || url.trimmed().isEmpty()) {
        ++fCarga;
        WebBrowser1DocumentComplete(false, QStringLiteral("URL inválido: \"%1\"").arg(url));
        return;
    }
    WebBrowser1->setUrl(endereco);
}

void TForm2::WebBrowser1ProgressChange(int progresso, int maximo) {
    if (ProgressBar1->value() == 0) ProgressBar1->setMaximum(maximo);
    ProgressBar1->setValue(progresso);
}

void TForm2::WebBrowser1DocumentComplete(bool carregou, const QString& motivo) {
    if (fFechando || fDesistiu) return;
    const int carga = ++fCarga;
    if (!carregou) {
        const QString texto =
            QStringLiteral("a página %1 não carregou: %2").arg(WebBrowser1->url().toString(), motivo);
        if (fExecutado == 0)
            DesistirDaPrimeiraCarga(texto);
        else
            LogAplicacao(QStringLiteral("clientprint: ") + texto);
        return;
    }
    LerTextoDaPagina(carga, 0);
}

void TForm2::LerTextoDaPagina(int carga, int tentativa) {
    WebBrowser1->page()->runJavaScript(
        ScriptTexto(), QWebEngineScript::ApplicationWorld,
        [this, carga, tentativa](const QVariant& r) { TextoDaPagina(carga, tentativa, r); });
}

void TForm2::TextoDaPagina(int carga, int tentativa, const QVariant& resultado) {
    if (carga != fCarga || fFechando) return;  // a newer navigation took over
    const QVariantMap r = resultado.toMap();
    if (resultado.isNull() || r.value(QStringLiteral("semCorpo")).toBool())
        return LerDeNovo(carga, tentativa);
    const QString tipo = r.value(QStringLiteral("tipo")).toString();
    QString falha;
    if (!DocumentoDeTexto(tipo))
        falha = QStringLiteral("a página %1 não é um documento HTML (%2)")
                    .arg(WebBrowser1->url().toString(), tipo);
    else if (r.value(QStringLiteral("grande")).toBool())
        falha =
            QStringLiteral("a página %1 tem mais de %2 caracteres de texto; não é uma página de etiquetas")
                .arg(WebBrowser1->url().toString())
                .arg(kLimiteTextoPagina);
    if (!falha.isEmpty()) {
        if (fExecutado == 0)
            DesistirDaPrimeiraCarga(falha);
        else
            LogAplicacao(QStringLiteral("clientprint: ") + falha);
        return;
    }
    const QString texto = r.value(QStringLiteral("texto")).toString();
    // The first page may write its text after it has loaded: look again until the load time-out.
    if (texto.isEmpty() && fExecutado == 0) return LerDeNovo(carga, tentativa);
    TextoLido(texto);
}

// No body yet, or no text yet: another look in a moment.
void TForm2::LerDeNovo(int carga, int tentativa) {
    if (fExecutado != 0 && tentativa >= kTentativasDepoisDaPrimeira) return;
    QTimer::singleShot(kIntervaloLeituraMs, this, [this, carga, tentativa] {
        if (carga == fCarga && !fFechando) LerTextoDaPagina(carga, tentativa + 1);
    });
}

void TForm2::TextoLido(const QString& texto) {
    Memo1->setPlainText(NormalizarQuebras(texto));
    if (fExecutado != 0) return;  // frames and reloads only refresh the text
    PrimeiraCargaConcluida();
}

void TForm2::PrimeiraCargaConcluida() {
    fExecutado = 1;
    fTempoLimite->stop();
    ProgressBar1->setValue(ProgressBar1->maximum());
    if (fConfiguracao.AutoPrint == 1) {
        ImprimirComAviso();
    } else if (fOpcoes.SemTela) {
        LogAplicacao(
            QStringLiteral("clientprint: AutoPrint não é 1 e não há tela para pedir a impressão; "
                           "nada foi impresso"));
    }
    // Without a display nobody can press "P" or close the window: the first page is all.
    if (fOpcoes.SemTela && !fFechando) close();
}

void TForm2::DesistirDaPrimeiraCarga(const QString& motivo) {
    if (fDesistiu) return;
    fDesistiu = true;
    fTempoLimite->stop();
    WebBrowser1->stop();
    // Without a display nobody could press "P" or close the window: the program ends. With one,
    // the window stays with its text, as after any page that cannot be read, for the user to
    // print it with "P" or to close it.
    Avisar(QStringLiteral("Nada foi impresso: ") + motivo, true, fOpcoes.SemTela);
    if (fOpcoes.SemTela) close();
}

void TForm2::TempoLimiteCargaEsgotado() {
    if (fExecutado != 0 || fFechando) return;
    ++fCarga;  // a late answer of the page is no longer wanted
    DesistirDaPrimeiraCarga(QStringLiteral("a página %1 não carregou em %2 s")
                                .arg(WebBrowser1->url().toString())
                                .arg(fOpcoes.TempoLimiteCargaS));
}

}  // namespace nerra::app

// The server window's side of access to the devices: the question, the remembered answers and
// the activity record.
#include <QMetaObject>
#include <QThread>
#include <memory>

#include "app/report/ReportViewer.h"
#include "app/shell/Form1.h"
#include "app/shell/PerguntaAcesso.h"
#include "app/shell/ServerWindowAdapter.h"
#include "app/shell/ShellEnvironment.h"

namespace nerra::app {

using rest::TRespostaAcesso;

namespace {

// The guard waits for exactly one answer. A call queued to a window that goes away before it
// runs is destroyed unrun; the last owner of this answers SemResposta then.
class TRespostaUnica {
public:
    explicit TRespostaUnica(std::function<void(TRespostaAcesso)> responder)
        : fResponder(std::move(responder)) {}
    ~TRespostaUnica() { (*this)(TRespostaAcesso::SemResposta); }
    void operator()(TRespostaAcesso resposta) {
        if (fRespondida.exchange(true)) return;
        fResponder(resposta);
    }

private:
    std::function<void(TRespostaAcesso)> fResponder;
    std::atomic<bool> fRespondida{false};
};

// A failed print job on the activity page: its kind where the asker goes (the request was answered
// long ago), and the REST method it ran for.
struct TTrabalho {
    const char* classe;
    const char* tipo;
    const char* metodo;
};
constexpr TTrabalho kTrabalhos[] = {
    {"TEtiquetaTread", "etiqueta", "imprimirEtiqueta"},
    {"TCupomTread", "cupom", "imprimirCupom"},
    {"TEspelhoPontoTread", "espelho de ponto", "imprimirEspelhoPonto"},
};

}  // namespace

void TJanelaServidor::Encerrar() {
    fEncerrada = true;
    if (fPergunta) fPergunta->done(QDialog::Rejected);
}

void TJanelaServidor::NaJanela(std::function<void(TForm1&)> chamada) {
    TForm1* form = fForm.data();
    if (!form || fEncerrada) return;
    QPointer<TForm1> alvo(form);
    // A closing window still serves its queue while it stops the host; it starts nothing then.
    QMetaObject::invokeMethod(
        form,
        [this, alvo, chamada = std::move(chamada)] {
            if (alvo && !fEncerrada) chamada(*alvo);
        },
        Qt::QueuedConnection);
}

bool TJanelaServidor::PodePerguntar() {
    if (fPodePerguntar) return *fPodePerguntar;
    return !IsHeadless();
}

TPerguntaAcesso* TJanelaServidor::PerguntaAberta() const {
    return fPergunta.data();
}

void TJanelaServidor::PerguntarAcesso(const std::string& solicitante, const std::string& pergunta,
                                      std::function<void(TRespostaAcesso)> responder) {
    auto resposta = std::make_shared<TRespostaUnica>(std::move(responder));
    TForm1* form = fForm.data();
    if (!form || fEncerrada) return (*resposta)(TRespostaAcesso::SemResposta);
    const std::chrono::milliseconds limite(fTempoPergunta.load());
    const QString texto = QString::fromStdString(pergunta);
    NaJanela([this, resposta, limite, texto, solicitante](TForm1& janela) {
        // One question on screen: an older one still open (its asker gave up waiting) goes.
        if (fPergunta) fPergunta->done(QDialog::Rejected);
        auto* dialogo = new TPerguntaAcesso(
            texto, limite, [resposta](TRespostaAcesso r) { (*resposta)(r); },
            janela.isVisible() ? &janela : nullptr);
        fPergunta = dialogo;
        LogAplicacao(QStringLiteral("Acesso: perguntando ao usuário sobre ") +
                     QString::fromStdString(solicitante));
        dialogo->show();
        dialogo->raise();
        dialogo->activateWindow();
    });
}

void TJanelaServidor::AcessoAlterado(const rest::TAcessoRegras& regras) {
    NaJanela([regras](TForm1& janela) { janela.AcessoAlterado(regras); });
}

void TJanelaServidor::AtividadeRegistrada(const rest::TAtividade& atividade) {
    fAtividade.Registrar(atividade);
    LogAplicacao(QString::fromStdString(atividade.LinhaDeLog()));
    if (fAtividadePendente.exchange(true)) return;  // the queued refresh shows this one too
    NaJanela([this](TForm1& janela) {
        fAtividadePendente = false;
        janela.AtualizarAtividade();
    });
}

void TJanelaServidor::RegistrarFalha(const std::string& jobClass, const std::string& message) {
    rest::TAtividade atividade{std::chrono::system_clock::now(), jobClass, jobClass, "falhou: " + message};
    for (const TTrabalho& t : kTrabalhos)
        if (jobClass == t.classe) {
            atividade.solicitante = t.tipo;
            atividade.metodo = t.metodo;
        }
    fAtividade.Registrar(atividade);
    const QString aviso = QString::fromStdString(atividade.metodo + " falhou: " + message);
    NaJanela([aviso](TForm1& janela) {
        janela.AtualizarAtividade();
        janela.NotificarFalha(aviso);
    });
}

}  // namespace nerra::app

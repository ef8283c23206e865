#include "app/shell/PerguntaAcesso.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace nerra::app {

using rest::TRespostaAcesso;

TPerguntaAcesso::TPerguntaAcesso(const QString& pergunta, std::chrono::milliseconds limite,
                                 TResponder responder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), fResponder(std::move(responder)) {
    setObjectName(QStringLiteral("PerguntaAcesso"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The browser the request came from is in front; the question must not hide behind it.
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("NerraWebDevices: acesso aos dispositivos"));

    auto* linha = new QHBoxLayout;
    auto* icone = new QLabel;
    icone->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    icone->setAlignment(Qt::AlignTop);
    lblPergunta = new QLabel(pergunta);
    lblPergunta->setWordWrap(true);
    lblPergunta->setTextFormat(Qt::PlainText);  // the site's name is not ours to format
    lblPergunta->setMinimumWidth(320);
    linha->addWidget(icone);
    linha->addWidget(lblPergunta, 1);
    auto* rodape =
        new QLabel(QStringLiteral("«Permitir» e «Bloquear» ficam guardados na página Acesso; "
                                  "«Só agora» vale até o programa ser fechado."));
    rodape->setWordWrap(true);

    auto* botoes = new QDialogButtonBox;
    btnPermitir = botoes->addButton(QStringLiteral("Permitir"), QDialogButtonBox::AcceptRole);
    btnBloquear = botoes->addButton(QStringLiteral("Bloquear"), QDialogButtonBox::RejectRole);
    btnSoAgora = botoes->addButton(QStringLiteral("Só agora"), QDialogButtonBox::ActionRole);
    // A key pressed by chance while typing elsewhere must not give the devices away.
    for (QPushButton* b : {btnPermitir, btnBloquear, btnSoAgora}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    const std::pair<QPushButton*, TRespostaAcesso> respostas[] = {{btnPermitir, TRespostaAcesso::Permitir},
                                                                  {btnBloquear, TRespostaAcesso::Bloquear},
                                                                  {btnSoAgora, TRespostaAcesso::SoAgora}};
    for (const auto& [botao, resposta] : respostas)
        connect(botao, &QPushButton::clicked, this, [this, resposta = resposta] {
            fEscolha = resposta;
            done(QDialog::Accepted);
        });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(linha);
    layout->addWidget(rodape);
    layout->addWidget(botoes);

    // Unanswered, the request waiting for it is refused; the question goes away with it.
    fLimite = new QTimer(this);
    fLimite->setSingleShot(true);
    connect(fLimite, &QTimer::timeout, this, [this] { done(QDialog::Rejected); });
    fLimite->start(limite);
}

TPerguntaAcesso::~TPerguntaAcesso() {
    Responder(TRespostaAcesso::SemResposta);
}

void TPerguntaAcesso::done(int resultado) {
    // Closing the window, Escape and the time limit leave fEscolha at SemResposta.
    fLimite->stop();
    Responder(fEscolha);
    QDialog::done(resultado);
}

void TPerguntaAcesso::Responder(TRespostaAcesso resposta) {
    if (!fResponder) return;
    auto responder = std::move(fResponder);
    fResponder = nullptr;
    responder(resposta);
}

}  // namespace nerra::app

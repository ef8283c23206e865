#pragma once
// The access question: «Permitir», «Bloquear» or «Só agora» for a site or network client that
// wants the devices. It never blocks whoever asked: it answers through a callback, exactly once,
// also when it is closed, times out or is destroyed unanswered (SemResposta).
#include <QDialog>
#include <chrono>
#include <functional>

#include "rest/NerraGuardaAcesso.h"

class QLabel;
class QPushButton;
class QTimer;

namespace nerra::app {

inline constexpr std::chrono::milliseconds kTempoPergunta{60000};

class TPerguntaAcesso : public QDialog {
    Q_OBJECT
public:
    using TResponder = std::function<void(rest::TRespostaAcesso)>;

    // Deletes itself when closed. Show it with show() or open(), never exec() from a worker.
    TPerguntaAcesso(const QString& pergunta, std::chrono::milliseconds limite, TResponder responder,
                    QWidget* parent = nullptr);
    ~TPerguntaAcesso() override;

    void done(int resultado) override;

    QLabel* lblPergunta = nullptr;
    QPushButton* btnPermitir = nullptr;
    QPushButton* btnBloquear = nullptr;
    QPushButton* btnSoAgora = nullptr;

private:
    void Responder(rest::TRespostaAcesso resposta);

    TResponder fResponder;
    rest::TRespostaAcesso fEscolha = rest::TRespostaAcesso::SemResposta;
    QTimer* fLimite = nullptr;
};

}  // namespace nerra::app

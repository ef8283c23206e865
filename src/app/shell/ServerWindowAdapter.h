#pragma once
// The server window as the REST service sees it. HTTP workers and job threads call in; every
// call runs on the main thread (widgets, dialogs and the scale component live there) while the
// caller waits, with QMetaObject::invokeMethod and Qt::BlockingQueuedConnection.
#include <QPointer>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

#include "app/shell/PerguntaAcesso.h"
#include "rest/NerraServerWindow.h"

namespace nerra::app {

class TForm1;

class TJanelaServidor final : public rest::TServerWindow {
public:
    explicit TJanelaServidor(TForm1& form);

    std::u16string ligarBalanca(const rest::TJsonObject* object) override;
    std::u16string desligarBalanca(const rest::TJsonObject* object) override;
    void appToTopStart() override;
    std::u16string imprimirEtiqueta(const rest::TJsonObject& object) override;
    std::u16string imprimirCupom(const rest::TJsonObject& object) override;
    std::u16string imprimirEspelhoPonto(const rest::TJsonObject& object) override;
    std::u16string visualizarCupom(const rest::TJsonObject& object) override;
    void RunOnMainThread(const std::function<void()>& call) override;
    void JobFailed(const std::string& jobClass, const std::string& message) override;

    // Access to the devices. The question is shown on the main thread without waiting for it;
    // the other calls hand their work to the main thread and return.
    bool PodePerguntar() override;
    void PerguntarAcesso(const std::string& solicitante, const std::string& pergunta,
                         std::function<void(rest::TRespostaAcesso)> responder) override;
    void AcessoAlterado(const rest::TAcessoRegras& regras) override;
    void AtividadeRegistrada(const rest::TAtividade& atividade) override;

    // The developer methods (ServerWindowDispositivos.cpp).
    rest::TSistemaInfo SistemaInfo() override;
    rest::TListaImpressoras ListarImpressoras() override;
    void CompletarStatusPos(rest::TImpressoraEstado& impressora) override;
    rest::TLeituraPeso LerPeso() override;

    // The latest guarded requests and failed print jobs. Thread-safe.
    rest::TRegistroAtividade& Atividade() { return fAtividade; }
    // The question on screen, if any (main thread).
    TPerguntaAcesso* PerguntaAberta() const;
    // Tests: how long the question waits for the user, and questions shown even offscreen.
    void SetTempoPergunta(std::chrono::milliseconds tempo) { fTempoPergunta = tempo.count(); }
    void SetPodePerguntar(std::optional<bool> pode) { fPodePerguntar = pode; }

    // The window is going away: later calls raise instead of waiting for it, and an open access
    // question closes unanswered, so that no request waits for it. Main thread.
    void Encerrar();

private:
    TForm1& Form();
    void RegistrarFalha(const std::string& jobClass, const std::string& message);
    // Queues a call to the window's thread; dropped when the window is going away.
    void NaJanela(std::function<void(TForm1&)> chamada);

    QPointer<TForm1> fForm;
    std::atomic<bool> fEncerrada{false};
    rest::TRegistroAtividade fAtividade;
    std::atomic<bool> fAtividadePendente{false};  // one page refresh queued for many entries
    std::atomic<std::chrono::milliseconds::rep> fTempoPergunta{60000};
    std::optional<bool> fPodePerguntar;
    QPointer<TPerguntaAcesso> fPergunta;
};

}  // namespace nerra::app

#pragma once
// The server window as the REST service sees it. HTTP workers and job threads call in; every
// call runs on the main thread (widgets, dialogs and the scale component live there) while the
// caller waits, with QMetaObject::invokeMethod and Qt::BlockingQueuedConnection.
#include <QPointer>
#include <atomic>
#include <functional>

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
    void RunOnMainThread(const std::function<void()>& call) override;
    void JobFailed(const std::string& jobClass, const std::string& message) override;

    // The window is going away: later calls raise instead of waiting for it.
    void Encerrar() { fEncerrada = true; }

private:
    TForm1& Form();

    QPointer<TForm1> fForm;
    std::atomic<bool> fEncerrada{false};
};

}  // namespace nerra::app

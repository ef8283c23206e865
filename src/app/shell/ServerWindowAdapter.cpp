/*
 * Forwards the REST service's device and print calls to the server window on the window's thread,
 * keeping the HTTP or job thread blocked until each call returns. Form() refuses once the window
 * is gone or Encerrar has run, and RunOnMainThread hands that refusal, or any exception from the
 * call, back to the calling thread. The scale and bring-to-front calls catch std::exception and
 * answer with a fixed reply, while the print calls let exceptions reach their caller. JobFailed
 * logs a failed print job and records it on the activity page.
 */
#include "app/shell/ServerWindowAdapter.h"

#include <QMetaObject>
#include <QThread>
#include <exception>
#include <stdexcept>

#include "app/shell/Form1.h"
#include "app/shell/ShellEnvironment.h"
#include "rest/NerraServerMethods.h"

namespace nerra::app {

TJanelaServidor::TJanelaServidor(TForm1& form) : fForm(&form) {}

TForm1& TJanelaServidor::Form() {
    TForm1* form = fForm.data();
    if (!form || fEncerrada) throw std::runtime_error("o servidor está sendo encerrado");
    return *form;
}

void TJanelaServidor::RunOnMainThread(const std::function<void()>& call) {
    TForm1& form = Form();
    // Already on the window's thread: a blocking queued call to its own thread would deadlock, so
    // the call runs directly.
    if (QThread::currentThread() == form.thread()) {
        call();
        return;
    }
    // Both locals are captured by reference, which holds because this thread stays blocked until
    // the queued lambda has run or been discarded.
    std::exception_ptr erro;
    bool executada = false;
    QMetaObject::invokeMethod(
        &form,
        [&] {
            executada = true;
            try {
                call();
            } catch (...) {
                // The exception is carried back rather than escaping into the event loop, so the
                // waiting caller sees it.
                erro = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (erro) std::rethrow_exception(erro);
    // The window was destroyed before the main thread got to the call.
    if (!executada) throw std::runtime_error("o servidor está sendo encerrado");
}

std::u16string TJanelaServidor::ligarBalanca(const rest::TJsonObject* object) {
    // The error reply stands when the window is going away or the call throws; the failure goes
    // only to the log.
    std::u16string resposta = rest::kReplyErroLigar;
    try {
        RunOnMainThread([&] { resposta = Form().ligarBalanca(object); });
    } catch (const std::exception& erro) {
        LogAplicacao(QStringLiteral("ligarBalanca: ") + QString::fromStdString(erro.what()));
    }
    return resposta;
}

std::u16string TJanelaServidor::desligarBalanca(const rest::TJsonObject* object) {
    std::u16string resposta = rest::kReplyErroDesligar;
    try {
        RunOnMainThread([&] { resposta = Form().desligarBalanca(object); });
    } catch (const std::exception& erro) {
        LogAplicacao(QStringLiteral("desligarBalanca: ") + QString::fromStdString(erro.what()));
    }
    return resposta;
}

void TJanelaServidor::appToTopStart() {
    try {
        RunOnMainThread([&] { Form().appToTopStart(); });
    } catch (const std::exception&) {
        // Bringing a closing window forward is pointless; the busy reply still goes out.
    }
}

std::u16string TJanelaServidor::imprimirEtiqueta(const rest::TJsonObject& object) {
    std::u16string resposta;
    // No catch here: a closing window or a failing print routine reaches the caller as an
    // exception.
    RunOnMainThread([&] { resposta = Form().imprimirEtiqueta(object); });
    return resposta;
}

std::u16string TJanelaServidor::imprimirCupom(const rest::TJsonObject& object) {
    std::u16string resposta;
    RunOnMainThread([&] { resposta = Form().imprimirCupom(object); });
    return resposta;
}

std::u16string TJanelaServidor::imprimirEspelhoPonto(const rest::TJsonObject& object) {
    std::u16string resposta;
    RunOnMainThread([&] { resposta = Form().imprimirEspelhoPonto(object); });
    return resposta;
}

void TJanelaServidor::JobFailed(const std::string& jobClass, const std::string& message) {
    // The job's kind in words, as the print routines' own failure lines have it.
    const char* naoImpresso = jobClass == "TEtiquetaTread"       ? "Etiqueta não impressa"
                              : jobClass == "TCupomTread"        ? "Cupom não impresso"
                              : jobClass == "TEspelhoPontoTread" ? "Espelho de ponto não impresso"
                                                                 : "Trabalho não impresso";
    // Logged with the worded kind, then recorded on the activity page, where RegistrarFalha names
    // the REST method instead.
    LogAplicacao(QString::fromStdString(jobClass + ": " + naoImpresso + ": " + message));
    RegistrarFalha(jobClass, message);
}

}  // namespace nerra::app

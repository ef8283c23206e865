#pragma once
// What the REST service needs of the server window. The application's window implements it;
// tests fake it. Every operation may be called from HTTP worker threads and job threads.
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>

#include "device/NerraException.h"
#include "rest/NerraAcesso.h"
#include "rest/NerraAtividade.h"
#include "rest/NerraGuardaAcesso.h"
#include "rest/NerraJsonCommand.h"
#include "rest/NerraMetodosWeb.h"

namespace nerra::rest {

class TServerWindow {
public:
    virtual ~TServerWindow() = default;

    // Busy flag: 0 idle, 1 while a label or timesheet job or a scale command runs. The REST
    // service claims and releases it around those (claim and check are one step, and a job
    // releases it however it ends), so implementations of the operations below leave it alone.
    std::atomic<int> Imprimindo{0};

    // Scale commands, run on the HTTP worker thread. The object is the parsed command text, or
    // null when the text did not parse. They never raise; they answer the reply text. Stopping
    // the host waits for running requests, so these must not wait for the main thread.
    virtual std::u16string ligarBalanca(const TJsonObject* object) = 0;
    virtual std::u16string desligarBalanca(const TJsonObject* object) = 0;

    // Bring the application to the front (the busy reply uses it so the user sees the dialog
    // of the print in progress).
    virtual void appToTopStart() = 0;

    // Print routines, run on the job threads with the parsed command object. They may raise;
    // the job ends quietly then. Their reply text is not used.
    virtual std::u16string imprimirEtiqueta(const TJsonObject& object) = 0;
    virtual std::u16string imprimirCupom(const TJsonObject& object) = 0;
    virtual std::u16string imprimirEspelhoPonto(const TJsonObject& object) = 0;

    // Runs the call on the main thread and waits for it (the jobs' rendezvous with the main
    // thread's message loop before they print).
    virtual void RunOnMainThread(const std::function<void()>& call) = 0;

    // A print job ended with an error that reaches no client (its REST call was answered long
    // ago); the application writes it to its log. Nothing by default.
    virtual void JobFailed(const std::string& jobClass, const std::string& message) {}

    // The receipt of a print command drawn as the configured receipt printer would print it, as a
    // "data:image/png;base64,..." URL. Prints nothing, asks nothing, leaves the busy flag alone.
    // May raise (an external printer model, a missing picture file).
    virtual std::u16string visualizarCupom(const TJsonObject& object) {
        throw Exception("Visualização de cupom indisponível");
    }

    // Access to the devices. Whether a question can be shown to a person now (false headless).
    virtual bool PodePerguntar() { return false; }
    // Shows the access question without waiting for it and calls `responder` once, on any thread,
    // with the answer (SemResposta when the question closed unanswered).
    virtual void PerguntarAcesso(const std::string& solicitante, const std::string& pergunta,
                                 std::function<void(TRespostaAcesso)> responder) {
        responder(TRespostaAcesso::SemResposta);
    }
    // The user's answer changed the rules; the application saves them.
    virtual void AcessoAlterado(const TAcessoRegras& regras) {}
    // A guarded request was answered (or refused); the application logs and shows it.
    virtual void AtividadeRegistrada(const TAtividade& atividade) {}

    // The developer methods, on the HTTP worker thread. They may raise; the message goes to the
    // client in the error envelope. By default this window has no printers and no scale.
    virtual TSistemaInfo SistemaInfo() { return {}; }
    // Read from the print system at each call.
    virtual TListaImpressoras ListarImpressoras() { return {}; }
    // Adds the POS status bits when `impressora` is the receipt printer on a port that answers.
    virtual void CompletarStatusPos(TImpressoraEstado& impressora) {}
    // Reads the scale as the window is set up now, leaving it as it was (the REST service holds
    // the busy flag meanwhile). Errors of the reading come back as the reading's situation.
    virtual TLeituraPeso LerPeso() { throw std::runtime_error("Nenhuma balança neste servidor"); }
};

}  // namespace nerra::rest

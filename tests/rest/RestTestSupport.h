#pragma once
// Test support for the REST service: the shared HTTP client under short names, and a fake server
// window.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "HttpClient.h"
#include "rest/NerraServerWindow.h"
#include "rest/NerraTextUtf.h"

namespace nerra::rest::test {

using Socket = nerra::test::HttpSocket;
using Reply = nerra::test::HttpReply;

inline Reply ParseReply(const std::string& raw) {
    return nerra::test::ParseHttpReply(raw);
}

inline Reply Exchange(int port, const std::string& request, bool ipv6 = false) {
    return nerra::test::HttpExchange(port, request, {.ipv6 = ipv6});
}

inline Reply Request(int port, const std::string& verb, const std::string& target,
                     const std::string& extraHeaders = "") {
    return Exchange(port, nerra::test::HttpRequestText(verb, target, extraHeaders));
}

inline Reply Get(int port, const std::string& target, const std::string& extraHeaders = "") {
    return Request(port, "GET", target, extraHeaders);
}

inline const std::string kRest = "/datasnap/rest/TServerMethods1/";

// A door that threads wait at until a test opens it.
class Gate {
public:
    void Open() {
        std::lock_guard lock(fMutex);
        fOpen = true;
        fChanged.notify_all();
    }
    void Close() {
        std::lock_guard lock(fMutex);
        fOpen = false;
    }
    void Pass() {
        std::unique_lock lock(fMutex);
        fChanged.wait(lock, [this] { return fOpen; });
    }

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    bool fOpen = true;
};

// Records what the service asks of the window. Print routines and scale commands can be held at
// a gate (a printer dialog the user has not answered) and made to fail.
class FakeWindow : public TServerWindow {
public:
    Gate printGate;
    Gate scaleGate;
    std::atomic<bool> printFails{false};
    std::atomic<int> toTopCalls{0};
    std::atomic<int> scaleCallsWaiting{0};
    std::u16string scaleReply = u"{\"RESULT\" : \"OK\"}";
    std::chrono::milliseconds printTime{0};  // how long each print routine takes
    // Label and timesheet routines (the jobs that hold the busy flag) running now, and the most
    // that ever ran at once.
    std::atomic<int> flagJobsRunning{0};
    std::atomic<int> mostFlagJobsAtOnce{0};

    std::u16string ligarBalanca(const TJsonObject* object) override { return Scale("ligarBalanca", object); }
    std::u16string desligarBalanca(const TJsonObject* object) override {
        return Scale("desligarBalanca", object);
    }
    void appToTopStart() override { ++toTopCalls; }
    std::u16string imprimirEtiqueta(const TJsonObject& object) override {
        FlagJob running(*this);
        return Print("imprimirEtiqueta", Utf16ToUtf8(object.Value("CODIGO")));
    }
    std::u16string imprimirCupom(const TJsonObject& object) override {
        return Print("imprimirCupom", Utf16ToUtf8(object.Value("CODIGO")));
    }
    std::u16string imprimirEspelhoPonto(const TJsonObject& object) override {
        FlagJob running(*this);
        std::string names;
        for (const auto& colaborador : object.Objects("COLABORADORES"))
            names +=
                Utf16ToUtf8(colaborador.Value("NOME")) + "/" + Utf16ToUtf8(colaborador.Value("CODIGO")) + ";";
        return Print("imprimirEspelhoPonto", names);
    }
    void RunOnMainThread(const std::function<void()>& call) override {
        call();
        Record("sync");
    }
    void JobFailed(const std::string& jobClass, const std::string& message) override {
        Record("failed " + jobClass + ": " + message);
    }

    // Access questions: shown only when `podePerguntar`; the test answers through `Responder`.
    std::atomic<bool> podePerguntar{false};
    std::atomic<int> perguntas{0};
    bool PodePerguntar() override { return podePerguntar; }
    void PerguntarAcesso(const std::string& solicitante, const std::string& pergunta,
                         std::function<void(TRespostaAcesso)> responder) override {
        {
            std::lock_guard lock(fMutex);
            fResponder = std::move(responder);
        }
        ++perguntas;
        Record("pergunta " + pergunta);
    }
    // Answers the open question, once.
    void Responder(TRespostaAcesso resposta) {
        std::function<void(TRespostaAcesso)> responder;
        {
            std::lock_guard lock(fMutex);
            responder = std::move(fResponder);
            fResponder = nullptr;
        }
        if (responder) responder(resposta);
    }
    void AcessoAlterado(const TAcessoRegras& regras) override {
        std::lock_guard lock(fMutex);
        regrasGravadas = regras;
        ++gravacoes;
    }
    void AtividadeRegistrada(const TAtividade& atividade) override {
        std::lock_guard lock(fMutex);
        fAtividades.push_back(atividade.solicitante + " " + atividade.metodo + " " + atividade.resultado);
    }
    std::vector<std::string> Atividades() {
        std::lock_guard lock(fMutex);
        return fAtividades;
    }
    TAcessoRegras RegrasGravadas() {
        std::lock_guard lock(fMutex);
        return regrasGravadas;
    }
    int gravacoes = 0;

    std::vector<std::string> Events() {
        std::lock_guard lock(fMutex);
        return fEvents;
    }
    // Waits until an event equal to `event` has been recorded.
    bool WaitFor(const std::string& event, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(fMutex);
        return fChanged.wait_for(lock, timeout, [&] {
            for (const auto& e : fEvents)
                if (e == event) return true;
            return false;
        });
    }

private:
    struct FlagJob {
        explicit FlagJob(FakeWindow& window) : window(window) {
            const int now = ++window.flagJobsRunning;
            int most = window.mostFlagJobsAtOnce.load();
            while (now > most && !window.mostFlagJobsAtOnce.compare_exchange_weak(most, now)) {
            }
        }
        ~FlagJob() { --window.flagJobsRunning; }
        FakeWindow& window;
    };

    void Record(const std::string& event) {
        std::lock_guard lock(fMutex);
        fEvents.push_back(event);
        fChanged.notify_all();
    }
    std::u16string Scale(const std::string& name, const TJsonObject* object) {
        Record(name + (object ? " object" : " none") + " busy=" + std::to_string(Imprimindo.load()));
        ++scaleCallsWaiting;
        scaleGate.Pass();
        --scaleCallsWaiting;
        return scaleReply;
    }
    std::u16string Print(const std::string& name, const std::string& text) {
        Record(name + " " + text);
        printGate.Pass();
        if (printTime.count() > 0) std::this_thread::sleep_for(printTime);
        if (printFails) throw std::runtime_error("impressora falhou");
        Record(name + " done");
        return u"{\"RESULT\" : \"OK\"}";
    }

    std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<std::string> fEvents;
    std::function<void(TRespostaAcesso)> fResponder;
    std::vector<std::string> fAtividades;
    TAcessoRegras regrasGravadas;
};

// Fills the host's 32 requests in progress with scale calls held at the window's gate, which it
// closes; the replies come once the test opens the gate. Waits until all 32 are held.
inline std::vector<std::future<Reply>> HoldEveryRequestInProgress(int port, FakeWindow& window) {
    window.scaleGate.Close();
    std::vector<std::future<Reply>> held;
    for (int i = 0; i < 32; ++i)
        held.push_back(
            std::async(std::launch::async, [port] { return Get(port, kRest + "desligarBalanca/x"); }));
    for (int i = 0; i < 500 && window.scaleCallsWaiting < 32; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return held;
}

}  // namespace nerra::rest::test

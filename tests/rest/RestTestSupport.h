#pragma once
// Test support for the REST service: a raw-socket HTTP client and a fake server window.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "rest/NerraServerWindow.h"
#include "rest/NerraTextUtf.h"

namespace nerra::rest::test {

// A connected client socket, closed on scope exit.
class Socket {
public:
    explicit Socket(int port, bool ipv6 = false) {
        fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        if (fd < 0) throw std::runtime_error("socket");
        timeval timeout{20, 0};  // a hung server fails the test instead of hanging it
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        int rc;
        if (ipv6) {
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_port = htons(static_cast<uint16_t>(port));
            address.sin6_addr = in6addr_loopback;
            rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        } else {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        if (rc != 0) {
            ::close(fd);
            throw std::runtime_error("connect");
        }
    }
    ~Socket() { ::close(fd); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool Send(const std::string& data) {
        size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    // Everything until the server closes (or the receive time-out).
    std::string ReadAll() {
        std::string data;
        char buffer[65536];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) data.append(buffer, static_cast<size_t>(n));
        return data;
    }
    int fd;
};

struct Reply {
    std::string raw;
    std::string statusLine;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::string Header(const std::string& name) const {
        for (const auto& [key, value] : headers)
            if (key == name) return value;
        return "<none>";
    }
};

inline Reply ParseReply(const std::string& raw) {
    Reply reply;
    reply.raw = raw;
    const size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) return reply;
    reply.body = raw.substr(end + 4);
    size_t start = 0;
    bool first = true;
    while (start < end) {
        size_t cut = raw.find("\r\n", start);
        if (cut == std::string::npos || cut > end) cut = end;
        const std::string line = raw.substr(start, cut - start);
        if (first) {
            reply.statusLine = line;
            first = false;
        } else {
            const size_t colon = line.find(": ");
            reply.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        }
        start = cut + 2;
    }
    return reply;
}

inline Reply Exchange(int port, const std::string& request, bool ipv6 = false) {
    Socket socket(port, ipv6);
    socket.Send(request);
    return ParseReply(socket.ReadAll());
}

inline Reply Request(int port, const std::string& verb, const std::string& target,
                     const std::string& extraHeaders = "") {
    return Exchange(port, verb + " " + target + " HTTP/1.1\r\nHost: localhost\r\n" + extraHeaders + "\r\n");
}

inline Reply Get(int port, const std::string& target, const std::string& extraHeaders = "") {
    return Request(port, "GET", target, extraHeaders);
}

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

}  // namespace nerra::rest::test

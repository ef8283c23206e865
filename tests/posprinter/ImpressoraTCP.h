#pragma once
// A loopback TCP "printer" for status and information reads: it answers each known query with
// its fixed answer, leaves unknown queries unanswered and records everything it received.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "PosTestUtil.h"

namespace nerra::posprinter::teste {

class ImpressoraTCP {
public:
    // Answers for each query; a query without an answer is read and left unanswered.
    explicit ImpressoraTCP(std::map<Bytes, Bytes> respostas) : fRespostas(std::move(respostas)) {
        fEscuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in end{};
        end.sin_family = AF_INET;
        end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tam = sizeof end;
        if (fEscuta < 0 || ::bind(fEscuta, reinterpret_cast<sockaddr*>(&end), sizeof end) != 0 ||
            ::listen(fEscuta, 4) != 0 || ::getsockname(fEscuta, reinterpret_cast<sockaddr*>(&end), &tam) != 0)
            throw std::runtime_error("servidor de teste");
        fPorta = ntohs(end.sin_port);
        fThread = std::thread([this] { Servir(); });
    }
    ~ImpressoraTCP() {
        fParar = true;
        fThread.join();
        ::close(fEscuta);
    }
    std::string Porta() const { return "TCP:127.0.0.1:" + std::to_string(fPorta); }
    Bytes Recebido() {
        std::lock_guard<std::mutex> l(fMutex);
        return fRecebido;
    }

private:
    void Servir() {
        int conexao = -1;
        Bytes pendente;
        while (!fParar) {
            pollfd p{conexao >= 0 ? conexao : fEscuta, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            if (conexao < 0) {
                conexao = ::accept4(fEscuta, nullptr, nullptr, SOCK_CLOEXEC);
                continue;
            }
            char buf[256];
            const ssize_t n = ::read(conexao, buf, sizeof buf);
            if (n <= 0) {
                ::close(conexao);
                conexao = -1;
                continue;
            }
            pendente.append(buf, static_cast<size_t>(n));
            {
                std::lock_guard<std::mutex> l(fMutex);
                fRecebido.append(buf, static_cast<size_t>(n));
            }
            Responder(conexao, pendente);
        }
        if (conexao >= 0) ::close(conexao);
    }
    // Takes every complete query off the front of what arrived and answers it.
    void ResponderConsultas(int conexao, Bytes& pendente) {
        for (bool achou = true; achou && !pendente.empty();) {
            achou = false;
            for (const auto& [consulta, resposta] : fRespostas) {
                if (pendente.compare(0, consulta.size(), consulta) != 0) continue;
                pendente.erase(0, consulta.size());
                if (!resposta.empty()) (void)!::write(conexao, resposta.data(), resposta.size());
                achou = true;
                break;
            }
        }
    }
    // Bytes that start no query are printed data, dropped one by one; a query cut in two by the
    // network waits for its rest.
    void Responder(int conexao, Bytes& pendente) {
        while (!pendente.empty()) {
            ResponderConsultas(conexao, pendente);
            if (pendente.empty() || InicioDeConsulta(pendente)) return;
            pendente.erase(0, 1);
        }
    }
    bool InicioDeConsulta(const Bytes& pendente) const {
        for (const auto& par : fRespostas)
            if (pendente.size() < par.first.size() && par.first.compare(0, pendente.size(), pendente) == 0)
                return true;
        return false;
    }

    std::map<Bytes, Bytes> fRespostas;
    int fEscuta = -1;
    int fPorta = 0;
    std::atomic<bool> fParar{false};
    std::mutex fMutex;
    Bytes fRecebido;
    std::thread fThread;
};

}  // namespace nerra::posprinter::teste

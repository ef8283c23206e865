#pragma once
// A scale played by the test on the master side of a pseudo-terminal. Each request it receives
// is recorded with its arrival time and answered with the next reply of its script (the last one
// repeats); an empty reply means the scale stays silent.
#include <atomic>
#include <chrono>
#include <cstring>  // PtyPair.h uses strerror
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PtyPair.h"

namespace nerra::test {

class BalancaPty {
public:
    using Relogio = std::chrono::steady_clock;

    explicit BalancaPty(std::vector<std::string> respostas = {}) : fRespostas(std::move(respostas)) {
        fThread = std::thread([this] { Executar(); });
    }
    ~BalancaPty() { Parar(); }

    const std::string& Porta() const { return fPty.SlavePath(); }

    // Bytes sent by the scale without being asked (continuous transmission).
    void Enviar(const std::string& dados) { fPty.Write(dados); }

    std::vector<std::string> Pedidos() const {
        std::lock_guard<std::mutex> lock(fMutex);
        return fPedidos;
    }
    std::vector<Relogio::time_point> Horarios() const {
        std::lock_guard<std::mutex> lock(fMutex);
        return fHorarios;
    }

    // The scale is unplugged: the port side sees a hang-up.
    void Desligar() {
        Parar();
        fPty.CloseMaster();
    }

private:
    void Parar() {
        fParar = true;
        if (fThread.joinable()) fThread.join();
    }

    void Executar() {
        while (!fParar) {
            std::string pedido = fPty.ReadExact(1, 20);
            if (pedido.empty()) continue;
            const auto chegada = Relogio::now();  // before waiting for the rest of the request
            pedido += fPty.Read(0, 5);
            std::string resposta;
            {
                std::lock_guard<std::mutex> lock(fMutex);
                fPedidos.push_back(pedido);
                fHorarios.push_back(chegada);
                if (!fRespostas.empty()) resposta = fRespostas[std::min(fProxima++, fRespostas.size() - 1)];
            }
            if (!resposta.empty()) fPty.Write(resposta);
        }
    }

    PtyPair fPty;
    std::vector<std::string> fRespostas;
    size_t fProxima = 0;
    mutable std::mutex fMutex;
    std::vector<std::string> fPedidos;
    std::vector<Relogio::time_point> fHorarios;
    std::atomic<bool> fParar{false};
    std::thread fThread;
};

}  // namespace nerra::test

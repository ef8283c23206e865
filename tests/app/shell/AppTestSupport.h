#pragma once
// Shared helpers of the application-shell tests: one QApplication per program, free ports, a
// plain HTTP GET, and waiting while the main thread keeps serving queued calls.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "HttpClient.h"

namespace nerra::app::test {

inline QApplication& App() {
    static int argc = 1;
    static char nome[] = "test_app";
    static char* argv[] = {nome, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        a->setQuitOnLastWindowClosed(false);
        return a;
    }();
    return *app;
}

inline int PortaLivre() {
    return nerra::test::FreePort();
}

// GET to 127.0.0.1 with `cabecalhos` (each ending in CRLF); answers the whole reply (status line,
// headers, body); empty when nothing listens.
inline std::string HttpGet(int port, const std::string& target, const std::string& cabecalhos = "") {
    return nerra::test::HttpGet(port, target, cabecalhos).raw;
}

inline std::string Corpo(const std::string& resposta) {
    return nerra::test::ParseHttpReply(resposta).body;
}

// Runs `tarefa` on another thread while this (main) thread serves the event loop, as the
// program's main thread does while HTTP workers wait for it.
template <typename F>
auto EnquantoServe(F tarefa, std::chrono::milliseconds limite = std::chrono::seconds(30)) {
    auto futuro = std::async(std::launch::async, std::move(tarefa));
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (futuro.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        if (std::chrono::steady_clock::now() > fim)
            throw std::runtime_error("time-out waiting for the request");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return futuro.get();
}

}  // namespace nerra::app::test

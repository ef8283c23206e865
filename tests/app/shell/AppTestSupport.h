#pragma once
// Shared helpers of the application-shell tests: one QApplication per program, free ports, a
// plain HTTP GET, and waiting while the main thread keeps serving queued calls.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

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

// A port nobody listens on right now.
inline int PortaLivre() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

// GET to 127.0.0.1; answers the whole reply (status line, headers, body); empty when nothing
// listens.
inline std::string HttpGet(int port, const std::string& target) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval limite{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string resposta;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string pedido =
            "GET " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
        ::send(fd, pedido.data(), pedido.size(), MSG_NOSIGNAL);
        char buffer[65536];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            resposta.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return resposta;
}

inline std::string Corpo(const std::string& resposta) {
    const auto fim = resposta.find("\r\n\r\n");
    return fim == std::string::npos ? std::string() : resposta.substr(fim + 4);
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

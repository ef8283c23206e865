#pragma once
// nerra-scale-sim started as a separate process, the way a user starts it. Its first output line
// is the port; stopping it sends a signal and reaps it, on every path.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace nerra::test {

class SimuladorProcesso {
public:
    // Options as one text, split at blanks.
    SimuladorProcesso(const std::string& programa, const std::string& opcoes) {
        std::vector<std::string> args{programa};
        std::istringstream in(opcoes);
        for (std::string a; in >> a;) args.push_back(a);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        int tubo[2];
        if (::pipe2(tubo, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_adddup2(&acoes, tubo[1], 1);
        const int erro = ::posix_spawn(&fPid, programa.c_str(), &acoes, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&acoes);
        ::close(tubo[1]);
        fSaida = tubo[0];
        if (erro != 0) {
            fPid = -1;
            ::close(fSaida);
            throw std::runtime_error("posix_spawn falhou");
        }
        fPorta = LerLinha(5000);
    }
    ~SimuladorProcesso() { Encerrar(); }
    SimuladorProcesso(const SimuladorProcesso&) = delete;
    SimuladorProcesso& operator=(const SimuladorProcesso&) = delete;

    // The first output line: the slave side of the pseudo-terminal (empty if it never came).
    const std::string& Porta() const { return fPorta; }

    // Stops the simulator with the signal and answers its exit code (-1 if a signal ended it).
    int Encerrar(int sinal = SIGTERM) {
        if (fPid > 0) {
            ::kill(fPid, sinal);
            int status = 0;
            while (::waitpid(fPid, &status, 0) < 0 && errno == EINTR) {
            }
            fPid = -1;
            fCodigo = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (fSaida >= 0) ::close(fSaida);
        fSaida = -1;
        return fCodigo;
    }

private:
    std::string LerLinha(int timeOutMs) {
        std::string linha;
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeOutMs);
        for (;;) {
            const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
                prazo - std::chrono::steady_clock::now());
            pollfd p{fSaida, POLLIN, 0};
            if (resta.count() <= 0 || ::poll(&p, 1, static_cast<int>(resta.count())) <= 0) return {};
            char c = 0;
            if (::read(fSaida, &c, 1) != 1) return {};
            if (c == '\n') return linha;
            linha += c;
        }
    }

    pid_t fPid = -1;
    int fSaida = -1;
    int fCodigo = -1;
    std::string fPorta;
};

}  // namespace nerra::test

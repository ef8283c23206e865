#pragma once
// A real X server for the desktop tests and the screenshots: Xvfb on a display it picks itself
// (-displayfd, so parallel runs never collide), and a system-tray host on it when a test wants
// the notification area. Both are stopped and reaped on every path.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace nerra::app::test {

// Starts a program; with `leituraFd3` it gets the write side of a pipe as fd 3. The program dies
// with the test (PR_SET_PDEATHSIG), so a test killed on a time-out leaves no X server behind.
inline pid_t Lancar(const std::vector<std::string>& args, int* leituraFd3 = nullptr) {
    std::vector<std::string> copia = args;
    std::vector<char*> argv;
    for (auto& a : copia) argv.push_back(a.data());
    argv.push_back(nullptr);
    int tubo[2] = {-1, -1};
    if (leituraFd3 && ::pipe2(tubo, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    const pid_t pai = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != pai) ::_exit(127);
        if (leituraFd3) ::dup2(tubo[1], 3);  // dup2 clears close-on-exec
        // Its chatter would bury the test's own output.
        const int nulo = ::open("/dev/null", O_WRONLY);
        ::dup2(nulo, 1);
        ::dup2(nulo, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (leituraFd3) {
        ::close(tubo[1]);
        *leituraFd3 = tubo[0];
    }
    return pid;
}

inline void Encerrar(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// Xvfb with one 24-bit screen; DISPLAY points at it from construction on (before QApplication).
class TelaX {
public:
    explicit TelaX(int largura = 1280, int altura = 1024) {
        int leitura = -1;
        const std::string tela = std::to_string(largura) + "x" + std::to_string(altura) + "x24";
        fPid = Lancar({"Xvfb", "-displayfd", "3", "-screen", "0", tela, "-nolisten", "tcp", "-noreset"},
                      &leitura);
        std::string numero;
        pollfd p{leitura, POLLIN, 0};
        while (::poll(&p, 1, 15000) > 0) {
            char c;
            if (::read(leitura, &c, 1) != 1 || c == '\n') break;
            numero += c;
        }
        ::close(leitura);
        if (numero.empty()) {
            Encerrar(fPid);
            throw std::runtime_error("o Xvfb não informou a tela");
        }
        fDisplay = ":" + numero;
        ::setenv("DISPLAY", fDisplay.c_str(), 1);
    }
    ~TelaX() { Encerrar(fPid); }
    TelaX(const TelaX&) = delete;
    TelaX& operator=(const TelaX&) = delete;
    const std::string& Display() const { return fDisplay; }

private:
    pid_t fPid = -1;
    std::string fDisplay;
};

// A small system-tray host (trayer, XEmbed) in the bottom right corner of the screen. The caller
// waits until Qt sees it (QSystemTrayIcon::isSystemTrayAvailable()).
class BandejaX {
public:
    BandejaX() {
        fPid = Lancar({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width",
                       "120", "--height", "32", "--SetDockType", "false", "--SetPartialStrut", "false"});
    }
    ~BandejaX() { Parar(); }
    void Parar() { Encerrar(fPid); }
    BandejaX(const BandejaX&) = delete;
    BandejaX& operator=(const BandejaX&) = delete;

private:
    pid_t fPid = -1;
};

}  // namespace nerra::app::test

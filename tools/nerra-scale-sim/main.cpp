// nerra-scale-sim: a scale of any of the 31 models on a pseudo-terminal. It answers each request
// of the model with a well-formed frame for the weight given, or transmits by itself for the
// models that do, so the server, nerra-balanca and the tests can read a scale without hardware.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "common/NerraOpcoes.h"
#include "device/NerraException.h"
#include "scale/NerraBALSimulador.h"

using namespace nerra::scale;
using namespace nerra::tools;
using Relogio = std::chrono::steady_clock;

namespace {

constexpr int IntervaloPadraoMs = 200;
constexpr int EsperaSemLeitorMs = 20;  // how often to look for a program opening the port
constexpr int EsperaEscritaMs = 200;   // a reader that takes nothing for this long loses the frame

const char* const Ajuda =
    "Uso:\n"
    "  nerra-scale-sim --modelo M [--peso KG] [--tara KG] [--instavel N] [--negativo] [--sobrecarga]\n"
    "                  [--link PATH] [--intervalo MS]\n"
    "\n"
    "Simula uma balança do modelo M num pseudo-terminal. A primeira linha da saída é a porta\n"
    "(/dev/pts/N) que o programa leitor deve abrir. Termina com Ctrl+C (SIGINT) ou SIGTERM.\n"
    "\n"
    "  --modelo M       nome do modelo (balToledo, balFilizola, ...) ou ordinal 0-255;\n"
    "                   os genéricos respondem STX, seis dígitos de gramas e ETX\n"
    "                   (leia com --posini 2 --posfim 6)\n"
    "  --peso KG        peso mostrado (padrão 1.000)\n"
    "  --tara KG        tara, nos modelos que a enviam (LucasTec, Toledo 2090N, Toledo 9091)\n"
    "  --instavel N     as N primeiras respostas são de peso instável\n"
    "  --negativo       depois delas, peso negativo\n"
    "  --sobrecarga     depois delas, sobrecarga\n"
    "  --link PATH      cria também este link simbólico para a porta (removido ao terminar)\n"
    "  --intervalo MS   modelos que transmitem sozinhos (%s):\n"
    "                   um quadro a cada MS milissegundos com a porta aberta (padrão 200)\n"
    "  --modelos        lista os modelos com seus números\n"
    "  --version        mostra a versão\n"
    "  --help           mostra esta ajuda\n"
    "\n"
    "Libratek: leia com --posini 8 --posfim 7. Saturno: o peso vai com ponto decimal.\n"
    "Saída: 0 encerrada por sinal; 1 valor recusado ou erro do sistema; 2 opção inválida.\n";

// The help, with the models that transmit by themselves as the model table has them.
std::string TextoDeAjuda() {
    std::string sozinhos;
    for (const auto& m : ModelosBAL())
        if (m.pedido == 0) sozinhos += (sozinhos.empty() ? "" : ", ") + std::string(m.nome).substr(3);
    std::string texto = Ajuda;
    texto.replace(texto.find("%s"), 2, sozinhos);
    return texto;
}

const OpcoesAceitas OpcoesConhecidas = {
    {"--modelo", true},    {"--peso", true},        {"--tara", true},     {"--instavel", true},
    {"--negativo", false}, {"--sobrecarga", false}, {"--link", true},     {"--intervalo", true},
    {"--help", false},     {"--version", false},    {"--modelos", false}, {"-h", false},
};

int Inteiro(const Opcoes& op, const std::string& opcao, int padrao, int minimo) {
    if (!op.count(opcao)) return padrao;
    const std::string& texto = op.at(opcao);
    int32_t v = 0;
    if (texto.empty() || texto[0] == ' ' || !TentarInteiro(texto, v) || v < minimo)
        throw ValorRecusado{"valor inválido para " + opcao + ": " + texto};
    return v;
}

// Kilograms with a point or a comma.
double Quilos(const Opcoes& op, const std::string& opcao, double padrao) {
    if (!op.count(opcao)) return padrao;
    std::string texto = op.at(opcao);
    for (char& c : texto)
        if (c == ',') c = '.';
    double v = 0;
    if (texto.empty() || texto.find_first_of("eE") != std::string::npos || !TentarDecimal(texto, v) || v < 0)
        throw ValorRecusado{"valor inválido para " + opcao + ": " + op.at(opcao)};
    return v;
}

// A descriptor closed on every way out.
class Descritor {
public:
    explicit Descritor(int fd = -1) : fFd(fd) {}
    ~Descritor() {
        if (fFd >= 0) ::close(fFd);
    }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    int Fd() const { return fFd; }

private:
    int fFd;
};

// The symbolic link to the port, removed on the way out if it still points at our port.
class Link {
public:
    Link(std::string caminho, const std::string& alvo) : fCaminho(std::move(caminho)), fAlvo(alvo) {
        struct stat st {};
        if (::lstat(fCaminho.c_str(), &st) == 0) {
            // A link left by an earlier run is replaced; anything else is not ours to remove.
            if (!S_ISLNK(st.st_mode))
                throw ValorRecusado{"--link: " + fCaminho + " já existe e não é um link"};
            ::unlink(fCaminho.c_str());
        }
        if (::symlink(fAlvo.c_str(), fCaminho.c_str()) != 0)
            throw ValorRecusado{"--link: " + fCaminho + ": " + std::strerror(errno)};
    }
    ~Link() {
        char destino[4096];
        const ssize_t n = ::readlink(fCaminho.c_str(), destino, sizeof destino);
        if (n >= 0 && std::string(destino, static_cast<size_t>(n)) == fAlvo) ::unlink(fCaminho.c_str());
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

private:
    std::string fCaminho;
    std::string fAlvo;
};

struct Simulacao {
    char pedido = 0;  // 0: the scale transmits by itself
    int instavel = 0;
    Bytes quadroInstavel;
    Bytes quadroFinal;
    int intervaloMs = IntervaloPadraoMs;
    long enviados = 0;

    const Bytes& Proximo() { return enviados++ < instavel ? quadroInstavel : quadroFinal; }
};

// Writes the frame whole, or drops what a reader that stopped reading has no room for.
void Escrever(int master, const Bytes& quadro) {
    size_t feito = 0;
    while (feito < quadro.size()) {
        const ssize_t n = ::write(master, quadro.data() + feito, quadro.size() - feito);
        if (n > 0) {
            feito += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{master, POLLOUT, 0};
            if (::poll(&p, 1, EsperaEscritaMs) > 0 && (p.revents & POLLOUT)) continue;
        }
        return;  // the reader went away or takes nothing
    }
}

// True while some program has the port open: without one, the master side reports a hang-up.
bool LeitorPresente(int master) {
    pollfd p{master, POLLIN, 0};
    return ::poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
}

int MsAte(Relogio::time_point t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - Relogio::now()).count();
    return ms < 0 ? 0 : static_cast<int>(ms);
}

// Serves the port until a signal arrives.
void Servir(Simulacao& sim, int master, int sinais) {
    bool presente = false;
    Relogio::time_point proximo{};
    for (;;) {
        const bool agora = LeitorPresente(master);
        // A reader that has just opened the port gets its first frame one interval later, as
        // from a scale that was already transmitting.
        if (agora && !presente) proximo = Relogio::now() + std::chrono::milliseconds(sim.intervaloMs);
        presente = agora;
        int espera = -1;
        if (!presente)
            espera = EsperaSemLeitorMs;
        else if (sim.pedido == 0)
            espera = MsAte(proximo);
        pollfd p[2] = {{sinais, POLLIN, 0}, {master, POLLIN, 0}};
        const int n = ::poll(p, presente ? 2 : 1, espera);
        if (n < 0 && errno != EINTR) throw nerra::Exception(std::string("poll: ") + std::strerror(errno));
        if (n > 0 && (p[0].revents & POLLIN)) return;
        if (!presente || (p[1].revents & POLLHUP)) continue;
        if (p[1].revents & POLLIN) {
            char buf[256];
            const ssize_t lidos = ::read(master, buf, sizeof buf);
            for (ssize_t i = 0; i < lidos; ++i)
                if (sim.pedido != 0 && buf[i] == sim.pedido) Escrever(master, sim.Proximo());
        }
        if (sim.pedido == 0 && Relogio::now() >= proximo) {
            Escrever(master, sim.Proximo());
            proximo = Relogio::now() + std::chrono::milliseconds(sim.intervaloMs);
        }
    }
}

Simulacao Preparar(const Opcoes& op) {
    if (!op.count("--modelo")) throw ErroOpcao{"falta --modelo"};
    if (op.count("--negativo") && op.count("--sobrecarga"))
        throw ErroOpcao{"--negativo e --sobrecarga juntos"};
    const TNerraBALModelo modelo = Modelo(op.at("--modelo"));
    const double peso = Quilos(op, "--peso", 1.0);
    const double tara = Quilos(op, "--tara", 0.0);
    Simulacao sim;
    sim.pedido = PedidoSimulado(modelo);
    sim.instavel = Inteiro(op, "--instavel", 0, 0);
    sim.intervaloMs = Inteiro(op, "--intervalo", IntervaloPadraoMs, 1);
    const TEstadoBalanca final = op.count("--negativo")     ? ebNegativo
                                 : op.count("--sobrecarga") ? ebSobrecarga
                                                            : ebEstavel;
    try {
        sim.quadroFinal = QuadroSimulado(modelo, peso, tara, final);
        if (sim.instavel > 0) sim.quadroInstavel = QuadroSimulado(modelo, peso, tara, ebInstavel);
    } catch (const nerra::Exception& e) {
        throw ValorRecusado{e.Message()};
    }
    return sim;
}

// SIGINT, SIGTERM and SIGHUP arrive as readable data, so the loop ends cleanly. A shell starts
// background jobs with SIGINT ignored, and an ignored signal never reaches the descriptor: the
// two signals the tool promises to end on are taken back. SIGHUP stays as given (nohup).
int AbrirSinais() {
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGINT);
    sigaddset(&sinais, SIGTERM);
    sigaddset(&sinais, SIGHUP);
    if (::sigprocmask(SIG_BLOCK, &sinais, nullptr) != 0) throw nerra::Exception("sigprocmask falhou");
    const int fd = ::signalfd(-1, &sinais, SFD_CLOEXEC);
    if (fd < 0) throw nerra::Exception(std::string("signalfd: ") + std::strerror(errno));
    return fd;
}

int Executar(int argc, char** argv) {
    const Opcoes op = LerOpcoes(argc, argv, OpcoesConhecidas);
    if (OpcaoInformativa(op, "nerra-scale-sim", TextoDeAjuda().c_str())) return SaidaOk;
    SetDecimalSeparator('.');
    Simulacao sim = Preparar(op);
    ::signal(SIGPIPE, SIG_IGN);
    Descritor sinais(AbrirSinais());

    termios cru{};
    ::cfmakeraw(&cru);  // bytes pass unchanged, and nothing is echoed back before the reader sets its line
    int master = -1, escravo = -1;
    char nome[256] = {};
    if (::openpty(&master, &escravo, nome, &cru, nullptr) != 0)
        throw nerra::Exception(std::string("openpty: ") + std::strerror(errno));
    Descritor dMaster(master);
    // The slave stays closed while nobody reads, so the master side can tell when a reader comes.
    ::close(escravo);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    std::optional<Link> link;
    if (op.count("--link")) link.emplace(op.at("--link"), nome);
    std::cout << nome << std::endl;
    Servir(sim, master, sinais.Fd());
    return SaidaOk;
}

}  // namespace

int main(int argc, char** argv) {
    return ExecutarFerramenta("nerra-scale-sim", [&] { return Executar(argc, argv); });
}

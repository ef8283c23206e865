// The programs explain themselves: --version and --help answer at once and exit 0 (the server's
// before its clientprint rule, leaving nothing behind), the model lists match what the server's
// settings take, nerra-pos prints to a queue named plainly and refuses an unknown model with the
// valid ones.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "NerraVersao.h"

namespace {

namespace fs = std::filesystem;

struct Saida {
    int status = -1;
    std::string out, err;
};

// Runs a program with `entrada` on its standard input, in folder `pasta`, and collects both
// outputs; a program still running after 20 s is killed (status -1).
Saida Executar(const std::vector<std::string>& argumentos, const std::string& entrada = "",
               const fs::path& pasta = fs::temp_directory_path()) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        if (::chdir(pasta.c_str()) != 0) ::_exit(127);
        std::vector<char*> argv;
        for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    [[maybe_unused]] auto n = ::write(in[1], entrada.data(), entrada.size());
    ::close(in[1]);
    Saida s;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int abertos = 2;
    while (abertos > 0 && std::chrono::steady_clock::now() < fim) {
        if (::poll(fds, 2, 200) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t lidos = ::read(fds[i].fd, buffer, sizeof buffer);
            if (lidos > 0) {
                (i == 0 ? s.out : s.err).append(buffer, static_cast<size_t>(lidos));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --abertos;
            }
        }
    }
    if (abertos > 0) ::kill(pid, SIGKILL);
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    s.status = abertos == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return s;
}

struct Programa {
    const char* nome;
    const char* caminho;
};

std::vector<Programa> Programas() {
    std::vector<Programa> p = {
        {"nerra-pos", NERRA_POS}, {"nerra-balanca", NERRA_BALANCA}, {"nerra-scale-sim", NERRA_SCALE_SIM}};
#ifdef NERRA_PROGRAMA
    p.push_back({"NerraWebDevices", NERRA_PROGRAMA});
#endif
    return p;
}

TEST(Ferramentas, VersaoEAjudaDeTodosOsProgramas) {
    const fs::path pasta = fs::temp_directory_path() / ("nerra-ajuda-" + std::to_string(::getpid()));
    fs::create_directories(pasta);
    for (const Programa& p : Programas()) {
        SCOPED_TRACE(p.nome);
        const Saida versao = Executar({p.caminho, "--version"}, "", pasta);
        EXPECT_EQ(versao.status, 0);
        EXPECT_EQ(versao.out, std::string(p.nome) + " " + nerra::kVersao + "\n");
        EXPECT_EQ(versao.err, "");
        for (const char* ajuda : {"--help", "-h"}) {
            const Saida s = Executar({p.caminho, ajuda}, "", pasta);
            EXPECT_EQ(s.status, 0) << ajuda << s.err;
            EXPECT_NE(s.out.find("Uso"), std::string::npos) << ajuda;
            EXPECT_NE(s.out.find("--version"), std::string::npos) << ajuda;
            EXPECT_EQ(s.err, "") << ajuda;  // the server's web engine never started
        }
    }
    // Nothing was left behind in the folder they ran in.
    EXPECT_TRUE(fs::is_empty(pasta));
    fs::remove_all(pasta);
}

#ifdef NERRA_PROGRAMA
TEST(Ferramentas, ServidorRecusaOpcaoDesconhecida) {
    const Saida s = Executar({NERRA_PROGRAMA, "--porta"});
    EXPECT_EQ(s.status, 2);
    EXPECT_NE(s.err.find("opção desconhecida: --porta"), std::string::npos) << s.err;
}
#endif

// The lists carry the numbers the server's settings keys hold ("Balanca", "DrivePrint",
// "PageCodPrint").
TEST(Ferramentas, ListasDeModelos) {
    const Saida balanca = Executar({NERRA_BALANCA, "--modelos"});
    EXPECT_EQ(balanca.status, 0);
    // Each model's line carries its help from the model table.
    for (const char* linha :
         {"\n 0  balNenhum ", "\n 2  balToledo                 pede ENQ; STX, 5 dígitos de gramas, ETX\n",
          "\n30  balWeightechWT27R_ETH "})
        EXPECT_NE(("\n" + balanca.out).find(linha), std::string::npos) << linha << balanca.out;
    EXPECT_EQ(("\n" + balanca.out).find("\n31 "), std::string::npos);
    EXPECT_EQ(Executar({NERRA_SCALE_SIM, "--modelos"}).out, balanca.out);

    const Saida pos = Executar({NERRA_POS, "--modelos"});
    EXPECT_EQ(pos.status, 0);
    for (const char* linha : {"   0  ppTexto\n", "   1  ppEscPosEpson\n", "  11  ppEscDatecs\n",
                              "   2  pc850\n", "   6  pc1252\n"})
        EXPECT_NE(pos.out.find(linha), std::string::npos) << linha << pos.out;
}

TEST(Ferramentas, NerraPosRecusaModeloOuPaginaDesconhecidos) {
    struct Caso {
        std::vector<std::string> opcoes;
        const char* validos;  // part of the list the message gives
    };
    const Caso casos[] = {
        {{"--modelo", "99"}, "0 ppTexto, 1 ppEscPosEpson,"},
        {{"--modelo", "-1"}, "11 ppEscDatecs"},
        {{"--modelo", "12"}, "11 ppEscDatecs"},  // ppExterno: this tool has no model to give it
        {{"--modelo", "ppNada"}, "11 ppEscDatecs"},
        {{"--pagina", "7"}, "5 pcUTF8, 6 pc1252"},
    };
    const fs::path saida =
        fs::temp_directory_path() / ("nerra-pos-recusa-" + std::to_string(::getpid()) + ".bin");
    for (const Caso& c : casos) {
        std::vector<std::string> argumentos = {NERRA_POS, "--porta", "FILE:" + saida.string()};
        argumentos.insert(argumentos.end(), c.opcoes.begin(), c.opcoes.end());
        const Saida s = Executar(argumentos, "texto\n");
        EXPECT_EQ(s.status, 2) << c.opcoes[1];
        EXPECT_NE(s.err.find("valor desconhecido: " + c.opcoes[1]), std::string::npos) << s.err;
        EXPECT_NE(s.err.find(c.validos), std::string::npos) << s.err;
        EXPECT_FALSE(fs::exists(saida)) << "nothing is printed for " << c.opcoes[1];
    }
}

// Jobs captured by the private CUPS daemon for a queue.
std::vector<fs::path> Capturados(const std::string& fila) {
    std::vector<fs::path> jobs;
    const char* captura = std::getenv("NERRA_TESTBED_CAPTURE");
    if (!captura) return jobs;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(captura) / fila, ec)) jobs.push_back(e.path());
    return jobs;
}

TEST(Ferramentas, NerraPosImprimeNaFilaPeloNome) {
    const size_t antes = Capturados("Cupom").size();
    const Saida s =
        Executar({NERRA_POS, "--porta", "Cupom", "--modelo", "ppTexto", "--sem-corte"}, "Fila pelo nome\n");
    ASSERT_EQ(s.status, 0) << s.err;
    // The capture backend may still be writing the job when it appears.
    std::string todos;
    for (int i = 0; i < 200 && todos.find("Fila pelo nome") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        todos.clear();
        for (const auto& job : Capturados("Cupom")) {
            std::ifstream f(job, std::ios::binary);
            todos.append(std::istreambuf_iterator<char>(f), {});
        }
    }
    EXPECT_NE(todos.find("Fila pelo nome"), std::string::npos);
    EXPECT_EQ(Capturados("Cupom").size(), antes + 1);

    // A plain word that names no queue is refused with what a port can be.
    const Saida erro = Executar({NERRA_POS, "--porta", "FilaQueNaoExiste"}, "x\n");
    EXPECT_EQ(erro.status, 1);
    EXPECT_NE(erro.err.find("porta desconhecida: \"FilaQueNaoExiste\" não é uma fila do CUPS"),
              std::string::npos)
        << erro.err;
}

}  // namespace

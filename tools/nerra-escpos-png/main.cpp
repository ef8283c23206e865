// nerra-escpos-png: draws a captured ESC/POS job (the bytes a receipt printer received, such as a
// FILE: port or the print spooler kept) as the receipt would come out, and lists what it could
// not draw.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "NerraVersao.h"
#include "preview/NerraPreview.h"

namespace {

// The same exit codes the usage text lists at its end.
constexpr int SaidaOk = 0;
constexpr int SaidaErro = 1;
constexpr int SaidaUso = 2;

// Written to standard output for --help, and to standard error after a usage error.
const char* const Uso =
    "Uso: nerra-escpos-png [--papel 80|58] [--pagina N] CAPTURA.bin SAIDA.png\n"
    "     nerra-escpos-png --help | --version\n"
    "\n"
    "Desenha os comandos ESC/POS de CAPTURA.bin como a impressora os imprimiria, em papel de\n"
    "203 dpi, e grava a imagem em SAIDA.png. Lista os comandos desconhecidos, malformados ou\n"
    "incompletos. CAPTURA.bin \"-\" lê da entrada padrão.\n"
    "\n"
    "  --papel 80|58   largura do papel em mm: 80 (576 pontos, padrão) ou 58 (384 pontos)\n"
    "  --pagina N      tabela de caracteres antes de qualquer ESC t: 437 (padrão), 850, 852,\n"
    "                  860, 1252 ou 65001 (impressora em UTF-8)\n"
    "\n"
    "Saída: 0 imagem gravada (mesmo com comandos relatados); 1 arquivo ilegível ou não gravado;\n"
    "2 opção inválida.\n";

// Thrown only by LerOpcoes and caught in main, where it becomes exit code 2 followed by the usage
// text.
struct EUso {
    std::string mensagem;
};

// preview starts with TPreviewOptions' own defaults; only --papel and --pagina overwrite its
// fields.
struct TOpcoes {
    nerra::preview::TPreviewOptions preview;
    std::vector<std::string> arquivos;
    bool ajuda = false, versao = false;
};

// The valor lambda consumes the next argument whatever it looks like. For example, "--papel
// --help" fails as "--papel: use 80 ou 58, não --help". Any argument that is "-" or does not start
// with "-" is a file. A repeated option keeps its last value.
TOpcoes LerOpcoes(int argc, char** argv) {
    TOpcoes o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto valor = [&]() -> std::string {
            if (i + 1 >= argc) throw EUso{a + ": falta o valor"};
            return argv[++i];
        };
        if (a == "--papel") {
            const std::string v = valor();
            if (v == "80")
                o.preview.larguraPontos = nerra::preview::kLargura80mm;
            else if (v == "58")
                o.preview.larguraPontos = nerra::preview::kLargura58mm;
            else
                throw EUso{"--papel: use 80 ou 58, não " + v};
        } else if (a == "--pagina") {
            const std::string v = valor();
            // Pages are matched as exact decimal text, so "0850" is refused even though it means
            // 850.
            const int paginas[] = {437, 850, 852, 860, 1252, 65001};
            bool achou = false;
            for (int p : paginas)
                if (v == std::to_string(p)) o.preview.paginaInicial = p, achou = true;
            if (!achou) throw EUso{"--pagina: página desconhecida: " + v};
        } else if (a == "--help" || a == "-h") {
            o.ajuda = true;
        } else if (a == "--version") {
            o.versao = true;
        } else if (a == "-" || a.rfind("-", 0) != 0) {
            o.arquivos.push_back(a);
        } else {
            throw EUso{"opção desconhecida: " + a};
        }
    }
    // Help and version skip the file count, so "--help" alone is valid; otherwise exactly one
    // capture and one image are required.
    if (!o.ajuda && !o.versao && o.arquivos.size() != 2) throw EUso{"informe a captura e a imagem de saída"};
    return o;
}

// Returns false only when the file cannot be opened, leaving errno for main's message. "-" reads
// standard input in full.
bool Ler(const std::string& arquivo, std::string& dados) {
    std::ostringstream s;
    if (arquivo == "-") {
        s << std::cin.rdbuf();
    } else {
        std::ifstream f(arquivo, std::ios::binary);
        if (!f) return false;
        s << f.rdbuf();
    }
    dados = s.str();
    return true;
}

}  // namespace

// Help wins over version. The image is written before the report is printed, so report lines and
// the size line appear only once the PNG is on disk. Reported commands still end with exit 0.
int main(int argc, char** argv) {
    TOpcoes o;
    try {
        o = LerOpcoes(argc, argv);
    } catch (const EUso& e) {
        std::cerr << "nerra-escpos-png: " << e.mensagem << "\n\n" << Uso;
        return SaidaUso;
    }
    if (o.ajuda) {
        std::cout << Uso;
        return SaidaOk;
    }
    if (o.versao) {
        std::cout << "nerra-escpos-png " << nerra::kVersao << '\n';
        return SaidaOk;
    }
    std::string dados;
    if (!Ler(o.arquivos[0], dados)) {
        std::cerr << "nerra-escpos-png: " << o.arquivos[0] << ": " << std::strerror(errno) << '\n';
        return SaidaErro;
    }
    const nerra::preview::TPreviewResult r = nerra::preview::RenderReceipt(dados, o.preview);
    // trunc replaces any existing file; the flush check makes a failed final write count as an
    // error and not just an unopened file.
    std::ofstream saida(o.arquivos[1], std::ios::binary | std::ios::trunc);
    if (!saida || !saida.write(r.png.data(), static_cast<std::streamsize>(r.png.size())) || !saida.flush()) {
        std::cerr << "nerra-escpos-png: " << o.arquivos[1] << ": " << std::strerror(errno) << '\n';
        return SaidaErro;
    }
    for (const std::string& linha : r.report) std::cout << linha << '\n';
    std::cout << o.arquivos[1] << ": " << r.largura << " x " << r.altura << " pontos\n";
    return SaidaOk;
}

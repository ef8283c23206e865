// nerra-pos: prints a receipt written in the tag language to any printer port, the way the
// device server would print it.
#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "NerraVersao.h"
#include "device/NerraDevicePNG.h"
#include "device/NerraPrintSystem.h"
#include "posprinter/NerraPosPrinter.h"
#include "preview/NerraPreview.h"

using namespace nerra::posprinter;

namespace {

// Exit codes as listed at the end of the usage text.
constexpr int SaidaOk = 0;
constexpr int SaidaErro = 1;
constexpr int SaidaUso = 2;

const char* const Uso =
    "Uso: nerra-pos --porta P [--modelo M] [--pagina C] [--colunas N] [--espaco N]\n"
    "                 [--linhas-entre-cupons N] [--sem-corte] [--copias N] [--documento NOME]\n"
    "                 [--log ARQUIVO] [--sem-tags] [--sem-codificar] [ARQUIVO]\n"
    "     nerra-pos --tags | --modelos | --version\n"
    "\n"
    "Imprime um cupom escrito na linguagem de tags (UTF-8, de ARQUIVO ou da entrada padrão).\n"
    "\n"
    "  --porta P                 porta da impressora: FILE:saida.bin, TCP:host[:porta],\n"
    "                            RAW:fila, o nome de uma fila do CUPS, * (a impressora\n"
    "                            padrão), /dev/ttyUSB0, COM1, LPT1, NULL...;\n"
    "                            PNG:cupom.png desenha o cupom numa imagem\n"
    "  --modelo M                modelo (nome ou número, veja --modelos), padrão ppEscPosEpson\n"
    "  --pagina C                página de código (nome ou número), padrão pc850:\n"
    "                            pcNone pc437 pc850 pc852 pc860 pcUTF8 pc1252\n"
    "  --colunas N               colunas na fonte normal, padrão 48\n"
    "  --espaco N                espaço entre linhas em pontos (0-255), 0 = padrão da impressora\n"
    "  --linhas-entre-cupons N   linhas puladas antes do corte, padrão 0\n"
    "  --sem-corte               as tags de corte só avançam o papel\n"
    "  --copias N                número de cópias, padrão 1\n"
    "  --documento NOME          nome do trabalho na fila de impressão\n"
    "  --log ARQUIVO             registra a comunicação neste arquivo\n"
    "  --sem-tags                envia as tags como texto\n"
    "  --sem-codificar           não converte o texto para a página de código\n"
    "  --tags                    lista as tags com sua ajuda\n"
    "  --modelos                 lista os modelos e as páginas de código com seus números\n"
    "  --version                 mostra a versão\n"
    "  --help                    mostra esta ajuda\n"
    "\n"
    "Saída: 0 impresso; 1 erro da impressora ou valor recusado; 2 opção inválida.\n";

// The optional fields stay empty unless given, and Imprimir calls their setters only then, so the
// printer keeps its own defaults. modelo and pagina are always set.
struct TOpcoes {
    std::string porta;
    int modelo = ppEscPosEpson;
    int pagina = pc850;
    std::optional<int> colunas, espaco, linhasEntreCupons;
    bool semCorte = false, semTags = false, semCodificar = false;
    int copias = 1;
    std::optional<std::string> documento, log, arquivo;
    bool listarTags = false, listarModelos = false, ajuda = false, versao = false;
};

struct EUso {
    std::string mensagem;
};

// The whole string must be consumed by strtol in base 10, so "12abc" fails on 'a'. strtol skips
// leading whitespace, so " 5" passes. The range check refuses -2147483648 as well as anything
// beyond int.
bool LerInteiro(const std::string& s, int& valor) {
    if (s.empty()) return false;
    char* fim = nullptr;
    errno = 0;
    const long v = std::strtol(s.c_str(), &fim, 10);
    if (errno != 0 || *fim != '\0' || v < -2147483647L || v > 2147483647L) return false;
    valor = static_cast<int>(v);
    return true;
}

// ppExterno needs a command set supplied by a program; this tool has none to give.
constexpr int UltimoModeloDaFerramenta = ppExterno - 1;

// "0 ppTexto, 1 ppEscPosEpson, ...": what a refused value is told to choose from.
template <typename E>
std::string ValoresValidos(int ultimo) {
    // Lists values 0 through ultimo in order. For --modelo that stops before ppExterno, matching
    // what LerEnum accepts.
    std::string lista;
    for (int v = 0; v <= ultimo; ++v)
        lista += (v ? ", " : "") + std::to_string(v) + " " + EnumName(static_cast<E>(v));
    return lista;
}

// An enumerator name ("ppEscPosEpson", any case) or its number; anything else is refused with
// the valid values.
template <typename E>
int LerEnum(const std::string& opcao, const std::string& s, int ultimo) {
    // Numbers are tried first and must fall in 0..ultimo. Otherwise names are compared ignoring
    // case, so "PPTEXTO" gives 0. "-1" parses but is out of range and matches no name, so it is
    // refused with the list of valid values.
    int valor = 0;
    if (LerInteiro(s, valor) && valor >= 0 && valor <= ultimo) return valor;
    for (int v = 0; v <= ultimo; ++v)
        if (strcasecmp(EnumName(static_cast<E>(v)), s.c_str()) == 0) return v;
    throw EUso{opcao + ": valor desconhecido: " + s + "\nValores válidos: " + ValoresValidos<E>(ultimo)};
}

// Range-checked integer for the count options; the message gives no valid list, unlike LerEnum.
int LerNumero(const std::string& opcao, const std::string& s, int minimo, int maximo) {
    int valor = 0;
    if (!LerInteiro(s, valor) || valor < minimo || valor > maximo)
        throw EUso{opcao + ": número inválido: " + s};
    return valor;
}

// The valor lambda returns a reference into args, which outlives the loop. It consumes the next
// argument even if it starts with "-". --copias accepts 0.
TOpcoes LerOpcoes(int argc, char** argv) {
    TOpcoes o;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto valor = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw EUso{a + ": falta o valor"};
            return args[++i];
        };
        if (a == "--porta")
            o.porta = valor();
        else if (a == "--modelo")
            o.modelo = LerEnum<TNerraPosPrinterModelo>(a, valor(), UltimoModeloDaFerramenta);
        else if (a == "--pagina")
            o.pagina = LerEnum<TNerraPosPaginaCodigo>(a, valor(), PaginaCodigoUltima);
        else if (a == "--colunas")
            o.colunas = LerNumero(a, valor(), 1, 10000);
        else if (a == "--espaco")
            o.espaco = LerNumero(a, valor(), 0, 255);
        else if (a == "--linhas-entre-cupons")
            o.linhasEntreCupons = LerNumero(a, valor(), 0, 10000);
        else if (a == "--copias")
            o.copias = LerNumero(a, valor(), 0, 10000);
        else if (a == "--documento")
            o.documento = valor();
        else if (a == "--log")
            o.log = valor();
        else if (a == "--sem-corte")
            o.semCorte = true;
        else if (a == "--sem-tags")
            o.semTags = true;
        else if (a == "--sem-codificar")
            o.semCodificar = true;
        else if (a == "--tags")
            o.listarTags = true;
        else if (a == "--modelos")
            o.listarModelos = true;
        else if (a == "--version")
            o.versao = true;
        else if (a == "--help" || a == "-h")
            o.ajuda = true;
        else if (a == "-" || a.rfind("-", 0) != 0) {
            // Only one input file is allowed; "-" counts as that file and means standard input.
            if (o.arquivo) throw EUso{"mais de um arquivo: " + a};
            o.arquivo = a;
        } else
            throw EUso{"opção desconhecida: " + a};
    }
    // --porta is required only when something will be printed. The listing options, help and
    // version run without it.
    if (!o.ajuda && !o.versao && !o.listarTags && !o.listarModelos && o.porta.empty())
        throw EUso{"falta --porta"};
    return o;
}

// With no file or "-", standard input is read to end of file. An open failure throws
// nerra::Exception, which main reports with exit 1.
std::string LerEntrada(const std::optional<std::string>& arquivo) {
    if (!arquivo || *arquivo == "-") {
        return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    std::ifstream f(*arquivo, std::ios::binary);
    if (!f) throw nerra::Exception(*arquivo + ": " + std::strerror(errno));
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Uses a fresh printer object only to obtain its tag list; no port is opened. Each entry is
// printed on its own line.
void ListarTags() {
    TNerraPosPrinter pos;
    std::vector<std::string> tags;
    pos.RetornarTags(tags, true);
    for (const std::string& t : tags) std::cout << t << '\n';
}

// The numbers are what the server's settings keys DrivePrint and PageCodPrint hold.
void ListarModelos() {
    std::cout << "Modelos (--modelo; chave DrivePrint do servidor):\n";
    for (int v = 0; v <= ModeloUltimo; ++v)
        std::cout << (v < 10 ? "   " : "  ") << v << "  " << EnumName(static_cast<TNerraPosPrinterModelo>(v))
                  << (v == ppExterno ? "  (só para programas que fornecem o modelo; não serve aqui)" : "")
                  << '\n';
    std::cout << "Páginas de código (--pagina; chave PageCodPrint do servidor):\n";
    for (int v = 0; v <= PaginaCodigoUltima; ++v)
        std::cout << "   " << v << "  " << EnumName(static_cast<TNerraPosPaginaCodigo>(v)) << '\n';
}

// The input is read before the printer is configured or opened, so an unreadable file fails
// without touching the printer. The log file is set on both the printer and its device.
void Imprimir(const TOpcoes& o) {
    // A queue's plain name is a port only once the print system answers for queue names.
    nerra::device::InitPrintSystem();
    const std::string texto = LerEntrada(o.arquivo);
    TNerraPosPrinter pos;
    if (o.log) {
        pos.SetArqLOG(*o.log);
        pos.Device().SetArqLOG(*o.log);
    }
    pos.SetModelo(static_cast<TNerraPosPrinterModelo>(o.modelo));
    pos.SetPaginaDeCodigo(static_cast<TNerraPosPaginaCodigo>(o.pagina));
    if (o.colunas) pos.SetColunasFonteNormal(*o.colunas);
    if (o.espaco) pos.SetEspacoEntreLinhas(static_cast<uint8_t>(*o.espaco));
    if (o.linhasEntreCupons) pos.SetLinhasEntreCupons(*o.linhasEntreCupons);
    pos.SetCortaPapel(!o.semCorte);
    pos.SetPorta(o.porta);
    // The port text as the device keeps it after SetPorta.
    const std::string& porta = pos.Device().Porta();
    // An unresolved port is refused unless it starts with "NULL" in any case. For example,
    // "FilaQueNaoExiste" ends with exit 1 and this message, before anything is opened.
    if (pos.Device().DeviceType() == nerra::device::dtNenhum && strncasecmp(porta.c_str(), "NULL", 4) != 0)
        throw nerra::Exception("porta desconhecida: \"" + porta +
                               "\" não é uma fila do CUPS nem uma porta (COMn, TCP:, RAW:, FILE:, LPTn, USB, "
                               "BTH:, DLL:, PNG:, NULL)");
    if (o.documento) pos.Device().SetNomeDocumento(*o.documento);
    // On any failure, Desativar is attempted and its own error is swallowed. The original
    // exception is then rethrown to main, so the user sees the first cause.
    try {
        pos.Ativar();
        pos.Buffer().SetText(texto);
        pos.Imprimir("", false, !o.semTags, !o.semCodificar, o.copias);
        // A picture's report: the commands the virtual printer could not draw.
        if (pos.Device().DeviceType() == nerra::device::dtPNG)
            for (const std::string& linha :
                 dynamic_cast<nerra::device::TNerraDevicePNG&>(pos.Device().DeviceAtivo()).Relatorio())
                std::cerr << "nerra-pos: " << linha << '\n';
    } catch (...) {
        try {
            pos.Desativar();
        } catch (...) {
        }
        throw;
    }
    pos.Desativar();
}

}  // namespace

// The PNG port is registered before anything else runs. Help, version and --modelos answer without
// touching a printer. If both --modelos and --tags are given, only the models are listed.
int main(int argc, char** argv) {
    nerra::preview::RegistrarPortaPNG();
    TOpcoes opcoes;
    try {
        opcoes = LerOpcoes(argc, argv);
    } catch (const EUso& e) {
        std::cerr << "nerra-pos: " << e.mensagem << "\n\n" << Uso;
        return SaidaUso;
    }
    if (opcoes.ajuda) {
        std::cout << Uso;
        return SaidaOk;
    }
    if (opcoes.versao) {
        std::cout << "nerra-pos " << nerra::kVersao << '\n';
        return SaidaOk;
    }
    if (opcoes.listarModelos) {
        ListarModelos();
        return SaidaOk;
    }
    // Printer and input errors raised as nerra::Exception or std::exception both end with exit 1,
    // while usage errors have already returned 2.
    try {
        if (opcoes.listarTags)
            ListarTags();
        else
            Imprimir(opcoes);
    } catch (const nerra::Exception& e) {
        std::cerr << "nerra-pos: " << e.Message() << '\n';
        return SaidaErro;
    } catch (const std::exception& e) {
        std::cerr << "nerra-pos: " << e.what() << '\n';
        return SaidaErro;
    }
    return SaidaOk;
}

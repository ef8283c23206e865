// nerra-balanca: reads a weight from a scale on a port, or interprets a reply, with the same scale
// component and drivers as the server. For technicians testing a scale without the server.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "common/NerraOpcoes.h"
#include "device/NerraException.h"
#include "scale/NerraBAL.h"

using namespace nerra::scale;
using namespace nerra::tools;
namespace dev = nerra::device;

namespace {

// Default wait for each read, used by Ler when --timeout is not given; it matches the 2000 the
// help text promises.
constexpr int TimeOutPadraoMs = 2000;

// Printed by OpcaoInformativa for --help or -h. The exit codes it lists come from
// ExecutarFerramenta: 2 for an ErroOpcao, and 1 for a ValorRecusado or any other std::exception.
const char* const Ajuda =
    "Uso:\n"
    "  nerra-balanca --modelo M [--porta P] [--baud N] [--data N] [--paridade none|odd|even|mark|space]\n"
    "                [--stop s1|s1,5|s2] [--handshake Nenhum|XON/XOFF|RTS/CTS|DTR/DSR]\n"
    "                [--timeout MS] [--posini N] [--posfim N] [--log FILE] [--leituras N]\n"
    "  nerra-balanca --modelo M --interpretar [--hex] [--posini N] [--posfim N]\n"
    "\n"
    "Lê o peso de uma balança, ou interpreta uma resposta, com os mesmos drivers do servidor.\n"
    "\n"
    "  --modelo M       nome do modelo (balToledo, balFilizola, ...) ou ordinal 0-255;\n"
    "                   ordinais fora da lista usam o protocolo genérico (PosIni/PosFim)\n"
    "  --porta P        porta da balança (padrão COM1; COMn é /dev/ttyS(n-1), ou um caminho\n"
    "                   como /dev/ttyUSB0)\n"
    "  --baud, --data, --paridade, --stop, --handshake\n"
    "                   configuração da linha serial (padrão 9600 8 none s1 Nenhum)\n"
    "  --timeout MS     tempo de espera de cada leitura (padrão 2000)\n"
    "  --posini N, --posfim N\n"
    "                   protocolo genérico: posição inicial e tamanho do campo de peso\n"
    "  --log FILE       grava o log da balança neste arquivo\n"
    "  --leituras N     faz N leituras com a porta aberta (padrão 1)\n"
    "  --interpretar    lê toda a entrada padrão como uma resposta e mostra só o peso\n"
    "  --hex            com --interpretar: a entrada são dígitos hexadecimais (02 30 31 03)\n"
    "  --modelos        lista os modelos com seus números\n"
    "  --version        mostra a versão\n"
    "  --help           mostra esta ajuda\n"
    "\n"
    "Cada leitura é uma linha: o peso, uma tabulação e a resposta com os bytes de controle\n"
    "por nome ([STX], [CR], [200]). Códigos: 0 sem peso, -1 instável, -2 negativo,\n"
    "-9 falha de leitura, -10 sobrecarga.\n"
    "Saída: 0 leituras mostradas; 1 valor recusado ou erro da porta; 2 opção inválida.\n";

// Options that take a value, and the two flags.
const OpcoesAceitas OpcoesConhecidas = {
    {"--modelo", true},       {"--porta", true},  {"--baud", true},      {"--data", true},
    {"--paridade", true},     {"--stop", true},   {"--handshake", true}, {"--timeout", true},
    {"--posini", true},       {"--posfim", true}, {"--log", true},       {"--leituras", true},
    {"--interpretar", false}, {"--hex", false},   {"--help", false},     {"--version", false},
    {"--modelos", false},     {"-h", false},
};

// Parses an option's value with TentarInteiro and refuses it with ValorRecusado (exit 1) when it
// is empty, starts with a space, is not an integer or is below minimo. For example, "--leituras 0"
// with minimo 1 is refused, while "--posini 0" with minimo 0 passes. There is no upper bound
// beyond what fits in int32_t.
int Inteiro(const std::string& opcao, const std::string& texto, int minimo) {
    int32_t v = 0;
    if (texto.empty() || texto[0] == ' ' || !TentarInteiro(texto, v) || v < minimo)
        throw ValorRecusado{"valor inválido para " + opcao + ": " + texto};
    return v;
}

// Exact, case-sensitive lookup of the option's text in the table. For example, "--paridade None"
// is refused because the key is "none", and "--stop 1.5" is refused because only "s1,5" is listed.
template <typename T>
T Escolha(const std::string& opcao, const std::string& texto, const std::map<std::string, T>& valores) {
    auto it = valores.find(texto);
    if (it == valores.end()) throw ValorRecusado{"valor inválido para " + opcao + ": " + texto};
    return it->second;
}

// Touches only the line settings that were given on the command line; the rest keep what SetModelo
// left. That is why Executar sets the model before Ler calls this. A refused value throws before
// the port is opened.
void ConfigurarLinha(TNerraBAL& bal, const Opcoes& op) {
    dev::TNerraDevice& d = bal.Device();
    if (op.count("--baud")) d.SetBaud(Inteiro("--baud", op.at("--baud"), 1));
    if (op.count("--data")) d.SetData(Inteiro("--data", op.at("--data"), 1));
    if (op.count("--paridade"))
        d.SetParity(Escolha<dev::TNerraSerialParity>("--paridade", op.at("--paridade"),
                                                     {{"none", dev::pNone},
                                                      {"odd", dev::pOdd},
                                                      {"even", dev::pEven},
                                                      {"mark", dev::pMark},
                                                      {"space", dev::pSpace}}));
    if (op.count("--stop"))
        d.SetStop(Escolha<dev::TNerraSerialStop>("--stop", op.at("--stop"),
                                                 {{"s1", dev::s1}, {"s1,5", dev::s1eMeio}, {"s2", dev::s2}}));
    if (op.count("--handshake"))
        d.SetHandShake(Escolha<dev::TNerraHandShake>("--handshake", op.at("--handshake"),
                                                     {{"Nenhum", dev::hsNenhum},
                                                      {"XON/XOFF", dev::hsXON_XOFF},
                                                      {"RTS/CTS", dev::hsRTS_CTS},
                                                      {"DTR/DSR", dev::hsDTR_DSR}}));
}

// Shared by both modes, since a model outside the list decodes the reply with the generic protocol
// and needs the field position even when only interpreting. Both values accept 0 and up.
void ConfigurarCampo(TNerraBAL& bal, const Opcoes& op) {
    if (op.count("--posini")) bal.SetPosIni(Inteiro("--posini", op.at("--posini"), 0));
    if (op.count("--posfim")) bal.SetPosFim(Inteiro("--posfim", op.at("--posfim"), 0));
}

// Keeps only hex digits, skips whitespace and refuses any other character, then pairs the digits
// into bytes. For example, "02 30 31 03" gives digits "02303103" and bytes 0x02 0x30 0x31 0x03.
// Because spaces are dropped first, "0 2" also becomes the single byte 0x02. "023" is refused for
// its odd count.
std::string DeHex(const std::string& texto) {
    std::string digitos, bytes;
    for (char c : texto) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digitos += c;
        else if (!std::isspace(static_cast<unsigned char>(c)))
            throw ValorRecusado{std::string("caractere não hexadecimal na entrada: ") + c};
    }
    if (digitos.size() % 2 != 0) throw ValorRecusado{"número ímpar de dígitos hexadecimais na entrada"};
    for (size_t i = 0; i < digitos.size(); i += 2)
        bytes += static_cast<char>(std::stoi(digitos.substr(i, 2), nullptr, 16));
    return bytes;
}

// Reads standard input up to end of file as one raw reply, with no port involved. It returns
// SaidaOk even when the reply cannot be read, because the printed weight code carries the failure.
int Interpretar(TNerraBAL& bal, const Opcoes& op) {
    std::string resposta((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (op.count("--hex")) resposta = DeHex(resposta);
    // Kept when interpretation throws, so an unreadable reply prints the read-failure code instead
    // of ending the tool with exit 1.
    double peso = PesoFalhaLeitura;
    try {
        peso = bal.InterpretarRepostaPeso(resposta);
    } catch (const nerra::Exception&) {
        // A reply that cannot be interpreted is what a read records as a failure.
    }
    std::cout << PesoToStr(peso) << '\n';
    return SaidaOk;
}

// Validates --timeout (0 or more) and --leituras (1 or more) before anything is opened. It then
// applies line, port, log and field settings in that order, and only then activates the scale. The
// port stays open across all reads.
int Ler(TNerraBAL& bal, const Opcoes& op) {
    const int timeout = op.count("--timeout") ? Inteiro("--timeout", op.at("--timeout"), 0) : TimeOutPadraoMs;
    const int leituras = op.count("--leituras") ? Inteiro("--leituras", op.at("--leituras"), 1) : 1;
    ConfigurarLinha(bal, op);
    if (op.count("--porta")) bal.SetPorta(op.at("--porta"));
    if (op.count("--log")) bal.SetArqLOG(op.at("--log"));
    ConfigurarCampo(bal, op);
    bal.Ativar();
    for (int i = 0; i < leituras; ++i) {
        const double peso = bal.LePeso(timeout);
        // std::endl flushes each line, so a pipe or terminal sees every reading as soon as it is
        // taken rather than at exit.
        std::cout << PesoToStr(peso) << '\t' << nerra::TranslateUnprintable(bal.UltimaResposta())
                  << std::endl;
    }
    bal.Desativar();
    return SaidaOk;
}

// The checks run in a fixed order. Options are parsed, then informative options answer at once (so
// --help works without --modelo), then --modelo is required, and finally options that only make
// sense with a port are refused in --interpretar mode.
int Executar(int argc, char** argv) {
    const Opcoes op = LerOpcoes(argc, argv, OpcoesConhecidas);
    if (OpcaoInformativa(op, "nerra-balanca", Ajuda)) return SaidaOk;
    if (!op.count("--modelo")) throw ErroOpcao{"falta --modelo"};
    const bool interpretar = op.count("--interpretar") > 0;
    if (op.count("--hex") && !interpretar) throw ErroOpcao{"--hex só vale com --interpretar"};
    if (interpretar) {
        for (const char* so : {"--porta", "--baud", "--data", "--paridade", "--stop", "--handshake",
                               "--timeout", "--log", "--leituras"})
            if (op.count(so)) throw ErroOpcao{std::string(so) + " não vale com --interpretar"};
    }

    TNerraBAL bal;
    bal.SetModelo(Modelo(op.at("--modelo")));  // first: a model change resets the line settings
    if (interpretar) {
        ConfigurarCampo(bal, op);
        return Interpretar(bal, op);
    }
    return Ler(bal, op);
}

}  // namespace

// ExecutarFerramenta turns any exception thrown by Executar into a message on standard error and
// the exit code.
int main(int argc, char** argv) {
    return ExecutarFerramenta("nerra-balanca", [&] { return Executar(argc, argv); });
}

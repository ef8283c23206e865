/*
 * Converts receipt text in two stages: UTF-8 is narrowed to code page 1252 byte by byte, and those
 * bytes are then rewritten for the printer's code page or stripped to plain ASCII. The target
 * tables come from iconv and are built lazily, once per target, by MontarTabela and Tabela.
 * TranslateString only ever reads them. CodificarPaginaDeCodigo picks between translation and
 * accent stripping from the page enumeration. AnsiParaUtf8 is the reverse of the first stage, for
 * display.
 */
#include "posprinter/NerraPosPaginaCodigo.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include "device/NerraTexto.h"

namespace nerra::posprinter {

namespace {

// Code page 1252 is single-byte, so converting a text is converting each byte on its own: the
// conversion is done once per target through iconv and kept as a table of 256 answers.
struct TTabelaConversao {
    // Full answer for each source byte. It is read only when some answer is longer than one byte.
    std::array<std::string, 256> saida;
    std::array<char, 256> byte{};        // the answer's first byte
    std::array<uint8_t, 256> tamanho{};  // the answer's length
    // Stays true only if every one of the 256 answers is exactly one byte; this lets
    // TranslateString use a plain byte lookup.
    bool umParaUm = true;
};

// Throws EPosPrinterException when iconv cannot open the CP1252-to-target conversion, so an
// unsupported target fails on first use rather than producing '?' everywhere.
TTabelaConversao MontarTabela(const char* ADestino) {
    TTabelaConversao tabela;
    iconv_t cd = iconv_open((std::string(ADestino) + "//TRANSLIT").c_str(), "CP1252");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw EPosPrinterException(std::string("Conversão para ") + ADestino + " não disponível");
    for (int b = 0; b < 256; ++b) {
        char entrada = static_cast<char>(b);
        char buffer[16];
        char* in = &entrada;
        char* out = buffer;
        size_t inLeft = 1, outLeft = sizeof buffer;
        // Resets the converter's shift state before each byte, so state left by the previous byte
        // cannot change this byte's answer.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
        std::string resposta(buffer, out - buffer);
        // A failed conversion, an unconsumed input byte or an empty answer all become "?", so
        // every table entry has at least one byte and resposta[0] is valid.
        if (r == static_cast<size_t>(-1) || inLeft != 0 || resposta.empty()) resposta = "?";
        tabela.umParaUm = tabela.umParaUm && resposta.size() == 1;
        tabela.saida[b] = resposta;
        tabela.byte[b] = resposta[0];
        tabela.tamanho[b] = static_cast<uint8_t>(resposta.size());
    }
    iconv_close(cd);
    return tabela;
}

// Maps a page number to its table; any number outside 437, 850, 852, 860, 1252 and 65001 throws.
const TTabelaConversao& Tabela(int ADestino) {
    // Built on first use, once per process; static initialisation is thread-safe.
    switch (ADestino) {
        case 437: {
            static const TTabelaConversao t = MontarTabela("CP437");
            return t;
        }
        case 850: {
            static const TTabelaConversao t = MontarTabela("CP850");
            return t;
        }
        case 852: {
            static const TTabelaConversao t = MontarTabela("CP852");
            return t;
        }
        case 860: {
            static const TTabelaConversao t = MontarTabela("CP860");
            return t;
        }
        case 1252: {
            static const TTabelaConversao t = MontarTabela("CP1252");
            return t;
        }
        case PaginaCodigoUTF8: {
            static const TTabelaConversao t = MontarTabela("UTF-8");
            return t;
        }
        default:
            throw EPosPrinterException("Página de código não suportada: " + std::to_string(ADestino));
    }
}

// The accent table for C0..FF.
constexpr char semAcento[64 + 1] =
    "AAAAAAACEEEEIIIIDNOOOOOx0UUUUYbB"
    "aaaaaaaceeeeiiiionooooo/0uuuuyby";

}  // namespace

// Appends rather than returns, so Imprimir can convert many buffer lines into one preallocated
// string.
void AcrescentarUtf8ComoAnsi(const std::string& ATexto, Bytes& ASaida) {
    const size_t tamanho = ATexto.size();
    for (size_t p = 0; p < tamanho;) {
        size_t fim = p;  // ASCII runs, the bulk of any receipt, are copied as they are
        while (fim < tamanho && static_cast<unsigned char>(ATexto[fim]) < 0x80) ++fim;
        ASaida.append(ATexto, p, fim - p);
        if (fim == tamanho) break;
        char32_t c = 0;
        // LerUtf8 returning 0 marks a malformed sequence; that byte becomes '?' and the scan
        // resumes one byte later, so a broken lead byte cannot swallow the text that follows.
        const size_t n = LerUtf8(ATexto, fim, c);
        const int ansi = n ? UnicodeParaCp1252(c) : -1;
        ASaida += ansi < 0 ? '?' : static_cast<char>(ansi);
        p = fim + (n ? n : 1);
    }
}

Bytes Utf8ParaAnsi(const std::string& ATexto) {
    Bytes saida;
    saida.reserve(ATexto.size());
    AcrescentarUtf8ComoAnsi(ATexto, saida);
    return saida;
}

std::string AnsiParaUtf8(const Bytes& ATexto) {
    std::string saida;
    saida.reserve(ATexto.size());
    for (char ch : ATexto) {
        const unsigned char b = static_cast<unsigned char>(ch);
        char32_t c = b;
        // Bytes 80..9F are where 1252 differs from Unicode, so they go through the table, and an
        // empty entry gives '?'; every other byte is already its own code point.
        if (b >= 0x80 && b <= 0x9F) c = kCp1252De80a9F[b - 0x80] ? kCp1252De80a9F[b - 0x80] : u'?';
        AcrescentarUtf8(saida, c);
    }
    return saida;
}

int GetNumeroPaginaDeCodigo(TNerraPosPaginaCodigo APagina) {
    switch (APagina) {
        case pc437:
            return 437;
        case pc850:
            return 850;
        case pc852:
            return 852;
        case pc860:
            return 860;
        case pcUTF8:
            return PaginaCodigoUTF8;
        case pc1252:
            return 1252;
        default:
            return 0;
    }
}

char TiraAcento(char AByte) {
    const unsigned char b = static_cast<unsigned char>(AByte);
    // Only bytes C0..FF are looked up, giving indexes 0..63 into the 64-character table.
    return b >= 0xC0 ? semAcento[b - 0xC0] : AByte;
}

Bytes TiraAcentos(const Bytes& ATexto) {
    // Works on a copy of the same length; each byte is replaced in place.
    Bytes saida(ATexto);
    for (char& ch : saida) {
        ch = TiraAcento(ch);
        const unsigned char b = static_cast<unsigned char>(ch);
        if (!(b == 0x08 || b == 0x0A || b == 0x0D || (b >= 0x20 && b <= 0x7E))) ch = ' ';
    }
    return saida;
}

Bytes TranslateString(const Bytes& ATexto, int ADestino) {
    const TTabelaConversao& tabela = Tabela(ADestino);
    Bytes saida;
    // Fast path: one output byte per input byte, written straight into a buffer of the input's
    // size.
    if (tabela.umParaUm) {
        saida.resize(ATexto.size());
        const char* entrada = ATexto.data();
        char* destino = saida.data();
        const char* mapa = tabela.byte.data();
        for (size_t i = 0, n = ATexto.size(); i < n; ++i)
            destino[i] = mapa[static_cast<unsigned char>(entrada[i])];
        return saida;
    }
    // Some answers are longer than a byte ("EUR" for the euro sign): size the result first.
    size_t tamanho = 0;
    // First pass sums answer lengths. For the UTF-8 target, for example, "A" plus a one-byte
    // accented letter sums to 1 + 2 = 3, so the second pass never reallocates.
    for (char ch : ATexto) tamanho += tabela.tamanho[static_cast<unsigned char>(ch)];
    saida.resize(tamanho);
    char* destino = saida.data();
    for (char ch : ATexto) {
        const unsigned char b = static_cast<unsigned char>(ch);
        if (tabela.tamanho[b] == 1) {
            *destino++ = tabela.byte[b];
        } else {
            const std::string& r = tabela.saida[b];
            destino = std::copy(r.begin(), r.end(), destino);
        }
    }
    return saida;
}

Bytes CodificarPaginaDeCodigo(const Bytes& ATexto, TNerraPosPaginaCodigo APagina) {
    const int numero = GetNumeroPaginaDeCodigo(APagina);
    // 0 covers pcNone and unknown enumerations, which get ASCII-only output instead of a
    // translation.
    if (numero == 0) return TiraAcentos(ATexto);
    return TranslateString(ATexto, numero);
}

}  // namespace nerra::posprinter

/*
 * Builds byte-to-Unicode tables for nine code pages by asking iconv to decode each byte on its
 * own, and maps ESC t table numbers to those code pages. All tables are built together under
 * call_once on the first TabelaDaPagina call and kept for the process, so the pointers it returns
 * stay valid.
 */
#include "preview/NerraPreviewPaginas.h"

#include <iconv.h>

#include <memory>
#include <mutex>
#include <string>

namespace nerra::preview {

namespace {

// Only these pages get a table; any other number yields null.
constexpr int kPaginas[] = {437, 850, 852, 858, 860, 863, 865, 866, 1252};

// The same glibc conversion that writes receipts into these tables reads them back here, so
// what the picture shows is what the code-page stage meant.
std::unique_ptr<TTabela> Montar(int pagina) {
    auto tabela = std::make_unique<TTabela>();
    const std::string origem = "CP" + std::to_string(pagina);
    iconv_t cd = iconv_open("UTF-32LE", origem.c_str());
    for (int b = 0; b < 256; ++b) {
        // Used when iconv cannot open the page or rejects the byte: ASCII stays itself, anything
        // above becomes U+FFFD.
        char32_t c = b < 0x80 ? static_cast<char32_t>(b) : U'\uFFFD';
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            char entrada = static_cast<char>(b);
            unsigned char saida[8] = {};
            char* in = &entrada;
            char* out = reinterpret_cast<char*>(saida);
            size_t inLeft = 1, outLeft = sizeof saida;
            // Resets the conversion state so no byte is read as part of the one before.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // A remaining 4 of 8 output bytes means exactly one UTF-32 unit was written; it is
            // assembled least significant byte first.
            if (iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) && outLeft == 4)
                c = saida[0] | (saida[1] << 8) | (saida[2] << 16) | (static_cast<char32_t>(saida[3]) << 24);
        }
        (*tabela)[b] = c;
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    return tabela;
}

}  // namespace

const TTabela* TabelaDaPagina(int APagina) {
    static std::once_flag prontas;
    static std::unique_ptr<TTabela> tabelas[std::size(kPaginas)];
    std::call_once(prontas, [] {
        for (size_t i = 0; i < std::size(kPaginas); ++i) tabelas[i] = Montar(kPaginas[i]);
    });
    for (size_t i = 0; i < std::size(kPaginas); ++i)
        if (kPaginas[i] == APagina) return tabelas[i].get();
    return nullptr;
}

int PaginaDoEscT(int n) {
    switch (n) {
        case 0:
            return 437;
        case 2:
            return 850;
        case 3:
            return 860;
        case 4:
            return 863;
        case 5:
            return 865;
        case 16:
            return 1252;
        case 17:
            return 866;
        case 18:
            return 852;
        case 19:
            return 858;
        default:
            // Table numbers outside the list, such as 1, give 0, and TabelaDaPagina(0) is null.
            return 0;
    }
}

}  // namespace nerra::preview

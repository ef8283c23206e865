// Receipt text (UTF-8) to printer bytes, for each code page, through the whole print cycle.
#include "PosTestUtil.h"
#include "posprinter/NerraPosPaginaCodigo.h"

namespace nerra::posprinter::teste {
namespace {

// One row of the table: the label shown by SCOPED_TRACE, the page set on the printer, the UTF-8
// line placed in the buffer, and the bytes expected on the port.
struct CasoPagina {
    const char* nome;
    TNerraPosPaginaCodigo pagina;
    std::string linha;  // UTF-8, as callers fill the buffer
    Bytes esperado;     // initialisation and the line with its line feed
};

// Each row uses a fresh printer, so every expectation starts with the initialisation 1B 32. 1B 74
// n follows only for pages that have a table number: 850 is 02, 1252 is 10, 437 is 00, 852 is 12
// and 860 is 03. pcNone, pcUTF8 and an out-of-range value send no table command. pcNone folds
// accented letters to ASCII and turns tab and º into spaces. Malformed UTF-8 bytes each become
// '?'.
TEST(PaginaDeCodigo, LinhaDoBufferNaPaginaDaImpressora) {
    const std::string pao = "Pão de açúcar";
    const std::vector<CasoPagina> casos = {
        {"850", pc850, pao, H("1B 32 1B 74 02 50 C6 6F 20 64 65 20 61 87 A3 63 61 72 0A")},
        {"1252", pc1252, pao, H("1B 32 1B 74 10 50 E3 6F 20 64 65 20 61 E7 FA 63 61 72 0A")},
        {"sem pagina", pcNone, pao, H("1B 32") + "Pao de acucar\n"},
        {"sem pagina: tab e ordinal viram espaco", pcNone, "1\tº", H("1B 32") + "1  \n"},
        {"sem pagina: tabela de acentos", pcNone, "ÀÆÇÐÑ×ØÝÞßàæçðñ÷øýþÿ",
         H("1B 32") + "AACDNx0YbBaacon/0yby\n"},
        {"UTF-8 sem comando de pagina", pcUTF8, "é", H("1B 32 C3 A9 0A")},
        {"437", pc437, "Çé€", H("1B 32 1B 74 00 80 82") + "EUR\n"},
        {"852", pc852, "Šé", H("1B 32 1B 74 12 E6 82 0A")},
        {"860", pc860, "õÇ", H("1B 32 1B 74 03 94 80 0A")},
        {"fora da lista", static_cast<TNerraPosPaginaCodigo>(-1), "ação", H("1B 32") + "acao\n"},
        {"UTF-8 malformado", pc1252, "a\xC3(\xFF", H("1B 32 1B 74 10") + "a?(?\n"},
    };
    for (const CasoPagina& c : casos) {
        SCOPED_TRACE(c.nome);
        ImpressoraNoArquivo imp;
        imp.pos.SetPaginaDeCodigo(c.pagina);
        imp.pos.Buffer().Add(c.linha);
        imp.pos.Imprimir();
        // Hex strings are compared so that a mismatch shows up byte by byte.
        EXPECT_EQ(Hex(imp.Novos()), Hex(c.esperado));
    }
}

// Utf8ParaAnsi runs first, so the arrow and the emoji, which 1252 lacks, are already '?' before
// any page sees them. That is why every page from pcNone to PaginaCodigoUltima gives the same
// "a?b?".
TEST(PaginaDeCodigo, CaractereForaDa1252ViraInterrogacaoEmTodasAsPaginas) {
    for (int pagina = pcNone; pagina <= PaginaCodigoUltima; ++pagina) {
        SCOPED_TRACE(pagina);
        EXPECT_EQ(CodificarPaginaDeCodigo(Utf8ParaAnsi("a→b😀"), static_cast<TNerraPosPaginaCodigo>(pagina)),
                  "a?b?");
    }
}

TEST(PaginaDeCodigo, SemCodificarChegaComoNa1252ETagsNaoSaoConvertidas) {
    ImpressoraNoArquivo imp;
    imp.pos.Inicializar();
    imp.Novos();
    imp.pos.Buffer().Add("ã<code128>é</code128>");
    imp.pos.Imprimir("", false, true, false);
    // The bar-code content was never converted, so it is the 1252 byte E9.
    EXPECT_EQ(Hex(imp.Novos()), Hex(H("E3 1D 77 02 1D 68 32 1D 48 00 1D 6B 49 03 7B 42 E9 0A")));
}

// Builds every 1252 byte from 0x20 up. It skips DEL and the five bytes 1252 leaves unassigned,
// which have no UTF-8 counterpart to round-trip through.
TEST(PaginaDeCodigo, IdaEVoltaDa1252) {
    std::string todos;
    for (int b = 0x20; b < 0x100; ++b)
        if (b != 0x7F && b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D)
            todos += static_cast<char>(b);
    EXPECT_EQ(Utf8ParaAnsi(AnsiParaUtf8(todos)), todos);
    // Translating to PaginaCodigoUTF8 must agree with AnsiParaUtf8 on the same bytes.
    EXPECT_EQ(TranslateString(todos, PaginaCodigoUTF8), AnsiParaUtf8(todos));
    // 1250 is not a page the translator accepts, so it throws instead of passing text through.
    EXPECT_THROW(TranslateString("x", 1250), EPosPrinterException);
}

}  // namespace
}  // namespace nerra::posprinter::teste

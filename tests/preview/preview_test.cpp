// The virtual receipt printer, checked from the outside: the receipt job makes the bytes of a
// tagged receipt, the renderer draws them, and zbarimg, tesseract and the pixels say what came out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "device/NerraDevicePNG.h"
#include "posprinter/NerraPosPrinter.h"
#include "preview/NerraPreview.h"
#include "printing/Cupom.h"
#include "printing/CupomVisualizar.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

using namespace nerra::posprinter;
using nerra::preview::RenderReceipt;
using nerra::preview::TPreviewOptions;
using nerra::preview::TPreviewResult;

namespace {

// Decodes UTF-8 by its lead byte: below 0x80 it is one byte, below 0xE0 two, below 0xF0 three,
// otherwise four. Each continuation byte then adds its low 6 bits. For example, "ã" is C3 A3: C3
// gives c = 0x03 and k = 1, and A3 adds 0x23, so c = 3*64 + 35 = 0xE3.
std::u16string Utf16(const std::string& s) {
    std::u16string r;
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = s[i];
        char32_t c;
        int k;
        if (b < 0x80)
            c = b, k = 0;
        else if (b < 0xE0)
            c = b & 0x1F, k = 1;
        else if (b < 0xF0)
            c = b & 0x0F, k = 2;
        else
            c = b & 0x07, k = 3;
        for (int j = 1; j <= k; ++j) c = (c << 6) | (s[i + j] & 0x3F);
        i += k + 1;
        // A code point above the 16-bit range becomes a surrogate pair. For example, U+1F600
        // leaves 0xF600 after subtracting 0x10000; 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 &
        // 0x3FF = 0x200 gives DE00.
        if (c >= 0x10000) {
            r += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            r += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            r += static_cast<char16_t>(c);
        }
    }
    return r;
}

// Feeds the tagged text to the receipt job as UTF-16 and returns the printer bytes it makes, by
// default for the Epson dialect with code page 850.
std::string Bytes(const std::string& cupom, int modelo = ppEscPosEpson, int pagina = pc850) {
    return nerra::printing::BytesDoCupom(Utf16(cupom), modelo, pagina);
}

// A one-byte-per-pixel bitmap stored row by row; Preto reads p[y*w + x], so callers must keep x in
// [0, w) and y in [0, h).
struct TImagem {
    int w = 0, h = 0;
    std::vector<uint8_t> p;  // 1 = black
    bool Preto(int x, int y) const { return p[static_cast<size_t>(y) * w + x] != 0; }
};

// Asks stb for a single grey channel and turns each pixel into 1 for black or 0 for white. If the
// PNG does not decode, the test is marked failed but goes on with a 0x0 image.
TImagem Decodificar(const std::string& png) {
    TImagem i;
    int canais = 0;
    stbi_uc* d = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                                       static_cast<int>(png.size()), &i.w, &i.h, &canais, 1);
    EXPECT_NE(d, nullptr) << "the PNG does not decode";
    if (!d) return i;
    i.p.resize(static_cast<size_t>(i.w) * i.h);
    // Grey values 0..127 count as ink and 128..255 as paper.
    for (size_t k = 0; k < i.p.size(); ++k) i.p[k] = d[k] < 128;
    stbi_image_free(d);
    return i;
}

// The bounding box of the ink in rows [y0, y1) of the paper (the margin strip left out).
struct TCaixa {
    // Starts inverted so that the first black pixel sets both ends of each axis; while no ink is
    // found x1 stays -1, which is what Vazia checks. Largura counts both ends, so x0 = 10 and x1 =
    // 69 give 60.
    int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
    int Largura() const { return x1 - x0 + 1; }
    bool Vazia() const { return x1 < 0; }
};
// Clamps the rows to the image and the columns to min(larguraPapel, w), so marks drawn in the
// margin to the right of the paper are not counted.
TCaixa Tinta(const TImagem& i, int y0, int y1, int larguraPapel) {
    TCaixa c;
    for (int y = std::max(y0, 0); y < std::min(y1, i.h); ++y)
        for (int x = 0; x < std::min(larguraPapel, i.w); ++x)
            if (i.Preto(x, y))
                c.x0 = std::min(c.x0, x), c.x1 = std::max(c.x1, x), c.y0 = std::min(c.y0, y),
                c.y1 = std::max(c.y1, y);
    return c;
}

// Builds one temporary folder per process on the first call, under NERRA_TEST_TMP, or under /tmp
// when that variable is unset or empty. Every later call returns the same path.
std::string Pasta() {
    static const std::string pasta = [] {
        const char* base = std::getenv("NERRA_TEST_TMP");
        std::string modelo = std::string(base && *base ? base : "/tmp");
        std::filesystem::create_directories(modelo);
        modelo += "/previewXXXXXX";
        // mkdtemp overwrites the XXXXXX in place, so it needs a writable, NUL-terminated copy of
        // the template.
        std::vector<char> b(modelo.begin(), modelo.end());
        b.push_back('\0');
        return std::string(mkdtemp(b.data()));
    }();
    return pasta;
}

// Writes the bytes in binary mode into the test folder, replacing any file of the same name, and
// returns the full path.
std::string Gravar(const std::string& nome, const std::string& dados) {
    const std::string arquivo = Pasta() + "/" + nome;
    std::ofstream(arquivo, std::ios::binary) << dados;
    return arquivo;
}

// Runs a command; its standard output, and its exit status in *status.
std::string Executar(const std::string& comando, int* status = nullptr) {
    // Collects everything the command prints, 4096 bytes at a time. If popen fails, the result is
    // empty and *status keeps the caller's value.
    std::string saida;
    FILE* f = popen(comando.c_str(), "r");
    if (!f) return saida;
    char b[4096];
    size_t n;
    while ((n = fread(b, 1, sizeof b, f)) > 0) saida.append(b, n);
    const int s = pclose(f);
    // A command that did not exit normally (for example, one killed by a signal) reports -1.
    if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return saida;
}

// Saves the PNG and runs zbarimg on it, keeping each line it prints as "TYPE:data". A multiset
// makes the comparison ignore order while still counting duplicates. UPC-A is switched on so the
// expected "UPC-A:" entry can be read.
std::multiset<std::string> Simbolos(const std::string& png, const std::string& nome) {
    const std::string arquivo = Gravar(nome, png);
    std::istringstream saida(
        Executar(std::string(NERRA_ZBARIMG) + " -q --set upca.enable '" + arquivo + "' 2>/dev/null"));
    std::multiset<std::string> lidos;
    for (std::string linha; std::getline(saida, linha);) lidos.insert(linha);
    return lidos;
}

// Cleans up OCR output: runs of spaces become one space, the ends are trimmed (including a
// trailing CR), and blank lines are dropped. For example, "  Pão   francês \r" becomes "Pão
// francês".
std::vector<std::string> Linhas(const std::string& texto) {
    std::vector<std::string> linhas;
    std::istringstream s(texto);
    for (std::string l; std::getline(s, l);) {
        // std::unique with this predicate drops each space that directly follows another space.
        l.erase(std::unique(l.begin(), l.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
                l.end());
        while (!l.empty() && (l.back() == ' ' || l.back() == '\r')) l.pop_back();
        while (!l.empty() && l.front() == ' ') l.erase(0, 1);
        if (!l.empty()) linhas.push_back(l);
    }
    return linhas;
}

// Edit distance in Unicode characters, so an accent is one character.
size_t Distancia(const std::string& a8, const std::string& b8) {
    // Levenshtein distance computed with one rolling row. Comparing UTF-16 units makes "Pao"
    // against "Pão" cost 1 edit, not the 2 that comparing bytes would give.
    const std::u16string a = Utf16(a8), b = Utf16(b8);
    std::vector<size_t> linha(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) linha[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // diagonal keeps the previous row's value at j-1 before linha[j] is overwritten.
        size_t diagonal = linha[0];
        linha[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t antes = linha[j];
            // Takes the cheapest of deletion, insertion and substitution; a substitution costs 0
            // when the characters match.
            linha[j] = std::min({linha[j] + 1, linha[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = antes;
        }
    }
    return linha[b.size()];
}

// Ends every line with "\n", the last one included, so both sides of a comparison are built the
// same way.
std::string Juntar(const std::vector<std::string>& linhas) {
    std::string s;
    for (const auto& l : linhas) s += l + "\n";
    return s;
}

// Symbols ------------------------------------------------------------------------------------

// One receipt with every bar code type and a QR code, printed through each dialect of the Epson
// table: every symbol must decode to the data of its tag.
const char* const kCupomSimbolos =
    "</ce>\n"
    "<ean13>7891234567895</ean13>\n\n"
    "<ean8>9638507</ean8>\n\n"
    "<upca>03600029145</upca>\n\n"
    "<code39>NERRA-39</code39>\n\n"
    "<inter>12345678</inter>\n\n"
    "<codabar>A40156B</codabar>\n\n"
    "<code93>CODE93</code93>\n\n"
    "<code128>Pedido 42</code128>\n\n"
    "<code128c>20240517</code128c>\n\n"
    "<qrcode>https://loja.exemplo/nfce?chave=35200612345678000190650010000001231000001234</qrcode>\n"
    "</ae>\n</corte>\n";

// EAN-8 and UPC-A come back with one more digit than their tags: the check digit. For 9638507, the
// weights 3,1,3,… give 86, so the check digit is 4. For 03600029145, 3*14 + 16 = 58, so it is 2.
// The two CODE-128 entries are both kept by the multiset.
const std::multiset<std::string> kSimbolosEsperados = {
    "EAN-13:7891234567895",
    "EAN-8:96385074",
    "UPC-A:036000291452",
    "CODE-39:NERRA-39",
    "I2/5:12345678",
    "Codabar:A40156B",
    "CODE-93:CODE93",
    "CODE-128:Pedido 42",
    "CODE-128:20240517",
    "QR-Code:https://loja.exemplo/nfce?chave=35200612345678000190650010000001231000001234"};

class SimbolosPorDialeto : public ::testing::TestWithParam<TNerraPosPrinterModelo> {};

// Beyond decoding, the render must find no unknown and no malformed command. The report is printed
// when a count is wrong.
TEST_P(SimbolosPorDialeto, TodoSimboloDecodificaComOsDadosDaTag) {
    const TPreviewResult r = RenderReceipt(Bytes(kCupomSimbolos, GetParam()));
    // The file name includes the dialect, so each instance keeps its own image in the folder.
    EXPECT_EQ(Simbolos(r.png, std::string("simbolos-") + EnumName(GetParam()) + ".png"), kSimbolosEsperados);
    EXPECT_EQ(r.desconhecidos, 0) << ::testing::PrintToString(r.report);
    EXPECT_EQ(r.malformados, 0) << ::testing::PrintToString(r.report);
}

// Runs once for each of the seven dialects, and each instance is named after its dialect's
// EnumName.
INSTANTIATE_TEST_SUITE_P(TabelaEpson, SimbolosPorDialeto,
                         ::testing::Values(ppEscPosEpson, ppEscDiebold, ppCustomPos, ppEscPosStar,
                                           ppEscZJiang, ppEscGPrinter, ppEscDatecs),
                         [](const auto& info) { return std::string(EnumName(info.param)); });

TEST(Simbolos, SimboloRecusadoOuLargoDemaisVaiAoRelatorio) {
    // a wrong EAN-13 check digit, and a Code 128 wider than 576 dots at module width 3
    const std::string ean =
        "\x1d\x6b\x43\x0d"
        "7891234567890";
    const std::string largo = "\x1d\x77\x03\x1d\x6b\x49\x32{B" + std::string(48, 'W');
    // Raw bytes go straight to the renderer, without the receipt job. Both symbols must be counted
    // as malformed, each reason must appear in the report, and neither symbol may be drawn:
    // zbarimg reads nothing.
    const TPreviewResult r = RenderReceipt(ean + largo);
    EXPECT_EQ(r.malformados, 2);
    EXPECT_THAT(r.report, ::testing::Contains(::testing::HasSubstr("dígito verificador")));
    EXPECT_THAT(r.report, ::testing::Contains(::testing::HasSubstr("não cabe")));
    EXPECT_TRUE(Simbolos(r.png, "recusados.png").empty());
}

// Text ----------------------------------------------------------------------------------------

const std::vector<std::string> kTexto = {
    "PADARIA SÃO JOSÉ",           "Pão francês 1,250 kg x 14,90", "Açúcar cristal 1kg 4,59",
    "Café torrado e moído 12,90", "Maçã fuji, limão, açaí",       "TOTAL R$ 36,74",
    "Obrigado pela preferência!",
};

// modelo and pagina choose the bytes VisualizarCupom produces. When semAcentos is set, the
// expected lines are compared with their accents stripped.
struct TCasoTexto {
    const char* nome;
    int modelo;
    int pagina;
    bool semAcentos;
};

// Lets gtest print a case by its name alone.
void PrintTo(const TCasoTexto& c, std::ostream* os) {
    *os << c.nome;
}

class TextoLido : public ::testing::TestWithParam<TCasoTexto> {};

// Replaces only the ten listed letters, and every occurrence of each. Example: "PADARIA SÃO JOSÉ"
// becomes "PADARIA SAO JOSE".
std::string SemAcentos(const std::string& s) {
    static const std::pair<const char*, const char*> trocas[] = {
        {"Ã", "A"}, {"É", "E"}, {"ã", "a"}, {"é", "e"}, {"ê", "e"},
        {"ç", "c"}, {"ú", "u"}, {"í", "i"}, {"á", "a"}, {"ó", "o"}};
    std::string r = s;
    for (const auto& [de, para] : trocas)
        for (size_t p; (p = r.find(de)) != std::string::npos;) r.replace(p, std::string(de).size(), para);
    return r;
}

// Read back with tesseract: a few characters of difference per receipt are allowed, accents count.
TEST_P(TextoLido, TesseractLeAsLinhasDoCupom) {
    const TCasoTexto& c = GetParam();
    // Renders the seven lines followed by a cut through VisualizarCupom, with the case's dialect
    // and code page.
    const TPreviewResult r =
        nerra::printing::VisualizarCupom(Utf16(Juntar(kTexto) + "</corte>\n"), c.modelo, c.pagina);
    EXPECT_EQ(r.desconhecidos + r.malformados, 0) << ::testing::PrintToString(r.report);
    const std::string arquivo = Gravar(std::string("texto-") + c.nome + ".png", r.png);
    const std::vector<std::string> lidas =
        Linhas(Executar(std::string(NERRA_TESSERACT) + " '" + arquivo + "' - -l por --psm 6 2>/dev/null"));
    std::vector<std::string> esperadas;
    for (const auto& l : kTexto) esperadas.push_back(c.semAcentos ? SemAcentos(l) : l);
    // the cut line's scissors and dashes may be read as a last line of symbols
    const std::string lido = Juntar(
        std::vector<std::string>(lidas.begin(), lidas.begin() + std::min(lidas.size(), esperadas.size())));
    // The whole receipt of seven lines may differ by at most 6 characters in total.
    EXPECT_LE(Distancia(lido, Juntar(esperadas)), 6u) << "read:\n" << lido;
}

// Covers three Epson code pages, UTF-8 on GPrinter, and Diebold with no code page, where the
// accents are expected to be lost.
INSTANTIATE_TEST_SUITE_P(PaginasDeCodigo, TextoLido,
                         ::testing::Values(TCasoTexto{"Epson850", ppEscPosEpson, pc850, false},
                                           TCasoTexto{"Epson1252", ppEscPosEpson, pc1252, false},
                                           TCasoTexto{"Epson860", ppEscPosEpson, pc860, false},
                                           TCasoTexto{"GPrinterUTF8", ppEscGPrinter, pcUTF8, false},
                                           TCasoTexto{"DieboldSemPagina", ppEscDiebold, pcNone, true}),
                         [](const auto& info) { return std::string(info.param.nome); });

// Geometry ------------------------------------------------------------------------------------

struct TLinhaDesenhada {
    TImagem imagem;
    TCaixa tinta;
};

// The receipt's first line, drawn on its own: the ink of rows 0..23 (one line of font A).
TLinhaDesenhada PrimeiraLinha(const std::string& cupom, int largura = nerra::preview::kLargura80mm,
                              int altura = 24) {
    // Renders at the given paper width and measures the ink in rows [0, altura) within that width;
    // the condensed-font test passes 17 rows.
    TPreviewOptions o;
    o.larguraPontos = largura;
    const TPreviewResult r = RenderReceipt(Bytes(cupom), o);
    TLinhaDesenhada l{Decodificar(r.png), {}};
    l.tinta = Tinta(l.imagem, 0, altura, largura);
    return l;
}

// Uses 12 dots per font-A character. Right-aligned "NERRA" must be about 5*12 = 60 dots wide and
// end within 3 dots of the right edge. Centred text must have its middle within 4 dots of width/2,
// which is 288 at 80 mm.
TEST(Geometria, AlinhamentoCentradoEADireitaNasDuasLarguras) {
    for (int largura : {nerra::preview::kLargura80mm, nerra::preview::kLargura58mm}) {
        SCOPED_TRACE(largura);
        const TLinhaDesenhada centro = PrimeiraLinha("</ce>NERRA\n", largura);
        ASSERT_FALSE(centro.tinta.Vazia());
        EXPECT_EQ(centro.imagem.w, largura);
        EXPECT_NEAR((centro.tinta.x0 + centro.tinta.x1) / 2.0, largura / 2.0, 4);

        const TLinhaDesenhada direita = PrimeiraLinha("</ad>NERRA\n", largura);
        EXPECT_NEAR(direita.tinta.x1, largura - 1, 3);
        EXPECT_NEAR(direita.tinta.Largura(), 5 * 12, 6);
    }
    // the tag language's own centring pads the line with spaces to the component's 48 columns
    const TLinhaDesenhada bloco = PrimeiraLinha("<ce>NERRA</ce>\n");
    // Padding to 48 columns puts the middle at 48*12/2 = 288 dots, which is the middle of the 80
    // mm paper used by default.
    EXPECT_NEAR((bloco.tinta.x0 + bloco.tinta.x1) / 2.0, 48 * 12 / 2.0, 8);
}

TEST(Geometria, LarguraDuplaFonteBEInvertido) {
    // At 12 dots per character, eight M's are about 96 dots wide. Double width should be about
    // twice that, and font B at 9 dots about 72, with a height close to font A's.
    const TLinhaDesenhada normal = PrimeiraLinha("MMMMMMMM\n");
    const TLinhaDesenhada dupla = PrimeiraLinha("<e>MMMMMMMM</e>\n");
    const TLinhaDesenhada condensada = PrimeiraLinha("<c>MMMMMMMM</c>\n", nerra::preview::kLargura80mm, 17);
    EXPECT_NEAR(normal.tinta.Largura(), 8 * 12, 4);
    EXPECT_NEAR(dupla.tinta.Largura(), 2 * normal.tinta.Largura(), 6);
    EXPECT_NEAR(condensada.tinta.Largura(), 8 * 9, 4);
    EXPECT_NEAR(condensada.tinta.y1 - condensada.tinta.y0, normal.tinta.y1 - normal.tinta.y0, 8);

    // reverse: a black block 24 dots high over the characters' cells, white glyphs inside it
    const TLinhaDesenhada invertido = PrimeiraLinha("<in>AB</in>\n");
    // Counts black pixels in the 24x24 cell of the two reversed characters, which is 2*12 dots
    // wide.
    int pretos = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) pretos += invertido.imagem.Preto(x, y);
    // More than 24*24*6/10 = 345 of the 576 pixels must be black, but not all of them, because the
    // glyphs are white.
    EXPECT_GT(pretos, 24 * 24 * 6 / 10);
    EXPECT_LT(pretos, 24 * 24);
    // x = 30 lies past both 12-dot cells, so the reversed block must not reach it.
    EXPECT_FALSE(invertido.imagem.Preto(30, 12)) << "the block ends with the last character";
}

TEST(Geometria, CorteEUmaLinhaTracejadaAtravesDoPapel) {
    const TPreviewResult r = RenderReceipt(Bytes("acima\n</corte>\nabaixo\n"));
    const TImagem i = Decodificar(r.png);
    int linhaCorte = -1, trechos = 0;
    // Scans below the first text line for the first row that is more than a third black. Starting
    // at x = 30 skips the scissors and also keeps x-1 inside the image.
    for (int y = 24; y < i.h && linhaCorte < 0; ++y) {
        int pretos = 0, inicios = 0;
        for (int x = 30; x < i.w; ++x) {
            pretos += i.Preto(x, y);
            // A dash starts at a black pixel whose left neighbour is white; more than 20 such
            // starts means the line is dashed, not solid.
            inicios += i.Preto(x, y) && !i.Preto(x - 1, y);
        }
        if (pretos > i.w / 3) linhaCorte = y, trechos = inicios;
    }
    ASSERT_GT(linhaCorte, 24) << "no dashed row below the first line";
    EXPECT_GT(trechos, 20) << "a dashed line, not a solid one";
    // The scissors are looked for in the 26 leftmost columns, within 12 rows above or below the
    // cut row.
    EXPECT_FALSE(Tinta(i, linhaCorte - 12, linhaCorte + 12, 26).Vazia()) << "the scissors at the left";
    // Any ink from 6 rows below the cut counts as the text printed after it.
    EXPECT_FALSE(Tinta(i, linhaCorte + 6, i.h, i.w).Vazia()) << "the text after the cut";
}

TEST(Geometria, ImagensRasterEEmColunasNoMesmoLugar) {
    // a 16x16 picture as ASCII: a frame. Epson sends it as GS ( L raster, Bematech-style column
    // mode (ESC *) is what CustomPos sends.
    std::string quadro;
    for (int y = 0; y < 16; ++y)
        quadro += (y == 0 || y == 15) ? std::string(16, '1') + "\n" : "1" + std::string(14, '0') + "1\n";
    for (int modelo : {ppEscPosEpson, ppCustomPos}) {
        SCOPED_TRACE(EnumName(static_cast<TNerraPosPrinterModelo>(modelo)));
        const TPreviewResult r = RenderReceipt(Bytes("<bmp>" + quadro + "</bmp>\n", modelo));
        EXPECT_EQ(r.desconhecidos + r.malformados, 0) << ::testing::PrintToString(r.report);
        const TImagem i = Decodificar(r.png);
        const TCaixa c = Tinta(i, 0, i.h, nerra::preview::kLargura80mm);
        // Both dialects must place the frame at x = 0, 16 dots wide and 16 high. The left edge
        // must be black at mid-height while the centre stays white.
        EXPECT_EQ(c.x0, 0);
        EXPECT_EQ(c.Largura(), 16);
        EXPECT_EQ(c.y1 - c.y0 + 1, 16);
        EXPECT_TRUE(i.Preto(c.x0, c.y0 + 8) && !i.Preto(c.x0 + 8, c.y0 + 8));
    }
}

TEST(Geometria, GavetaEBipMarcadosNaMargem) {
    // With no drawer or beep events the image is exactly as wide as the paper. With those events
    // it is wider, and at least one black pixel must appear in the strip beyond the paper width.
    const TPreviewResult semEventos = RenderReceipt(Bytes("texto\n"));
    EXPECT_EQ(semEventos.largura, nerra::preview::kLargura80mm);
    const TPreviewResult r = RenderReceipt(Bytes("texto\n</abre_gaveta>\n</beep>\n"));
    const TImagem i = Decodificar(r.png);
    EXPECT_GT(i.w, nerra::preview::kLargura80mm);
    bool marca = false;
    for (int y = 0; y < i.h; ++y)
        for (int x = nerra::preview::kLargura80mm; x < i.w; ++x) marca |= i.Preto(x, y);
    EXPECT_TRUE(marca);
}

// Bad input -----------------------------------------------------------------------------------

struct TCasoRuim {
    const char* nome;
    std::string bytes;
    int desconhecidos, malformados;
    bool truncado, limitado;
};

void PrintTo(const TCasoRuim& c, std::ostream* os) {
    *os << c.nome;
}

class EntradaRuim : public ::testing::TestWithParam<TCasoRuim> {};

// Every case must give the expected counts and flags and a non-empty report whenever something is
// flagged. The report never holds more than 202 entries, even with the 5000 unknowns case, and the
// image is between 1 row and kAlturaMaximaPadrao rows high.
TEST_P(EntradaRuim, RelatadaENuncaSemLimite) {
    const TCasoRuim& c = GetParam();
    const TPreviewResult r = RenderReceipt(c.bytes);
    EXPECT_EQ(r.desconhecidos, c.desconhecidos);
    EXPECT_EQ(r.malformados, c.malformados);
    EXPECT_EQ(r.truncado, c.truncado);
    EXPECT_EQ(r.papelLimitado, c.limitado);
    if (c.desconhecidos || c.malformados || c.truncado || c.limitado) {
        EXPECT_FALSE(r.report.empty());
    }
    EXPECT_LE(r.report.size(), 202u);
    const TImagem i = Decodificar(r.png);
    EXPECT_LE(i.h, nerra::preview::kAlturaMaximaPadrao);
    EXPECT_GE(i.h, 1);
}

// Concatenates n copies; n <= 0 gives an empty string.
std::string Repetir(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// The 200-character lines repeated 40 times and the 1000 repeated commands must reach the paper
// limit. The 5000 repeated unknowns must all be counted while the report stays within its cap.
INSTANTIATE_TEST_SUITE_P(
    Casos, EntradaRuim,
    ::testing::Values(
        TCasoRuim{"ComandoDesconhecido", "a\x1bzb\n", 1, 0, false, false},
        TCasoRuim{"ByteDeControle", std::string("a\x01\x02", 3) + "\n", 2, 0, false, false},
        TCasoRuim{"AmpliacaoAcimaDe8", "\x1d!\x88x\n", 0, 1, false, false},
        TCasoRuim{"TabelaInexistente", "\x1bt\x63x\n", 0, 1, false, false},
        TCasoRuim{"RasterCortado", std::string("\x1dv0\x00\xff\xff\xff\xff\x01\x02", 10), 0, 0, true, false},
        TCasoRuim{"SimboloCortado",
                  std::string("\x1d(k\xff\x7f\x31\x50\x30"
                              "abc",
                              11),
                  0, 0, true, false},
        TCasoRuim{"QrSemDadosGuardados", std::string("\x1d(k\x03\x00\x31\x51\x30", 8), 0, 1, false, false},
        TCasoRuim{"Pdf417SemDadosGuardados", std::string("\x1d(k\x03\x00\x30\x51\x30", 8), 0, 1, false,
                  false},
        TCasoRuim{"FimNoPrefixo", "abc\x1b", 0, 0, true, false},
        TCasoRuim{"MilAvancos", Repetir("\x1bJ\xff", 1000), 0, 0, false, true},
        TCasoRuim{"Ampliacao8x8EmLinhasLongas", "\x1d!\x77" + Repetir(std::string(200, 'W') + "\n", 40), 0, 0,
                  false, true},
        TCasoRuim{"RasterAltoDemais",
                  std::string("\x1dv0\x03\x01\x00\xff\xff", 8) + std::string(65535, '\xaa'), 0, 0, false,
                  true},
        TCasoRuim{"MilharesDeDesconhecidos", Repetir("\x1b\x7f", 5000), 5000, 0, false, false}),
    [](const auto& info) { return std::string(info.param.nome); });

// Where it is reachable -------------------------------------------------------------------------

TEST(PortaPNG, ImpressoraNaPortaPngGravaAImagem) {
    // Registers the PNG port so that a port named "PNG:<path>" writes the rendered image there.
    // The printer is set up, activated, printed to and deactivated in that order, and the file is
    // read only after that.
    nerra::preview::RegistrarPortaPNG();
    const std::string arquivo = Pasta() + "/porta.png";
    TNerraPosPrinter pos;
    pos.SetModelo(ppEscPosEpson);
    pos.SetPorta("PNG:" + arquivo);
    pos.Ativar();
    pos.Buffer().SetText("</ce><qrcode>porta PNG</qrcode>\n</corte>\n");
    pos.Imprimir();
    pos.Desativar();
    std::ifstream f(arquivo, std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Simbolos(png, "porta-lida.png"), std::multiset<std::string>{"QR-Code:porta PNG"});

    // a program that did not register the renderer gets an error, not a file of bytes
    nerra::device::SetRenderizadorPNG(nullptr);
    TNerraPosPrinter semVisualizador;
    semVisualizador.SetPorta("PNG:" + Pasta() + "/nunca.png");
    EXPECT_THROW(semVisualizador.Ativar(), nerra::Exception);
    nerra::preview::RegistrarPortaPNG();
}

TEST(Ferramenta, DesenhaACapturaELista) {
    // The capture is a receipt followed by one unknown command. The tool must exit with 0, list
    // the unknown command on standard output, and draw 576 dots wide for paper "80" and 384 for
    // "58".
    const std::string captura = Gravar("captura.bin", Bytes("</ce>captura\n</corte>\n") + "\x1b\x7f");
    for (const auto& [papel, largura] : {std::pair{"80", 576}, std::pair{"58", 384}}) {
        const std::string saida = Pasta() + "/captura-" + papel + ".png";
        int status = -1;
        const std::string texto = Executar(
            std::string(NERRA_ESCPOS_PNG) + " --papel " + papel + " '" + captura + "' '" + saida + "'",
            &status);
        EXPECT_EQ(status, 0);
        EXPECT_THAT(texto, ::testing::HasSubstr("desconhecido: ESC 0x7F"));
        std::ifstream f(saida, std::ios::binary);
        const TImagem i =
            Decodificar(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()));
        EXPECT_EQ(i.w, largura);
    }
    int status = -1;
    // Paper "76" is not supported and must give exit status 2.
    Executar(std::string(NERRA_ESCPOS_PNG) + " --papel 76 a b 2>/dev/null", &status);
    EXPECT_EQ(status, 2);
}

TEST(DataUrl, Base64ComPreenchimento) {
    // Base64 padding: one byte gives two characters and "==", two bytes give three characters and
    // "=". In "abc\xff", "abc" is YWJj, and 0xFF splits into 111111 ('/') and 110000 ('w')
    // followed by "==".
    EXPECT_EQ(nerra::preview::PngDataUrl(""), "data:image/png;base64,");
    EXPECT_EQ(nerra::preview::PngDataUrl("a"), "data:image/png;base64,YQ==");
    EXPECT_EQ(nerra::preview::PngDataUrl("ab"), "data:image/png;base64,YWI=");
    EXPECT_EQ(nerra::preview::PngDataUrl("abc\xff"), "data:image/png;base64,YWJj/w==");
}

}  // namespace

// The ESC/POS interpreter of the virtual printer. It keeps the state a printer of the Epson family
// keeps (print modes, alignment, line spacing, character table, bar code and symbol settings),
// collects characters and column pictures in a line buffer, and draws each line on the paper when
// the printer would print it. Every byte is either drawn, consumed as a known command, or
// reported.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "preview/NerraPreview.h"
#include "preview/NerraPreviewFonte.h"
#include "preview/NerraPreviewPaginas.h"
#include "preview/NerraPreviewPapel.h"
#include "preview/NerraPreviewSimbolos.h"

namespace nerra::preview {

namespace {

constexpr int kEspacoPadrao = 30;  // ESC 2: 1/6 inch
// Bar height in dots and module width used until GS h and GS w change them. Inicializar restores
// both, so ESC @ also brings them back.
constexpr int kAlturaBarrasPadrao = 162;
constexpr int kModuloBarrasPadrao = 3;
constexpr int kTabulacaoPadrao = 8;       // columns between default tab stops
constexpr size_t kLinhasRelatorio = 200;  // listed; the rest is counted
constexpr int kAlturaCorte = 24;          // the band that shows a cut

// The print modes that every buffered character copies when it is added. A mode change in the
// middle of a line therefore affects only the characters after it. ESC @ resets all of them to
// these defaults.
struct TModo {
    TFonte fonte = TFonte::A;
    bool negrito = false;
    bool italico = false;
    bool invertido = false;
    int sublinhado = 0;  // dots
    int largura = 1;     // magnification, 1..8
    int altura = 1;
};

// One thing in the line buffer: a character, or a band of an ESC * picture.
struct TItem {
    // x is the offset from the start of the line, before alignment. w and h are the cell size
    // after magnification. The tallest h sets the line's height and the bottom edge all items
    // stand on.
    int x = 0, w = 0, h = 0;
    char32_t caractere = 0;
    TModo modo;
    const uint8_t* imagem = nullptr;  // ESC * columns, inside the stream
    // For column pictures: the number of columns kept, the bytes per column (1 or 3), and how many
    // dots each bit covers across and down. For example, ESC * 0 gives 1 byte per column with each
    // bit drawn 2 × 3 dots.
    int colunas = 0, bytesColuna = 0, escalaX = 1, escalaY = 1;
};

// Upper-case hex bytes separated by spaces, with no space before the first. For example, {0x1B,
// 0x40} gives "1B 40".
std::string Hex(const uint8_t* p, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        s += b;
    }
    return s;
}

// The four command prefixes are named. Printable ASCII above space stands for itself. Anything
// else, space included, is written as 0xNN, so 0x20 gives "0x20".
std::string NomeByte(uint8_t b) {
    switch (b) {
        case 0x1B:
            return "ESC";
        case 0x1D:
            return "GS";
        case 0x1C:
            return "FS";
        case 0x10:
            return "DLE";
        default:
            break;
    }
    if (b > 0x20 && b < 0x7F) return std::string(1, static_cast<char>(b));
    char s[8];
    std::snprintf(s, sizeof s, "0x%02X", b);
    return s;
}

// Runs one pass over one stream. It holds the read position, the printer state, the line buffer
// and the paper, and writes everything into the result it was given. RenderReceipt builds one for
// each call and runs it once.
class TInterpretador {
public:
    // p points into AFluxo, and column pictures and stored symbol data keep pointers into it, so
    // the string must live as long as Executar runs. The width is clamped to 384..576 dots (640
    // becomes 576) and the height to 1..2^20 rows.
    TInterpretador(const std::string& AFluxo, const TPreviewOptions& AOpcoes, TPreviewResult& AResultado)
        : p(reinterpret_cast<const uint8_t*>(AFluxo.data())),
          n(AFluxo.size()),
          fOpcoes(AOpcoes),
          r(AResultado),
          fPapel(std::clamp(AOpcoes.larguraPontos, kLargura58mm, kLargura80mm),
                 std::clamp(AOpcoes.alturaMaximaPontos, 1, 1 << 20)) {
        // Starts from the same state that ESC @ sets, so the defaults are written in one place.
        Inicializar();
    }

    // Reads one byte at a time. The prefix bytes hand over to Esc, Gs, Dle and Fs, each of which
    // consumes its own parameters. After the loop it prints a waiting line, gives the picture at
    // least one row, and fills in the size, the picture and the summary lines.
    void Executar() {
        // A font problem is reported once, before any byte is read, and reading goes on.
        if (const std::string erro = ErroFonte(); !erro.empty()) Nota(erro);
        while (pos < n) {
            // inicio marks the command's first byte. Every report line uses it as its "byte N:"
            // prefix, and Comando shows the command's bytes from there.
            inicio = pos;
            const uint8_t b = p[pos++];
            switch (b) {
                case 0x0A:
                    // The feed is the line spacing, or the tallest item when that is taller. With
                    // spacing 30, a line whose tallest item is 60 dots feeds 60, and an empty line
                    // feeds 30.
                    Avancar(std::max(ImprimirLinha(), fEspaco));
                    break;
                case 0x0D:
                    break;  // the line is printed at LF; CR alone does not move the paper
                case 0x09:
                    Tabular();
                    break;
                case 0x0C:
                    FimDePagina();
                    break;
                case 0x0F:
                    fModo.fonte = TFonte::B;
                    break;  // SI / DC2: condensed as font B
                case 0x12:
                    fModo.fonte = TFonte::A;
                    break;
                case 0x07:
                    Marca("BEEP");
                    break;
                // CAN throws away the buffered line without drawing it and returns to the start of
                // the line.
                case 0x18:
                    fLinha.clear();
                    fX = 0;
                    break;  // CAN
                case 0x1B:
                    Esc();
                    break;
                case 0x1D:
                    Gs();
                    break;
                case 0x10:
                    Dle();
                    break;
                case 0x1C:
                    Fs();
                    break;
                default:
                    // Control bytes below 0x20 that have no case above count as unknown. Every
                    // other byte, 0x7F..0xFF included, is a character in the current table.
                    if (b < 0x20)
                        Desconhecido("byte de controle " + NomeByte(b));
                    else
                        Texto(b);
            }
        }
        // Text that no LF ended is still printed and fed, as a printer would print it before the
        // paper leaves.
        if (!fLinha.empty()) Avancar(std::max(ImprimirLinha(), fEspaco));
        // Makes sure an empty stream still produces a one-row picture.
        fPapel.Garantir(std::max(fY, 1));
        // Garantir here can reach the maximum without any earlier Reservar having seen it, so the
        // limit is reported here once.
        if (fPapel.Limitado() && !r.papelLimitado) LimiteDoPapel();
        r.png = fPapel.Png();
        r.largura = fPapel.LarguraFinal();
        r.altura = std::max(fPapel.Altura(), 1);
        // Report lines past the listing limit were only counted, and here they are summarised in
        // one line.
        if (fOmitidas > 0)
            r.report.push_back("... e mais " + std::to_string(fOmitidas) + " ocorrências não listadas");
        // The total appears only when something was unknown, malformed or cut short. Notes alone
        // do not add it.
        if (r.desconhecidos || r.malformados || r.truncado) {
            r.report.push_back("total: " + std::to_string(r.desconhecidos) + " desconhecido(s), " +
                               std::to_string(r.malformados) + " malformado(s)" +
                               (r.truncado ? ", dados terminam dentro de um comando" : ""));
        }
    }

private:
    // Report -----------------------------------------------------------------------------------

    void Linha(const std::string& texto) {
        // Each line is prefixed with the offset of the command's first byte. Once the list is
        // full, only fOmitidas grows.
        if (r.report.size() < kLinhasRelatorio)
            r.report.push_back("byte " + std::to_string(inicio) + ": " + texto);
        else
            ++fOmitidas;
    }
    void Desconhecido(const std::string& texto) {
        // The counter grows even when the line itself is no longer listed, so the totals stay
        // exact past the listing limit.
        ++r.desconhecidos;
        Linha("desconhecido: " + texto);
    }
    void Malformado(const std::string& texto) {
        ++r.malformados;
        Linha("malformado: " + texto);
    }
    void Nota(const std::string& texto) { Linha(texto); }
    // A flag for each kind of note makes a repeated command produce a single line. Notes count
    // neither as unknown nor as malformed.
    void NotaUmaVez(bool& dada, const std::string& texto) {
        if (!dada) Nota(texto);
        dada = true;
    }
    // Shows at most the first four bytes read so far of the current command, in hex.
    std::string Comando() const { return Hex(p + inicio, std::min<size_t>(pos - inicio, 4)); }

    // The stream must hold k more bytes; otherwise the command is cut short and reading stops.
    bool Precisa(size_t k) {
        // The comparison is written as k <= n - pos so that a huge k, such as a 32-bit length from
        // GS 8 L, cannot overflow. For example, with 2 bytes left and k = 5, the line says "faltam
        // 3 bytes".
        if (k <= n - pos) return true;
        r.truncado = true;
        Linha("dados terminam dentro do comando " + Hex(p + inicio, std::min<size_t>(n - inicio, 4)) +
              " (faltam " + std::to_string(k - (n - pos)) + " bytes)");
        // Jumping to the end stops Executar's loop, so nothing after a command that was cut short
        // is read.
        pos = n;
        return false;
    }
    // Byte does no bounds check. Every caller runs Precisa first for the bytes it will read.
    uint8_t Byte() { return p[pos++]; }
    int Le16() {
        // Little-endian, low byte first: 0x40 0x02 gives 576.
        const int v = p[pos] | (p[pos + 1] << 8);
        pos += 2;
        return v;
    }

    // Paper ------------------------------------------------------------------------------------

    void LimiteDoPapel() {
        // Every caller checks r.papelLimitado first, so this note appears at most once.
        r.papelLimitado = true;
        // Converts dots to millimetres at 203 dpi (25.4 mm per inch). The default 39960 dots gives
        // 39960 × 254 / 2030 = 4999 mm.
        Nota("papel limitado a " + std::to_string(fPapel.AlturaMaxima() * 254 / 2030) + " mm (" +
             std::to_string(fPapel.AlturaMaxima()) + " pontos): o restante do cupom não foi desenhado");
    }
    // Rows [fY, fY + h) exist, as far as the paper may grow.
    bool Reservar(int h) {
        // Garantir grows the paper up to its maximum. Only the start row fY is checked, so a block
        // that starts on the paper but runs past the end is still drawn from its top.
        const bool cabe = fPapel.Garantir(fY + h);
        if (!cabe && !r.papelLimitado) LimiteDoPapel();
        return fY < fPapel.AlturaMaxima();
    }
    void Avancar(int d) {
        // A negative feed is ignored. fY stops one row past the maximum, so every later Reservar
        // answers false and thousands of feeds cannot push fY any further.
        fY = std::min(fY + std::max(d, 0), fPapel.AlturaMaxima() + 1);
        // Reservar(0) grows the paper to the new fY and reports the limit when the feed reached
        // it.
        Reservar(0);
    }
    int AreaLargura() const {
        // The area set by GS W, cut at the paper's right edge after the left margin, but never
        // narrower than one font A column. For example, a 100-dot margin on 576-dot paper gives
        // 476.
        return std::max(std::min(fLarguraArea, fPapel.LarguraPapel() - fMargemEsquerda),
                        LarguraFonte(TFonte::A));
    }
    // Gives the x where a block of that width starts: the margin plus none, half or all of the
    // room left over for left, centre or right alignment. For example, with a 576-dot area a
    // centred 200-dot block starts at 188. A block wider than the area starts at the margin.
    int Deslocamento(int largura) const {
        const int sobra = std::max(AreaLargura() - largura, 0);
        return fMargemEsquerda + (fAlinhamento == 1 ? sobra / 2 : fAlinhamento == 2 ? sobra : 0);
    }

    // State ------------------------------------------------------------------------------------

    void Inicializar() {
        fModo = TModo{};
        fAlinhamento = 0;
        fEspaco = kEspacoPadrao;
        fEspacoDireita = 0;
        fMargemEsquerda = 0;
        fLarguraArea = fPapel.LarguraPapel();
        // 65001 has no table, because Texto decodes it as UTF-8. A starting page that has no table
        // falls back to 437.
        fPagina = fOpcoes.paginaInicial == 65001 || TabelaDaPagina(fOpcoes.paginaInicial)
                      ? fOpcoes.paginaInicial
                      : 437;
        fAlturaBarras = kAlturaBarrasPadrao;
        fModuloBarras = kModuloBarrasPadrao;
        fPosicaoHri = 0;
        fFonteHri = TFonte::A;
        fQrModulo = 3;
        fQrNivel = 0;
        // Data stored for symbols and the stored picture are dropped, so a print function after
        // ESC @ reports that nothing is stored.
        fQrDados = {};
        fPdfColunas = 0;
        fPdfModulo = 3;
        fPdfAlturaLinha = 3;
        fPdfNivel = -1;
        fPdfTruncado = false;
        fPdfDados = {};
        fGrafico = {};
        fTabs.clear();
        fTabsProprios = false;
        // ESC @ discards text not yet ended by LF without drawing it. fY and fMargemY are not
        // reset, so the paper position is kept.
        fLinha.clear();
        fX = 0;
        fTemPendente = false;
    }

    // Text -------------------------------------------------------------------------------------

    void Texto(uint8_t b) {
        char32_t c;
        if (fPagina == 65001) {
            // Utf8 may consume the continuation bytes that follow, so one character can take up to
            // four bytes of the stream.
            c = Utf8(b);
        } else {
            c = (*TabelaDaPagina(fPagina))[b];
        }
        // The cell width is the font width plus the ESC SP spacing, then magnified. For a 12-dot
        // font with spacing 2 at double width, that is (12 + 2) × 2 = 28.
        const int w = (LarguraFonte(fModo.fonte) + fEspacoDireita) * fModo.largura;
        const int h = AlturaFonte(fModo.fonte) * fModo.altura;
        // A character that would pass the area's right edge prints the line and starts a new one.
        // On an empty line the character is kept even when it is wider than the area, so a single
        // wide character cannot wrap forever.
        if (fX + w > AreaLargura() && !fLinha.empty()) Avancar(std::max(ImprimirLinha(), fEspaco));
        TItem item;
        item.x = fX;
        item.w = w;
        item.h = h;
        item.caractere = c;
        item.modo = fModo;
        fLinha.push_back(item);
        fX += w;
    }

    // A printer set to UTF-8 reads the sequence; a broken one prints the replacement character.
    char32_t Utf8(uint8_t b0) {
        int k;
        char32_t c;
        // ASCII bytes stand for themselves and consume nothing more.
        if (b0 < 0x80) return b0;
        // C0 and C1 are not accepted as lead bytes. Bytes 0x80..0xBF, which are continuation
        // bytes, give U+FFFD when they appear as a lead byte.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            k = 1;
            c = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            k = 2;
            c = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            k = 3;
            c = b0 & 0x07;
        } else
            return U'\uFFFD';
        for (int i = 0; i < k; ++i) {
            // Only the continuation bytes read so far are consumed. For E2 82 41, the result is
            // U+FFFD, and 41 is read again afterwards as "A".
            if (pos >= n || (p[pos] & 0xC0) != 0x80) return U'\uFFFD';
            c = (c << 6) | (p[pos++] & 0x3F);
        }
        // An F4 lead can build a value above U+10FFFF. Such values and surrogates both give the
        // replacement character.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return U'\uFFFD';
        return c;
    }

    void Tabular() {
        // Tab stops count unmagnified columns: the font width plus the right spacing, whatever the
        // magnification.
        const int coluna = LarguraFonte(fModo.fonte) + fEspacoDireita;
        int alvo = -1;
        // Stops are column numbers in rising order, and the first one right of the current
        // position wins.
        for (int t : fTabs)
            if (t * coluna > fX) {
                alvo = t * coluna;
                break;
            }
        // Without ESC D, stops fall every 8 columns. With a 12-dot column and fX at 30, the next
        // stop is (30 / 96 + 1) × 96 = 96.
        if (!fTabsProprios) alvo = (fX / (kTabulacaoPadrao * coluna) + 1) * kTabulacaoPadrao * coluna;
        // When no stop is left, or the stop lies past the area, the position stays where it is.
        // The same happens after ESC D with no stops.
        if (alvo > 0 && alvo <= AreaLargura()) fX = alvo;
    }

    // FF prints the waiting line like LF does, but it feeds nothing when the buffer is empty.
    void FimDePagina() {
        const int h = ImprimirLinha();
        if (h > 0) Avancar(std::max(h, fEspaco));
    }

    // Draws the line buffer at fY, items standing on the line's bottom edge, and empties it.
    // Answers the line's height (0 when the buffer was empty); the caller feeds the paper.
    int ImprimirLinha() {
        if (fLinha.empty()) {
            // An empty buffer still resets fX, so a position set by ESC $ or HT with no text after
            // it is dropped.
            fX = 0;
            return 0;
        }
        int h = 0;
        for (const TItem& item : fLinha) h = std::max(h, item.h);
        // When the paper is full, the items are dropped without drawing, and the buffer is still
        // emptied below.
        if (Reservar(h)) {
            // Alignment uses fX, the width of the whole line, including the gaps that tabs and ESC
            // $ left.
            const int x0 = Deslocamento(fX);
            for (const TItem& item : fLinha) {
                // Shorter items move down so that all stand on the same bottom edge. A 24-dot
                // character in a 48-dot line starts 24 dots below fY.
                const int topo = fY + h - item.h;
                if (item.imagem)
                    DesenharColunas(item, x0 + item.x, topo);
                else
                    DesenharCaractere(item, x0 + item.x, topo);
            }
        }
        fLinha.clear();
        fX = 0;
        // An ESC a received in the middle of a line takes effect here, for the next line.
        if (fTemPendente) fAlinhamento = fAlinhamentoPendente, fTemPendente = false;
        return h;
    }

    void DesenharCaractere(const TItem& item, int x, int y) {
        const TModo& m = item.modo;
        const TCelula celula = Glifo(item.caractere, m.fonte, m.negrito);
        // A character with no cell still gets its underline and its inversion below.
        if (celula.pontos) {
            for (int j = 0; j < celula.altura; ++j) {
                // Italic leans the cell: the top rows move right by up to a quarter of its width.
                const int inclina =
                    m.italico ? (celula.altura - 1 - j) * celula.largura / (4 * celula.altura) : 0;
                // The cell holds one byte per dot, row by row. Each set dot becomes a rectangle
                // the size of the magnification.
                const uint8_t* linha = celula.pontos + static_cast<size_t>(j) * celula.largura;
                for (int i = 0; i < celula.largura; ++i)
                    if (linha[i])
                        fPapel.Retangulo(x + (i + inclina) * m.largura, y + j * m.altura, m.largura,
                                         m.altura);
            }
        }
        // The underline is as many dots thick as the underline setting and runs along the bottom
        // of the cell, across the full cell width, right spacing included.
        if (m.sublinhado > 0) fPapel.Retangulo(x, y + item.h - m.sublinhado, item.w, m.sublinhado);
        // Inversion runs after drawing and flips the whole cell, so the character and its
        // underline come out white on black.
        if (m.invertido) fPapel.InverterRetangulo(x, y, item.w, item.h);
    }

    void DesenharColunas(const TItem& item, int x, int y) {
        // Data is stored column by column: each column has bytesColuna bytes from top to bottom,
        // with the high bit on top. In 24-dot mode, byte 1 bit 7 is row 8.
        for (int c = 0; c < item.colunas; ++c)
            for (int k = 0; k < item.bytesColuna; ++k) {
                const uint8_t b = item.imagem[static_cast<size_t>(c) * item.bytesColuna + k];
                for (int bit = 0; bit < 8; ++bit)
                    if (b & (0x80 >> bit))
                        fPapel.Retangulo(x + c * item.escalaX, y + (k * 8 + bit) * item.escalaY, item.escalaX,
                                         item.escalaY);
            }
    }

    // Blocks (symbols, raster pictures, cuts) start on a line of their own: text waiting in the
    // buffer is printed first.
    void TerminarLinha() {
        // Nothing is fed when the buffer was empty, so blocks in a row do not get blank lines
        // between them.
        const int h = ImprimirLinha();
        if (h > 0) Avancar(std::max(h, fEspaco));
    }

    // HRI text and margin labels: plain cells, no print modes.
    void Escrever(const std::string& texto, TFonte fonte, int x, int y) {
        for (unsigned char c : texto) {
            // Bytes above 0x7F are drawn as "?". Each character is drawn one dot per cell dot and
            // advances one unmagnified column.
            const TCelula celula = Glifo(c < 0x80 ? c : U'?', fonte, false);
            if (celula.pontos)
                for (int j = 0; j < celula.altura; ++j)
                    for (int i = 0; i < celula.largura; ++i)
                        if (celula.pontos[static_cast<size_t>(j) * celula.largura + i])
                            fPapel.Ponto(x + i, y + j);
            x += LarguraFonte(fonte);
        }
    }

    // Events -----------------------------------------------------------------------------------

    // Drawer pulses and the buzzer leave no ink; they are marked in the strip beside the paper.
    void Marca(const std::string& rotulo) {
        // fMargemY holds the row below the previous label, so several events at the same paper
        // position are stacked instead of drawn over each other.
        const int y = std::max(fY, fMargemY);
        // A label that would pass the maximum height is dropped without a report line.
        if (y + AlturaFonte(TFonte::B) > fPapel.AlturaMaxima()) return;
        fPapel.Garantir(y + AlturaFonte(TFonte::B) + 1);
        // Marks the picture as wider than the paper, which LarguraFinal then gives as the
        // picture's width.
        fPapel.UsouMargem();
        const int x = fPapel.LarguraPapel();
        // Column j is 2j + 1 rows tall and centred on row y + 8. The arrow's point touches the
        // paper edge, and it grows to 9 rows at its fifth column.
        for (int j = 0; j < 5; ++j)
            fPapel.Retangulo(x + 1 + j, y + 8 - j, 1, 2 * j + 1);  // an arrow at the paper
        Escrever(rotulo, TFonte::B, x + 8, y);
        fMargemY = y + AlturaFonte(TFonte::B) + 2;
    }

    // Prints the waiting text, feeds the given number of dots (the n of GS V 65/66), draws a
    // dashed line with scissors in a 24-dot band, then feeds past that band.
    void Corte(bool parcial, int avanco) {
        TerminarLinha();
        Avancar(avanco);
        if (!Reservar(kAlturaCorte)) return;
        const int meio = fY + kAlturaCorte / 2;
        const TCelula tesoura = GlifoSimbolo(U'\u2702', 20);
        const int inicioLinha = 26;
        // 8-dot dashes every 14 dots, starting right of the scissors. The last dash is shortened
        // at the paper edge.
        for (int x = inicioLinha; x < fPapel.LarguraPapel(); x += 14) {
            // a partial cut leaves the middle of the paper joined
            if (parcial && std::abs(x - fPapel.LarguraPapel() / 2) < 24) continue;
            fPapel.Retangulo(x, meio - 1, std::min(8, fPapel.LarguraPapel() - x), 2);
        }
        // When the scissors symbol has no cell, only the dashed line is drawn.
        if (tesoura.pontos)
            for (int j = 0; j < tesoura.altura; ++j)
                for (int i = 0; i < tesoura.largura; ++i)
                    if (tesoura.pontos[static_cast<size_t>(j) * tesoura.largura + i])
                        fPapel.Ponto(2 + i, fY + 2 + j);
        Avancar(kAlturaCorte);
    }

    // A logo kept in the printer's memory cannot be seen from the stream: a labelled box stands in.
    void LogoDaImpressora(const std::string& descricao) {
        TerminarLinha();
        // The note is given even when the box does not fit on the paper.
        Nota("logotipo gravado na impressora (" + descricao + "): desenhado como uma caixa");
        // A 96 × 48 dotted frame, aligned like any other block, with "LOGO" written inside.
        const int w = 96, h = 48;
        if (!Reservar(h)) return;
        const int x = Deslocamento(w);
        for (int i = 0; i < w; i += 4) {
            fPapel.Retangulo(x + i, fY, 2, 1);
            fPapel.Retangulo(x + i, fY + h - 1, 2, 1);
        }
        for (int j = 0; j < h; j += 4) {
            fPapel.Retangulo(x, fY + j, 1, 2);
            fPapel.Retangulo(x + w - 1, fY + j, 1, 2);
        }
        Escrever("LOGO", TFonte::A, x + (w - 48) / 2, fY + (h - 24) / 2);
        Avancar(h);
    }

    // ESC --------------------------------------------------------------------------------------

    void Esc() {
        if (!Precisa(1)) return;
        const uint8_t c = Byte();
        switch (c) {
            case '@':
                // ESC @ resets modes and settings and drops the buffered line; see Inicializar.
                Inicializar();
                break;
            case '!': {
                if (!Precisa(1)) return;
                const uint8_t v = Byte();
                // Bit 0 selects font B, bit 3 bold, bit 4 double height, bit 5 double width and
                // bit 7 a 1-dot underline. For example, 0x30 gives double width and height. Italic
                // and inversion are left as they were.
                fModo.fonte = (v & 0x01) ? TFonte::B : TFonte::A;
                fModo.negrito = v & 0x08;
                fModo.altura = (v & 0x10) ? 2 : 1;
                fModo.largura = (v & 0x20) ? 2 : 1;
                fModo.sublinhado = (v & 0x80) ? 1 : 0;
                break;
            }
            case 'E':
            case 'G':
                // Only bit 0 counts, so 0x01 and 0xFF both turn bold on.
                if (Precisa(1)) fModo.negrito = Byte() & 1;
                break;
            case '-': {
                if (!Precisa(1)) return;
                const int v = Byte();
                // Accepts 0..2 or the ASCII digits "0".."2". Taking the value % 48 maps both forms
                // to the thickness in dots: 49 ("1") gives 1, and 2 gives 2.
                if (v <= 2 || (v >= '0' && v <= '2'))
                    fModo.sublinhado = v % 48;
                else
                    Malformado("ESC - " + std::to_string(v) + " (sublinhado 0, 1 ou 2)");
                break;
            }
            case 'M': {
                if (!Precisa(1)) return;
                const int v = Byte();
                // ESC M 2 also selects font B, since only fonts A and B are drawn.
                if (v == 0 || v == '0')
                    fModo.fonte = TFonte::A;
                else if (v == 1 || v == '1' || v == 2 || v == '2')
                    fModo.fonte = TFonte::B;
                else
                    Malformado("ESC M " + std::to_string(v) + " (fonte inexistente)");
                break;
            }
            case 'a': {
                if (!Precisa(1)) return;
                const int v = Byte();
                if (v <= 2 || (v >= '0' && v <= '2')) {
                    // a line keeps the justification it started with; a change mid-line counts from the next
                    if (fLinha.empty())
                        fAlinhamento = v % 48;
                    else
                        fAlinhamentoPendente = v % 48, fTemPendente = true;
                } else {
                    Malformado("ESC a " + std::to_string(v) + " (alinhamento 0, 1 ou 2)");
                }
                break;
            }
            case '2':
                fEspaco = kEspacoPadrao;
                break;
            case '3':
                // ESC 3 n sets a line spacing of n dots, and 0 is accepted. LF then feeds only the
                // line's height.
                if (Precisa(1)) fEspaco = Byte();
                break;
            case 'd': {
                if (!Precisa(1)) return;
                const int linhas = Byte();
                const int h = ImprimirLinha();
                // For a 40-dot line with spacing 30, n = 3 feeds 40 + 2 × 30 = 100. With an empty
                // buffer, n = 3 feeds 90. With n = 0, only the line's own height is fed.
                Avancar(h > 0 && linhas > 0 ? std::max(h, fEspaco) + (linhas - 1) * fEspaco
                                            : h + linhas * fEspaco);
                break;
            }
            case 'J': {
                if (!Precisa(1)) return;
                const int pontos = Byte();
                // ESC J n feeds n dots, or the printed line's height when that is larger.
                Avancar(std::max(ImprimirLinha(), pontos));
                break;
            }
            case 't': {
                if (!Precisa(1)) return;
                const int v = Byte();
                // PaginaDoEscT answers 0 for a table that is not drawn. fPagina then stays as it
                // was.
                if (const int pagina = PaginaDoEscT(v))
                    fPagina = pagina;
                else
                    Malformado("ESC t " + std::to_string(v) + " (tabela de caracteres não visualizada)");
                break;
            }
            case 'p': {
                if (!Precisa(3)) return;
                const int m = Byte();
                // The pulse times are skipped. Bit 0 of m chooses the drawer that is marked.
                pos += 2;
                Marca((m & 1) ? "GAV2" : "GAV1");
                break;
            }
            case 'i':
                Corte(false, 0);
                break;
            case 'm':
                Corte(true, 0);
                break;
            case '*':
                ImagemColunas();
                break;
            case ' ':
                // ESC SP n adds n dots to the right of each character cell, before magnification
                // (see Texto).
                if (Precisa(1)) fEspacoDireita = Byte();
                break;
            case '$': {
                if (!Precisa(2)) return;
                const int x = Le16();
                // ESC $ is an absolute position from the start of the area. A position past the
                // area is ignored. Alignment later uses the whole fX.
                if (x <= AreaLargura()) fX = x;
                break;
            }
            case '\\': {
                if (!Precisa(2)) return;
                const int x = fX + static_cast<int16_t>(Le16());
                if (x >= 0 && x <= AreaLargura()) fX = x;
                break;
            }
            case 'R':
            case 'r':
            case 'U':
            case '=':
            case '%':
            case '?':
            case 'T':
            case 'K':
                if (Precisa(1)) ++pos;  // settings without effect on the picture
                break;
            case '{':
                if (Precisa(1) && (Byte() & 1))
                    NotaUmaVez(fNotaInvertida, "impressão de cabeça para baixo (ESC {) não visualizada");
                break;
            case 'V':
                if (Precisa(1) && (Byte() & 1))
                    NotaUmaVez(fNotaRotacao, "impressão girada (ESC V) não visualizada");
                break;
            case 'c': {
                if (!Precisa(2)) return;
                const uint8_t f = Byte();
                ++pos;
                // Two bytes are always consumed. Only the sub-functions "3".."5" pass without a
                // report line.
                if (f < '3' || f > '5') Desconhecido("ESC c " + NomeByte(f));
                break;
            }
            case 'L':
                // After ESC L, the page-mode commands that follow are read as standard-mode
                // commands. ESC S and ESC < below take no parameters.
                NotaUmaVez(fNotaModoPagina, "modo página desenhado como modo padrão");
                break;
            case 'S':
            case '<':
                break;
            case 0x0C:
                FimDePagina();
                break;
            case 'W':
                // ESC W carries the page-mode print area: 8 bytes, skipped.
                if (Precisa(8)) pos += 8;
                break;
            case '4':
                fModo.italico = true;
                break;
            case '5':
                fModo.italico = false;
                break;
            case 'D': {
                // Stops must rise. A stop that is not larger than the previous one, or any stop
                // past the 32nd, is read but not kept. When the stream ends before the NUL, the
                // stops read so far stay in place.
                fTabs.clear();
                fTabsProprios = true;
                for (;;) {
                    if (!Precisa(1)) return;
                    const int t = Byte();
                    if (t == 0) break;
                    if (fTabs.size() < 32 && (fTabs.empty() || t > fTabs.back())) fTabs.push_back(t);
                }
                break;
            }
            case 'B': {
                if (!Precisa(2)) return;
                pos += 2;
                Marca("BEEP");
                break;
            }
            case 0x1D: {  // ESC GS BEL m t1 t2: the buzzer of Star-compatible printers
                if (!Precisa(1)) return;
                if (Byte() != 0x07) {
                    // p[pos - 1] is the byte just read, the one that was not BEL.
                    Desconhecido("ESC GS " + NomeByte(p[pos - 1]));
                    break;
                }
                if (!Precisa(3)) return;
                pos += 3;
                Marca("BEEP");
                break;
            }
            case '(': {
                // LerFuncao has already skipped the data, so even an unknown function leaves the
                // stream at the next command.
                const auto funcao = LerFuncao();
                if (!funcao) return;
                if (funcao->f == 'A')
                    Marca("BEEP");
                else if (funcao->f == 'k')
                    Simbolos(funcao->dados, funcao->tamanho);  // Diebold sends its QR commands this way
                else
                    Desconhecido("ESC ( " + NomeByte(funcao->f));
                break;
            }
            case '&':
                DefinirCaracteres();
                break;
            case 'Z': {  // ESC Z v n k dL dH data: the QR command of ZJiang-compatible printers
                if (!Precisa(5)) return;
                // The first parameter is skipped. The next byte is the level letter, and then the
                // module size.
                ++pos;
                // A letter outside "LMQH" makes find return npos, which becomes -1 as an int and
                // is taken as level 0.
                const int nivel = std::string_view("LMQH").find(static_cast<char>(Byte()));
                const int modulo = Byte();
                const int tamanho = Le16();
                // The length comes from Le16, so at most 65535 bytes follow.
                if (!Precisa(tamanho)) return;
                const std::string_view dados(reinterpret_cast<const char*>(p + pos), tamanho);
                pos += tamanho;
                QrDireto(dados, modulo, nivel < 0 ? 0 : nivel, "ESC Z");
                break;
            }
            default:
                Desconhecido("ESC " + NomeByte(c) + " (" + Comando() + ")");
        }
    }

    void DefinirCaracteres() {
        if (!Precisa(3)) return;
        // y is the number of bytes per column, and c1..c2 is the character range. Each character
        // then brings a width x followed by x × y bytes.
        const int y = Byte(), c1 = Byte(), c2 = Byte();
        if (c2 < c1) {
            Malformado("ESC & com faixa de caracteres invertida");
            return;
        }
        for (int c = c1; c <= c2; ++c) {
            if (!Precisa(1)) return;
            const size_t x = Byte();
            // For example, y = 3 and x = 12 skip 36 bytes for one character. Nothing is stored,
            // and the text keeps the normal font.
            if (!Precisa(x * y)) return;
            pos += x * y;
        }
        NotaUmaVez(fNotaCaracteres, "caracteres definidos pelo usuário: desenhados com a fonte normal");
    }

    void ImagemColunas() {
        if (!Precisa(3)) return;
        const int m = Byte();
        const int colunas = Le16();
        int bytesColuna, escalaX, escalaY;
        // Modes 0 and 1 use 8-dot columns and 32 and 33 use 24-dot columns. The even modes draw
        // each column 2 dots wide. ESC * 33 with 100 columns reads 300 bytes.
        switch (m) {
            case 0:
                bytesColuna = 1, escalaX = 2, escalaY = 3;
                break;
            case 1:
                bytesColuna = 1, escalaX = 1, escalaY = 3;
                break;
            case 32:
                bytesColuna = 3, escalaX = 2, escalaY = 1;
                break;
            case 33:
                bytesColuna = 3, escalaX = 1, escalaY = 1;
                break;
            default:
                Malformado("ESC * modo " + std::to_string(m));
                return;
        }
        const size_t tamanho = static_cast<size_t>(colunas) * bytesColuna;
        // The data is consumed even when none of it fits, so the stream stays aligned.
        if (!Precisa(tamanho)) return;
        TItem item;
        item.imagem = p + pos;
        pos += tamanho;
        // Columns beyond the area width are never drawn.
        const int visiveis = std::min(colunas, AreaLargura() / escalaX);  // the rest falls off the paper
        if (visiveis <= 0) return;
        // A picture wraps like text: when it would pass the edge, the waiting line is printed
        // first.
        if (fX + visiveis * escalaX > AreaLargura() && !fLinha.empty())
            Avancar(std::max(ImprimirLinha(), fEspaco));
        item.x = fX;
        // Cut again to what fits after the current position on the new line.
        item.colunas = std::min(visiveis, (AreaLargura() - fX) / escalaX);
        item.bytesColuna = bytesColuna;
        item.escalaX = escalaX;
        item.escalaY = escalaY;
        item.w = item.colunas * escalaX;
        // Every mode gives 24 dots: 1 × 8 × 3 or 3 × 8 × 1.
        item.h = bytesColuna * 8 * escalaY;
        if (item.colunas <= 0) return;
        fLinha.push_back(item);
        fX += item.w;
    }

    // GS ---------------------------------------------------------------------------------------

    void Gs() {
        if (!Precisa(1)) return;
        const uint8_t c = Byte();
        switch (c) {
            case '!': {
                if (!Precisa(1)) return;
                const int v = Byte();
                // Bits 3 and 7 would ask for magnifications of 9..16. The whole command is refused
                // and the modes stay unchanged.
                if (v & 0x88) {
                    Malformado("GS ! " + std::to_string(v) + " (ampliação acima de 8)");
                    break;
                }
                // The high nibble sets the width and the low nibble the height, each plus 1. For
                // example, 0x11 doubles both and 0x70 gives width 8.
                fModo.largura = ((v >> 4) & 7) + 1;
                fModo.altura = (v & 7) + 1;
                break;
            }
            case 'B':
                // GS B turns white-on-black printing on or off from bit 0. DesenharCaractere
                // inverts the whole cell.
                if (Precisa(1)) fModo.invertido = Byte() & 1;
                break;
            case 'h': {
                if (!Precisa(1)) return;
                const int v = Byte();
                // The bar height in dots is 1..255, because 0 is refused.
                if (v > 0)
                    fAlturaBarras = v;
                else
                    Malformado("GS h 0 (altura do código de barras)");
                break;
            }
            case 'w': {
                if (!Precisa(1)) return;
                const int v = Byte();
                if (v >= 1 && v <= 6)
                    fModuloBarras = v;
                else
                    Malformado("GS w " + std::to_string(v) + " (largura do módulo 1 a 6)");
                break;
            }
            case 'H': {
                if (!Precisa(1)) return;
                // Takes 0..3 or "0".."3". Bit 0 puts the readable text above the bars and bit 1
                // below, so 3 prints both.
                const int v = Byte();
                if (v <= 3 || (v >= '0' && v <= '3'))
                    fPosicaoHri = v % 48;
                else
                    Malformado("GS H " + std::to_string(v));
                break;
            }
            case 'f': {
                if (!Precisa(1)) return;
                const int v = Byte();
                // GS f selects the font of the readable text: 1 or "1" gives font B, and 0 or "0"
                // gives font A.
                if (v <= 1 || v == '0' || v == '1')
                    fFonteHri = (v % 48) ? TFonte::B : TFonte::A;
                else
                    Malformado("GS f " + std::to_string(v));
                break;
            }
            case 'k':
                CodigoDeBarras();
                break;
            case 'V': {
                if (!Precisa(1)) return;
                const int m = Byte();
                // In function A, 0 or "0" is a full cut and 1 or "1" a partial cut. The other
                // forms read n, and even values of m (66, 98, 104) are partial.
                if (m == 0 || m == 1 || m == '0' || m == '1') {
                    Corte(m % 48 == 1, 0);
                } else if (m == 65 || m == 66 || m == 97 || m == 98 || m == 103 || m == 104) {
                    if (!Precisa(1)) return;
                    const int avanco = Byte();
                    // Only 65 and 66 feed n dots before the cut. 97..104 read n but do not feed
                    // it.
                    Corte(m % 2 == 0, m == 65 || m == 66 ? avanco : 0);
                } else {
                    Malformado("GS V " + std::to_string(m));
                }
                break;
            }
            case 'v': {
                if (!Precisa(1)) return;
                // Only GS v 0 is a raster picture. Any other byte after v is reported.
                if (Byte() != '0') {
                    Desconhecido("GS v " + NomeByte(p[pos - 1]));
                    break;
                }
                ImagemRaster();
                break;
            }
            case '(': {
                const auto funcao = LerFuncao();
                if (!funcao) return;
                // The functions listed in the string are consumed without a note. Any other letter
                // is reported as unknown.
                if (funcao->f == 'k')
                    Simbolos(funcao->dados, funcao->tamanho);
                else if (funcao->f == 'L')
                    Graficos(funcao->dados, funcao->tamanho);
                else if (std::string_view("ACDEHKMNPQz").find(static_cast<char>(funcao->f)) ==
                         std::string_view::npos)
                    Desconhecido("GS ( " + NomeByte(funcao->f));
                break;
            }
            case '8': {
                // Covers "L" and the 4-byte length. The length is little-endian over 32 bits,
                // which is why Precisa compares it without overflow.
                if (!Precisa(5)) return;
                if (Byte() != 'L') {
                    Desconhecido("GS 8 " + NomeByte(p[pos - 1]));
                    break;
                }
                const uint32_t tamanho = p[pos] | (p[pos + 1] << 8) | (p[pos + 2] << 16) |
                                         (static_cast<uint32_t>(p[pos + 3]) << 24);
                pos += 4;
                if (!Precisa(tamanho)) return;
                const size_t dados = pos;
                pos += tamanho;
                // The data starts with m fn, like GS ( L, so both forms share Graficos.
                Graficos(dados, tamanho);
                break;
            }
            case 'L': {
                if (!Precisa(2)) return;
                const int v = Le16();
                // GS L is applied only at the start of a line, and is capped so that one font A
                // column still fits.
                if (fLinha.empty())
                    fMargemEsquerda = std::min(v, fPapel.LarguraPapel() - LarguraFonte(TFonte::A));
                break;
            }
            case 'W': {
                if (!Precisa(2)) return;
                const int v = Le16();
                // GS W is applied only at the start of a line. AreaLargura cuts it later to the
                // paper left after the margin.
                if (fLinha.empty()) fLarguraArea = std::max(v, 1);
                break;
            }
            case '$':
            case '\\':
            case 'P':
                if (Precisa(2)) pos += 2;
                break;
            case 'b':
            case 'a':
            case 'r':
            case 'I':
            case 'T':
            case 'E':
                if (Precisa(1)) ++pos;
                break;
            case '*': {
                if (!Precisa(2)) return;
                const size_t x = Byte(), y = Byte();
                // GS * x y brings a downloaded picture of x × y × 8 bytes, which is skipped.
                if (Precisa(x * y * 8)) pos += x * y * 8;
                break;
            }
            case '/':
                if (Precisa(1)) {
                    ++pos;
                    // GS / m prints the downloaded picture, which is drawn as a box.
                    LogoDaImpressora("GS /");
                }
                break;
            case 'S':
                if (Precisa(1)) ++pos;
                break;
            case 'Q': {  // GS Q 6 k e dL dH data: the QR command of Datecs printers
                if (!Precisa(1)) return;
                if (Byte() != 6) {
                    Desconhecido("GS Q " + std::to_string(p[pos - 1]));
                    break;
                }
                if (!Precisa(4)) return;
                const int modulo = Byte(), nivel = Byte();
                const int tamanho = Le16();
                if (!Precisa(tamanho)) return;
                const std::string_view dados(reinterpret_cast<const char*>(p + pos), tamanho);
                pos += tamanho;
                // Datecs sends levels 1..4, which become 0..3. Anything outside that range is
                // clamped.
                QrDireto(dados, modulo, std::clamp(nivel - 1, 0, 3), "GS Q");
                break;
            }
            default:
                Desconhecido("GS " + NomeByte(c) + " (" + Comando() + ")");
        }
    }

    void CodigoDeBarras() {
        if (!Precisa(1)) return;
        const int m = Byte();
        std::string dados;
        // Types 0..6 carry data up to a NUL. Types from 65 up carry a length byte instead.
        if (m <= 6) {  // the older form: data up to NUL
            const uint8_t* fim = static_cast<const uint8_t*>(std::memchr(p + pos, 0, n - pos));
            if (!fim) {
                // With no NUL, Precisa(n - pos + 1) cannot be met, so the command is marked as cut
                // short and reading stops.
                Precisa(n - pos + 1);
                return;
            }
            dados.assign(reinterpret_cast<const char*>(p + pos), fim - (p + pos));
            // pos moves past the NUL, which is not part of the data.
            pos = fim - p + 1;
        } else {
            if (!Precisa(1)) return;
            const size_t k = Byte();
            if (!Precisa(k)) return;
            dados.assign(reinterpret_cast<const char*>(p + pos), k);
            pos += k;
        }
        // The data is read first, so a command cut short prints nothing. The waiting text then
        // prints on its own line above the bars.
        TerminarLinha();
        const TSimbolo s = CodificarBarras(m, dados);
        if (!s.erro.empty()) {
            Malformado("GS k tipo " + std::to_string(m) + ": " + s.erro);
            return;
        }
        // Each module is fModuloBarras dots wide. For example, 95 modules at width 3 are 285 dots.
        const int largura = s.colunas * fModuloBarras;
        // A bar code that is too wide is neither drawn nor fed.
        if (largura > AreaLargura()) {
            Malformado("GS k: código de barras de " + std::to_string(largura) +
                       " pontos não cabe na largura de impressão");
            return;
        }
        const int x = Deslocamento(largura);
        const int hri = AlturaFonte(fFonteHri) + 2;
        // Text above the bars takes the font height plus 2 dots.
        if ((fPosicaoHri & 1) && Reservar(hri)) {
            EscreverCentrado(s.texto, x, largura);
            Avancar(hri);
        }
        if (Reservar(fAlturaBarras)) {
            // Only row 0 of the symbol is read. Each dark module is drawn as one bar of the full
            // height.
            for (int col = 0; col < s.colunas; ++col)
                if (s.Modulo(0, col))
                    fPapel.Retangulo(x + col * fModuloBarras, fY, fModuloBarras, fAlturaBarras);
        }
        // The bar height is fed even when the paper has run out, so fY still stops at the limit.
        Avancar(fAlturaBarras);
        // Text below the bars starts 2 dots under them.
        if ((fPosicaoHri & 2) && Reservar(hri)) {
            Avancar(2);
            EscreverCentrado(s.texto, x, largura);
            Avancar(hri - 2);
        }
    }

    void EscreverCentrado(const std::string& texto, int x, int largura) {
        // The width uses the unmagnified font. Text wider than the bar code starts left of it.
        const int w = static_cast<int>(texto.size()) * LarguraFonte(fFonteHri);
        Escrever(texto, fFonteHri, x + (largura - w) / 2, fY);
    }

    // GS ( k / ESC ( k: cn fn and parameters, inside the stream.
    void Simbolos(size_t dados, size_t tamanho) {
        // Needs at least cn and fn. Every parameter after them is optional, and parametro supplies
        // the missing ones.
        if (tamanho < 2) {
            Malformado("GS ( k curto demais");
            return;
        }
        const uint8_t cn = p[dados], fn = p[dados + 1];
        const uint8_t* a = p + dados + 2;
        const size_t k = tamanho - 2;
        // A parameter past the end gives -1, so every range check below fails on it.
        const auto parametro = [&](size_t i) -> int { return i < k ? a[i] : -1; };
        // What a store function (80) keeps: the bytes after its "m" parameter.
        const auto guardados = [&] {
            // A view into the stream, not a copy. It stays valid while the caller's string lives,
            // which is the whole of Executar.
            return k >= 1 ? std::string_view(reinterpret_cast<const char*>(a + 1), k - 1)
                          : std::string_view();
        };
        if (cn == 49) {  // QR Code
            switch (fn) {
                case 65: {
                    const int modelo = parametro(0);
                    // Model 1 and Micro QR are noted only once, because they share one flag.
                    if (modelo == 49 || modelo == 1)
                        NotaUmaVez(fNotaQrModelo1, "QR Code modelo 1 desenhado como modelo 2");
                    else if (modelo == 51)
                        NotaUmaVez(fNotaQrModelo1, "Micro QR desenhado como QR Code modelo 2");
                    else if (modelo != 50 && modelo != 0)
                        Malformado("QR Code modelo " + std::to_string(modelo));
                    break;
                }
                case 66:
                    break;  // Diebold's alignment of the symbol
                case 67: {
                    const int v = parametro(0);
                    if (v >= 1 && v <= 16)
                        fQrModulo = v;
                    else
                        Malformado("QR Code módulo " + std::to_string(v) + " (1 a 16)");
                    break;
                }
                case 69: {
                    // Accepts "0".."3" or 0..3, both kept as 0..3 for CodificarQr.
                    const int v = parametro(0);
                    if (v >= 48 && v <= 51)
                        fQrNivel = v - 48;
                    else if (v >= 0 && v <= 3)
                        fQrNivel = v;
                    else
                        Malformado("QR Code nível de correção " + std::to_string(v));
                    break;
                }
                case 80:
                    // Function 80 stores the data and 81 prints it. The stored data stays, so
                    // printing twice draws the symbol twice. Function 82, the size query, is
                    // ignored.
                    fQrDados = guardados();
                    break;
                case 81:
                    ImprimirQr();
                    break;
                case 82:
                    break;
                default:
                    Malformado("QR Code função " + std::to_string(fn));
            }
        } else if (cn == 48) {  // PDF417
            switch (fn) {
                case 65:
                    // The column count is clamped to 0..30 before it reaches CodificarPdf417.
                    fPdfColunas = std::clamp(parametro(0), 0, 30);
                    break;
                case 66:
                    break;  // rows: zint chooses them from the columns
                case 67:
                    if (parametro(0) >= 1 && parametro(0) <= 8) fPdfModulo = parametro(0);
                    break;
                case 68:
                    if (parametro(0) >= 2 && parametro(0) <= 8) fPdfAlturaLinha = parametro(0);
                    break;
                case 69:
                    // The level is set only by the form 48 followed by "0".."8", giving 0..8.
                    // Every other form gives -1.
                    fPdfNivel = parametro(0) == 48 && parametro(1) >= 48 && parametro(1) <= 56
                                    ? parametro(1) - 48
                                    : -1;
                    break;
                case 70:
                    // Truncated PDF417 is chosen only when the parameter is exactly 1.
                    fPdfTruncado = parametro(0) == 1;
                    break;
                case 80:
                    fPdfDados = guardados();
                    break;
                case 81:
                    ImprimirPdf417();
                    break;
                case 82:
                    break;
                default:
                    Malformado("PDF417 função " + std::to_string(fn));
            }
        } else {
            Desconhecido("GS ( k símbolo " + std::to_string(cn) + " não visualizado");
        }
    }

    // "( f pL pH data…": the function's letter and its data, which is skipped over; nothing when
    // the input ends first.
    struct TFuncao {
        uint8_t f;
        size_t dados;
        int tamanho;
    };
    // pL pH is a 16-bit length, so tamanho is 0..65535. dados is the offset into the stream, not a
    // copy.
    std::optional<TFuncao> LerFuncao() {
        if (!Precisa(3)) return std::nullopt;
        TFuncao funcao{};
        funcao.f = Byte();
        funcao.tamanho = Le16();
        if (!Precisa(funcao.tamanho)) return std::nullopt;
        funcao.dados = pos;
        pos += funcao.tamanho;
        return funcao;
    }

    void ImprimirQr() {
        // QR modules are square, fQrModulo dots on each side.
        ImprimirGuardado("QR Code", fQrDados, fQrModulo, fQrModulo,
                         [this](const std::string& dados) { return CodificarQr(dados, fQrNivel); });
    }

    void ImprimirPdf417() {
        // PDF417 modules are fPdfModulo wide and module × row height tall. For example, 3 × 3
        // gives 9-dot rows.
        ImprimirGuardado("PDF417", fPdfDados, fPdfModulo, fPdfModulo * fPdfAlturaLinha,
                         [this](const std::string& dados) {
                             return CodificarPdf417(dados, fPdfColunas, fPdfNivel, fPdfTruncado);
                         });
    }

    // The print function of a symbol whose data an earlier store function kept.
    template <typename Codificar>
    void ImprimirGuardado(const char* nome, std::string_view dados, int mw, int mh, Codificar codificar) {
        // The waiting text is printed even when the print fails for lack of data.
        TerminarLinha();
        if (dados.empty()) {
            Malformado(std::string(nome) + " impresso sem dados guardados");
            return;
        }
        // The data is copied into a std::string for the encoder. The stored view is left as it is.
        DesenharCodificado(codificar(std::string(dados)), nome, nome, mw, mh);
    }

    // Dialects whose single command carries the data and the settings together.
    void QrDireto(std::string_view dados, int modulo, int nivel, const char* comando) {
        TerminarLinha();
        // These dialects carry the module in every command, so it is checked here, not when
        // stored.
        if (modulo < 1 || modulo > 16) {
            Malformado(std::string(comando) + ": módulo " + std::to_string(modulo) + " (1 a 16)");
            return;
        }
        DesenharCodificado(CodificarQr(std::string(dados), nivel), comando, "QR Code", modulo, modulo);
    }

    // Draws the symbol, or notes under `comando` why the encoder refused its data.
    void DesenharCodificado(const TSimbolo& s, const char* comando, const char* nome, int mw, int mh) {
        if (!s.erro.empty()) {
            Malformado(std::string(comando) + ": " + s.erro);
            return;
        }
        DesenharMatriz(s, mw, mh, nome);
    }

    void DesenharMatriz(const TSimbolo& s, int mw, int mh, const char* nome) {
        // For example, 25 modules at 3 dots make a symbol 75 dots square.
        const int largura = s.colunas * mw, altura = s.linhas * mh;
        // A symbol that is too wide is neither drawn nor fed.
        if (largura > AreaLargura()) {
            Malformado(std::string(nome) + " de " + std::to_string(largura) +
                       " pontos não cabe na largura de impressão");
            return;
        }
        if (Reservar(altura)) {
            const int x = Deslocamento(largura);
            for (int j = 0; j < s.linhas; ++j)
                for (int i = 0; i < s.colunas; ++i)
                    if (s.Modulo(j, i)) fPapel.Retangulo(x + i * mw, fY + j * mh, mw, mh);
        }
        // The symbol's height is fed even when the paper ran out, so fY still stops at the limit.
        Avancar(altura);
    }

    // GS v 0 m xL xH yL yH: a raster picture, drawn where the line starts.
    void ImagemRaster() {
        if (!Precisa(5)) return;
        const int m = Byte();
        const int bytesLinha = Le16();
        const int linhas = Le16();
        if (!(m <= 3 || (m >= '0' && m <= '3'))) {
            Malformado("GS v 0 modo " + std::to_string(m));
            return;
        }
        // Bytes per row times rows. For example, 72 bytes × 100 rows is 7200 bytes.
        const size_t tamanho = static_cast<size_t>(bytesLinha) * linhas;
        if (!Precisa(tamanho)) return;
        const uint8_t* dados = p + pos;
        pos += tamanho;
        TerminarLinha();
        // Bit 0 doubles the width and bit 1 the height, so 3 or "3" doubles both.
        const int escalaX = (m % 48) & 1 ? 2 : 1, escalaY = (m % 48) & 2 ? 2 : 1;
        DesenharRaster(dados, bytesLinha * 8, linhas, escalaX, escalaY);
    }

    void DesenharRaster(const uint8_t* dados, int larguraPontos, int linhas, int escalaX, int escalaY) {
        // Rows are stored width-in-dots rounded up to whole bytes. A 200-dot picture uses 25 bytes
        // per row.
        const int bytesLinha = (larguraPontos + 7) / 8;
        // Dots beyond the area width are not drawn.
        const int largura = std::min(larguraPontos * escalaX, AreaLargura());  // the rest falls off the paper
        const int x0 = Deslocamento(largura);
        const int altura = linhas * escalaY;
        if (Reservar(altura)) {
            // Rows past the maximum height are not drawn. Rounding up keeps a row that is only
            // partly on the paper.
            const int visiveis = std::min(linhas, (fPapel.AlturaMaxima() - fY + escalaY - 1) / escalaY);
            for (int j = 0; j < visiveis; ++j)
                for (int i = 0; i * escalaX < largura && i < larguraPontos; ++i)
                    if (dados[static_cast<size_t>(j) * bytesLinha + i / 8] & (0x80 >> (i % 8)))
                        fPapel.Retangulo(x0 + i * escalaX, fY + j * escalaY, escalaX, escalaY);
        }
        // The full height is fed, drawn or not, so fY still stops at the limit.
        Avancar(altura);
    }

    // GS ( L / GS 8 L: m fn and parameters.
    void Graficos(size_t dados, size_t tamanho) {
        if (tamanho < 2) {
            Malformado("GS ( L curto demais");
            return;
        }
        // The first byte, m, is not read. fn selects the function.
        const uint8_t fn = p[dados + 1];
        const uint8_t* a = p + dados + 2;
        const size_t k = tamanho - 2;
        switch (fn) {
            case 112: {  // store a raster picture in the print buffer
                if (k < 8) {
                    Malformado("GS ( L função 112 curta demais");
                    return;
                }
                // In function 112, a[1] and a[2] are the scales and a[4..7] the width and height
                // in dots, little-endian.
                const int bx = a[1], by = a[2];
                const int largura = a[4] | (a[5] << 8), altura = a[6] | (a[7] << 8);
                // Whole bytes per row times rows. For example, 200 × 50 dots needs 25 × 50 = 1250
                // bytes.
                const size_t precisa = static_cast<size_t>((largura + 7) / 8) * altura;
                if (precisa > k - 8 || (bx != 1 && bx != 2) || (by != 1 && by != 2)) {
                    Malformado("GS ( L função 112: tamanho ou escala inválidos");
                    return;
                }
                // Keeps a pointer into the stream, so the picture is drawn from the stream's own
                // bytes when it is printed.
                fGrafico = {a + 8, largura, altura, bx, by};
                break;
            }
            case 50:
            case 2: {  // print it
                TerminarLinha();
                if (!fGrafico.dados) {
                    Malformado("GS ( L: imprimir sem imagem guardada");
                    return;
                }
                DesenharRaster(fGrafico.dados, fGrafico.largura, fGrafico.altura, fGrafico.bx, fGrafico.by);
                // Printing empties the store, so a second print without a new function 112 is
                // reported.
                fGrafico = {};
                break;
            }
            case 69:
                LogoDaImpressora(k >= 2 ? Hex(a, 2) : "?");
                break;
            case 113:
                Nota("imagem em colunas no buffer (GS ( L função 113) não visualizada");
                break;
            default:
                break;  // the printer's graphics memory: nothing to draw
        }
    }

    // DLE and FS -------------------------------------------------------------------------------

    void Dle() {
        if (!Precisa(1)) return;
        const uint8_t c = Byte();
        switch (c) {
            case 0x04:  // real-time status
                if (!Precisa(1)) return;
                // DLE EOT 7 and 8 take one more byte. The other values of n take none.
                if (const int v = Byte(); (v == 7 || v == 8) && Precisa(1)) ++pos;
                break;
            case 0x05:
                if (Precisa(1)) ++pos;
                break;
            case 0x14: {
                if (!Precisa(1)) return;
                const int fn = Byte();
                // fn 1..3 take 2 bytes, fn 7 takes 1 and fn 8 takes 7. Any other fn is unknown and
                // reads nothing more.
                const size_t params = fn == 1 || fn == 2 || fn == 3 ? 2 : fn == 7 ? 1 : fn == 8 ? 7 : 0;
                if (params == 0) {
                    Desconhecido("DLE DC4 " + std::to_string(fn));
                    break;
                }
                if (!Precisa(params)) return;
                // fn 1 is drawn as a drawer pulse. Bit 0 of the first parameter chooses the
                // drawer.
                if (fn == 1) Marca((p[pos] & 1) ? "GAV2" : "GAV1");
                pos += params;
                break;
            }
            default:
                Desconhecido("DLE " + NomeByte(c));
        }
    }

    void Fs() {
        if (!Precisa(1)) return;
        const uint8_t c = Byte();
        switch (c) {
            case '&':
            case '.':
                break;  // double-byte characters on / off
            case '!':
            case '-':
            case 'C':
            case 'W':
                if (Precisa(1)) ++pos;
                break;
            case 'S':
                if (Precisa(2)) pos += 2;
                break;
            case 'p': {
                if (!Precisa(2)) return;
                // FS p n m: n is the key of the stored logo and is shown in the note. m is
                // skipped.
                const int chave = Byte();
                ++pos;
                LogoDaImpressora("FS p " + std::to_string(chave));
                break;
            }
            default:
                Desconhecido("FS " + NomeByte(c) + " (" + Comando() + ")");
        }
    }

    // The picture kept by GS ( L 112: a pointer into the stream, its size in dots and its scales.
    // A null pointer means nothing is stored.
    struct TGrafico {
        const uint8_t* dados = nullptr;
        int largura = 0, altura = 0, bx = 1, by = 1;
    };

    const uint8_t* p;
    size_t n;
    size_t pos = 0;
    size_t inicio = 0;
    const TPreviewOptions& fOpcoes;
    TPreviewResult& r;
    TPapel fPapel;
    size_t fOmitidas = 0;

    // The top row of the next line on the paper. Avancar keeps it at most one row past the maximum
    // height.
    int fY = 0;
    // The first row free for the next label in the margin, so that labels stack.
    int fMargemY = 0;
    TModo fModo;
    int fAlinhamento = 0;
    int fAlinhamentoPendente = 0;
    bool fTemPendente = false;
    int fEspaco = kEspacoPadrao;
    int fEspacoDireita = 0;
    int fMargemEsquerda = 0;
    // Inicializar sets it to the paper width before any byte is read.
    int fLarguraArea = kLargura80mm;
    int fPagina = 437;
    // Custom tab stops as column numbers, rising and at most 32. They count only when
    // fTabsProprios is set.
    std::vector<int> fTabs;
    bool fTabsProprios = false;
    std::vector<TItem> fLinha;
    // The width of the buffered line so far, moved by text, pictures, HT and ESC $ or \.
    int fX = 0;

    int fAlturaBarras = kAlturaBarrasPadrao, fModuloBarras = kModuloBarrasPadrao, fPosicaoHri = 0;
    TFonte fFonteHri = TFonte::A;
    int fQrModulo = 3, fQrNivel = 0;
    // Views into the stream, set by function 80 and kept until ESC @ or the next store.
    std::string_view fQrDados;
    int fPdfColunas = 0, fPdfModulo = 3, fPdfAlturaLinha = 3, fPdfNivel = -1;
    bool fPdfTruncado = false;
    std::string_view fPdfDados;
    TGrafico fGrafico;

    // One flag for each note that is given only once per stream.
    bool fNotaInvertida = false, fNotaRotacao = false, fNotaModoPagina = false, fNotaCaracteres = false,
         fNotaQrModelo1 = false;
};

}  // namespace

TPreviewResult RenderReceipt(const std::string& escposBytes, const TPreviewOptions& options) {
    TPreviewResult resultado;
    // The interpreter holds references to the stream and the result only for this one call.
    TInterpretador(escposBytes, options, resultado).Executar();
    return resultado;
}

// Standard base64 with padding, so 3 input bytes become 4 characters.
std::string PngDataUrl(const std::string& png) {
    static constexpr char alfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string s = "data:image/png;base64,";
    // Four characters for every 3 bytes, rounded up. For example, 10 bytes take 16 characters.
    s.reserve(s.size() + (png.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < png.size(); i += 3) {
        const uint32_t v = (static_cast<uint8_t>(png[i]) << 16) | (static_cast<uint8_t>(png[i + 1]) << 8) |
                           static_cast<uint8_t>(png[i + 2]);
        for (int k = 18; k >= 0; k -= 6) s += alfabeto[(v >> k) & 0x3F];
    }
    // With 1 leftover byte, 2 characters and "==" are added, so "M" gives "TQ==". With 2 leftover
    // bytes, 3 characters and "=" are added.
    if (i < png.size()) {
        uint32_t v = static_cast<uint8_t>(png[i]) << 16;
        if (i + 1 < png.size()) v |= static_cast<uint8_t>(png[i + 1]) << 8;
        s += alfabeto[(v >> 18) & 0x3F];
        s += alfabeto[(v >> 12) & 0x3F];
        s += i + 1 < png.size() ? alfabeto[(v >> 6) & 0x3F] : '=';
        s += '=';
    }
    return s;
}

}  // namespace nerra::preview

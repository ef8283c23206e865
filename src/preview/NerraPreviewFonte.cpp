/*
 * Renders the printer's font cells and small symbol pictures from FreeType faces into grids of 0/1
 * bytes that are kept for the life of the process. One instance, built on first use, opens the
 * regular mono, bold mono and sans faces, and the three public functions at the end all go through
 * it. Each lookup holds one mutex, checks a map keyed by character, font, weight and height, and
 * on a miss draws into a zeroed grid and stores it. A face that fails to open leaves its grids
 * blank, and the first failure is kept for ErroFonte.
 */
#include "preview/NerraPreviewFonte.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#ifndef NERRA_FONTE_DIR
// Default folder of the faces; a build can define NERRA_FONTE_DIR to point elsewhere.
#define NERRA_FONTE_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace nerra::preview {

namespace {

// DejaVu Sans Mono advances 0.602 em: 20 px gives the 12-dot cell of font A and 15 px the 9-dot
// cell of font B; its ascent (0.93 em) puts the baseline where descenders still fit the cell.
struct TFace {
    FT_Face face = nullptr;
    int pixels = 0;
};

// Glifo checks this count before storing; Simbolo stores without checking it.
constexpr int kLimiteCache = 8192;  // glyphs kept; a UTF-8 stream could ask for any code point

class TFontes {
public:
    // A function-local static, so the faces are opened once, on the first call from any thread.
    static TFontes& Instancia() {
        static TFontes f;
        return f;
    }

    TCelula Glifo(char32_t c, TFonte fonte, bool negrito) {
        // The last field is 0 for text glyphs, while Simbolo uses the height (at least 8), so the
        // two kinds never share a key.
        const auto chave = std::make_tuple(c, fonte == TFonte::B, negrito, 0);
        std::lock_guard lock(fMutex);
        if (auto it = fCache.find(chave); it != fCache.end()) return Celula(it->second, fonte);
        // Font A gives 12 x 24 = 288 bytes and font B 9 x 17 = 153; without a face the grid stays
        // all white.
        std::vector<uint8_t> pontos(static_cast<size_t>(LarguraFonte(fonte)) * AlturaFonte(fonte), 0);
        FT_Face face = negrito ? fNegrito : fNormal;
        // The baselines 19 and 14 follow the 0.93 em ascent: 20 x 0.93 = 18.6 rounds to 19, and 15
        // x 0.93 = 13.95 to 14.
        if (face)
            Desenhar(face, fonte == TFonte::A ? 20 : 15, c, LarguraFonte(fonte), AlturaFonte(fonte),
                     fonte == TFonte::A ? 19 : 14, pontos);
        // With the map full, the grid lives in a per-thread buffer, so its pointer holds only
        // until the next over-limit call on the same thread.
        if (fCache.size() >= kLimiteCache) {
            thread_local std::vector<uint8_t> avulso;
            avulso = std::move(pontos);
            return Celula(avulso, fonte);
        }
        // Map entries are never erased, so the returned pointer into the stored vector stays
        // valid.
        return Celula(fCache.emplace(chave, std::move(pontos)).first->second, fonte);
    }

    TCelula Simbolo(char32_t c, int altura) {
        const auto chave = std::make_tuple(c, false, false, altura);
        std::lock_guard lock(fMutex);
        auto it = fCache.find(chave);
        if (it == fCache.end()) {
            std::vector<uint8_t> pontos(static_cast<size_t>(altura) * altura, 0);
            // Pixel size and baseline are both three quarters of the height: for 32 dots, a 24 px
            // glyph sits on row 24 with 8 rows below it.
            if (fSans) Desenhar(fSans, altura * 3 / 4, c, altura, altura, altura * 3 / 4, pontos);
            it = fCache.emplace(chave, std::move(pontos)).first;
        }
        return TCelula{altura, altura, it->second.data()};
    }

    const std::string& Erro() const { return fErro; }

private:
    TFontes() {
        if (FT_Init_FreeType(&fBiblioteca) != 0) {
            fErro = "FreeType não iniciou";
            return;
        }
        fNormal = Abrir("DejaVuSansMono.ttf");
        fNegrito = Abrir("DejaVuSansMono-Bold.ttf");
        fSans = Abrir("DejaVuSans.ttf");
        // Bold text falls back to the regular face, but the missing bold file is still reported.
        if (!fNegrito) fNegrito = fNormal;
    }
    ~TFontes() {
        if (fBiblioteca) FT_Done_FreeType(fBiblioteca);  // frees the faces too
    }

    FT_Face Abrir(const char* nome) {
        const std::string caminho = std::string(NERRA_FONTE_DIR) + "/" + nome;
        FT_Face face = nullptr;
        if (FT_New_Face(fBiblioteca, caminho.c_str(), 0, &face) != 0) {
            // Only the first failure is kept as the message.
            if (fErro.empty()) fErro = "fonte " + caminho + " não encontrada (pacote fonts-dejavu-core)";
            return nullptr;
        }
        return face;
    }

    static TCelula Celula(const std::vector<uint8_t>& pontos, TFonte fonte) {
        return TCelula{LarguraFonte(fonte), AlturaFonte(fonte), pontos.data()};
    }

    // Grey rendering with a threshold below half: thermal dots are round and bleed, so thin
    // strokes are kept rather than lost.
    static void Desenhar(FT_Face face, int pixels, char32_t c, int w, int h, int linhaBase,
                         std::vector<uint8_t>& pontos) {
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0) return;
        if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return;
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& b = g->bitmap;
        if (b.pixel_mode != FT_PIXEL_MODE_GRAY) return;
        for (unsigned int row = 0; row < b.rows; ++row) {
            // bitmap_top is the height of the top row above the baseline: with baseline 19 and
            // bitmap_top 15, the first row lands on y = 4.
            const int y = linhaBase - g->bitmap_top + static_cast<int>(row);
            if (y < 0 || y >= h) continue;
            for (unsigned int col = 0; col < b.width; ++col) {
                const int x = g->bitmap_left + static_cast<int>(col);
                if (x < 0 || x >= w) continue;
                // Rows are pitch bytes apart, which can be more than the width.
                if (b.buffer[row * b.pitch + col] >= 100) pontos[static_cast<size_t>(y) * w + x] = 1;
            }
        }
    }

    std::mutex fMutex;
    FT_Library fBiblioteca = nullptr;
    FT_Face fNormal = nullptr, fNegrito = nullptr, fSans = nullptr;
    std::string fErro;
    std::map<std::tuple<char32_t, bool, bool, int>, std::vector<uint8_t>> fCache;
};

}  // namespace

TCelula Glifo(char32_t ACaractere, TFonte AFonte, bool ANegrito) {
    return TFontes::Instancia().Glifo(ACaractere, AFonte, ANegrito);
}

// The height is clamped, so 100 draws a 64 x 64 picture and 0 an 8 x 8 one.
TCelula GlifoSimbolo(char32_t ACaractere, int AAltura) {
    return TFontes::Instancia().Simbolo(ACaractere, std::clamp(AAltura, 8, 64));
}

std::string ErroFonte() {
    return TFontes::Instancia().Erro();
}

}  // namespace nerra::preview

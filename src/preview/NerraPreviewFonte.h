#pragma once
// The printer's two fonts drawn from a real monospace face through FreeType: font A in 12x24 dot
// cells, font B in 9x17. Glyphs are rendered once per process and kept.
#include <cstdint>
#include <string>

namespace nerra::preview {

struct TCelula {
    int largura = 0;
    int altura = 0;
    const uint8_t* pontos = nullptr;  // largura x altura bytes, 1 = black; null when there is no font
};

enum class TFonte { A, B };

inline constexpr int LarguraFonte(TFonte f) {
    return f == TFonte::A ? 12 : 9;
}
inline constexpr int AlturaFonte(TFonte f) {
    return f == TFonte::A ? 24 : 17;
}

// The cell of a character. Thread-safe. A character the face lacks draws its ".notdef" box.
TCelula Glifo(char32_t ACaractere, TFonte AFonte, bool ANegrito);

// Empty when the face loaded, else the reason, for the report.
std::string ErroFonte();

// A small picture from the sans face (for the scissors of a cut), h dots high, or empty.
TCelula GlifoSimbolo(char32_t ACaractere, int AAltura);

}  // namespace nerra::preview

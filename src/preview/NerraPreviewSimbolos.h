#pragma once
// Bar codes and two-dimensional symbols as module grids, encoded by libzint: the printer's
// commands name the symbology and the data, zint decides the bars.
#include <cstdint>
#include <string>
#include <vector>

namespace nerra::preview {

struct TSimbolo {
    int linhas = 0;
    int colunas = 0;
    std::vector<uint8_t> modulos;  // linhas x colunas, 1 = dark
    std::string texto;             // the human-readable text of a linear code
    std::string erro;              // why nothing was encoded; empty on success

    bool Modulo(int linha, int coluna) const {
        return modulos[static_cast<size_t>(linha) * colunas + coluna] != 0;
    }
};

// GS k: the type byte m (0..6 or 65..73) and the data as the printer received them.
TSimbolo CodificarBarras(int ATipo, const std::string& ADados);
// GS ( k QR: level 0..3 (L, M, Q, H).
TSimbolo CodificarQr(const std::string& ADados, int ANivel);
// GS ( k PDF417: columns 0 (automatic) or 1..30, level -1 (automatic) or 0..8.
TSimbolo CodificarPdf417(const std::string& ADados, int AColunas, int ANivel, bool ATruncado);

}  // namespace nerra::preview

#pragma once
// The paper of the virtual printer: one byte per dot (1 = black) for cheap drawing, grown row by
// row as the printer feeds and never past its maximum length, plus a margin strip to the right
// where drawer and buzzer events are marked.
#include <cstdint>
#include <string>
#include <vector>

namespace nerra::preview {

class TPapel {
public:
    static constexpr int kMargem = 48;  // the event strip, beside the paper

    TPapel(int ALarguraPapel, int AAlturaMaxima);

    int LarguraPapel() const { return fLarguraPapel; }
    int Largura() const { return fLarguraPapel + kMargem; }
    int AlturaMaxima() const { return fAlturaMaxima; }
    int Altura() const { return fAltura; }
    // Makes rows [0, AAte) exist; false when AAte passes the maximum (then the paper stops there).
    bool Garantir(int AAte);
    bool Limitado() const { return fLimitado; }

    // Drawing is clipped to the rows that exist and to the paper (or the strip, for Margem*).
    void Ponto(int x, int y) {
        if (x >= 0 && x < Largura() && y >= 0 && y < fAltura)
            fPontos[static_cast<size_t>(y) * Largura() + x] = 1;
    }
    void Inverter(int x, int y) {
        if (x >= 0 && x < Largura() && y >= 0 && y < fAltura)
            fPontos[static_cast<size_t>(y) * Largura() + x] ^= 1;
    }
    void Retangulo(int x, int y, int w, int h);
    void InverterRetangulo(int x, int y, int w, int h);
    void UsouMargem() { fUsouMargem = true; }

    // The picture: the paper, and the strip only when an event was marked there.
    std::string Png() const;
    int LarguraFinal() const { return fUsouMargem ? Largura() : fLarguraPapel; }

private:
    int fLarguraPapel;
    int fAlturaMaxima;
    int fAltura = 0;
    bool fLimitado = false;
    bool fUsouMargem = false;
    std::vector<uint8_t> fPontos;
};

// A 1-bit grey PNG of rows of 0/1 bytes (1 = black): stb's zlib stream in PNG chunks.
std::string CodificarPng1Bit(const uint8_t* APontos, int ALarguraLinha, int ALargura, int AAltura);

}  // namespace nerra::preview

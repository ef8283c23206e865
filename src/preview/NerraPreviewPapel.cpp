/*
 * Implements the paper grid and its PNG output. Garantir grows the row count up to the maximum,
 * and drawing touches only rows that exist; the rectangle helpers clip to those rows and to the
 * full width, strip included. Png packs the grid into a 1-bit grey image through CodificarPng1Bit,
 * which wraps stb's zlib stream in hand-built IHDR, IDAT and IEND chunks.
 */
#include "preview/NerraPreviewPapel.h"

#include <algorithm>
#include <array>
#include <cstdlib>

// stb_image_write's zlib compressor is an exported function of Debian's libstb, declared only in
// the header's implementation part; its PNG writer has no 1-bit mode, so the chunks are ours.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int data_len, int* out_len, int quality);

namespace nerra::preview {

// A zero or negative maximum still allows one row.
TPapel::TPapel(int ALarguraPapel, int AAlturaMaxima)
    : fLarguraPapel(ALarguraPapel), fAlturaMaxima(std::max(AAlturaMaxima, 1)) {}

// Rows never shrink: with a maximum of 1000, Garantir(1200) makes 1000 rows, sets the limit flag
// and returns false.
bool TPapel::Garantir(int AAte) {
    bool cabe = AAte <= fAlturaMaxima;
    if (!cabe) {
        AAte = fAlturaMaxima;
        fLimitado = true;
    }
    if (AAte > fAltura) {
        fAltura = AAte;
        // New rows are zero-filled, that is white.
        fPontos.resize(static_cast<size_t>(fAltura) * Largura(), 0);
    }
    return cabe;
}

void TPapel::Retangulo(int x, int y, int w, int h) {
    // Clipping first: x = -5 with w = 10 fills only columns 0 to 4.
    const int x0 = std::max(x, 0), x1 = std::min(x + w, Largura());
    const int y0 = std::max(y, 0), y1 = std::min(y + h, fAltura);
    for (int j = y0; j < y1; ++j)
        if (x1 > x0) std::fill_n(&fPontos[static_cast<size_t>(j) * Largura() + x0], x1 - x0, 1);
}

void TPapel::InverterRetangulo(int x, int y, int w, int h) {
    const int x0 = std::max(x, 0), x1 = std::min(x + w, Largura());
    const int y0 = std::max(y, 0), y1 = std::min(y + h, fAltura);
    for (int j = y0; j < y1; ++j)
        for (int i = x0; i < x1; ++i) fPontos[static_cast<size_t>(j) * Largura() + i] ^= 1;
}

std::string TPapel::Png() const {
    // PNG needs at least one row, so blank paper becomes a single white row of the final width.
    if (fAltura == 0) {
        const std::vector<uint8_t> branco(static_cast<size_t>(LarguraFinal()), 0);
        return CodificarPng1Bit(branco.data(), Largura(), LarguraFinal(), 1);
    }
    return CodificarPng1Bit(fPontos.data(), Largura(), LarguraFinal(), fAltura);
}

namespace {

uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
    static const std::array<uint32_t, 256> tabela = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // The reflected polynomial used by PNG's CRC-32.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Inverting before and after gives the standard CRC; the crc argument lets a run be continued.
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = tabela[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void Be32(std::string& s, uint32_t v) {
    for (int k = 3; k >= 0; --k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
}

void Chunk(std::string& png, const char* tipo, const uint8_t* dados, size_t n) {
    Be32(png, static_cast<uint32_t>(n));
    const size_t inicio = png.size();
    png.append(tipo, 4);
    if (n > 0) png.append(reinterpret_cast<const char*>(dados), n);
    // The CRC covers the type and the data, not the length.
    Be32(png, Crc32(reinterpret_cast<const uint8_t*>(png.data()) + inicio, n + 4));
}

}  // namespace

std::string CodificarPng1Bit(const uint8_t* APontos, int ALarguraLinha, int ALargura, int AAltura) {
    // Rows packed 8 dots a byte, most significant first, 0 = black in a grey PNG; filter 0.
    const size_t bytesLinha = (static_cast<size_t>(ALargura) + 7) / 8;
    // Each row starts with filter byte 0, hence the extra byte per row.
    std::vector<uint8_t> bruto((bytesLinha + 1) * AAltura, 0);
    for (int y = 0; y < AAltura; ++y) {
        uint8_t* linha = &bruto[(bytesLinha + 1) * y + 1];
        const uint8_t* origem = APontos + static_cast<size_t>(y) * ALarguraLinha;
        for (size_t b = 0; b < bytesLinha; ++b) {
            uint8_t v = 0;
            for (int k = 0; k < 8; ++k) {
                const size_t x = b * 8 + k;
                // Bits past the width in the last byte are padded white: a width of 12 gives 2
                // bytes whose last 4 bits are 1.
                const bool branco = x >= static_cast<size_t>(ALargura) || origem[x] == 0;
                v = static_cast<uint8_t>((v << 1) | (branco ? 1 : 0));
            }
            linha[b] = v;
        }
    }
    int tamanho = 0;
    // Level 5; the buffer comes from malloc and is released with free below, and a null result
    // leaves IDAT empty.
    unsigned char* zlib = stbi_zlib_compress(bruto.data(), static_cast<int>(bruto.size()), &tamanho, 5);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    uint8_t ihdr[13] = {};
    for (int k = 0; k < 4; ++k) {
        ihdr[k] = static_cast<uint8_t>((static_cast<uint32_t>(ALargura) >> (24 - 8 * k)) & 0xFF);
        ihdr[4 + k] = static_cast<uint8_t>((static_cast<uint32_t>(AAltura) >> (24 - 8 * k)) & 0xFF);
    }
    // Compression, filter and interlace bytes stay zero.
    ihdr[8] = 1;  // bit depth
    ihdr[9] = 0;  // grey
    Chunk(png, "IHDR", ihdr, sizeof ihdr);
    Chunk(png, "IDAT", zlib, zlib ? static_cast<size_t>(tamanho) : 0);
    Chunk(png, "IEND", nullptr, 0);
    std::free(zlib);
    return png;
}

}  // namespace nerra::preview

#pragma once
// Pictures for receipt printers: monochrome BMP files, other picture files (PNG, JPEG, ...),
// ASCII drawings of "0"/"1", and the two printer forms that carry the dots (the ESC/POS raster
// graphics buffer and the older 24-dot column bit-image mode).
//
// A raster holds the picture row by row from the top, ceil(width / 8) bytes per row, the most
// significant bit the leftmost dot, 1 = print a dot.
#include <string>
#include <vector>

#include "posprinter/NerraPosTypes.h"

namespace nerra::posprinter {

NERRA_DECLARE_EXCEPTION(ENerraImage, Exception);

class TNerraPosPrinter;

// Pictures beyond these are refused before any pixel memory is taken: no receipt printer is
// wider than a few hundred dots, and a decoded 10,000 x 10,000 photo alone would take 400 MB.
constexpr int LarguraMaximaImagem = 4096;  // dots
constexpr int AlturaMaximaImagem = 16384;  // rows
constexpr long long PontosMaximosImagem = 16LL * 1024 * 1024;
// Raises ENerraImage when AWidth x AHeight is outside the limits above.
void VerificarTamanhoImagem(long long AWidth, long long AHeight);

struct TNerraRasterStr {
    Bytes Raster;
    int Width = 0;   // dots
    int Height = 0;  // rows
};

// An RGBA picture, rows from the top, 4 bytes per pixel.
struct TNerraBitmap {
    int Width = 0;
    int Height = 0;
    std::vector<unsigned char> RGBA;
};

bool IsBMP(const Bytes& AStream, bool VerificarMonocromatico = true);
// A 1-bit BMP file to a raster; the reported width is rounded up to whole bytes.
TNerraRasterStr BMPMonoToRasterStr(const Bytes& AStream, bool Inverter = true);
// Any picture by luminance (0.3 R + 0.59 G + 0.11 B > threshold is a 1 bit, then inverted).
// Transparent pixels count as white paper.
TNerraRasterStr BitmapToRasterStr(const TNerraBitmap& ABitmap, bool Inverter = true,
                                  int LimiteLuminancia = 127);
// A picture file's bytes (BMP, PNG, JPEG, GIF) decoded; ANome names it in errors.
TNerraBitmap CarregarBitmap(const Bytes& AConteudo, const std::string& ANome);
TNerraRasterStr AscIIToRasterStr(const std::vector<std::string>& ALinhas);
std::vector<std::string> RasterStrToAscII(const Bytes& ARasterStr, int AWidth, bool Inverter = false);
// Bands of ABytesPorColuna * 8 rows; per column from the left, the band's dots from the top.
std::vector<Bytes> RasterStrToColumnStr(const Bytes& ARasterStr, int AWidth, int ABytesPorColuna = 3);
std::vector<Bytes> AscIIToColumnStr(const std::vector<std::string>& ALinhas, int ABytesPorColuna, int& AWidth,
                                    int& AHeight);

// A file: a monochrome BMP read as it is, any other picture through its pixels.
TNerraRasterStr ArquivoImagemToRasterStr(const std::string& AArquivo);
// Picture bytes: a monochrome BMP, or any picture format the loader knows.
TNerraRasterStr StreamImagemToRasterStr(const Bytes& AStream);

// ESC/POS: the raster into the graphics buffer, then printed.
Bytes ComandoImprimirImagemRasterEscPos(const Bytes& ARasterStr, int AWidth, int AHeight);
// Column bit-image mode, 24 dots a band, spacing set to 16 dots around it.
Bytes ComandoImprimirImagemColumnStr(TNerraPosPrinter& APosPrinter, const Bytes& ARasterStr, int AWidth,
                                     int AHeight, bool SaltarLinha);

}  // namespace nerra::posprinter

#pragma once
// The virtual receipt printer: an ESC/POS command stream, as the printers served by our Epson
// command table read it, drawn on 203 dpi thermal paper and handed back as a 1-bit PNG, with a
// report of every command it could not draw. Qt-free; text through FreeType, symbols through
// libzint.
#include <string>
#include <vector>

namespace nerra::preview {

inline constexpr int kLargura80mm = 576;  // dots: 48 columns of font A
inline constexpr int kLargura58mm = 384;  // dots: 32 columns of font A
// 5 m of paper at 203 dpi. A stream that asks for more (thousands of feeds, huge pictures) is
// drawn up to here and the report says so; this is also what bounds the picture's memory.
inline constexpr int kAlturaMaximaPadrao = 39960;

struct TPreviewOptions {
    int larguraPontos = kLargura80mm;  // paper width in dots, 384..576 (other values are clamped)
    // The table the printer uses before any ESC t: 437, 850, 852, 860, 1252, or 65001 for a printer
    // set to UTF-8 (the table our dialects leave in place for pcUTF8).
    int paginaInicial = 437;
    int alturaMaximaPontos = kAlturaMaximaPadrao;
};

struct TPreviewResult {
    std::string png;                  // the picture, 1-bit grey
    std::vector<std::string> report;  // one line per unknown, malformed or cut-short command, and notes
    int largura = 0;                  // picture size in dots; wider than the paper when the margin
    int altura = 0;                   // shows drawer or buzzer marks
    int desconhecidos = 0;            // unknown commands and control bytes
    int malformados = 0;              // known commands with values out of range or symbols refused
    bool truncado = false;            // the stream ends inside a command
    bool papelLimitado = false;       // the paper reached alturaMaximaPontos
};

// Draws the stream. Never throws for any content of escposBytes; a missing font or a refused
// symbol is a report line.
TPreviewResult RenderReceipt(const std::string& escposBytes, const TPreviewOptions& options = {});

// "data:image/png;base64,..." for a PNG, as a web page's <img src> takes it.
std::string PngDataUrl(const std::string& png);

// Fills the device library's slot for "PNG:<file>" ports with this renderer, so a device opened
// on such a port writes a picture instead of bytes. Programs that offer the port call it once at
// start; it may be called again.
void RegistrarPortaPNG();

}  // namespace nerra::preview

// libFuzzer target: any bytes as an ESC/POS job for the virtual receipt printer. It must always
// answer a picture and a report: no crash, no read past the data, no allocation beyond the paper.
// The first byte picks the paper width and a short or the default paper length, so the length
// cap is reached often.
#include <cstdint>
#include <string>

#include "preview/NerraPreview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nerra::preview::TPreviewOptions opcoes;
    if (size > 0) {
        opcoes.larguraPontos = (data[0] & 1) ? nerra::preview::kLargura58mm : nerra::preview::kLargura80mm;
        if (data[0] & 2) opcoes.alturaMaximaPontos = 2000;
        if (data[0] & 4) opcoes.paginaInicial = 65001;
    }
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const nerra::preview::TPreviewResult r = nerra::preview::RenderReceipt(bytes, opcoes);
    if (r.png.size() < 8 || r.altura > opcoes.alturaMaximaPontos || r.report.size() > 202) __builtin_trap();
    return 0;
}

// libFuzzer target: any bytes as a BMP file, as picture bytes for the decoder, and as "<bmp>"
// block content. A refusal as ENerraImage is expected; anything else (a crash, another error) is
// a fault.
#include <cstdint>
#include <string>

#include "posprinter/NerraPosImagem.h"
#include "posprinter/NerraPosPrinter.h"

using namespace nerra::posprinter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TNerraPosPrinter* pos = [] {
        auto* p = new TNerraPosPrinter;
        p->SetModelo(ppEscPosEpson);
        return p;
    }();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        (void)BMPMonoToRasterStr(bytes, true);
    } catch (const ENerraImage&) {
    }
    try {
        (void)StreamImagemToRasterStr(bytes);
    } catch (const ENerraImage&) {
    }
    // File names are not what this target is after; keep the content off the file system.
    if (bytes.find('/') != std::string::npos) return 0;
    try {
        (void)pos->ProcessarComandoBMP(bytes);
    } catch (const ENerraImage&) {
    }
    return 0;
}

/*
 * Connects the preview to the PNG device. RegistrarPortaPNG installs a renderer that turns a
 * command stream into a picture with RenderReceipt, writes the PNG to the requested file and
 * returns the report. Write failures throw Exception with the system's error text.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device/NerraDevicePNG.h"
#include "preview/NerraPreview.h"

namespace nerra::preview {

namespace {

// Written beside the target and renamed over it, so a viewer never sees half a picture.
void GravarArquivo(const std::string& AArquivo, const std::string& ADados) {
    // Kept in the target's folder so the rename stays within one file system.
    const std::string temporario = AArquivo + ".tmp";
    std::FILE* f = std::fopen(temporario.c_str(), "wb");
    if (!f) throw Exception("Porta PNG: " + AArquivo + ": " + std::strerror(errno));
    const bool ok = std::fwrite(ADados.data(), 1, ADados.size(), f) == ADados.size();
    // Saved before fclose, which may change errno.
    const int erro = errno;
    if (std::fclose(f) != 0 || !ok) {
        std::remove(temporario.c_str());
        throw Exception("Porta PNG: " + AArquivo + ": " + std::strerror(ok ? errno : erro));
    }
    // rename replaces an existing target in one step.
    if (std::rename(temporario.c_str(), AArquivo.c_str()) != 0) {
        const int e = errno;
        std::remove(temporario.c_str());
        throw Exception("Porta PNG: " + AArquivo + ": " + std::strerror(e));
    }
}

}  // namespace

void RegistrarPortaPNG() {
    device::SetRenderizadorPNG([](const Bytes& AComandos, const std::string& AArquivo) {
        TPreviewResult r = RenderReceipt(AComandos);
        GravarArquivo(AArquivo, r.png);
        return std::move(r.report);
    });
}

}  // namespace nerra::preview

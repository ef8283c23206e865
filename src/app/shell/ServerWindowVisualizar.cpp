// The receipt preview: the receipt printer's settings are read on the main thread, the picture
// is drawn on the caller's thread, so a preview never holds up the window.
#include <QComboBox>

#include "app/shell/Form1.h"
#include "app/shell/ServerWindowAdapter.h"
#include "device/NerraTexto.h"
#include "printing/CupomVisualizar.h"

namespace nerra::app {

std::u16string TJanelaServidor::visualizarCupom(const rest::TJsonObject& object) {
    int modelo = 0, paginaCodigo = 0;
    RunOnMainThread([&] {
        modelo = Form().cbxModelo->currentIndex();
        paginaCodigo = Form().cbxPagCodigo->currentIndex();
    });
    const preview::TPreviewResult desenho =
        printing::VisualizarCupom(object.Value("CODIGO"), modelo, paginaCodigo);
    return Utf8ToUtf16(preview::PngDataUrl(desenho.png));
}

}  // namespace nerra::app

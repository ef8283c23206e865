#pragma once
// visualizarCupom: a receipt drawn as the configured receipt printer would print it, without
// printing. The bytes are the receipt job's own (BytesDoCupom); the picture is the virtual
// printer's.
#include <string>

#include "preview/NerraPreview.h"

namespace nerra::printing {

// ATexto is the receipt in the tag language (the CODIGO member of imprimirCupom's command text);
// AModelo and APaginaCodigo are the window's list indexes, as for excPrintCupom. The paper is
// 80 mm. Raises what BytesDoCupom raises; everything the renderer could not draw is in the
// result's report.
preview::TPreviewResult VisualizarCupom(const std::u16string& ATexto, int AModelo, int APaginaCodigo);

}  // namespace nerra::printing

#include "printing/CupomVisualizar.h"

#include "posprinter/NerraPosTypes.h"
#include "printing/Cupom.h"

namespace nerra::printing {

preview::TPreviewResult VisualizarCupom(const std::u16string& ATexto, int AModelo, int APaginaCodigo) {
    preview::TPreviewOptions opcoes;
    // With pcUTF8 the dialects send no table command: the printer is taken to be set to UTF-8.
    if (APaginaCodigo == posprinter::pcUTF8) opcoes.paginaInicial = 65001;
    return preview::RenderReceipt(BytesDoCupom(ATexto, AModelo, APaginaCodigo), opcoes);
}

}  // namespace nerra::printing

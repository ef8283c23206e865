/*
 * Star dialect: the ESC/POS table with Star's own beep, and pictures sent as column bit-image
 * bands rather than through the graphics buffer.
 */
#include "posprinter/NerraEscPosStar.h"

#include "posprinter/NerraPosComandoUtil.h"
#include "posprinter/NerraPosImagem.h"
#include "posprinter/NerraPosPrinter.h"

namespace nerra::posprinter {

TNerraEscPosStar::TNerraEscPosStar(TNerraPosPrinter& AOwner) : TNerraEscPosEpson(AOwner) {
    Cmd = ComandosEscPosEpson();
    Cmd.Beep = util::B({0x1B, 0x1D, 0x07, 0x01, 0x02, 0x05});
    ModeloStr = "EscPosStar";
}

Bytes TNerraEscPosStar::ComandoImprimirImagemRasterStr(const Bytes& RasterStr, int AWidth, int AHeight) {
    // With false, the bands are sent back to back with no line feed between them.
    return ComandoImprimirImagemColumnStr(fpPosPrinter, RasterStr, AWidth, AHeight, false);
}

}  // namespace nerra::posprinter

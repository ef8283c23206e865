#pragma once
// Star printers in ESC/POS emulation (model ppEscPosStar): their own beep, and pictures in
// column mode without a line feed between bands.
#include "posprinter/NerraEscPosEpson.h"

namespace nerra::posprinter {

class TNerraEscPosStar : public TNerraEscPosEpson {
public:
    explicit TNerraEscPosStar(TNerraPosPrinter& AOwner);
    Bytes ComandoImprimirImagemRasterStr(const Bytes& RasterStr, int AWidth, int AHeight) override;
};

}  // namespace nerra::posprinter

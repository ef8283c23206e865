#pragma once
// GPrinter receipt printers (model ppEscGPrinter): ESC/POS with their own beep.
#include "posprinter/NerraEscPosEpson.h"

namespace nerra::posprinter {

class TNerraEscGPrinter : public TNerraEscPosEpson {
public:
    explicit TNerraEscGPrinter(TNerraPosPrinter& AOwner);
};

}  // namespace nerra::posprinter

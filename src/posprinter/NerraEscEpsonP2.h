#pragma once
// Epson impact printers of the older P2 command set (model ppEscEpsonP2): text styles only, no
// bar codes, cuts, drawer or alignment.
#include "posprinter/NerraPosPrinterClass.h"

namespace nerra::posprinter {

class TNerraEscEpsonP2 : public TNerraPosPrinterClass {
public:
    explicit TNerraEscEpsonP2(TNerraPosPrinter& AOwner);
};

}  // namespace nerra::posprinter

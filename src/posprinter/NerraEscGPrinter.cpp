/*
 * GPrinter printers use the ESC/POS table unchanged except for the beep, which is sent as ESC B 1
 * 3.
 */
#include "posprinter/NerraEscGPrinter.h"

#include "posprinter/NerraPosComandoUtil.h"

namespace nerra::posprinter {

TNerraEscGPrinter::TNerraEscGPrinter(TNerraPosPrinter& AOwner) : TNerraEscPosEpson(AOwner) {
    Cmd = ComandosEscPosEpson();
    Cmd.Beep = util::B({0x1B, 0x42, 0x01, 0x03});
    ModeloStr = "EscGPrinter";
}

}  // namespace nerra::posprinter

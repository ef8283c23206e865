#pragma once
// ZJiang receipt printers (model ppEscZJiang): ESC/POS without page mode, with a full cut on
// GS V 1, their own QR code and a single stored logo.
#include "posprinter/NerraEscPosEpson.h"

namespace nerra::posprinter {

class TNerraEscZJiang : public TNerraEscPosEpson {
public:
    explicit TNerraEscZJiang(TNerraPosPrinter& AOwner);
    Bytes ComandoQrCode(const Bytes& ACodigo) override;
    void VerificarKeyCodes() override;
};

}  // namespace nerra::posprinter

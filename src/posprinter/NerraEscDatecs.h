#pragma once
// Datecs receipt printers (model ppEscDatecs): ESC/POS with BEL as beep, their own QR code and
// a single stored logo.
#include "posprinter/NerraEscPosEpson.h"

namespace nerra::posprinter {

class TNerraEscDatecs : public TNerraEscPosEpson {
public:
    explicit TNerraEscDatecs(TNerraPosPrinter& AOwner);
    Bytes ComandoQrCode(const Bytes& ACodigo) override;
    std::string LerInfo() override;
    void VerificarKeyCodes() override;
};

}  // namespace nerra::posprinter

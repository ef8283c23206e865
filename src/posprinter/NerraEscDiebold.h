#pragma once
// Diebold receipt printers (model ppEscDiebold): ESC/POS with italic, Code 128 without subset
// prefix, an ESC-based QR code and a numbered logo.
#include "posprinter/NerraEscPosEpson.h"

namespace nerra::posprinter {

class TNerraEscDiebold : public TNerraEscPosEpson {
public:
    explicit TNerraEscDiebold(TNerraPosPrinter& AOwner);
    Bytes ComandoCodBarras(const std::string& ATag, const Bytes& ACodigo) override;
    Bytes ComandoQrCode(const Bytes& ACodigo) override;
    Bytes ComandoLogo() override;
    std::string LerInfo() override;
};

}  // namespace nerra::posprinter

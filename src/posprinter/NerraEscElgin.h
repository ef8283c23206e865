#pragma once
// Elgin receipt printers (model ppEscVox): the Bematech command set with Elgin's own drawer,
// status and QR code.
#include "posprinter/NerraEscBematech.h"

namespace nerra::posprinter {

class TNerraEscElgin : public TNerraEscBematech {
public:
    explicit TNerraEscElgin(TNerraPosPrinter& AOwner);
    Bytes ComandoQrCode(const Bytes& ACodigo) override;
    Bytes ComandoGaveta(int NumGaveta) override;
    void LerStatus(TNerraPosPrinterStatus& AStatus) override;
};

}  // namespace nerra::posprinter

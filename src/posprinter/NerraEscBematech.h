#pragma once
// Bematech receipt printers (model ppEscBematech). Not ESC/POS underneath: every style has its own
// command (plain table lookup), and cuts, drawers, QR codes and status are Bematech's own.
#include <string>

#include "posprinter/NerraPosPrinterClass.h"

namespace nerra::posprinter {

class TNerraEscBematech : public TNerraPosPrinterClass {
public:
    explicit TNerraEscBematech(TNerraPosPrinter& AOwner);

    std::string Info;  // the last answer of LerInfo

    Bytes ComandoCodBarras(const std::string& ATag, const Bytes& ACodigo) override;
    Bytes ComandoQrCode(const Bytes& ACodigo) override;
    Bytes ComandoPaginaCodigo(TNerraPosPaginaCodigo APagCodigo) override;
    Bytes ComandoGaveta(int NumGaveta) override;
    Bytes ComandoInicializa() override;
    void LerStatus(TNerraPosPrinterStatus& AStatus) override;
    std::string LerInfo() override;
    Bytes ComandoImprimirImagemRasterStr(const Bytes& RasterStr, int AWidth, int AHeight) override;
    Bytes ComandoLogo() override;

protected:
    // The drawer pulse: the longer of the two configured times.
    int TempoGaveta() const;
};

}  // namespace nerra::posprinter

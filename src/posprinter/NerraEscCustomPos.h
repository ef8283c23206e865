#pragma once
// Custom receipt printers (model ppCustomPos): ESC/POS whose print-mode byte also carries
// italic, ESC cuts, no page mode, their own QR code, pictures in column mode, one stored logo.
#include "posprinter/NerraEscPosEpson.h"

namespace nerra::posprinter {

class TNerraEscCustomPos : public TNerraEscPosEpson {
public:
    explicit TNerraEscCustomPos(TNerraPosPrinter& AOwner);
    Bytes ComandoFonte(TNerraPosTipoFonte TipoFonte, bool Ligar) override;
    Bytes ComandoQrCode(const Bytes& ACodigo) override;
    Bytes ComandoConfiguraModoPagina() override { return {}; }
    Bytes ComandoPosicionaModoPagina(TNerraPonto) override { return {}; }
    Bytes ComandoImprimirImagemRasterStr(const Bytes& RasterStr, int AWidth, int AHeight) override;
    Bytes ComandoGravarLogoRasterStr(const Bytes& RasterStr, int AWidth, int AHeight) override;
    Bytes ComandoApagarLogo() override;
    std::string LerInfo() override;
    void VerificarKeyCodes() override;
};

}  // namespace nerra::posprinter

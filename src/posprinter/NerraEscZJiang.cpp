/*
 * ZJiang dialect. It starts from the ESC/POS table, sets its own full cut and beep, and empties
 * the three page-mode commands. It lists italic, MSI and page-mode tags as unsupported, builds QR
 * codes with ESC Z, and allows only the single-logo key.
 */
#include "posprinter/NerraEscZJiang.h"

#include <algorithm>

#include "posprinter/NerraPosComandoUtil.h"
#include "posprinter/NerraPosPrinter.h"

namespace nerra::posprinter {

using util::B;

TNerraEscZJiang::TNerraEscZJiang(TNerraPosPrinter& AOwner) : TNerraEscPosEpson(AOwner) {
    Cmd = ComandosEscPosEpson();
    Cmd.CorteTotal = B({0x1D, 0x56, 0x01});
    Cmd.Beep = B({0x1B, 0x42, 0x01, 0x03});
    Cmd.LigaModoPagina.clear();
    Cmd.DesligaModoPagina.clear();
    Cmd.ImprimePagina.clear();
    ModeloStr = "EscZJiang";
    TagsNaoSuportadas = {
        "<msi>",           "<i>",           "</i>",      "<mp>",         "</mp>",       "</mp_imprimir>",
        "<mp_direcao>",    "<mp_esquerda>", "<mp_topo>", "<mp_largura>", "<mp_altura>", "<mp_espaco>",
        "</mp_configurar>"};
}

Bytes TNerraEscZJiang::ComandoQrCode(const Bytes& ACodigo) {
    const TNerraConfigQRCode& c = fpPosPrinter.ConfigQRCode();
    // The length field below is two bytes, so the data is cut to 65,535 bytes before it is
    // counted.
    const Bytes codigo = ACodigo.substr(0, 0xFFFF);
    // The module width is capped at 8, so a configured 10 is sent as 8; the error level goes as
    // its letter.
    return B({0x1B, 0x5A, 0x00, util::LetraNivelQrCode(c.ErrorLevel()), std::min(c.LarguraModulo(), 8)}) +
           util::LE16(static_cast<int>(codigo.size())) + codigo;
}

void TNerraEscZJiang::VerificarKeyCodes() {
    util::VerificarLogoUnico(fpPosPrinter.ConfigLogo(), ModeloStr);
}

}  // namespace nerra::posprinter

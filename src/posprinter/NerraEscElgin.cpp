/*
 * Elgin printers take the Bematech command set but replace three of its commands. The QR code
 * becomes GS o plus GS k type 0x0B, the drawer becomes ESC v, and the status comes from a single
 * ENQ byte.
 */
#include "posprinter/NerraEscElgin.h"

#include "posprinter/NerraPosComandoUtil.h"
#include "posprinter/NerraPosPrinter.h"

namespace nerra::posprinter {

using util::B;
using util::Bit;

TNerraEscElgin::TNerraEscElgin(TNerraPosPrinter& AOwner) : TNerraEscBematech(AOwner) {
    ModeloStr = "EscElgin";
}

Bytes TNerraEscElgin::ComandoQrCode(const Bytes& ACodigo) {
    const TNerraConfigQRCode& c = fpPosPrinter.ConfigQRCode();
    // The code travels NUL-terminated, so it ends at its first NUL.
    const Bytes codigo = ACodigo.substr(0, ACodigo.find('\0'));
    // The model byte takes Tipo raw, and the error level goes as a letter, with "A," placed ahead
    // of the code.
    return B({0x1D, 0x6F, 0x00, c.LarguraModulo(), 0x00, c.Tipo()}) +
           B({0x1D, 0x6B, 0x0B, util::LetraNivelQrCode(c.ErrorLevel())}) + "A," + codigo + '\0';
}

Bytes TNerraEscElgin::ComandoGaveta(int) {
    // The drawer number is ignored, and one pulse of TempoGaveta is sent.
    return B({0x1B, 0x76, 0x6E, TempoGaveta()});
}

void TNerraEscElgin::LerStatus(TNerraPosPrinterStatus& AStatus) {
    try {
        fpPosPrinter.Ativar();
        const Bytes r = fpPosPrinter.TxRx(B({0x05}), 1, 500);
        if (r.empty()) return;
        const auto b = static_cast<unsigned char>(r[0]);
        // Bits 0 and 3 are read in the opposite sense, so a clear bit means off line or cover
        // open.
        if (!Bit(b, 0)) AStatus.Incluir(stOffLine);
        if (Bit(b, 1)) AStatus.Incluir(stSemPapel);
        if (Bit(b, 2)) AStatus.Incluir(stGavetaAberta);
        if (!Bit(b, 3)) AStatus.Incluir(stTampaAberta);
        if (Bit(b, 4)) AStatus.Incluir(stPoucoPapel);
    } catch (const std::exception&) {
        AStatus.Incluir(stErroLeitura);
    }
}

}  // namespace nerra::posprinter

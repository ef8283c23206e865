/*
 * Datecs printers use the ESC/POS table with BEL as the beep and a GS Q QR command whose length
 * counts only the data. Firmware and serial are read through free-text queries, and the logo
 * setting is checked as a single stored logo.
 */
#include "posprinter/NerraEscDatecs.h"

#include <algorithm>

#include "posprinter/NerraPosComandoUtil.h"
#include "posprinter/NerraPosPrinter.h"

namespace nerra::posprinter {

using util::B;

TNerraEscDatecs::TNerraEscDatecs(TNerraPosPrinter& AOwner) : TNerraEscPosEpson(AOwner) {
    Cmd = ComandosEscPosEpson();
    Cmd.Beep = B({0x07});
    ModeloStr = "EscDatecs";
}

Bytes TNerraEscDatecs::ComandoQrCode(const Bytes& ACodigo) {
    const TNerraConfigQRCode& c = fpPosPrinter.ConfigQRCode();
    const Bytes codigo = ACodigo.substr(0, 0xFFFF);
    // The module is capped at 14, so 20 becomes 14, and the error level is sent one higher, so 0
    // gives 1. There is no +3 in the length, so the code may fill all 0xFFFF bytes.
    return B({0x1D, 0x53, 0x00, 0x1D, 0x51, 0x06, std::min(c.LarguraModulo(), 14), c.ErrorLevel() + 1}) +
           util::LE16(static_cast<int>(codigo.size())) + codigo;
}

std::string TNerraEscDatecs::LerInfo() {
    Info = "Fabricante=Datecs\r\n";
    // Both answers are free text of varying length: whatever arrives within the time-out.
    auto ler = [&](const char* chave, const Bytes& consulta) {
        try {
            const std::string valor = nerra::Trim(fpPosPrinter.TxRx(consulta, 0, 500, false));
            if (!valor.empty()) Info += std::string(chave) + "=" + valor + "\r\n";
        } catch (const std::exception&) {
        }
    };
    ler("Firmware", B({0x1B, 0x5A}));
    ler("Serial", B({0x1B, 0x4E}));
    return Info;
}

void TNerraEscDatecs::VerificarKeyCodes() {
    // The logo setting is checked through util::VerificarLogoUnico under the model name, replacing
    // the Epson range check of the key codes.
    util::VerificarLogoUnico(fpPosPrinter.ConfigLogo(), ModeloStr);
}

}  // namespace nerra::posprinter

/*
 * Diebold printers use the ESC/POS table with italic as ESC 4/ESC 5 and an ESC ( k QR code whose
 * alignment byte follows the printer's current alignment. Code 128 goes out without a subset
 * prefix, and the logo is chosen by a number.
 */
#include "posprinter/NerraEscDiebold.h"

#include <algorithm>

#include "posprinter/NerraPosComandoUtil.h"
#include "posprinter/NerraPosPrinter.h"

namespace nerra::posprinter {

using util::B;
using util::LE16;

TNerraEscDiebold::TNerraEscDiebold(TNerraPosPrinter& AOwner) : TNerraEscPosEpson(AOwner) {
    Cmd = ComandosEscPosEpson();
    // ESC ! 0 clears every print mode at once, not only expanded.
    Cmd.DesligaExpandido = B({0x1B, 0x21, 0x00});
    Cmd.LigaItalico = B({0x1B, 0x34});
    Cmd.DesligaItalico = B({0x1B, 0x35});
    ModeloStr = "EscDiebold";
    TagsNaoSuportadas = {"<msi>", "<code128c>"};
}

Bytes TNerraEscDiebold::ComandoCodBarras(const std::string& ATag, const Bytes& ACodigo) {
    const TNerraECFConfigBarras& c = fpPosPrinter.ConfigBarras();
    return ComandoCodBarrasEscPosNo128ABC(ATag, ACodigo, c.MostrarCodigo(), c.Altura(), c.LarguraLinha());
}

Bytes TNerraEscDiebold::ComandoQrCode(const Bytes& ACodigo) {
    const TNerraConfigQRCode& c = fpPosPrinter.ConfigQRCode();
    const Bytes codigo = ACodigo.substr(0, 0xFFFF - 3);  // the length (+3) travels in 16 bits
    // Only left alignment gives '0'; centre and right both give '1'.
    const int alinhamento = fpPosPrinter.Alinhamento() == alEsquerda ? '0' : '1';
    // Module size goes as a raw byte and the error level as an ASCII digit, so level 1 becomes '1'
    // (0x31).
    return B({0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x42, alinhamento}) +
           B({0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, c.LarguraModulo()}) +
           B({0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, '0' + c.ErrorLevel()}) + B({0x1B, 0x28, 0x6B}) +
           LE16(static_cast<int>(codigo.size()) + 3) + B({0x31, 0x50, 0x30}) + codigo +
           B({0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
}

Bytes TNerraEscDiebold::ComandoLogo() {
    const TNerraConfigLogo& l = fpPosPrinter.ConfigLogo();
    // The number from util::KeyCodesDecimais is capped at 9, so 12 becomes 9.
    const int n = std::min(util::KeyCodesDecimais(l.KeyCode1(), l.KeyCode2(), 0), 9);
    return B({0x1D, 0x30, 0x39, n});
}

std::string TNerraEscDiebold::LerInfo() {
    // No query is sent here; only the manufacturer is reported.
    Info = "Fabricante=Diebold\r\n";
    return Info;
}

}  // namespace nerra::posprinter

/*
 * Custom printers use the ESC/POS class with a changed command table: the cuts are replaced, and
 * beep, page mode, italic and condensed entries are emptied. Condensed, expanded, bold, underline,
 * italic and double height all go through one ESC ! byte that also carries italic as bit 0x40. QR
 * codes and pictures have their own commands, and writing or erasing a stored logo is refused with
 * an exception.
 */
#include "posprinter/NerraEscCustomPos.h"

#include "posprinter/NerraPosComandoUtil.h"
#include "posprinter/NerraPosImagem.h"
#include "posprinter/NerraPosPrinter.h"

namespace nerra::posprinter {

using util::B;

TNerraEscCustomPos::TNerraEscCustomPos(TNerraPosPrinter& AOwner) : TNerraEscPosEpson(AOwner) {
    Cmd = ComandosEscPosEpson();
    Cmd.CorteTotal = B({0x1B, 0x69});
    Cmd.CorteParcial = B({0x1B, 0x6D});
    // Emptied entries make those features send nothing; italic and condensed are set through the
    // print-mode byte in ComandoFonte instead.
    for (Bytes* vazio : {&Cmd.Beep, &Cmd.ImprimePagina, &Cmd.LigaModoPagina, &Cmd.DesligaModoPagina,
                         &Cmd.LigaItalico, &Cmd.DesligaItalico, &Cmd.LigaCondensado, &Cmd.DesligaCondensado})
        vazio->clear();
    ModeloStr = "EscCustomPos";
    // The tags listed here are the ones whose commands were emptied above, plus page-mode settings
    // and MSI bar codes.
    TagsNaoSuportadas = {"<msi>",          "</beep>",      "<mp>",          "</mp>",
                         "</mp_imprimir>", "<mp_direcao>", "<mp_esquerda>", "<mp_topo>",
                         "<mp_largura>",   "<mp_altura>",  "<mp_espaco>",   "</mp_configurar>"};
}

Bytes TNerraEscCustomPos::ComandoFonte(TNerraPosTipoFonte TipoFonte, bool Ligar) {
    switch (TipoFonte) {
        case ftCondensado:
        case ftExpandido:
        case ftNegrito:
        case ftSublinhado:
        case ftItalico:
        case ftAlturaDupla:
            break;
        default:
            return TNerraEscPosEpson::ComandoFonte(TipoFonte, Ligar);
    }
    // Passing true puts italic into the ESC ! byte, so bold plus italic gives 0x08 | 0x40 = 0x48
    // rather than a separate italic command.
    return ComandoModoImpressao(TipoFonte, Ligar, true);
}

Bytes TNerraEscCustomPos::ComandoQrCode(const Bytes& ACodigo) {
    const TNerraConfigQRCode& c = fpPosPrinter.ConfigQRCode();
    const Bytes codigo = ACodigo.substr(0, 0xFFFF - 3);  // the length (+3) travels in 16 bits
    // Module size is at least 2, so a configured 0 or 1 becomes 2.
    const int modulo = c.LarguraModulo() < 2 ? 2 : c.LarguraModulo();
    // The model byte is 0 for Tipo 2 and 1 otherwise, and the error level goes as a raw byte
    // rather than an ASCII digit; a 100-byte code gives the length bytes 0x67 0x00.
    return B({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x41, c.Tipo() == 2 ? 0 : 1}) +
           B({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x42, modulo}) +
           B({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, c.ErrorLevel()}) + B({0x1D, 0x28, 0x6B}) +
           util::LE16(static_cast<int>(codigo.size()) + 3) + B({0x31, 0x50, 0x31}) + codigo +
           B({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x31});
}

Bytes TNerraEscCustomPos::ComandoImprimirImagemRasterStr(const Bytes& RasterStr, int AWidth, int AHeight) {
    // Pictures always use column mode, whatever the logo key codes, while the Epson class chooses
    // by KeyCode2.
    return ComandoImprimirImagemColumnStr(fpPosPrinter, RasterStr, AWidth, AHeight, true);
}

Bytes TNerraEscCustomPos::ComandoGravarLogoRasterStr(const Bytes&, int, int) {
    throw EPosPrinterException("Comando GravarLogoRasterStr ainda não suportado na CustomPos");
}

Bytes TNerraEscCustomPos::ComandoApagarLogo() {
    throw EPosPrinterException("Comando ApagarLogo ainda não suportado na CustomPos");
}

std::string TNerraEscCustomPos::LerInfo() {
    Info = "Fabricante=CUSTOM\r\n";
    // GS I n answers; only firmware and model are reported, the model as the printer's number.
    auto ler = [&](const char* chave, int n) {
        // A failed query is swallowed and its key left out, so Fabricante is always reported.
        try {
            const std::string valor = nerra::Trim(fpPosPrinter.TxRx(B({0x1D, 0x49, n}), 0, 500, false));
            if (!valor.empty()) Info += std::string(chave) + "=" + valor + "\r\n";
        } catch (const std::exception&) {
        }
    };
    ler("Firmware", 0x03);
    ler("Modelo", 0x01);
    return Info;
}

void TNerraEscCustomPos::VerificarKeyCodes() {
    util::VerificarLogoUnico(fpPosPrinter.ConfigLogo(), "Custom");
}

}  // namespace nerra::posprinter

/*
 * Epson P2 impact printers get a text-only command table filled field by field rather than copied
 * from the ESC/POS table. Bar code, QR, cut, logo, drawer, beep and page-mode tags are declared
 * unsupported, so only text styling commands are sent.
 */
#include "posprinter/NerraEscEpsonP2.h"

#include "posprinter/NerraPosComandoUtil.h"

namespace nerra::posprinter {

using util::B;

TNerraEscEpsonP2::TNerraEscEpsonP2(TNerraPosPrinter& AOwner) : TNerraPosPrinterClass(AOwner) {
    // The reset ends with SI, so the printer starts condensed, which matches FonteNormal (also
    // SI); FonteA sends DC2 to leave that mode.
    Cmd.Zera = B({0x1B, 0x40, 0x0F});
    Cmd.EspacoEntreLinhasPadrao = B({0x1B, 0x32});
    Cmd.EspacoEntreLinhas = B({0x1B, 0x30});
    Cmd.FonteNormal = B({0x0F});
    Cmd.FonteA = B({0x12});
    Cmd.FonteB = B({0x0F});
    Cmd.LigaNegrito = B({0x1B, 0x47});
    Cmd.DesligaNegrito = B({0x1B, 0x48});
    // Expanded mode takes the ASCII digits '1' and '0' here, not the binary values 1 and 0.
    Cmd.LigaExpandido = B({0x1B, 0x57, 0x31});
    Cmd.DesligaExpandido = B({0x1B, 0x57, 0x30});
    Cmd.LigaSublinhado = B({0x1B, 0x2D, 0x01});
    Cmd.DesligaSublinhado = B({0x1B, 0x2D, 0x00});
    Cmd.LigaItalico = B({0x1B, 0x34});
    Cmd.DesligaItalico = B({0x1B, 0x35});
    Cmd.LigaCondensado = B({0x0F});
    Cmd.DesligaCondensado = B({0x12});
    ModeloStr = "EscEpsonP2";
    TagsNaoSuportadas = {"<ean8>",         "<ean13>",
                         "<std>",          "<inter>",
                         "<code11>",       "<code39>",
                         "<code93>",       "<code128>",
                         "<code128a>",     "<code128b>",
                         "<code128c>",     "<upca>",
                         "<upce>",         "<codabar>",
                         "<msi>",          "<qrcode>",
                         "<ad>",           "<ae>",
                         "<ce>",           "<in>",
                         "</in>",          "</corte_parcial>",
                         "</corte_total>", "<logo_imprimir>",
                         "</abre_gaveta>", "<abre_gaveta>",
                         "</beep>",        "<mp>"};
}

}  // namespace nerra::posprinter

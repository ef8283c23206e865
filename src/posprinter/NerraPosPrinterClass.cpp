/*
 * Supplies the plain-text dialect's computed commands, built from the owning printer's settings
 * and the active Cmd table. A dialect with only fixed commands fills Cmd and inherits these
 * unchanged.
 */
#include "posprinter/NerraPosPrinterClass.h"

#include "posprinter/NerraPosPrinter.h"

namespace nerra::posprinter {

namespace {

// Pointers to members, so one row picks the same field out of whichever dialect's Cmd is being
// used.
struct TComandoFonteTabela {
    TNerraPosTipoFonte tipo;
    Bytes TNerraPosComandos::*liga;
    Bytes TNerraPosComandos::*desliga;
};

// Which table entries switch each style on and off in dialects without a combined print mode.
constexpr TComandoFonteTabela comandosFonte[] = {
    {ftCondensado, &TNerraPosComandos::LigaCondensado, &TNerraPosComandos::DesligaCondensado},
    {ftExpandido, &TNerraPosComandos::LigaExpandido, &TNerraPosComandos::DesligaExpandido},
    {ftNegrito, &TNerraPosComandos::LigaNegrito, &TNerraPosComandos::DesligaNegrito},
    {ftSublinhado, &TNerraPosComandos::LigaSublinhado, &TNerraPosComandos::DesligaSublinhado},
    {ftInvertido, &TNerraPosComandos::LigaInvertido, &TNerraPosComandos::DesligaInvertido},
    {ftItalico, &TNerraPosComandos::LigaItalico, &TNerraPosComandos::DesligaItalico},
    {ftFonteB, &TNerraPosComandos::FonteB, &TNerraPosComandos::FonteA},
    {ftAlturaDupla, &TNerraPosComandos::LigaAlturaDupla, &TNerraPosComandos::DesligaAlturaDupla},
};

}  // namespace

TNerraPosPrinterClass::TNerraPosPrinterClass(TNerraPosPrinter& AOwner) : fpPosPrinter(AOwner) {}

Bytes TNerraPosPrinterClass::ComandoEspacoEntreLinhas(uint8_t Espacos) {
    // Zero selects the default spacing. Otherwise the result is the prefix plus one byte, e.g. 30
    // gives the prefix followed by byte 30. A dialect with no prefix gets nothing.
    if (Espacos == 0) return Cmd.EspacoEntreLinhasPadrao;
    if (Cmd.EspacoEntreLinhas.empty()) return {};
    return Cmd.EspacoEntreLinhas + static_cast<char>(Espacos);
}

Bytes TNerraPosPrinterClass::ComandoInicializa() {
    // Line spacing comes first, then the code page; either part may be empty.
    return ComandoEspacoEntreLinhas(fpPosPrinter.EspacoEntreLinhas()) +
           ComandoPaginaCodigo(fpPosPrinter.PaginaDeCodigo());
}

Bytes TNerraPosPrinterClass::ComandoPuloLinhas(int NumLinhas) {
    Bytes resultado;
    const Bytes linha = " " + Cmd.PuloDeLinha;  // a blank first: some printers skip empty feeds
    // A NumLinhas of zero or less yields nothing; 3 yields three blank-plus-feed pairs.
    for (int i = 0; i < NumLinhas; ++i) resultado += linha;
    return resultado;
}

Bytes TNerraPosPrinterClass::ComandoFonte(TNerraPosTipoFonte TipoFonte, bool Ligar) {
    for (const auto& c : comandosFonte)
        if (c.tipo == TipoFonte) return Ligar ? Cmd.*(c.liga) : Cmd.*(c.desliga);
    return {};
}

void TNerraPosPrinterClass::Configurar() {
    fpPosPrinter.OnEnviarStringDevice = nullptr;
}

}  // namespace nerra::posprinter

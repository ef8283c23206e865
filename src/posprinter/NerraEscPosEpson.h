#pragma once
// The ESC/POS command set (model ppEscPosEpson), the program's default dialect and the base of
// the Epson-like dialects. Those start from ComandosEscPosEpson() and change only their entries.
#include <string>

#include "posprinter/NerraPosPrinterClass.h"

namespace nerra::posprinter {

// The ESC/POS fixed commands, filled in this one place.
TNerraPosComandos ComandosEscPosEpson();

// GS w / GS h / GS H / GS k with a length byte. Tags outside the ESC/POS bar-code types answer
// the code itself.
Bytes ComandoCodBarrasEscPosEpson(const std::string& ATag, const Bytes& ACodigo, bool MostrarCodigo,
                                  int AAltura, int ALarguraBarra);
// The same for Bematech-like printers: every Code 128 tag is sent as type 49 with the code as it
// is (no "{A"/"{B"/"{C" subset prefix, no digit packing).
Bytes ComandoCodBarrasEscPosNo128ABC(const std::string& ATag, const Bytes& ACodigo, bool MostrarCodigo,
                                     int AAltura, int ALarguraBarra);
// A logo key given as an ASCII digit ("0".."9") stands for that digit's value.
uint8_t AjustarKeyCodeUnico(uint8_t AKeyCode);

class TNerraEscPosEpson : public TNerraPosPrinterClass {
public:
    explicit TNerraEscPosEpson(TNerraPosPrinter& AOwner);

    std::string Info;  // the last answer of LerInfo

    Bytes ComandoCodBarras(const std::string& ATag, const Bytes& ACodigo) override;
    Bytes ComandoQrCode(const Bytes& ACodigo) override;
    Bytes ComandoPaginaCodigo(TNerraPosPaginaCodigo APagCodigo) override;
    Bytes ComandoGaveta(int NumGaveta) override;
    Bytes ComandoFonte(TNerraPosTipoFonte TipoFonte, bool Ligar) override;
    Bytes ComandoConfiguraModoPagina() override;
    Bytes ComandoPosicionaModoPagina(TNerraPonto APoint) override;
    void LerStatus(TNerraPosPrinterStatus& AStatus) override;
    std::string LerInfo() override;
    Bytes ComandoLogo() override;
    // The graphics-buffer raster command; column mode when the single-key logo is in use.
    Bytes ComandoImprimirImagemRasterStr(const Bytes& RasterStr, int AWidth, int AHeight) override;

    // Refuses logo keys outside 32..126 (the graphics-store key range).
    virtual void VerificarKeyCodes();

protected:
    // ESC ! carrying every print mode of the font state after the change; italic is a bit of the
    // mode on printers that have one, else its own command.
    Bytes ComandoModoImpressao(TNerraPosTipoFonte TipoFonte, bool Ligar, bool ItalicoNoModo);
};

}  // namespace nerra::posprinter

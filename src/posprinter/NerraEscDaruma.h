#pragma once
// Daruma receipt printers (model ppEscDaruma). The printer keeps a configuration that must be
// sent once per activation (column count, condensed font); readable ports learn the model first.
#include <string>

#include "posprinter/NerraPosPrinterClass.h"

namespace nerra::posprinter {

class TNerraEscDaruma : public TNerraPosPrinterClass {
public:
    explicit TNerraEscDaruma(TNerraPosPrinter& AOwner);

    bool Configurado = false;  // the configuration command reached the printer in this activation
    std::string Info;          // the last answer of LerInfo

    Bytes ComandoCodBarras(const std::string& ATag, const Bytes& ACodigo) override;
    Bytes ComandoQrCode(const Bytes& ACodigo) override;
    Bytes ComandoGaveta(int NumGaveta) override;
    Bytes ComandoInicializa() override;
    void Configurar() override;
    void LerStatus(TNerraPosPrinterStatus& AStatus) override;
    std::string LerInfo() override;
    Bytes ComandoLogo() override;

    // ESC 0xC6: thirty "X" (keep), the condensed-font switch ("1" or "0"), nine "X".
    static Bytes ComandoConfiguracao(char ACondensado);
};

}  // namespace nerra::posprinter

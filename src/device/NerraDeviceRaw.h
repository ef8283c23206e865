#pragma once
// Spooler transport: every EnviaString is one raw print job on the printer the port text names
// ("RAW:<name>", a printer's name, or "*" for the current printer). Nothing stays open between
// sends; activation only checks that the printer exists.
#include "device/NerraDeviceClass.h"

namespace nerra::device {

class TNerraDeviceRaw : public TNerraDeviceClass {
public:
    explicit TNerraDeviceRaw(TNerraDevice& AOwner);
    ~TNerraDeviceRaw() override;

    const char* ClassName() const override { return "TNerraDeviceRaw"; }

    void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
    void EnviaString(const Bytes& AString) override;

    int GetPrinterIndex();
    void AcharPortasRAW(std::vector<std::string>& AStringList);
};

}  // namespace nerra::device

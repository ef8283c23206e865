#pragma once
// Spooler transport: every EnviaString is one raw print job on the printer the port text names
// ("RAW:<name>", a printer's name, or "*" for the current printer). Nothing stays open between
// sends; activation only checks that the printer exists.
#include <vector>

#include "device/NerraDeviceClass.h"
#include "device/NerraPrintSystem.h"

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

private:
    // The print system's list as Conectar fetched it, taken by the first send after it: a
    // receipt is one connect and one send, and asking CUPS twice cost a round trip per job. Later
    // sends ask again, so a connection kept open follows queues that come and go.
    std::vector<TPrinterInfo> fListaDoConectar;
    bool fTemListaDoConectar = false;
};

}  // namespace nerra::device

#pragma once
// Stand-in for the USB and Bluetooth transports until they exist: port texts of those kinds are
// recognised and selected, but activating one fails with a message saying so.
#include "device/NerraDeviceClass.h"

namespace nerra::device {

class TNerraDevicePendente : public TNerraDeviceClass {
public:
    // AClassName: the transport it stands for ("TNerraDeviceWinUSB"); ATipo: the port kind the
    // message names ("USB").
    TNerraDevicePendente(TNerraDevice& AOwner, const char* AClassName, const char* ATipo)
        : TNerraDeviceClass(AOwner), fsClassName(AClassName), fsTipo(ATipo) {}

    const char* ClassName() const override { return fsClassName; }

    // Fails with "Portas <tipo> ainda não estão disponíveis nesta versão (<port text>)".
    void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;

private:
    const char* fsClassName;
    const char* fsTipo;
};

}  // namespace nerra::device

#pragma once
// USB transport: port texts "USB", "USB:<start of a device name>" and device nodes
// (/dev/usb/lp0). The device list finds the devices in sysfs and names them from the USB
// identification table; this transport opens one and writes and reads it with time-outs.
#include <memory>
#include <vector>

#include "device/NerraDeviceClass.h"
#include "device/NerraUSB.h"

namespace nerra::device {

class TNerraDeviceWinUSB : public TNerraDeviceClass {
public:
    explicit TNerraDeviceWinUSB(TNerraDevice& AOwner);
    ~TNerraDeviceWinUSB() override;

    const char* ClassName() const override { return "TNerraDeviceWinUSB"; }

    int GetTimeOutMilissegundos() override { return fsUSB->TimeOut(); }
    void SetTimeOutMilissegundos(int Value) override { fsUSB->SetTimeOut(Value); }
    void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
    void Desconectar(bool IgnorarErros = false) override;
    // In pieces of SendBytesCount (all at once when 0), pausing SendBytesInterval after each.
    void EnviaString(const Bytes& AString) override;
    // Exactly NumBytes, up to the terminator, or one packet; a time-out answers what came.
    Bytes LeString(int ATimeOutMilissegundos, int NumBytes, const Bytes& Terminador) override;

    // "USB:" + name of every device found, enumerating afresh.
    void AcharPortasUSB(std::vector<std::string>& AStringList);
    // The kind and model of the USB device behind the owner's port text (COM/tty port, device
    // node or "USB:name"); a USB port text whose device is a serial adapter becomes that port.
    void DetectarTipoEProtocoloDispositivoUSB(TNerraUSBHardwareType& TipoHardware, int& ProtocoloNerra);

    TNerraUSBWinDeviceAPI& WinUSB() const { return *fsUSB; }

private:
    const TNerraUSBWinDevice* AcharDispositivoDaPorta(const std::string& APorta) const;

    std::unique_ptr<TNerraUSBWinDeviceAPI> fsUSB;
};

}  // namespace nerra::device

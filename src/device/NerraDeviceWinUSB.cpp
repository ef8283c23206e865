/*
 * Adapts the USB device API object to the device-class interface. Connecting and closing pass
 * through to the API after the base class runs. Sends go out in pieces with pauses, and reads
 * choose a counted, terminated or packet receive. Device lookup matches the owner's port text
 * against the API's device list, enumerating first when that list is empty. For a USB port text
 * whose device carries a serial name, lookup can rewrite the owner's port to that serial port.
 */
#include "device/NerraDeviceWinUSB.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "device/NerraDevice.h"

namespace nerra::device {

namespace {}  // namespace

TNerraDeviceWinUSB::TNerraDeviceWinUSB(TNerraDevice& AOwner)
    : TNerraDeviceClass(AOwner), fsUSB(std::make_unique<TNerraUSBWinDeviceAPI>()) {
    // The log file is taken from the owner once, at construction.
    fsUSB->SetLogFile(AOwner.ArqLOG());
}

TNerraDeviceWinUSB::~TNerraDeviceWinUSB() = default;

void TNerraDeviceWinUSB::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
    TNerraDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
    fsUSB->Connect(APorta);
    // The time-out is set only after Connect has been called with the port text.
    fsUSB->SetTimeOut(ATimeOutMilissegundos);
}

void TNerraDeviceWinUSB::Desconectar(bool IgnorarErros) {
    TNerraDeviceClass::Desconectar(IgnorarErros);
    fsUSB->Close();
}

void TNerraDeviceWinUSB::EnviaString(const Bytes& AString) {
    GravaLog("  TNerraDeviceWinUSB.EnviaString");
    // SendBytesCount and SendBytesInterval are read once, before the loop. For example, 10 bytes
    // with a count of 4 go as 4, 4 and 2, since substr clamps the last piece. An empty string
    // sends nothing.
    size_t tamanho =
        fpOwner.SendBytesCount() > 0 ? static_cast<size_t>(fpOwner.SendBytesCount()) : AString.size();
    int intervalo = fpOwner.SendBytesInterval();
    for (size_t inicio = 0; inicio < AString.size(); inicio += tamanho) {
        Bytes pedaco = AString.substr(inicio, tamanho);
        GravaLog("  BytesToSend:" + std::to_string(pedaco.size()));
        fsUSB->SendData(pedaco);
        if (intervalo > 0) {
            GravaLog("  Sleep(" + std::to_string(intervalo) + ")");
            std::this_thread::sleep_for(std::chrono::milliseconds(intervalo));
        }
    }
}

Bytes TNerraDeviceWinUSB::LeString(int ATimeOutMilissegundos, int NumBytes, const Bytes& Terminador) {
    if (NumBytes > 0) return fsUSB->ReceiveNumBytes(NumBytes, ATimeOutMilissegundos);
    if (!Terminador.empty()) return fsUSB->ReceiveTerminated(Terminador, ATimeOutMilissegundos);
    // Bytes left over from a counted or terminated read come first, so emptying the input
    // (Limpar) also empties them.
    Bytes& guardado = fsUSB->InternalBuffer();
    // std::exchange hands over the leftover bytes and leaves the internal buffer empty, so the
    // next packet read goes to the device.
    if (!guardado.empty()) return std::exchange(guardado, Bytes());
    return fsUSB->ReceivePacket(ATimeOutMilissegundos);
}

void TNerraDeviceWinUSB::AcharPortasUSB(std::vector<std::string>& AStringList) {
    GravaLog("AcharPortasUSB");
    fsUSB->FindUSBPrinters();
    // Names are appended; earlier entries in AStringList are kept.
    for (const auto& d : fsUSB->Devices()) AStringList.push_back("USB:" + d->DeviceName());
}

const TNerraUSBWinDevice* TNerraDeviceWinUSB::AcharDispositivoDaPorta(const std::string& APorta) const {
    const std::string U = UpperCase(APorta);
    const auto& lista = fsUSB->Devices();
    auto primeiro = [&](auto pred) -> const TNerraUSBWinDevice* {
        auto it = std::find_if(lista.begin(), lista.end(), [&](const auto& d) { return pred(*d); });
        return it == lista.end() ? nullptr : it->get();
    };
    if (StartsWith(U, "USB")) {
        // The text after the first four characters is trimmed, passed through TrocarPortaSerial
        // and upper-cased, then matched as a prefix of each device name treated the same way; the
        // first match wins.
        std::string nome = UpperCase(TrocarPortaSerial(Trim(APorta.size() > 4 ? APorta.substr(4) : "")));
        return primeiro([&](const TNerraUSBWinDevice& d) {
            return StartsWith(UpperCase(TrocarPortaSerial(d.DeviceName())), nome);
        });
    }
    // Device paths match by prefix against the upper-cased port text, so the comparison ignores
    // case.
    if (StartsWith(U, "\\\\?") || StartsWith(APorta, "/dev/usb/"))
        return primeiro(
            [&](const TNerraUSBWinDevice& d) { return StartsWith(UpperCase(d.FDeviceInterface), U); });
    // A serial port (COM5, /dev/ttyUSB0): the device that carries its name in parentheses.
    std::string porta = U.substr(U.rfind('/') == std::string::npos ? 0 : U.rfind('/') + 1);
    return primeiro([&](const TNerraUSBWinDevice& d) {
        return UpperCase(d.FFrendlyName).find("(" + porta + ")") != std::string::npos;
    });
}

void TNerraDeviceWinUSB::DetectarTipoEProtocoloDispositivoUSB(TNerraUSBHardwareType& TipoHardware,
                                                              int& ProtocoloNerra) {
    if (fsUSB->Devices().empty()) fsUSB->FindUSBPrinters();
    // When enumeration still finds nothing, or no device matches, TipoHardware and ProtocoloNerra
    // are left as the caller passed them.
    if (fsUSB->Devices().empty()) return;
    const TNerraUSBWinDevice* d = AcharDispositivoDaPorta(fpOwner.Porta());
    if (!d) return;
    TipoHardware = d->DeviceKind();
    ProtocoloNerra = d->NerraProtocol();
    std::string serial = PortaSerialDoNome(d->DeviceName());
    // Only a dtUSB owner with a serial name is rewritten: "com3" becomes "COM3", and "ttyUSB0"
    // becomes "/dev/ttyUSB0".
    if (fpOwner.DeviceType() == dtUSB && !serial.empty())
        fpOwner.SetPorta(StartsWith(UpperCase(serial), "COM") ? UpperCase(serial) : "/dev/" + serial);
}

}  // namespace nerra::device

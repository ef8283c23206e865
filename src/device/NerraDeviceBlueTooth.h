#pragma once
// Bluetooth transport: port texts "BTH:<start of a paired device's name>". Connects to the
// device's serial-port service and sends and reads bytes on that socket.
#include <memory>
#include <vector>

#include "device/NerraBluetooth.h"
#include "device/NerraDeviceClass.h"

namespace nerra::device {

class TNerraDeviceBlueTooth : public TNerraDeviceClass {
public:
    static constexpr int MaxReconexoes = 5;
    static constexpr int BytesPorSegundo = 9600;  // the pause after a send assumes this rate

    explicit TNerraDeviceBlueTooth(TNerraDevice& AOwner);
    ~TNerraDeviceBlueTooth() override;  // disconnects

    const char* ClassName() const override { return "TNerraDeviceBlueTooth"; }

    int GetTimeOutMilissegundos() override;
    void SetTimeOutMilissegundos(int Value) override;
    // Fails with "Dispositivo [%s] não encontrado ou não pareado" or
    // "Erro ao conectar com Dispositivo [%s]", logged first.
    void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
    void Desconectar(bool IgnorarErros = false) override;
    // Sends, then pauses for the time the bytes need at 9600 bytes/s (at least 100 ms). A failed
    // send reconnects and tries again, up to five reconnections.
    void EnviaString(const Bytes& AString) override;
    Bytes LeString(int ATimeOutMilissegundos, int NumBytes, const Bytes& Terminador) override;

    // "BTH:" + name of every paired printer (imaging class), or of every paired device.
    void AcharPortasBlueTooth(std::vector<std::string>& AStringList, bool TodasPortas);

    // Null when the system offers none.
    TNerraBluetoothManager* Manager() const { return fsBluetooth.get(); }
    void SetManager(std::unique_ptr<TNerraBluetoothManager> AManager);
    bool Conectado() const { return fsBlueToothSocket >= 0; }

private:
    void LigarServico();
    void AbrirSocket();
    void FecharSocket() noexcept;
    void Enviar(const Bytes& AString);
    Bytes ReceivePacket(int ATimeOut);

    std::unique_ptr<TNerraBluetoothManager> fsBluetooth;
    int fsBlueToothSocket = -1;
    TNerraBluetoothDevice fsBlueToothDevice;
    Bytes fsInternalBuffer;
};

}  // namespace nerra::device

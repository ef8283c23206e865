#pragma once
// What the Bluetooth transport needs from the system's Bluetooth services: the paired devices
// with their names and class of device, the adapter's power, a manager-wide socket time-out and a
// connected client socket to a service. The program uses BlueZ (CriarBluetoothManagerBlueZ);
// tests put a fake in its place.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nerra::device {

struct TNerraBluetoothDevice {
    std::string Nome;
    std::string Endereco;        // "00:11:22:33:44:55"
    uint32_t ClassOfDevice = 0;  // bits 8-12: the major class (imaging: bits 9 and 10)
};

class TNerraBluetoothManager {
public:
    static constexpr int DefaultSocketTimeOut = 5000;
    // The serial-port service.
    static constexpr const char* UUIDSerialPort = "00001101-0000-1000-8000-00805F9B34FB";

    virtual ~TNerraBluetoothManager() = default;

    virtual bool Ligado() = 0;  // the adapter is powered
    virtual void Ligar() = 0;   // powers it; does nothing when there is no adapter
    virtual std::vector<TNerraBluetoothDevice> Pareados() = 0;
    // A connected stream socket to the device's service (non-blocking, close-on-exec), owned by
    // the caller; -1 when it cannot be created or connected. Waits at most SocketTimeOut.
    virtual int Conectar(const TNerraBluetoothDevice& ADevice, const std::string& AUUID, bool ASeguro) = 0;

    // For every socket of this manager.
    int SocketTimeOut() const { return fSocketTimeOut; }
    void SetSocketTimeOut(int AValue) { fSocketTimeOut = AValue > 0 ? AValue : DefaultSocketTimeOut; }

private:
    int fSocketTimeOut = DefaultSocketTimeOut;
};

// BlueZ: paired devices and the adapter over the system D-Bus, RFCOMM sockets on the channel the
// device's SDP record gives for the service (channel 1 when it gives none). Talks to D-Bus only
// when asked, so creating it costs nothing.
std::unique_ptr<TNerraBluetoothManager> CriarBluetoothManagerBlueZ();

}  // namespace nerra::device

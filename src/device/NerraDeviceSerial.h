#pragma once
// Serial transport on POSIX termios. Keeps the device's line settings and applies them to the
// port whenever it is open. "COMn" and "\\.\COMn" open /dev/ttyS(n-1); device paths open as given.
#include <memory>
#include <vector>

#include "device/NerraDeviceClass.h"

namespace nerra::device {

class TNerraDeviceSerial : public TNerraDeviceClass {
public:
    static constexpr int DefaultBaud = 9600;
    static constexpr int DefaultData = 8;

    explicit TNerraDeviceSerial(TNerraDevice& AOwner);
    ~TNerraDeviceSerial() override;  // closes the port

    const char* ClassName() const override { return "TNerraDeviceSerial"; }

    int GetMaxSendBandwidth() override;
    int GetTimeOutMilissegundos() override;
    void SetMaxSendBandwidth(int Value) override;
    void SetTimeOutMilissegundos(int Value) override;
    void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
    void Desconectar(bool IgnorarErros = false) override;
    bool EmLinha(int ATimeOutMilissegundos) override;
    int BytesParaLer() override;
    void EnviaString(const Bytes& AString) override;
    void EnviaByte(uint8_t AByte) override;
    Bytes LeString(int ATimeOutMilissegundos, int NumBytes, const Bytes& Terminador) override;
    uint8_t LeByte(int ATimeOutMilissegundos) override;
    void Limpar() override;

    // Line settings: defaults without touching the port.
    void ValoresPadroes();
    int Baud() const;
    void SetBaud(int AValue);
    int Data() const;
    void SetData(int AValue);
    TNerraSerialParity Parity() const;
    void SetParity(TNerraSerialParity AValue);
    char ParityLetter() const;          // 'N', 'O', 'E', 'M' or 'S'
    void SetParityLetter(char AValue);  // stored directly, no log line, no reconfiguration
    TNerraSerialStop Stop() const;
    void SetStop(TNerraSerialStop AValue);
    TNerraHandShake HandShake() const;
    void SetHandShake(TNerraHandShake AValue);
    bool SoftFlow() const;
    void SetSoftFlow(bool AValue);
    bool HardFlow() const;
    void SetHardFlow(bool AValue);
    THookSerialStatus OnStatus() const;
    void SetOnStatus(THookSerialStatus AValue);

    // The serial parameter text of the device (its own settings plus the device's pacing),
    // written to the log as "  DeviceToString: <text>".
    std::string DeviceToString(bool OnlyException);

    bool Aberta() const;  // the port is open
    // "COM3" and "\\.\COM3" give /dev/ttyS2; any other text is a device path as it stands.
    static std::string NomeDispositivo(const std::string& APorta);
    void AcharPortasSeriais(std::vector<std::string>& AStringList, int UltimaPorta);

private:
    void ConfigurarSerial();  // applies the settings to the open port; nothing while closed
    void AbrirPorta(const std::string& APorta);
    size_t EnviaBuffer(const char* data, size_t size);  // answers the count that went out

    struct State;
    std::unique_ptr<State> fs;
};

// The serial ports under a device folder ("/dev" on a real system) that open as terminals and
// are not held by another program: COMn for <pasta>/ttyS(n-1) up to UltimaPorta, then the
// USB and ACM adapters by path. A folder of its own lets tests give it ports it must find.
std::vector<std::string> PortasSeriaisDisponiveis(const std::string& APastaDev, int UltimaPorta);

}  // namespace nerra::device

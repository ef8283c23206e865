#pragma once
// TNerraDevice: the one object through which the scale and the POS printer reach their hardware.
// The owner sets a port text ("COM1", "RAW:Caixa", "TCP:10.0.0.5:9100", "NULL", ...); the device
// deduces the transport, opens it on Ativar and offers transport-independent timed reads and
// writes, each traced into the log file when one is set. One thread at a time.
#include <memory>
#include <string>
#include <vector>

#include "device/NerraBluetooth.h"
#include "device/NerraDeviceClass.h"
#include "device/NerraUSB.h"

namespace nerra::device {

class TNerraDeviceSerial;
class TNerraDeviceTCP;
class TNerraDeviceLPT;
class TNerraDeviceHook;
class TNerraDeviceRaw;
class TNerraDeviceWinUSB;
class TNerraDeviceBlueTooth;
class TNerraDevicePNG;

struct TPoint {
    int32_t X = 0;  // current line
    int32_t Y = 0;  // current column
};

// What the transport of a port can do. Command generation asks for these instead of comparing
// device kinds, so it never needs to know whether bytes go to a terminal, a socket or CUPS.
struct TCapacidadesPorta {
    bool leRespostas = false;     // what the device answers can be read back (status, information)
    bool respondeNaHora = false;  // a query is answered within the same exchange (serial line,
                                  // socket, maker's library), so waiting for it is worth it
    bool linhaSerial = false;     // line settings (speed, parity, handshake) apply
    bool mantemEstado = false;    // closing and reopening leaves the device as it was: a serial
                                  // line is not reset by it, a socket or a spool job may be
};

class TNerraDevice {
public:
    static constexpr int DefaultTimeOutMilissegundos = 3000;

    TNerraDevice();
    ~TNerraDevice();  // closes what the transports hold; does not call Desativar
    TNerraDevice(const TNerraDevice&) = delete;
    TNerraDevice& operator=(const TNerraDevice&) = delete;

    void SetDefaultValues();

    // Port and type ----------------------------------------------------------------------
    const std::string& Porta() const { return fsPorta; }
    void SetPorta(const std::string& AValue);
    TNerraDeviceType DeviceType() const { return fsDeviceType; }
    void SetDeviceType(TNerraDeviceType AValue);
    TNerraDeviceType DeduzirTipoPorta(const std::string& APorta);
    bool IsSerialPort() const { return fsDeviceType == dtSerial; }
    bool IsParallelPort() const { return fsDeviceType == dtParallel; }
    bool IsTCPPort() const { return fsDeviceType == dtTCP; }
    bool IsRawPort() const { return fsDeviceType == dtRawPrinter; }
    bool IsTXTFilePort() const { return fsDeviceType == dtFile; }
    bool IsDLLPort() const { return fsDeviceType == dtHook; }
    bool IsUSBPort() const { return fsDeviceType == dtUSB; }
    TCapacidadesPorta Capacidades() const;

    // Activation -------------------------------------------------------------------------
    void Ativar();
    void Desativar();
    bool Ativo() const { return fsAtivo; }
    void SetAtivo(bool AValue) { AValue ? Ativar() : Desativar(); }

    // Input and output -------------------------------------------------------------------
    void EnviaString(const Bytes& AString);
    void EnviaByte(uint8_t AByte);
    Bytes LeString(int ATimeOutMilissegundos = 0, int NumBytes = 0, const Bytes& Terminador = "");
    uint8_t LeByte(int ATimeOutMilissegundos = 0);
    void Limpar();
    int BytesParaLer();
    bool EmLinha(int ATimeOutSegundos = 1);
    void ImprimePos(int Linha, int Coluna, const Bytes& AString);
    void Eject();
    TPoint PosImp() const { return fsPosImp; }

    // Settings ---------------------------------------------------------------------------
    int TimeOut() const;  // whole seconds, at least 1
    void SetTimeOut(int AValue);
    int TimeOutMilissegundos() const { return fsTimeOutMilissegundos; }
    void SetTimeOutMilissegundos(int AValue);
    int MaxBandwidth() const;
    void SetMaxBandwidth(int AValue);
    int SendBytesCount() const { return fsSendBytesCount; }
    void SetSendBytesCount(int AValue);
    int SendBytesInterval() const { return fsSendBytesInterval; }
    void SetSendBytesInterval(int AValue) { fsSendBytesInterval = AValue; }
    std::string NomeDocumento();  // "TNerraDevice" when none was set
    void SetNomeDocumento(const std::string& AValue);
    bool ProcessMessages() const { return fProcessMessages; }
    void SetProcessMessages(bool AValue) { fProcessMessages = AValue; }
    const std::string& ArqLOG() const { return fsArqLOG; }
    void SetArqLOG(const std::string& AValue);

    // Serial line settings, kept by the serial transport.
    int Baud() const;
    void SetBaud(int AValue);
    int Data() const;
    void SetData(int AValue);
    TNerraSerialParity Parity() const;
    void SetParity(TNerraSerialParity AValue);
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

    // Hook procedures, kept by the hook transport.
    TNerraDeviceHookAtivar HookAtivar() const;
    void SetHookAtivar(TNerraDeviceHookAtivar AValue);
    TNerraDeviceHookDesativar HookDesativar() const;
    void SetHookDesativar(TNerraDeviceHookDesativar AValue);
    TNerraDeviceHookEnviaString HookEnviaString() const;
    void SetHookEnviaString(TNerraDeviceHookEnviaString AValue);
    TNerraDeviceHookLeString HookLeString() const;
    void SetHookLeString(TNerraDeviceHookLeString AValue);

    std::string ParamsString() { return DeviceToString(true); }
    void SetParamsString(const std::string& AValue);
    std::string DeviceToString(bool OnlyException);
    void Assign(const TNerraDevice& Source);

    // Port discovery for settings screens.
    void AcharPortasSeriais(std::vector<std::string>& AStringList, int UltimaPorta = 64);
    void AcharPortasRAW(std::vector<std::string>& AStringList);
    void AcharPortasUSB(std::vector<std::string>& AStringList);
    // Protocol 0 first; only serial and USB ports ask the USB device list for the kind and model.
    void DetectarTipoEProtocoloDispositivoUSB(TNerraUSBHardwareType& TipoHardware, int& ProtocoloNerra);
    void AcharPortasBlueTooth(std::vector<std::string>& AStringList, bool TodasPortas = false);

    // Logging ----------------------------------------------------------------------------
    void GravaLog(const Bytes& AString, bool Traduz = false);
    bool TemArqLog() const { return !fsArqLOG.empty(); }
    [[noreturn]] void DoException(const Exception& E);

    // The transports, for owners and tests that need what only one of them offers.
    TNerraDeviceSerial& Serial() const { return *fsDeviceSerial; }
    TNerraDeviceTCP& TCP() const { return *fsDeviceTCP; }
    TNerraDeviceClass& DeviceAtivo() const { return *fsDeviceAtivo; }
    TNerraUSBWinDeviceAPI& WinUSB() const;
    // The Bluetooth manager (BlueZ unless replaced, as tests do); null when there is none.
    TNerraBluetoothManager* BlueTooth() const;
    void SetBlueToothManager(std::unique_ptr<TNerraBluetoothManager> AManager);

private:
    TNerraDeviceClass* fsDeviceAtivo = nullptr;
    std::unique_ptr<TNerraDeviceClass> fsDeviceNenhum;
    std::unique_ptr<TNerraDeviceSerial> fsDeviceSerial;
    std::unique_ptr<TNerraDeviceTCP> fsDeviceTCP;
    std::unique_ptr<TNerraDeviceLPT> fsDeviceLPT;
    std::unique_ptr<TNerraDeviceHook> fsDeviceHook;
    std::unique_ptr<TNerraDeviceRaw> fsDeviceRaw;
    std::unique_ptr<TNerraDeviceWinUSB> fsDeviceWinUSB;
    std::unique_ptr<TNerraDeviceBlueTooth> fsDeviceBlueTooth;
    std::unique_ptr<TNerraDevicePNG> fsDevicePNG;
    TPoint fsPosImp;
    std::string fsPorta;
    std::string fsNomeDocumento;
    TNerraDeviceType fsDeviceType = dtNenhum;
    int fsTimeOutMilissegundos = DefaultTimeOutMilissegundos;
    bool fsAtivo = false;
    int fsSendBytesCount = 0;
    int fsSendBytesInterval = 0;
    bool fProcessMessages = true;
    std::string fsArqLOG;
};

}  // namespace nerra::device

#pragma once
// The device-port enumerations and the transport base class. A transport is one way of reaching a
// device (serial line, socket, spooler, file, ...); the device port owns one of each and talks to
// the one its port text selects.
#include <cstdint>
#include <functional>
#include <string>

#include "device/NerraException.h"
#include "device/NerraUtils.h"

namespace nerra::device {

using nerra::Bytes;

enum TNerraDeviceType {
    dtNenhum,
    dtFile,
    dtSerial,
    dtParallel,
    dtTCP,
    dtRawPrinter,
    dtHook,
    dtUSB,
    dtBlueTooth,
    dtPNG  // the virtual receipt printer, "PNG:<file>"
};
enum TNerraSerialParity { pNone, pOdd, pEven, pMark, pSpace };
enum TNerraSerialStop { s1, s1eMeio, s2 };
enum TNerraHandShake { hsNenhum, hsXON_XOFF, hsRTS_CTS, hsDTR_DSR };

// Enumerator names as the logs print them ("dtSerial", "pEven", "s1eMeio", "hsRTS_CTS").
const char* EnumName(TNerraDeviceType v);
const char* EnumName(TNerraSerialParity v);
const char* EnumName(TNerraSerialStop v);
const char* EnumName(TNerraHandShake v);

// Status reports of the serial line, for owners that want to watch it.
enum THookSerialReason {
    HR_SerialClose,
    HR_Connect,
    HR_CanRead,
    HR_CanWrite,
    HR_ReadCount,
    HR_WriteCount,
    HR_Wait
};
using THookSerialStatus = std::function<void(THookSerialReason Reason, const std::string& Value)>;

using TNerraDeviceHookAtivar = std::function<void(const std::string& APort, const std::string& Params)>;
using TNerraDeviceHookDesativar = std::function<void(const std::string& APort)>;
using TNerraDeviceHookEnviaString = std::function<void(const Bytes& cmd)>;
using TNerraDeviceHookLeString = std::function<void(int NumBytes, int ATimeOut, Bytes& Retorno)>;

class TNerraDevice;

class TNerraDeviceClass {
public:
    explicit TNerraDeviceClass(TNerraDevice& AOwner) : fpOwner(AOwner) {}
    virtual ~TNerraDeviceClass() = default;
    TNerraDeviceClass(const TNerraDeviceClass&) = delete;
    TNerraDeviceClass& operator=(const TNerraDeviceClass&) = delete;

    // The class name the base log lines print ("TNerraDeviceSerial.Conectar(...)").
    virtual const char* ClassName() const { return "TNerraDeviceClass"; }

    virtual int GetMaxSendBandwidth() { return 0; }
    virtual int GetTimeOutMilissegundos() { return 100; }
    virtual void SetMaxSendBandwidth(int Value) {}
    virtual void SetTimeOutMilissegundos(int Value) {}
    virtual void Conectar(const std::string& APorta, int ATimeOutMilissegundos);
    virtual void Desconectar(bool IgnorarErros = false);
    virtual bool EmLinha(int ATimeOutMilissegundos) { return true; }
    virtual int BytesParaLer() { return 0; }
    virtual void EnviaString(const Bytes& AString) {}
    virtual void EnviaByte(uint8_t AByte);
    virtual Bytes LeString(int ATimeOutMilissegundos, int NumBytes, const Bytes& Terminador) { return {}; }
    virtual uint8_t LeByte(int ATimeOutMilissegundos);
    virtual void Limpar();

    // Through the owner's log, so every line has the same time stamp format.
    void GravaLog(const Bytes& AString, bool Traduz = false);
    // Logs "<type name>: <message>" and throws the error as it is.
    [[noreturn]] void DoException(const Exception& E);

    TNerraDevice& Owner() const { return fpOwner; }
    const std::string& Porta() const { return fpPorta; }

protected:
    TNerraDevice& fpOwner;
    std::string fpPorta;
};

// Rule 11 of the port grammar: is this text the name of an installed printer? The print system
// installs the answer once it is up; until then no name matches. Process-wide, set at start-up.
using PrinterNameLookup = std::function<bool(const std::string& name)>;
void SetPrinterNameLookup(PrinterNameLookup lookup);
bool IsInstalledPrinterName(const std::string& name);

}  // namespace nerra::device

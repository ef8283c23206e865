#pragma once
// The USB device catalogue: the identification table (vendor and product ids to names, device
// kinds and POS printer models), the records of the devices found on the system, and the list
// object that enumerates them from sysfs and opens, writes and reads one of them.
//
// A device is reached through its device node: a USB printer's /dev/usb/lpN (usblp), a serial
// adapter's /dev/ttyUSBN or /dev/ttyACMN. The sysfs and /dev roots can be moved, so tests run on
// a fixture tree.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/NerraUtils.h"

namespace nerra::device {

enum TNerraUSBHardwareType { htUnknown, htPOSPrinter, htLabelPrinter, htFiscal };

// INI text: [Vendors] vid=name, and one [vid] section per vendor with pid=description;kind;model.
class TNerraUSBIDDataBase {
public:
    static constexpr const char* NomeArquivo = "NerraUSBID.ini";

    TNerraUSBIDDataBase();  // the built-in table

    // Replaces the whole table. Lines that are not "key=value" inside a section are ignored.
    void LoadFromText(const std::string& AText);
    // Fails with "Arquivo: %s não encontrado" when the file does not exist.
    void LoadFromFile(const std::string& AFileName);
    // NerraUSBID.ini in the given folder when it exists, else the built-in table.
    void LoadDefault(const std::string& APastaPrograma);
    static const char* TabelaInterna();

    bool TemVendor(const std::string& AVendorID) const;
    std::string VendorName(const std::string& AVendorID) const;
    // The product's row split into its parts (missing or unreadable parts are empty / 0).
    bool Produto(const std::string& AVendorID, const std::string& AProductID, std::string& ADescricao,
                 TNerraUSBHardwareType& ATipo, int& AProtocolo) const;

private:
    std::string Valor(const std::string& ASecao, const std::string& AChave) const;
    std::map<std::string, std::map<std::string, std::string>> fsSecoes;  // keys in lower case
};

class TNerraUSBWinDeviceAPI;

// One interface of a USB device found on the system.
class TNerraUSBWinDevice {
public:
    explicit TNerraUSBWinDevice(const TNerraUSBWinDeviceAPI& AOwner) : FOwner(&AOwner) {}

    int NerraProtocol() const;
    TNerraUSBHardwareType DeviceKind() const;
    const std::string& VendorID() const { return FVendorID; }
    const std::string& ProductID() const { return FProductID; }
    // Four hexadecimal digits, stored in lower case; fails with "%S inválido [%s]" otherwise.
    void SetVendorID(const std::string& AValue);
    void SetProductID(const std::string& AValue);
    const std::string& VendorName() const;
    const std::string& ProductModel() const;
    // The friendly name; else "vendor, model" (the vendor left out when the model has a comma);
    // else "vid, pid".
    std::string DeviceName() const;

    std::string FClassGUID;        // the interface class it was found under
    std::string FFrendlyName;      // serial adapters: "<name> (ttyUSB0)"
    std::string FGUID;             // the physical device (its sysfs path): one device, one entry
    std::string FHardwareID;       // "USB\VID_xxxx&PID_xxxx"
    std::string FDeviceInterface;  // the device node to open; empty when it has none
    std::string FUSBPort;          // the USB location ("1-1.2")
    std::string FFabricante;       // the device's own strings, used when the table does not know it
    std::string FProduto;

private:
    void CarregarDescricoes() const;

    const TNerraUSBWinDeviceAPI* FOwner;
    std::string FProductID;
    std::string FVendorID;
    mutable bool FDescriptionsLoaded = false;
    mutable int FNerraProtocol = 0;
    mutable TNerraUSBHardwareType FDeviceKind = htUnknown;
    mutable std::string FProductModel;
    mutable std::string FVendorName;
};

// "(COM5)", "(ttyUSB0)" or "(ttyACM1)" replaced by "(VCOM)", so a device is still found after the
// system gives it another port number.
std::string TrocarPortaSerial(const std::string& ANome);
// The serial port name in parentheses in a device name ("ttyUSB0", "COM7"), empty when none.
std::string PortaSerialDoNome(const std::string& ANome);

class TNerraUSBWinDeviceAPI {
public:
    using TOnLog = std::function<void(const std::string& ALinha, bool& Tratado)>;
    static constexpr int DefaultTimeOut = 1000;
    static constexpr size_t TamanhoPacote = 1024;

    TNerraUSBWinDeviceAPI();
    ~TNerraUSBWinDeviceAPI();  // closes the device if open
    TNerraUSBWinDeviceAPI(const TNerraUSBWinDeviceAPI&) = delete;
    TNerraUSBWinDeviceAPI& operator=(const TNerraUSBWinDeviceAPI&) = delete;

    // Where the system is looked at ("/sys", "/dev") and where NerraUSBID.ini is looked for
    // (the program's folder). Changing any of them forgets the devices found so far.
    void SetRaizes(const std::string& ASysfs, const std::string& ADev);
    void SetPastaPrograma(const std::string& APasta);

    // Enumeration -----------------------------------------------------------------------
    void FindUSBPrinters();
    const std::vector<std::unique_ptr<TNerraUSBWinDevice>>& Devices() const { return FDeviceList; }
    // Fails with "Dispositivo USB num: %d não existe".
    TNerraUSBWinDevice& Device(int AIndex) const;
    const TNerraUSBIDDataBase& DataBase() const;
    TNerraUSBHardwareType HardwareType() const { return FHardwareType; }
    void SetHardwareType(TNerraUSBHardwareType AValue) { FHardwareType = AValue; }

    // Device I/O ------------------------------------------------------------------------
    void Connect(const std::string& APorta);
    void Close();
    bool Aberto() const { return FUSBHandle >= 0; }
    const std::string& InterfaceName() const { return FInterfaceName; }
    int DeviceIndex() const { return FDeviceIndex; }
    int TimeOut() const { return FTimeOut; }
    void SetTimeOut(int AValue) { FTimeOut = AValue; }
    void SendData(const Bytes& AData, int ATimeOut = 0);
    Bytes ReceivePacket(int ATimeOut = 0);
    Bytes ReceiveNumBytes(int ABytes, int ATimeOut = 0);
    Bytes ReceiveTerminated(const Bytes& ATerminador, int ATimeOut = 0);
    // Bytes already received and not yet answered.
    Bytes& InternalBuffer() { return FInternalBuffer; }

    // Logging: the event first; otherwise "-- <time> - <text>" into the log file.
    const std::string& LogFile() const { return FLogFile; }
    void SetLogFile(const std::string& AValue) { FLogFile = AValue; }
    TOnLog OnLog;
    void GravaLog(const std::string& AText, bool Traduz = false) const;

private:
    void AdicionarClasse(const std::string& AClasse, const std::string& AClassGUID);
    void AdicionarGenericos();
    TNerraUSBWinDevice* AcharPorNome(const std::string& ANome) const;
    void CarregarTabela() const;
    void EsperarEscrita(int ATimeOut, size_t ATotal);

    std::vector<std::unique_ptr<TNerraUSBWinDevice>> FDeviceList;
    int FUSBHandle = -1;
    std::string FInterfaceName;
    int FDeviceIndex = -1;
    int FTimeOut = DefaultTimeOut;
    Bytes FInternalBuffer;
    std::string FLogFile;
    TNerraUSBHardwareType FHardwareType = htUnknown;
    std::string FSysfs = "/sys";
    std::string FDev = "/dev";
    std::string FPastaPrograma;                              // empty: the executable's folder
    mutable std::unique_ptr<TNerraUSBIDDataBase> FDataBase;  // read on first use
};

}  // namespace nerra::device

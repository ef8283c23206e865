/*
 * Puts one device object in front of a set of transports: serial, TCP, file or parallel, raw
 * printer, hook, USB, Bluetooth, PNG and a null one. All of them are created up front, and
 * fsDeviceAtivo points at the one chosen from the port text. SetPorta trims and normalises the
 * port, and TipoDaPorta's grammar deduces its type. SetDeviceType checks that the type agrees with
 * the port and switches the active transport. Ativar connects it, and the I/O calls forward to it
 * with a log line each. Serial line settings always live in the serial transport and hook
 * procedures in the hook transport, whatever the type. The port can change only while inactive.
 */
#include "device/NerraDevice.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "device/NerraDeviceBlueTooth.h"
#include "device/NerraDeviceHook.h"
#include "device/NerraDeviceLPT.h"
#include "device/NerraDevicePNG.h"
#include "device/NerraDeviceRaw.h"
#include "device/NerraDeviceSerial.h"
#include "device/NerraDeviceTCP.h"
#include "device/NerraDeviceWinUSB.h"

namespace nerra::device {

namespace {

const char* BoolStr(bool b) {
    return b ? "True" : "False";
}

// The whole text as a decimal integer (optional sign, no blanks), else the default.
int StrToIntDef(const std::string& s, int def) {
    return InteiroDecimal(s).value_or(def);
}

// Declared ahead because TipoDoCaminho and TipoDaPorta call each other.
TNerraDeviceType TipoDaPorta(const std::string& APorta);

// One row per transport: reads answers, answers at once, line settings, keeps its state.
TCapacidadesPorta CapacidadesDoTipo(TNerraDeviceType ATipo) {
    // Fields in the order of the comment above. For example, dtTCP reads and answers at once but
    // has no line settings and keeps no state. The final return is reached only by a value outside
    // the listed enumerators.
    switch (ATipo) {
        case dtSerial:
            return {true, true, true, true};
        case dtTCP:
            return {true, true, false, false};
        case dtHook:
            return {true, true, false, false};
        case dtUSB:
            return {true, false, false, false};
        case dtBlueTooth:
            return {true, false, false, false};
        case dtNenhum:
            return {true, false, false, false};
        case dtFile:
        case dtParallel:
        case dtRawPrinter:
        case dtPNG:
            return {};  // write only: a file, a spool job or a picture answers nothing
    }
    return {};
}

// A path is a file, unless it is a link to a device: a udev name such as /dev/balanca, or the
// link a scale simulator leaves, is typed as the device it points at. A name under /dev that
// does not exist (a typo, an adapter unplugged) is a serial port that will not open, never a
// file to create among the devices.
TNerraDeviceType TipoDoCaminho(const std::string& APorta) {
    // Filesystem errors go into ec instead of throwing; ec is checked only after canonical.
    std::error_code ec;
    if (StartsWith(APorta, "/dev/") && !std::filesystem::exists(std::filesystem::symlink_status(APorta, ec)))
        return dtSerial;
    // Regular files, folders and missing names outside /dev are all typed as files.
    if (!std::filesystem::is_symlink(APorta, ec)) return dtFile;
    // canonical follows every link level. For example, /dev/balanca linking to /dev/ttyUSB0
    // resolves to /dev/ttyUSB0, which the grammar types as dtSerial. A dangling link or a target
    // outside /dev gives a file.
    const std::string destino = std::filesystem::canonical(APorta, ec).string();
    if (ec || !StartsWith(destino, "/dev/")) return dtFile;
    const TNerraDeviceType tipo = TipoDaPorta(destino);  // no links left: one level at most
    // A device target the grammar does not know is handled as a file.
    return tipo == dtNenhum ? dtFile : tipo;
}

// The port grammar without its log lines; the first rule that matches decides.
TNerraDeviceType TipoDaPorta(const std::string& APorta) {
    // Prefixes are compared upper-cased, so "tcp:" and "TCP:" match alike; /dev paths are compared
    // as typed.
    const std::string U = UpperCase(APorta);
    if (APorta == "*") return dtRawPrinter;  // the current printer
    // The order below is part of the grammar. For example, "NULL" is tested before every other
    // prefix, so "NULL:COM1" is the null transport.
    if (StartsWith(U, "NULL")) return dtNenhum;
    if (StartsWith(U, "TCP:")) return dtTCP;
    if (StartsWith(U, "RAW:")) return dtRawPrinter;
    if (StartsWith(U, "PNG:")) return dtPNG;  // before the file rules: PNG:saida/cupom.png
    if (StartsWith(U, "BTH:")) return dtBlueTooth;
    if (EndsWith(U, ".TXT") || StartsWith(U, "FILE:")) return dtFile;  // so LPT1.txt is a file
    // "/dev/usb/lp0" does not start with "/dev/lp", so it reaches the USB rule further down.
    if (StartsWith(U, "LPT") || StartsWith(APorta, "/dev/lp")) return dtParallel;
    // This covers COM names and the Windows device namespace, as well as ttys, serial by-id links
    // and pseudo terminals. A prefix is enough: "COM3" and "COMX" are both serial.
    if (StartsWith(U, "COM") || StartsWith(APorta, "\\\\.\\") || StartsWith(APorta, "/dev/tty") ||
        StartsWith(APorta, "/dev/serial/") || StartsWith(APorta, "/dev/pts/"))
        return dtSerial;
    if (StartsWith(U, "DLL")) return dtHook;
    if (StartsWith(U, "USB") || LowerCase(APorta.substr(0, 7)) == "\\\\?\\usb" ||
        StartsWith(APorta, "/dev/usb/lp"))
        return dtUSB;
    // Printer names are asked about only after every prefix, so a printer named "COM1" is typed as
    // serial.
    if (IsInstalledPrinterName(APorta)) return dtRawPrinter;
    // Any remaining text with a slash or backslash is a path. Anything else, such as "Balanca"
    // with no printer of that name, is dtNenhum.
    if (APorta.find_first_of("\\/") != std::string::npos) return TipoDoCaminho(APorta);
    return dtNenhum;
}

}  // namespace

// Construction ----------------------------------------------------------------------------

TNerraDevice::TNerraDevice() {
    // Every transport exists for the whole life of this object and gets a reference back to it. So
    // fsDeviceAtivo and the fsDevice* members are never null until the destructor.
    fsDeviceNenhum = std::make_unique<TNerraDeviceClass>(*this);
    fsDeviceSerial = std::make_unique<TNerraDeviceSerial>(*this);
    fsDeviceTCP = std::make_unique<TNerraDeviceTCP>(*this);
    fsDeviceLPT = std::make_unique<TNerraDeviceLPT>(*this);
    fsDeviceHook = std::make_unique<TNerraDeviceHook>(*this);
    fsDeviceRaw = std::make_unique<TNerraDeviceRaw>(*this);
    fsDeviceWinUSB = std::make_unique<TNerraDeviceWinUSB>(*this);
    fsDeviceBlueTooth = std::make_unique<TNerraDeviceBlueTooth>(*this);
    fsDevicePNG = std::make_unique<TNerraDevicePNG>(*this);
    // The null transport is active until a port is set.
    fsDeviceAtivo = fsDeviceNenhum.get();
    // Comes after the transports are created, because it works on the serial one.
    SetDefaultValues();
}

TNerraDevice::~TNerraDevice() {
    GravaLog("Destroy");
    // Freed here, while the log file name and the settings the transports may still ask for exist.
    fsDeviceAtivo = nullptr;
    fsDevicePNG.reset();
    fsDeviceBlueTooth.reset();
    fsDeviceWinUSB.reset();
    fsDeviceRaw.reset();
    fsDeviceHook.reset();
    fsDeviceLPT.reset();
    fsDeviceTCP.reset();
    fsDeviceSerial.reset();
    fsDeviceNenhum.reset();
}

// Resets only the serial line settings and the print position; the port, type, time-out and log
// stay as they are.
void TNerraDevice::SetDefaultValues() {
    GravaLog("SetDefaultValues");
    fsDeviceSerial->ValoresPadroes();
    fsPosImp = TPoint{};
}

// Port and type ---------------------------------------------------------------------------

TNerraDeviceType TNerraDevice::DeduzirTipoPorta(const std::string& APorta) {
    GravaLog("DeduzirTipoPorta(" + APorta + ")");
    TNerraDeviceType tipo = TipoDaPorta(APorta);
    // EnumName's text is built only when a log file is set.
    if (TemArqLog()) GravaLog(std::string("  ") + EnumName(tipo));
    return tipo;
}

TCapacidadesPorta TNerraDevice::Capacidades() const {
    // Follows the type chosen, not whether the device is active.
    return CapacidadesDoTipo(fsDeviceType);
}

void TNerraDevice::SetPorta(const std::string& AValue) {
    // An unchanged port returns before the active check, so repeating the same port while active
    // does not throw.
    if (AValue == fsPorta) return;
    GravaLog("SetPorta(" + AValue + ")");
    // DoException throws, so the port and type stay as they were.
    if (fsAtivo) DoException(Exception(NerraStr("Não é possível mudar a Porta com o Dispositivo Ativo")));
    std::string porta = Trim(AValue);
    const std::string U = UpperCase(porta);
    // Device names are upper-cased (com1 is COM1). A file name keeps its case, on a system where
    // case tells files apart: lpt_saida.txt stays as typed.
    if ((StartsWith(U, "LPT") || StartsWith(U, "COM")) && !EndsWith(U, ".TXT")) porta = U;
    TNerraDeviceType tipo = DeduzirTipoPorta(porta);
    // Stored before SetDeviceType, which deduces the type again from fsPorta; since the type was
    // deduced from this same text, the check there passes.
    fsPorta = porta;
    SetDeviceType(tipo);
}

void TNerraDevice::SetDeviceType(TNerraDeviceType AValue) {
    if (AValue == fsDeviceType) return;
    if (TemArqLog()) GravaLog(std::string("SetDeviceType(") + EnumName(AValue) + ")");
    bool ok = true;
    // An explicit type must agree with the port. Transports with their own prefix need the exact
    // deduced type, file and serial may stand for each other, and null and parallel go with any
    // port. For example, port "TCP:..." with dtSerial throws.
    switch (AValue) {
        case dtTCP:
        case dtRawPrinter:
        case dtHook:
        case dtUSB:
        case dtBlueTooth:
        case dtPNG:
            ok = DeduzirTipoPorta(fsPorta) == AValue;
            break;
        case dtFile:
        case dtSerial: {
            TNerraDeviceType deduzido = DeduzirTipoPorta(fsPorta);
            ok = deduzido == dtFile || deduzido == dtSerial;
            break;
        }
        case dtNenhum:
        case dtParallel:
            break;
    }
    if (!ok)
        DoException(Exception(NerraStr("Tipo de dispositivo informado não condiz com o valor da Porta")));

    // Only after the check do the type and the active transport change. File and parallel share
    // the LPT transport.
    fsDeviceType = AValue;
    switch (AValue) {
        case dtFile:
        case dtParallel:
            fsDeviceAtivo = fsDeviceLPT.get();
            break;
        case dtSerial:
            fsDeviceAtivo = fsDeviceSerial.get();
            break;
        case dtTCP:
            fsDeviceAtivo = fsDeviceTCP.get();
            break;
        case dtRawPrinter:
            fsDeviceAtivo = fsDeviceRaw.get();
            break;
        case dtHook:
            fsDeviceAtivo = fsDeviceHook.get();
            break;
        case dtUSB:
            fsDeviceAtivo = fsDeviceWinUSB.get();
            break;
        case dtBlueTooth:
            fsDeviceAtivo = fsDeviceBlueTooth.get();
            break;
        case dtPNG:
            fsDeviceAtivo = fsDevicePNG.get();
            break;
        case dtNenhum:
            fsDeviceAtivo = fsDeviceNenhum.get();
            break;
    }
}

// Activation ------------------------------------------------------------------------------

void TNerraDevice::Ativar() {
    if (fsAtivo) return;
    // The "+ 2" skips the first two characters of EnumName's text.
    GravaLog(std::string("Ativar - Porta ") + (EnumName(fsDeviceType) + 2) + ": " + fsPorta);
    if (fsPorta.empty()) DoException(Exception(NerraStr("Porta não definida")));
    // dtNenhum is accepted only for a port that really names the null device. Unrecognised port
    // text, which also deduces to dtNenhum, is refused as undefined.
    if (fsDeviceType == dtNenhum && !StartsWith(UpperCase(fsPorta), "NULL"))
        DoException(Exception(NerraStr("Porta não definida")));
    // If Conectar throws, fsAtivo stays false and Ativar can be tried again.
    fsDeviceAtivo->Conectar(fsPorta, fsTimeOutMilissegundos);
    fsAtivo = true;
}

void TNerraDevice::Desativar() {
    if (!fsAtivo) return;
    GravaLog("Desativar");
    fsAtivo = false;  // inactive even if closing fails: the transport has let go of the port
    fsDeviceAtivo->Desconectar(true);
}

// Input and output ------------------------------------------------------------------------

void TNerraDevice::EnviaString(const Bytes& AString) {
    // Traduz makes unprintable bytes readable in the log.
    GravaLog("EnviaString(" + AString + ")", true);
    fsDeviceAtivo->EnviaString(AString);
}

void TNerraDevice::EnviaByte(uint8_t AByte) {
    GravaLog("EnviaByte(" + std::to_string(AByte) + ")");
    fsDeviceAtivo->EnviaByte(AByte);
}

Bytes TNerraDevice::LeString(int ATimeOutMilissegundos, int NumBytes, const Bytes& Terminador) {
    GravaLog("LeString(" + std::to_string(ATimeOutMilissegundos) + ", " + std::to_string(NumBytes) + ", " +
                 Terminador + ")",
             true);
    // A time-out below 1 means the device's own. For example, LeString(0, ...) with 3000 ms set
    // waits 3000 ms.
    int timeOut = ATimeOutMilissegundos < 1 ? fsTimeOutMilissegundos : ATimeOutMilissegundos;
    Bytes answer = fsDeviceAtivo->LeString(timeOut, NumBytes, Terminador);
    GravaLog("  " + answer, true);
    return answer;
}

uint8_t TNerraDevice::LeByte(int ATimeOutMilissegundos) {
    GravaLog("LeByte(" + std::to_string(ATimeOutMilissegundos) + ")");
    int timeOut = ATimeOutMilissegundos < 1 ? fsTimeOutMilissegundos : ATimeOutMilissegundos;
    uint8_t answer = fsDeviceAtivo->LeByte(timeOut);
    GravaLog("  " + std::to_string(answer));
    return answer;
}

void TNerraDevice::Limpar() {
    GravaLog("Limpar");
    fsDeviceAtivo->Limpar();
}

int TNerraDevice::BytesParaLer() {
    int count = fsDeviceAtivo->BytesParaLer();
    GravaLog("BytesParaLer: " + std::to_string(count));
    return count;
}

bool TNerraDevice::EmLinha(int ATimeOutSegundos) {
    GravaLog("EmLinha(" + std::to_string(ATimeOutSegundos) + ")");
    // Seconds become milliseconds, with at least 1 s: EmLinha(0) waits 1000 ms.
    bool answer = fsDeviceAtivo->EmLinha(std::max(ATimeOutSegundos, 1) * 1000);
    GravaLog(std::string("  ") + BoolStr(answer));
    return answer;
}

// fsPosImp.X is the current line and Y the current column. Empty text or negative coordinates send
// nothing. Starting at (0,0), ImprimePos(2,5,"AB") sends "\n\n" plus five spaces and "AB", leaving
// (2,7). Then ImprimePos(2,3,"C") sends "\r" plus three spaces and "C", leaving (2,4).
void TNerraDevice::ImprimePos(int Linha, int Coluna, const Bytes& AString) {
    if (AString.empty() || Linha < 0 || Coluna < 0) return;
    if (Linha < fsPosImp.X) Eject();
    Bytes prefixo;
    if (Linha > fsPosImp.X) {
        prefixo += Bytes(static_cast<size_t>(Linha - fsPosImp.X), '\n');
        fsPosImp.X = Linha;
    }
    if (Coluna < fsPosImp.Y) {
        prefixo += '\r';
        fsPosImp.Y = 0;
    }
    if (Coluna > fsPosImp.Y) {
        prefixo += Bytes(static_cast<size_t>(Coluna - fsPosImp.Y), ' ');
        fsPosImp.Y = Coluna;
    }
    EnviaString(prefixo + AString);
    // The column advances by the byte count of the text.
    fsPosImp.Y += static_cast<int32_t>(AString.size());
}

void TNerraDevice::Eject() {
    // A form feed resets the line only; the column is left as it was.
    EnviaString("\f");
    fsPosImp.X = 0;
}

// Settings --------------------------------------------------------------------------------

int TNerraDevice::TimeOut() const {
    // Whole seconds, at least 1: 2500 ms gives 2, 500 ms gives 1.
    return std::max(fsTimeOutMilissegundos / 1000, 1);
}

void TNerraDevice::SetTimeOut(int AValue) {
    // For example, SetTimeOut(0) sets 1000 ms. Only the active transport is told; Ativar passes
    // fsTimeOutMilissegundos to Conectar anyway.
    int ms = std::max(AValue, 1) * 1000;
    if (ms == fsTimeOutMilissegundos) return;
    GravaLog("SetTimeOut(" + std::to_string(AValue) + ")");
    fsTimeOutMilissegundos = ms;
    fsDeviceAtivo->SetTimeOutMilissegundos(ms);
}

// Unlike SetTimeOut, the value is taken as given, without a floor.
void TNerraDevice::SetTimeOutMilissegundos(int AValue) {
    if (AValue == fsTimeOutMilissegundos) return;
    GravaLog("SetTimeOutMilissegundos(" + std::to_string(AValue) + ")");
    fsTimeOutMilissegundos = AValue;
    fsDeviceAtivo->SetTimeOutMilissegundos(AValue);
}

int TNerraDevice::MaxBandwidth() const {
    // The bandwidth is read from and written to whichever transport is active at the time of the
    // call.
    return fsDeviceAtivo->GetMaxSendBandwidth();
}

void TNerraDevice::SetMaxBandwidth(int AValue) {
    GravaLog("SetMaxBandwidth(" + std::to_string(AValue) + ")");
    fsDeviceAtivo->SetMaxSendBandwidth(AValue);
}

void TNerraDevice::SetSendBytesCount(int AValue) {
    // Negative counts become 0.
    fsSendBytesCount = std::max(AValue, 0);
}

std::string TNerraDevice::NomeDocumento() {
    // An empty name is replaced by the default on the first read, so a blank SetNomeDocumento also
    // ends in "TNerraDevice".
    if (fsNomeDocumento.empty()) fsNomeDocumento = "TNerraDevice";
    return fsNomeDocumento;
}

void TNerraDevice::SetNomeDocumento(const std::string& AValue) {
    GravaLog("SetNomeDocumento(" + AValue + ")");
    fsNomeDocumento = Trim(AValue);
}

void TNerraDevice::SetArqLOG(const std::string& AValue) {
    if (AValue == fsArqLOG) return;
    fsArqLOG = AValue;
    // The USB device API gets the same log file.
    fsDeviceWinUSB->WinUSB().SetLogFile(AValue);
}

// Serial line settings, kept by the serial transport.
int TNerraDevice::Baud() const {
    // Held by the serial transport object, which outlives every type change, so these settings
    // stay set across SetPorta.
    return fsDeviceSerial->Baud();
}
void TNerraDevice::SetBaud(int AValue) {
    fsDeviceSerial->SetBaud(AValue);
}
int TNerraDevice::Data() const {
    return fsDeviceSerial->Data();
}
void TNerraDevice::SetData(int AValue) {
    fsDeviceSerial->SetData(AValue);
}
TNerraSerialParity TNerraDevice::Parity() const {
    return fsDeviceSerial->Parity();
}
void TNerraDevice::SetParity(TNerraSerialParity AValue) {
    fsDeviceSerial->SetParity(AValue);
}
TNerraSerialStop TNerraDevice::Stop() const {
    return fsDeviceSerial->Stop();
}
void TNerraDevice::SetStop(TNerraSerialStop AValue) {
    fsDeviceSerial->SetStop(AValue);
}
TNerraHandShake TNerraDevice::HandShake() const {
    return fsDeviceSerial->HandShake();
}
void TNerraDevice::SetHandShake(TNerraHandShake AValue) {
    fsDeviceSerial->SetHandShake(AValue);
}
bool TNerraDevice::SoftFlow() const {
    return fsDeviceSerial->SoftFlow();
}
void TNerraDevice::SetSoftFlow(bool AValue) {
    fsDeviceSerial->SetSoftFlow(AValue);
}
bool TNerraDevice::HardFlow() const {
    return fsDeviceSerial->HardFlow();
}
void TNerraDevice::SetHardFlow(bool AValue) {
    fsDeviceSerial->SetHardFlow(AValue);
}
THookSerialStatus TNerraDevice::OnStatus() const {
    return fsDeviceSerial->OnStatus();
}
void TNerraDevice::SetOnStatus(THookSerialStatus AValue) {
    fsDeviceSerial->SetOnStatus(std::move(AValue));
}

// Hook procedures, kept by the hook transport.
TNerraDeviceHookAtivar TNerraDevice::HookAtivar() const {
    return fsDeviceHook->HookAtivar;
}
void TNerraDevice::SetHookAtivar(TNerraDeviceHookAtivar AValue) {
    fsDeviceHook->HookAtivar = std::move(AValue);
}
TNerraDeviceHookDesativar TNerraDevice::HookDesativar() const {
    return fsDeviceHook->HookDesativar;
}
void TNerraDevice::SetHookDesativar(TNerraDeviceHookDesativar AValue) {
    fsDeviceHook->HookDesativar = std::move(AValue);
}
TNerraDeviceHookEnviaString TNerraDevice::HookEnviaString() const {
    return fsDeviceHook->HookEnviaString;
}
void TNerraDevice::SetHookEnviaString(TNerraDeviceHookEnviaString AValue) {
    fsDeviceHook->HookEnviaString = std::move(AValue);
}
TNerraDeviceHookLeString TNerraDevice::HookLeString() const {
    return fsDeviceHook->HookLeString;
}
void TNerraDevice::SetHookLeString(TNerraDeviceHookLeString AValue) {
    fsDeviceHook->HookLeString = std::move(AValue);
}

// Parameter text --------------------------------------------------------------------------

std::string TNerraDevice::DeviceToString(bool OnlyException) {
    // Always the serial transport's text, whatever the type.
    std::string texto = fsDeviceSerial->DeviceToString(OnlyException);
    GravaLog("  DeviceToString: " + texto);
    return texto;
}

void TNerraDevice::SetParamsString(const std::string& AValue) {
    GravaLog("SetParamsString(" + AValue + ")");
    // Serial defaults are restored first, so a key missing from the text leaves its setting at the
    // default through the Baud(), Data() and similar fallbacks below.
    fsDeviceSerial->ValoresPadroes();

    // Upper-cased, so keys match in any case; the values come out upper-cased too.
    const std::string S = Trim(UpperCase(AValue));
    // A key's value: what follows its first occurrence (at most 200 characters, an optional "="
    // dropped) up to the next blank.
    auto valor = [&S](const std::string& chave) -> std::string {
        // The key is found anywhere in the text, its first occurrence only. "baud=9600 data=8"
        // gives "9600" for BAUD.
        size_t p = S.find(chave);
        if (p == std::string::npos) return {};
        std::string resto = Trim(S.substr(p + chave.size(), 200));
        if (!resto.empty() && resto[0] == '=') resto = Trim(resto.substr(1));
        return resto.substr(0, resto.find(' '));
    };

    SetBaud(StrToIntDef(valor("BAUD"), Baud()));
    std::string paridade = valor("PARITY");
    // Only the first letter counts, and only E, M, N, O or S: "NONE" selects N, while "X" leaves
    // the parity as it is.
    if (!paridade.empty() && std::string("EMNOS").find(paridade[0]) != std::string::npos)
        fsDeviceSerial->SetParityLetter(paridade[0]);
    SetData(StrToIntDef(valor("DATA"), Data()));
    // The stop-bit value must be written exactly "1", "1,5" or "2"; anything else keeps the
    // default.
    std::string stop = valor("STOP");
    if (stop == "1")
        SetStop(s1);
    else if (stop == "1,5")
        SetStop(s1eMeio);
    else if (stop == "2")
        SetStop(s2);
    // These flags are set by the word's presence alone; without it they are false.
    SetHardFlow(S.find("HARDFLOW") != std::string::npos);
    SetSoftFlow(S.find("SOFTFLOW") != std::string::npos);
    std::string handShake = valor("HANDSHAKE");
    // Only these three spellings change the handshake.
    if (handShake == "XON/XOFF")
        SetHandShake(hsXON_XOFF);
    else if (handShake == "DTR/DSR")
        SetHandShake(hsDTR_DSR);
    else if (handShake == "RTS/CTS")
        SetHandShake(hsRTS_CTS);
    // These three settings fall back to their current values when the key is missing.
    SetMaxBandwidth(StrToIntDef(valor("MAXBANDWIDTH"), MaxBandwidth()));
    SetSendBytesCount(StrToIntDef(valor("SENDBYTESCOUNT"), SendBytesCount()));
    SetSendBytesInterval(StrToIntDef(valor("SENDBYTESINTERVAL"), SendBytesInterval()));
}

void TNerraDevice::Assign(const TNerraDevice& Source) {
    // Copies line settings, flow, bandwidth, send pacing and hooks, but not the port, type,
    // time-out, log or active state.
    if (&Source == this) return;
    SetBaud(Source.Baud());
    SetData(Source.Data());
    SetParity(Source.Parity());
    SetStop(Source.Stop());
    SetMaxBandwidth(Source.MaxBandwidth());
    SetSendBytesCount(Source.SendBytesCount());
    SetSendBytesInterval(Source.SendBytesInterval());
    SetHandShake(Source.HandShake());
    SetSoftFlow(Source.SoftFlow());
    SetHardFlow(Source.HardFlow());
    SetProcessMessages(Source.ProcessMessages());
    SetOnStatus(Source.OnStatus());
    SetHookEnviaString(Source.HookEnviaString());
    SetHookLeString(Source.HookLeString());
    SetHookAtivar(Source.HookAtivar());
    SetHookDesativar(Source.HookDesativar());
}

// Port discovery --------------------------------------------------------------------------

void TNerraDevice::AcharPortasSeriais(std::vector<std::string>& AStringList, int UltimaPorta) {
    fsDeviceSerial->AcharPortasSeriais(AStringList, UltimaPorta);
}

void TNerraDevice::AcharPortasRAW(std::vector<std::string>& AStringList) {
    fsDeviceRaw->AcharPortasRAW(AStringList);
}

void TNerraDevice::AcharPortasUSB(std::vector<std::string>& AStringList) {
    fsDeviceWinUSB->AcharPortasUSB(AStringList);
}

void TNerraDevice::DetectarTipoEProtocoloDispositivoUSB(TNerraUSBHardwareType& TipoHardware,
                                                        int& ProtocoloNerra) {
    // The protocol is zeroed first; TipoHardware is left untouched unless the type is serial or
    // USB.
    ProtocoloNerra = 0;
    if (fsDeviceType == dtSerial || fsDeviceType == dtUSB)
        fsDeviceWinUSB->DetectarTipoEProtocoloDispositivoUSB(TipoHardware, ProtocoloNerra);
}

TNerraUSBWinDeviceAPI& TNerraDevice::WinUSB() const {
    return fsDeviceWinUSB->WinUSB();
}

void TNerraDevice::AcharPortasBlueTooth(std::vector<std::string>& AStringList, bool TodasPortas) {
    fsDeviceBlueTooth->AcharPortasBlueTooth(AStringList, TodasPortas);
}

TNerraBluetoothManager* TNerraDevice::BlueTooth() const {
    return fsDeviceBlueTooth->Manager();
}

void TNerraDevice::SetBlueToothManager(std::unique_ptr<TNerraBluetoothManager> AManager) {
    fsDeviceBlueTooth->SetManager(std::move(AManager));
}

// Logging ---------------------------------------------------------------------------------

void TNerraDevice::GravaLog(const Bytes& AString, bool Traduz) {
    // With no log file name every GravaLog call returns here, so the log never costs more than a
    // check.
    if (fsArqLOG.empty()) return;
    // Each line reads "-- <time stamp> <text>".
    WriteLog(fsArqLOG, "-- " + LogTimeStamp() + " " + (Traduz ? TranslateUnprintable(AString) : AString));
}

// Every error of this class is logged with its class name and message before it is thrown.
void TNerraDevice::DoException(const Exception& E) {
    GravaLog(std::string(E.ClassName()) + ": " + E.Message());
    E.Raise();
    std::abort();  // not reached: Raise always throws, but the compiler cannot see through the virtual call
}

}  // namespace nerra::device

/*
 * Implements the enumerator-name lookups used in logs, the default behaviour of the base
 * transport, and a process-wide printer-name lookup. The base Conectar and Desconectar only log,
 * and Conectar also records the port. EnviaByte, LeByte and Limpar are built on the virtual
 * EnviaString and LeString, so a transport that overrides those two gets the rest. Logging and
 * errors are routed to the owning device. The printer lookup is a shared_ptr swapped under a
 * mutex.
 */
#include "device/NerraDeviceClass.h"

#include <memory>
#include <mutex>

#include "device/NerraDevice.h"

namespace nerra::device {

namespace {

// The name of an enumerator, or the first name for a value out of range.
template <size_t N>
const char* NameOf(const char* const (&names)[N], int v) {
    // Example: TNerraSerialStop(7), or any negative value, yields "s1".
    return v >= 0 && static_cast<size_t>(v) < N ? names[v] : names[0];
}

}  // namespace

const char* EnumName(TNerraDeviceType v) {
    static const char* const names[] = {"dtNenhum",     "dtFile", "dtSerial", "dtParallel",  "dtTCP",
                                        "dtRawPrinter", "dtHook", "dtUSB",    "dtBlueTooth", "dtPNG"};
    return NameOf(names, v);
}

const char* EnumName(TNerraSerialParity v) {
    static const char* const names[] = {"pNone", "pOdd", "pEven", "pMark", "pSpace"};
    return NameOf(names, v);
}

const char* EnumName(TNerraSerialStop v) {
    static const char* const names[] = {"s1", "s1eMeio", "s2"};
    return NameOf(names, v);
}

const char* EnumName(TNerraHandShake v) {
    static const char* const names[] = {"hsNenhum", "hsXON_XOFF", "hsRTS_CTS", "hsDTR_DSR"};
    return NameOf(names, v);
}

// Base transport --------------------------------------------------------------------------

void TNerraDeviceClass::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
    // Logs, for example, "   TNerraDeviceSerial.Conectar(COM1, 3000)". Subclasses call this first,
    // as the Bluetooth transport does, so fpPorta is set before they open anything.
    GravaLog(std::string("   ") + ClassName() + ".Conectar(" + APorta + ", " +
             std::to_string(ATimeOutMilissegundos) + ")");
    fpPorta = APorta;
}

void TNerraDeviceClass::Desconectar(bool IgnorarErros) {
    GravaLog(std::string("   ") + ClassName() + ".Desconectar(" + (IgnorarErros ? "True" : "False") + ")");
}

void TNerraDeviceClass::EnviaByte(uint8_t AByte) {
    EnviaString(Bytes(1, static_cast<char>(AByte)));
}

uint8_t TNerraDeviceClass::LeByte(int ATimeOutMilissegundos) {
    Bytes answer = LeString(ATimeOutMilissegundos, 1, "");
    // A zero byte and nothing read within the timeout both return 0.
    return answer.empty() ? 0 : static_cast<uint8_t>(answer[0]);
}

void TNerraDeviceClass::Limpar() {
    // Drains with 100 ms reads until one comes back empty, so a device that keeps sending keeps
    // this looping. The base LeString is always empty, so here it returns at once.
    while (!LeString(100, 0, "").empty()) {
    }
}

void TNerraDeviceClass::GravaLog(const Bytes& AString, bool Traduz) {
    fpOwner.GravaLog(AString, Traduz);
}

void TNerraDeviceClass::DoException(const Exception& E) {
    fpOwner.DoException(E);
}

// Printer-name lookup ---------------------------------------------------------------------

namespace {

std::mutex gLookupMutex;
std::shared_ptr<const PrinterNameLookup> gLookup;  // empty until the print system installs one

}  // namespace

void SetPrinterNameLookup(PrinterNameLookup lookup) {
    // An empty function clears the lookup, so again no name matches.
    auto installed = lookup ? std::make_shared<const PrinterNameLookup>(std::move(lookup)) : nullptr;
    std::lock_guard<std::mutex> guard(gLookupMutex);
    gLookup = std::move(installed);
}

bool IsInstalledPrinterName(const std::string& name) {
    // A copy of the pointer keeps the function alive even if SetPrinterNameLookup replaces it
    // while it runs.
    std::shared_ptr<const PrinterNameLookup> lookup;
    {
        std::lock_guard<std::mutex> guard(gLookupMutex);
        lookup = gLookup;
    }
    // Asked outside the lock: a lookup may be slow (it asks the print system) or set another.
    return lookup && (*lookup)(name);
}

}  // namespace nerra::device

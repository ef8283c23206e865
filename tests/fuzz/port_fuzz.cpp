// libFuzzer target: the port grammar and the serial parameter text. Input: the port text, a
// newline, a device type to force, then a ParamsString. Nothing is ever opened. Refusals are
// nerra::Exception; anything else is a fault, and so is a ParamsString that does not read back
// as itself or does not survive Assign.
#include <cstdint>
#include <string>

#include "device/NerraDevice.h"
#include "device/NerraDeviceClass.h"

using namespace nerra::device;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool iniciado = [] {
        // Installed printers, without asking a print system.
        SetPrinterNameLookup([](const std::string& nome) { return nome == "Caixa" || nome == "Etiquetas"; });
        return true;
    }();
    (void)iniciado;

    const std::string texto(reinterpret_cast<const char*>(data), size);
    const size_t quebra = texto.find('\n');
    const std::string porta = texto.substr(0, quebra);
    const std::string resto = quebra == std::string::npos ? "" : texto.substr(quebra + 1);
    const uint8_t tipo = resto.empty() ? 0 : static_cast<uint8_t>(resto[0]);
    const std::string params = resto.empty() ? "" : resto.substr(1);

    // MaxBandwidth lives in the selected transport, so both devices get the same port first.
    auto preparar = [&](TNerraDevice& device) {
        try {
            device.SetPorta(porta);
            (void)device.DeduzirTipoPorta(porta);
            device.SetDeviceType(static_cast<TNerraDeviceType>(tipo % (dtBlueTooth + 1)));
        } catch (const nerra::Exception&) {
        }
    };
    TNerraDevice device;
    preparar(device);
    try {
        device.SetParamsString(params);  // an out-of-range value raises, the earlier ones stay
    } catch (const nerra::Exception&) {
    }
    const std::string lido = device.ParamsString();
    (void)device.DeviceToString(false);

    TNerraDevice copia;
    preparar(copia);
    copia.SetParamsString(lido);
    if (copia.ParamsString() != lido) __builtin_trap();
    TNerraDevice outra;
    preparar(outra);
    outra.Assign(device);
    if (outra.ParamsString() != lido) __builtin_trap();
    return 0;
}

// libFuzzer target: a scale's reply through its driver's interpretation. Input: the model (one
// of the 31), the generic driver's field start and length (signed), then the reply bytes. A
// reply the driver cannot read raises nerra::Exception, which a reading records as a failed
// read; anything else, or a weight that is not a finite number, is a fault.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "scale/NerraBAL.h"

using namespace nerra::scale;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<TNerraBAL> balancas[NumModelosBAL];
    if (size < 3) return 0;
    std::unique_ptr<TNerraBAL>& bal = balancas[data[0] % NumModelosBAL];
    if (!bal) {
        bal = std::make_unique<TNerraBAL>();
        bal->SetModelo(static_cast<TNerraBALModelo>(data[0] % NumModelosBAL));
    }
    bal->SetPosIni(static_cast<int8_t>(data[1]));
    bal->SetPosFim(static_cast<int8_t>(data[2]));
    const nerra::Bytes resposta(reinterpret_cast<const char*>(data) + 3, size - 3);
    try {
        const double peso = bal->InterpretarRepostaPeso(resposta);
        if (!std::isfinite(peso)) __builtin_trap();
    } catch (const nerra::Exception&) {
    }
    return 0;
}

// The model list: enumerator names and the driver each model gets.
#include <array>

#include "scale/NerraBAL.h"
#include "scale/NerraBALColunas.h"
#include "scale/NerraBALMultiLeitura.h"
#include "scale/NerraBALStatusLetra.h"
#include "scale/NerraBALToledo.h"

namespace nerra::scale {

namespace {

constexpr std::array<const char*, NumModelosBAL> NomesModelos = {
    "balNenhum", "balFilizola", "balToledo", "balToledo2090", "balToledo2180", "balUrano",
    "balLucasTec", "balMagna", "balDigitron", "balMagellan", "balUranoPOP", "balLider",
    "balRinnert", "balMuller", "balSaturno", "balAFTS", "balGenerica", "balLibratek",
    "balMicheletti", "balAlfa", "balToledo9091_8530_8540", "balWeightechWT1000", "balMarelCG62XL",
    "balWeightechWT3000_ABS", "balToledo2090N", "balToledoBCS21", "balPrecision", "balDigitron_UL",
    "balLibratekWT3000IR", "balToledoTi420", "balWeightechWT27R_ETH"};

}  // namespace

const char* NomeModelo(TNerraBALModelo AModelo) {
    return AModelo < NumModelosBAL ? NomesModelos[AModelo] : "";
}

bool ModeloPorNome(const std::string& ANome, TNerraBALModelo& AModelo) {
    for (int i = 0; i < NumModelosBAL; ++i) {
        if (ANome == NomesModelos[static_cast<size_t>(i)]) {
            AModelo = static_cast<TNerraBALModelo>(i);
            return true;
        }
    }
    return false;
}

std::unique_ptr<TNerraBALClass> CriarDriverBAL(TNerraBALModelo AModelo, TNerraBAL* AOwner) {
    switch (AModelo) {
        case balFilizola: return std::make_unique<TNerraBALFilizola>(AOwner);
        case balUrano: return std::make_unique<TNerraBALUrano>(AOwner);
        case balUranoPOP: return std::make_unique<TNerraBALUranoPOP>(AOwner);
        case balRinnert: return std::make_unique<TNerraBALRinnert>(AOwner);
        case balMuller: return std::make_unique<TNerraBALMuller>(AOwner);
        case balDigitron: return std::make_unique<TNerraBALDigitron>(AOwner);
        case balDigitron_UL: return std::make_unique<TNerraBALDigitron_UL>(AOwner);
        case balAlfa: return std::make_unique<TNerraBALAlfa>(AOwner);
        case balMicheletti: return std::make_unique<TNerraBALMicheletti>(AOwner);
        case balAFTS: return std::make_unique<TNerraBALAFTS>(AOwner);
        case balSaturno: return std::make_unique<TNerraBALSaturno>(AOwner);
        case balMagna: return std::make_unique<TNerraBALMagna>(AOwner);
        case balToledo: return std::make_unique<TNerraBALToledo>(AOwner);
        case balMagellan: return std::make_unique<TNerraBALMagellan>(AOwner);
        case balToledo2090: return std::make_unique<TNerraBALToledo2090>(AOwner);
        case balToledo2090N: return std::make_unique<TNerraBALToledo2090N>(AOwner);
        case balToledoBCS21: return std::make_unique<TNerraBALToledoBCS21>(AOwner);
        case balToledo9091_8530_8540: return std::make_unique<TNerraBALToledo9091_8530_8540>(AOwner);
        case balMarelCG62XL: return std::make_unique<TNerraBALMarelCG62XL>(AOwner);
        case balLucasTec: return std::make_unique<TNerraBALLucasTec>(AOwner);
        case balToledo2180: return std::make_unique<TNerraBALToledo2180>(AOwner);
        case balToledoTi420: return std::make_unique<TNerraBALToledoTi420>(AOwner);
        case balLider: return std::make_unique<TNerraBALLider>(AOwner);
        case balLibratek: return std::make_unique<TNerraBALLibratek>(AOwner);
        case balWeightechWT1000: return std::make_unique<TNerraBALWeightechWT1000>(AOwner);
        case balWeightechWT3000_ABS: return std::make_unique<TNerraBALWeightechWT3000_ABS>(AOwner);
        case balWeightechWT27R_ETH: return std::make_unique<TNerrabalWeightechWT27R_ETH>(AOwner);
        case balLibratekWT3000IR: return std::make_unique<TNerraBALLibratekWT3000IR>(AOwner);
        case balPrecision: return std::make_unique<TNerraBALPrecision>(AOwner);
        // balNenhum, balGenerica and ordinals outside the list: the generic protocol.
        default: return std::make_unique<TNerraBALClass>(AOwner);
    }
}

}  // namespace nerra::scale

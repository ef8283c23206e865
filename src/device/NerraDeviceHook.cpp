/*
 * Forwards the transport calls to procedures the owner may set. Activation and deactivation run
 * the base class step first and then the matching procedure. A send without a procedure is
 * dropped, and a read without one answers empty.
 */
#include "device/NerraDeviceHook.h"

#include <chrono>

#include "device/NerraDevice.h"

namespace nerra::device {

void TNerraDeviceHook::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
    TNerraDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
    if (HookAtivar) HookAtivar(APorta, fpOwner.DeviceToString(false));
}

void TNerraDeviceHook::Desconectar(bool IgnorarErros) {
    TNerraDeviceClass::Desconectar(IgnorarErros);
    if (HookDesativar) HookDesativar(fpPorta);
}

void TNerraDeviceHook::EnviaString(const Bytes& AString) {
    if (!HookEnviaString) return;
    GravaLog("  TNerraDeviceHook.EnviaString");
    HookEnviaString(AString);
}

Bytes TNerraDeviceHook::LeString(int ATimeOutMilissegundos, int NumBytes, const Bytes& Terminador) {
    Bytes result;
    if (!HookLeString) return result;
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(ATimeOutMilissegundos);
    // A NumBytes of zero or less still waits for one byte. For example, NumBytes 0 makes wanted 1,
    // so the loop ends at the first non-empty piece.
    size_t wanted = NumBytes > 1 ? static_cast<size_t>(NumBytes) : 1;
    do {
        Bytes piece;
        HookLeString(static_cast<int>(wanted), ATimeOutMilissegundos, piece);
        if (!Terminador.empty() && piece.size() >= Terminador.size() &&
            piece.compare(piece.size() - Terminador.size(), Terminador.size(), Terminador) == 0) {
            piece.resize(piece.size() - Terminador.size());
            // The terminator is cut from the piece, and wanted drops to 0 so the loop ends after
            // this piece, however much was asked for.
            wanted = 0;
        }
        result += piece;
    } while (result.size() < wanted && Clock::now() <= deadline);
    return result;
}

}  // namespace nerra::device

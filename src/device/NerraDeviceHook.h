#pragma once
// Hook transport: forwards activation, sends and reads to procedures the owner sets (a
// printer maker's library behind a "DLL" port, or a test). Each procedure is optional.
#include "device/NerraDeviceClass.h"

namespace nerra::device {

class TNerraDeviceHook : public TNerraDeviceClass {
public:
    explicit TNerraDeviceHook(TNerraDevice& AOwner) : TNerraDeviceClass(AOwner) {}

    const char* ClassName() const override { return "TNerraDeviceHook"; }

    // Calls HookAtivar with the port text and the full serial parameter text.
    void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
    // Calls HookDesativar with the port text of the last Conectar.
    void Desconectar(bool IgnorarErros = false) override;
    void EnviaString(const Bytes& AString) override;
    // Calls HookLeString until the wanted count (NumBytes, at least 1) has come, a piece ends
    // with the terminator, or the time-out has passed.
    Bytes LeString(int ATimeOutMilissegundos, int NumBytes, const Bytes& Terminador) override;

    TNerraDeviceHookAtivar HookAtivar;
    TNerraDeviceHookDesativar HookDesativar;
    TNerraDeviceHookEnviaString HookEnviaString;
    TNerraDeviceHookLeString HookLeString;
};

}  // namespace nerra::device

/*
 * Activation runs the base class step and then always raises, with a message naming the port kind
 * and the port text given.
 */
#include "device/NerraDevicePendente.h"

namespace nerra::device {

void TNerraDevicePendente::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
    TNerraDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
    DoException(Exception(NerraStr(std::string("Portas ") + fsTipo +
                                   " ainda não estão disponíveis nesta versão (" + APorta + ")")));
}

}  // namespace nerra::device

/*
 * Turns a model, a weight, a tare and a state into the frames a simulated scale of that model
 * would send, using the model table for the request byte, the letters of the states it can say and
 * the frame builder. QuadroSimulado checks its inputs in a fixed order (weight, tare, then state),
 * so the first failing check decides the message, and only then calls the model's builder.
 */
#include "scale/NerraBALSimulador.h"

#include <cmath>

#include "device/NerraException.h"
#include "scale/NerraBALModelos.h"

namespace nerra::scale {

namespace {

std::string NomeParaMensagem(TNerraBALModelo AModelo) {
    const std::string nome = NomeModelo(AModelo);
    // A model with no name in the table is shown by its number, so model 7 reads as "genérico
    // (7)".
    return nome.empty() ? "genérico (" + std::to_string(static_cast<int>(AModelo)) + ")" : nome;
}

}  // namespace

const char* NomeEstado(TEstadoBalanca AEstado) {
    switch (AEstado) {
        case ebInstavel:
            return "instável";
        case ebNegativo:
            return "negativo";
        case ebSobrecarga:
            return "sobrecarga";
        default:
            return "estável";
    }
}

char PedidoSimulado(TNerraBALModelo AModelo) {
    return ModeloBAL(AModelo).pedido;
}

bool EstadoSimulavel(TNerraBALModelo AModelo, TEstadoBalanca AEstado) {
    const std::string estados = ModeloBAL(AModelo).estados;
    switch (AEstado) {
        case ebInstavel:
            return estados.find('I') != std::string::npos;
        case ebNegativo:
            return estados.find('N') != std::string::npos;
        case ebSobrecarga:
            return estados.find('S') != std::string::npos;
        default:
            return true;
    }
}

Bytes QuadroSimulado(TNerraBALModelo AModelo, double APeso, double ATara, TEstadoBalanca AEstado) {
    // isfinite is needed because a NaN compares false with 0 and would otherwise pass the negative
    // check.
    if (!std::isfinite(APeso) || APeso < 0)
        throw nerra::Exception("o peso deve ser um número de 0 para cima");
    if (!std::isfinite(ATara) || ATara < 0)
        throw nerra::Exception("a tara deve ser um número de 0 para cima");
    if (!EstadoSimulavel(AModelo, AEstado))
        throw nerra::Exception(std::string("o protocolo do modelo ") + NomeParaMensagem(AModelo) +
                               " não tem o estado " + NomeEstado(AEstado));
    return ModeloBAL(AModelo).quadro(TQuadroBAL(NomeParaMensagem(AModelo), APeso, ATara, AEstado));
}

}  // namespace nerra::scale

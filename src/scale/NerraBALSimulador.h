#pragma once
// What a simulated scale of each model sends: the request it answers (or none, when it transmits
// by itself) and well-formed frames of its protocol for a weight and a state, from the model
// table. Used by the nerra-scale-sim tool and by the tests, so both speak exactly the same frames.
#include <string>

#include "scale/NerraBAL.h"
#include "scale/NerraBALQuadro.h"

namespace nerra::scale {

const char* NomeEstado(TEstadoBalanca AEstado);

// The request byte the model's scale answers; 0 for scales that transmit by themselves.
char PedidoSimulado(TNerraBALModelo AModelo);

// Whether the model's frames have a way to say the state (a stable weight always has).
bool EstadoSimulavel(TNerraBALModelo AModelo, TEstadoBalanca AEstado);

// One reply of the model (for the multi-line models, all its lines) for a weight and a tare in
// kilograms, rounded to the frame's resolution. Throws nerra::Exception, with a message for the
// user, when the state cannot be said, a value is negative, or the weight does not fit the frame.
Bytes QuadroSimulado(TNerraBALModelo AModelo, double APeso, double ATara, TEstadoBalanca AEstado);

}  // namespace nerra::scale

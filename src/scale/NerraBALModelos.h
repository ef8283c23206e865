#pragma once
// Every scale model in one table: its number, name, driver, the request its scale answers, what a
// simulated scale of it sends, and its help. The component, the tools, the simulator and the
// tests all read this table; adding a model is its enumerator, its row and its driver.
#include <memory>
#include <span>

#include "scale/NerraBAL.h"
#include "scale/NerraBALQuadro.h"

namespace nerra::scale {

struct TModeloBAL {
    TNerraBALModelo modelo;
    const char* nome;  // the enumerator's name
    std::unique_ptr<TNerraBALClass> (*criar)(TNerraBAL* AOwner);
    char pedido;                           // the request byte; 0: sends by itself
    const char* estados;                   // what its frames can say: I, N, S
    Bytes (*quadro)(const TQuadroBAL& q);  // one reply of a simulated scale
    const char* ajuda;                     // for --modelos
};

std::span<const TModeloBAL> ModelosBAL();
// The row of a model; numbers outside the list get the generic protocol's row.
const TModeloBAL& ModeloBAL(TNerraBALModelo AModelo);

}  // namespace nerra::scale

#pragma once
// A table of tagged texts and the bytes one dialect must send for them.
#include <functional>
#include <vector>

#include "PosTestUtil.h"

namespace nerra::posprinter::teste {

struct CasoDialeto {
    TNerraPosPrinterModelo modelo;
    const char* nome;
    std::string entrada;
    Bytes esperado;
    std::function<void(TNerraPosPrinter&)> preparar = nullptr;
};

// Each case on a fresh printer (file port, initialised, 48 columns).
inline void VerificarCasos(const std::vector<CasoDialeto>& casos) {
    for (const CasoDialeto& c : casos) {
        SCOPED_TRACE(std::string(EnumName(c.modelo)) + ": " + c.nome);
        ImpressoraNoArquivo imp(c.modelo);
        if (c.preparar) c.preparar(imp.pos);
        EXPECT_EQ(Hex(imp.Traduz(c.entrada)), Hex(c.esperado));
    }
}

// The message of the EPosPrinterException that printing AEntrada raises; empty when none.
inline std::string ErroAoImprimir(TNerraPosPrinterModelo AModelo, const std::string& AEntrada) {
    ImpressoraNoArquivo imp(AModelo);
    try {
        imp.Traduz(AEntrada);
    } catch (const EPosPrinterException& e) {
        return e.Message();
    }
    return {};
}

}  // namespace nerra::posprinter::teste

#pragma once
// The pieces a simulated scale builds its frames from: a weight, a tare and a state, written as
// whole digits, decimals or status letters in the widths each protocol uses.
#include <string>

#include "scale/NerraBALTexto.h"

namespace nerra::scale {

enum TEstadoBalanca { ebEstavel, ebInstavel, ebNegativo, ebSobrecarga };

class TQuadroBAL {
public:
    TQuadroBAL(std::string ANomeModelo, double APeso, double ATara, TEstadoBalanca AEstado)
        : fNomeModelo(std::move(ANomeModelo)), fPeso(APeso), fTara(ATara), fEstado(AEstado) {}

    bool Instavel() const { return fEstado == ebInstavel; }
    bool Negativo() const { return fEstado == ebNegativo; }
    bool Sobrecarga() const { return fEstado == ebSobrecarga; }
    // The status letter of the status-letter protocols, or 0 for a stable weight.
    char Letra() const { return Instavel() ? 'I' : Negativo() ? 'N' : Sobrecarga() ? 'S' : 0; }

    // The value in units of 1/escala, as whole digits left-padded with zeros.
    Bytes Digitos(double valor, double escala, int largura) const;
    // The value with a point and a number of decimals, left-padded.
    Bytes Decimal(double valor, int casas, int largura, char preenchimento = '0', char ponto = '.') const;
    // The weight field, or the status letter repeated over its width.
    Bytes CampoOuLetras(const Bytes& campo) const { return Letra() ? Bytes(campo.size(), Letra()) : campo; }

    double Peso() const { return fPeso; }
    double Tara() const { return fTara; }

private:
    // Raises nerra::Exception when the text is wider than the field.
    Bytes Ajustar(const Bytes& texto, int largura, char preenchimento) const;

    std::string fNomeModelo;
    double fPeso;
    double fTara;
    TEstadoBalanca fEstado;
};

}  // namespace nerra::scale

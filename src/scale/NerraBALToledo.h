#pragma once
// The Toledo-protocol scales: frames that open with STX and carry, besides the weight, status
// bytes or letters at fixed places. The drivers find the frame (for several the last one in the
// reply), tell the protocol variant from its shape, cut the weight at a fixed offset and read
// the status from a fixed place. Toledo, Toledo 2090N and Marel replace UltimaResposta with the
// frame they cut out.
#include "scale/NerraBALClass.h"

namespace nerra::scale {

// Variants Eth, A, B and C, told apart frame by frame. A protocol A frame that announces two
// decimals switches the divisor to 100 for the life of the driver.
class TNerraBALToledo : public TNerraBALClass {
public:
    explicit TNerraBALToledo(TNerraBAL* AOwner);
    double InterpretarRepostaPeso(const Bytes& aResposta) override;

    const Bytes& Protocolo() const { return fpProtocolo; }
    int Decimais() const { return fpDecimais; }

protected:
    Bytes EntradaFechamento() const override;

    Bytes fpProtocolo = "Não Definido";
    int fpDecimais = 1000;
};

// Asks with "W"; only "." is taken as the decimal point.
class TNerraBALMagellan : public TNerraBALClass {
public:
    explicit TNerraBALMagellan(TNerraBAL* AOwner);
    void SolicitarPeso() override;
    double InterpretarRepostaPeso(const Bytes& aResposta) override;

    int Decimais() const { return fpDecimais; }

protected:
    int fpDecimais = 1000;
};

// The weight sits on the reply's second line; the request goes out without clearing the input.
class TNerraBALToledo2090 : public TNerraBALClass {
public:
    explicit TNerraBALToledo2090(TNerraBAL* AOwner);
    void SolicitarPeso() override;
    double InterpretarRepostaPeso(const Bytes& aResposta) override;
};

// Weight and tare fields; the status letter means different things with and without a tare.
class TNerraBALToledo2090N : public TNerraBALClass {
public:
    explicit TNerraBALToledo2090N(TNerraBAL* AOwner);
    double InterpretarRepostaPeso(const Bytes& aResposta) override;
};

// "S+" stable, "S-" negative, "D+"/"D-" in motion, before the weight.
class TNerraBALToledoBCS21 : public TNerraBALClass {
public:
    explicit TNerraBALToledoBCS21(TNerraBAL* AOwner);
    double InterpretarRepostaPeso(const Bytes& aResposta) override;
};

// Three status bytes the driver does not evaluate, then the weight as the indicator shows it.
class TNerraBALToledo9091_8530_8540 : public TNerraBALClass {
public:
    explicit TNerraBALToledo9091_8530_8540(TNerraBAL* AOwner);
    double InterpretarRepostaPeso(const Bytes& aResposta) override;
};

// Asks again while the reading is unstable.
class TNerraBALMarelCG62XL : public TNerraBALClass {
public:
    explicit TNerraBALMarelCG62XL(TNerraBAL* AOwner);
    double LePeso(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const Bytes& aResposta) override;
};

}  // namespace nerra::scale

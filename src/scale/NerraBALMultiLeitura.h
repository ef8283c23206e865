#pragma once
// Scales that take more than one read per weighing: LucasTec, Toledo 2180 and Ti420 read several
// lines and accept the weight only when the last ones agree; Lider and Libratek transmit by
// themselves, and their drivers keep reading, without asking, until a usable weight arrives or
// the time runs out.
#include "scale/NerraBALClass.h"

namespace nerra::scale {

// Four lines labelled net ("kg L"), tare ("kg T") and gross ("kg B").
class TNerraBALLucasTec : public TNerraBALClass {
public:
    static constexpr int NumLinhas = 4;
    explicit TNerraBALLucasTec(TNerraBAL* AOwner);
    void LeSerial(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const Bytes& aResposta) override;

    // The number written before a label, as the last word before it; 0 when there is none.
    static double StrToPeso(const Bytes& ARotulo, const Bytes& ATexto);

protected:
    Bytes EntradaFechamento() const override;
};

// Five lines, each with the weight after a grave accent.
class TNerraBALToledo2180 : public TNerraBALClass {
public:
    static constexpr int NumLinhas = 5;
    explicit TNerraBALToledo2180(TNerraBAL* AOwner);
    void LeSerial(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const Bytes& aResposta) override;
};

class TNerraBALToledoTi420 : public TNerraBALToledo2180 {
public:
    explicit TNerraBALToledoTi420(TNerraBAL* AOwner);
};

// Frames SOH, weight with blanks for leading zeros, E (stable) or I (in motion), STX, read from
// the port as they come; nothing is ever asked.
class TNerraBALLider : public TNerraBALClass {
public:
    explicit TNerraBALLider(TNerraBAL* AOwner);
    double LePeso(int MillisecTimeOut) override;
    void LeSerial(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const Bytes& aResposta) override;

protected:
    Bytes EntradaFechamento() const override;
};

// Frames "ST" (stable), "OL" (overload, or under range with a "-" in column 7) and "US" (in
// motion); the weight is cut at PosIni for PosFim characters. Reads until a weight arrives.
class TNerraBALLibratek : public TNerraBALClass {
public:
    explicit TNerraBALLibratek(TNerraBAL* AOwner);
    double LePeso(int MillisecTimeOut) override;
    void LeSerial(int MillisecTimeOut) override;
    // Also what a read interprets, so a reply interpreted without a read reads the same.
    double InterpretarRepostaPeso(const Bytes& aResposta) override;

protected:
    Bytes EntradaFechamento() const override;

    Bytes fpCampo;  // the weight field of the last read, which the log shows
};

}  // namespace nerra::scale

#pragma once
// The status-letter scales: the weight stands as digits in a short reply, and letters take the
// place of the digits when there is no valid weight (I unstable, N negative, S overload). The
// drivers differ in where the field sits, the divisor of a weight sent without a decimal point,
// what they answer when there is no weight and, for a few, the request or the exchange.
#include "scale/NerraBALClass.h"

namespace nerra::scale {

// Asks again while the reading is unstable, until the time-out.
class TNerraBALFilizola : public TNerraBALClass {
public:
    explicit TNerraBALFilizola(TNerraBAL* AOwner);
    double LePeso(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const Bytes& aResposta) override;
};

class TNerraBALUrano : public TNerraBALClass {
public:
    explicit TNerraBALUrano(TNerraBAL* AOwner);
    double LePeso(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const Bytes& aResposta) override;
};

// One request, a longer pause (the scale is slow to answer), one read.
class TNerraBALUranoPOP : public TNerraBALClass {
public:
    static constexpr int PausaUranoPOPMs = 600;
    explicit TNerraBALUranoPOP(TNerraBAL* AOwner);
    double LePeso(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const Bytes& aResposta) override;
};

class TNerraBALRinnert : public TNerraBALClass {
public:
    explicit TNerraBALRinnert(TNerraBAL* AOwner);
    double LePeso(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const Bytes& aResposta) override;

protected:
    virtual Bytes CampoPeso(const Bytes& aResposta) const;
};

// Rinnert's frame; without the closing ETX only the digits of the field count.
class TNerraBALMuller : public TNerraBALRinnert {
public:
    explicit TNerraBALMuller(TNerraBAL* AOwner);

protected:
    Bytes CampoPeso(const Bytes& aResposta) const override;
};

class TNerraBALDigitron : public TNerraBALClass {
public:
    explicit TNerraBALDigitron(TNerraBAL* AOwner);
    double InterpretarRepostaPeso(const Bytes& aResposta) override;
};

class TNerraBALDigitron_UL : public TNerraBALClass {
public:
    explicit TNerraBALDigitron_UL(TNerraBAL* AOwner);
    double InterpretarRepostaPeso(const Bytes& aResposta) override;
};

class TNerraBALAlfa : public TNerraBALClass {
public:
    explicit TNerraBALAlfa(TNerraBAL* AOwner);
    double InterpretarRepostaPeso(const Bytes& aResposta) override;
};

class TNerraBALMicheletti : public TNerraBALClass {
public:
    explicit TNerraBALMicheletti(TNerraBAL* AOwner);
    double InterpretarRepostaPeso(const Bytes& aResposta) override;
};

class TNerraBALAFTS : public TNerraBALClass {
public:
    explicit TNerraBALAFTS(TNerraBAL* AOwner);
    double InterpretarRepostaPeso(const Bytes& aResposta) override;
};

class TNerraBALSaturno : public TNerraBALClass {
public:
    explicit TNerraBALSaturno(TNerraBAL* AOwner);
    double InterpretarRepostaPeso(const Bytes& aResposta) override;
};

// Asks with "P" instead of ENQ.
class TNerraBALMagna : public TNerraBALClass {
public:
    explicit TNerraBALMagna(TNerraBAL* AOwner);
    void SolicitarPeso() override;
    double InterpretarRepostaPeso(const Bytes& aResposta) override;
};

}  // namespace nerra::scale

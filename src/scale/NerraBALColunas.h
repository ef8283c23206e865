#pragma once
// Scales that send fixed-layout records: a status in a known column and the weight in a known
// column range, with no frame to search for (or only a leading STX). The drivers check the
// record's length or status column first and cut the weight from fixed columns.
#include "scale/NerraBALClass.h"

namespace nerra::scale {

// A line feed, then a record of a fixed length whose first column is "1" while the weight moves.
// Asks again while the weight moves.
class TNerraBALWeightechWT1000 : public TNerraBALClass {
public:
    explicit TNerraBALWeightechWT1000(TNerraBAL* AOwner);
    double LePeso(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const Bytes& aResposta) override;

protected:
    TNerraBALWeightechWT1000(TNerraBAL* AOwner, int ATamanho, int AColunaPeso);

    int fpTamanhoRegistro = 25;
    int fpColunaPeso = 19;  // seven characters from here
};

class TNerraBALWeightechWT3000_ABS : public TNerraBALWeightechWT1000 {
public:
    explicit TNerraBALWeightechWT3000_ABS(TNerraBAL* AOwner);
};

// A unit column; a weight without a decimal point in any unit but kg is in grams.
class TNerrabalWeightechWT27R_ETH : public TNerraBALClass {
public:
    explicit TNerrabalWeightechWT27R_ETH(TNerraBAL* AOwner);
    double InterpretarRepostaPeso(const Bytes& aResposta) override;
};

// "ST", "OL" and "US" records; the interpretation also stores the last weight.
class TNerraBALLibratekWT3000IR : public TNerraBALClass {
public:
    explicit TNerraBALLibratekWT3000IR(TNerraBAL* AOwner);
    double InterpretarRepostaPeso(const Bytes& aResposta) override;
};

// Transmits by itself: the request sends nothing and clears nothing.
class TNerraBALPrecision : public TNerraBALClass {
public:
    explicit TNerraBALPrecision(TNerraBAL* AOwner);
    void SolicitarPeso() override;
    double InterpretarRepostaPeso(const Bytes& aResposta) override;
};

}  // namespace nerra::scale

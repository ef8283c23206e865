/*
 * Turns the fixed-layout replies of five scale models into a weight or one of the Peso codes, each
 * driver overriding the base class's reply interpretation. The WT3000_ABS reuses the WT1000 parser
 * with a shorter record and an earlier weight column, passed through the protected constructor.
 * Positions given to Copiar and CharEm count from 1, so column 19 with seven characters covers the
 * last seven characters of a 25-character record. Precision overrides the request so that nothing
 * is sent.
 */
#include "scale/NerraBALColunas.h"

#include "device/NerraException.h"

namespace nerra::scale {

namespace {

// One-byte needles for the PosEx searches in the Precision parser.
const Bytes sSTX(1, STX);
const Bytes sCR(1, CR);

}  // namespace

// Weightech WT1000 and WT3000_ABS ---------------------------------------------------------

TNerraBALWeightechWT1000::TNerraBALWeightechWT1000(TNerraBAL* AOwner)
    : TNerraBALWeightechWT1000(AOwner, 25, 19) {
    fpModeloStr = "Weightech WT1000";
}

// Record length and weight column are the only differences between the two Weightech indicators:
// 25 and 19 for the WT1000, 16 and 8 for the WT3000_ABS.
TNerraBALWeightechWT1000::TNerraBALWeightechWT1000(TNerraBAL* AOwner, int ATamanho, int AColunaPeso)
    : TNerraBALClass(AOwner), fpTamanhoRegistro(ATamanho), fpColunaPeso(AColunaPeso) {}

double TNerraBALWeightechWT1000::LePeso(int MillisecTimeOut) {
    // Waits through the base class with the flag true, where Lider passes false to the same call.
    return AguardarRespostaPeso(MillisecTimeOut, true);
}

double TNerraBALWeightechWT1000::InterpretarRepostaPeso(const Bytes& aResposta) {
    // The record starts right after the first LF and is cut to the record length, which drops the
    // trailing CR. A reply without an LF is taken whole and must then be exactly the record
    // length.
    const size_t lf = aResposta.find(LF);
    const Bytes registro =
        lf == Bytes::npos ? aResposta : aResposta.substr(lf + 1, static_cast<size_t>(fpTamanhoRegistro));
    // A partial record after the LF gives PesoNenhum rather than a weight read from shifted
    // columns.
    if (static_cast<int>(registro.size()) != fpTamanhoRegistro) return PesoNenhum;
    if (registro[0] == '1') return PesoInstavel;
    double peso = 0;
    // Example: after an LF, a "0" flag, sixteen zeros, a blank and "001.234" fill the 25 columns,
    // and columns 19 to 25 hold "001.234". A field that does not parse gives PesoNenhum.
    return TentarDecimal(NormalizarSeparador(Copiar(registro, fpColunaPeso, 7)), peso) ? peso : PesoNenhum;
}

TNerraBALWeightechWT3000_ABS::TNerraBALWeightechWT3000_ABS(TNerraBAL* AOwner)
    : TNerraBALWeightechWT1000(AOwner, 16, 8) {
    fpModeloStr = "Weightech WT3000_ABS";
}

// Weightech WT27R ETH ---------------------------------------------------------------------

TNerrabalWeightechWT27R_ETH::TNerrabalWeightechWT27R_ETH(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "WeightechWT27R_ETH";
}

double TNerrabalWeightechWT27R_ETH::InterpretarRepostaPeso(const Bytes& aResposta) {
    if (aResposta.empty()) return PesoNenhum;
    const Bytes t = nerra::Trim(aResposta);
    // CharEm counts from 1, so this is the first character of "IN" (in motion) as opposed to "ST".
    if (CharEm(t, 1) == 'I') return PesoInstavel;
    // The sign column, counted on the record left-padded to nine characters.
    const Bytes nove = t.size() < 9 ? Bytes(9 - t.size(), ' ') + t : t.substr(0, 9);
    // For "ST kg GS+01.234" the ninth character is the '+' just before the field.
    if (nove[8] == '-') return PesoNegativo;
    const Bytes campo = nerra::Trim(Copiar(t, 10, 6));
    if (campo.size() != 6) return PesoNenhum;
    if (nerra::UpperCase(campo) == "999999") return PesoSobrecarga;
    const Bytes unidade = nerra::LowerCase(nerra::Trim(Copiar(t, 4, 2)));
    // Example: "ST g  GS+001234" has the unit "g" and no separator, so 1234 is taken as grams and
    // 1.234 is returned. With the unit "kg", or a separator in the field, the value is returned as
    // read.
    const bool gramas = campo.find(DecimalSeparator()) == Bytes::npos && unidade != "kg";
    double peso = 0;
    if (!TentarDecimal(NormalizarSeparador(campo), peso)) return PesoNenhum;
    return gramas ? peso / 1000 : peso;
}

// Libratek WT3000IR -----------------------------------------------------------------------

TNerraBALLibratekWT3000IR::TNerraBALLibratekWT3000IR(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "Libratek WT3000IR";
}

double TNerraBALLibratekWT3000IR::InterpretarRepostaPeso(const Bytes& aResposta) {
    // The 19 characters cover "ST,GS,+0001.234kg" and its CR LF. After trimming, columns 8 to 15
    // hold "0001.234".
    const Bytes t = nerra::Trim(NormalizarSeparador(nerra::Trim(Copiar(aResposta, 1, 19))));
    const Bytes status = Copiar(aResposta, 1, 2);
    // A status other than the three known ones keeps this value.
    double peso = PesoFalhaLeitura;
    if (status == "ST") {
        // A stable reply whose field does not parse throws instead of returning a code.
        if (!TentarDecimal(Copiar(t, 8, 8), peso))
            throw nerra::Exception("Peso inválido: " + Copiar(t, 8, 8));
    } else if (status == "OL") {
        // The sign of the reply being interpreted: UltimaResposta is another reply when one is
        // interpreted without a read.
        peso = CharEm(aResposta, 7) == '-' ? PesoNegativo : PesoSobrecarga;
    } else if (status == "US") {
        peso = PesoInstavel;
    }
    fpUltimoPesoLido = peso;
    return peso;
}

// Precision -------------------------------------------------------------------------------

TNerraBALPrecision::TNerraBALPrecision(TNerraBAL* AOwner) : TNerraBALClass(AOwner) {
    fpModeloStr = "Precision";
}

void TNerraBALPrecision::SolicitarPeso() {}

double TNerraBALPrecision::InterpretarRepostaPeso(const Bytes& aResposta) {
    if (aResposta.empty()) throw nerra::Exception("Resposta vazia");
    // PosEx gives 0 when there is no STX. The CR is searched for only from the character after it.
    const int p = PosEx(sSTX, aResposta);
    int e = PosEx(sCR, aResposta, p + 1);
    // Without a CR, the record runs to the end of the reply.
    if (e == 0) e = static_cast<int>(aResposta.size()) + 1;
    const Bytes registro = Copiar(aResposta, p, e - p);
    // The record's first character is the status, upper-cased so that lower-case letters count the
    // same.
    const char c = static_cast<char>(nerra::UpperCase(Bytes(1, registro.empty() ? ' ' : registro[0]))[0]);
    // H, I, L, M and T mark a negative reading, and the field gets a leading minus sign.
    const bool negativo = Bytes("HILMT").find(c) != Bytes::npos;
    const Bytes campo = (negativo ? "-" : "") + nerra::Trim(Copiar(registro, p + 2, 6));
    if (campo.empty()) return PesoNenhum;
    double peso = 0;
    // The field must parse before the status is looked at, so an in-motion reply with an
    // unreadable field gives PesoNenhum.
    if (!TentarRegraNumero(campo, 1000, peso)) return PesoNenhum;
    if (c == 'G' || c == 'F') return PesoNenhum;
    if (c == 'A' || c == '@') return PesoInstavel;
    if (negativo) return PesoNegativo;
    return peso;
}

}  // namespace nerra::scale

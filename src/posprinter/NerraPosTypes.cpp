/*
 * Looks up the enumerator name of a printer model, a code page or a status ordinal in a fixed
 * table ordered like the enumeration. Any ordinal outside the table answers nullptr and never
 * reaches the array, such as a -1 read from stored settings.
 */
#include "posprinter/NerraPosTypes.h"

#include <iterator>

namespace nerra::posprinter {

namespace {

// N is taken from the array reference, so each table is bounds-checked against its own length and
// no separate count has to be kept in step with it.
template <size_t N>
const char* NomeNaTabela(const char* const (&tabela)[N], int v) {
    // Negative ordinals are rejected before the comparison with N. For the model table (13 names),
    // 12 gives "ppExterno" while 13 and -1 give nullptr.
    return v >= 0 && v < static_cast<int>(N) ? tabela[v] : nullptr;
}

}  // namespace

const char* EnumName(TNerraPosPrinterModelo v) {
    static const char* const nomes[] = {"ppTexto",      "ppEscPosEpson", "ppEscBematech", "ppEscDaruma",
                                        "ppEscVox",     "ppEscDiebold",  "ppEscEpsonP2",  "ppCustomPos",
                                        "ppEscPosStar", "ppEscZJiang",   "ppEscGPrinter", "ppEscDatecs",
                                        "ppExterno"};
    return NomeNaTabela(nomes, v);
}

const char* EnumName(TNerraPosPaginaCodigo v) {
    static const char* const nomes[] = {"pcNone", "pc437", "pc850", "pc852", "pc860", "pcUTF8", "pc1252"};
    return NomeNaTabela(nomes, v);
}

const char* EnumName(TNerraPosTipoStatus v) {
    static const char* const nomes[] = {
        "stErro",       "stApenasEscrita",  "stPoucoPapel",  "stSemPapel",    "stGavetaAberta",
        "stImprimindo", "stOffLine",        "stTampaAberta", "stErroLeitura", "stSlip",
        "stMICR",       "stAguardandoSlip", "stTOF",         "stBOF"};
    return NomeNaTabela(nomes, v);
}

}  // namespace nerra::posprinter

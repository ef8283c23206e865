// Reply interpretation of the generic protocol and the status-letter drivers, as tables of reply
// bytes and the weight or weight code each must give.
#include <gtest/gtest.h>

#include <cmath>

#include "scale/NerraBAL.h"

using namespace nerra::scale;

namespace {

// One table row: model, raw reply bytes and expected result; the negative results are the drivers'
// status codes, such as -1 for I, -2 for N, -10 for S and -9 for a failed Digitron read.
struct Caso {
    TNerraBALModelo modelo;
    std::string resposta;
    double esperado;
};

// gtest uses this to print a failing parameter: the model's enumerator name and the reply passed
// through TranslateUnprintable.
std::ostream& operator<<(std::ostream& os, const Caso& c) {
    return os << NomeModelo(c.modelo) << " [" << nerra::TranslateUnprintable(c.resposta) << "]";
}

const std::string S = "\x02";  // STX
const std::string E = "\x03";  // ETX

// Each case gets a fresh component, and SetUp fixes '.' as the separator because interpretation
// depends on it (see VirgulaComoSeparador).
class Interpretacao : public ::testing::TestWithParam<Caso> {
protected:
    void SetUp() override { SetDecimalSeparator('.'); }
};

// InterpretarRepostaPeso parses the given bytes directly, with no port involved.
TEST_P(Interpretacao, RespostaDaPesoOuCodigo) {
    const Caso& c = GetParam();
    TNerraBAL bal;
    bal.SetModelo(c.modelo);
    EXPECT_DOUBLE_EQ(bal.InterpretarRepostaPeso(c.resposta), c.esperado);
}

// Filizola takes the field after STX up to ETX, else CR, else the end, and keeps its first 6
// characters; without a separator the digits are thousandths ("01500" gives 1500 / 1000 = 1.5),
// comma or dot is taken as the decimal point, and I, N, S give -1, -2, -10 while other letters
// give 0.
INSTANTIATE_TEST_SUITE_P(
    Filizola, Interpretacao,
    ::testing::Values(Caso{balFilizola, S + "01500" + E, 1.5}, Caso{balFilizola, S + "01.500" + E, 1.5},
                      Caso{balFilizola, S + " 2,250 " + E, 2.25}, Caso{balFilizola, S + "IIIII" + E, -1},
                      Caso{balFilizola, S + "NNNNN" + E, -2}, Caso{balFilizola, S + "SSSSS" + E, -10},
                      Caso{balFilizola, S + "XXXXX" + E, 0},
                      Caso{balFilizola, "03000", 3},                   // no STX: read from the start
                      Caso{balFilizola, S + "01500\r" + "junk", 1.5},  // CR ends it when ETX is missing
                      Caso{balFilizola, S + "00750", 0.75},            // no terminator: to the end
                      Caso{balFilizola, S + "001500 99999" + E, 1.5},  // long field: first 6 only
                      Caso{balFilizola, S + "1.500E3" + E, 1500},      // exponent accepted
                      Caso{balFilizola, S + "1.234,5" + E, 0},         // thousands separator refused
                      Caso{balFilizola, S + E, 0}, Caso{balFilizola, "", 0},
                      Caso{balFilizola, "\xff\xfe\x80", 0}));

// Urano cuts the field between the colon and "g"; UranoPOP needs " kg". Without "PESO L:",
// UranoPOP starts 7 before "kg": in "001,500kg", "kg" is at 7, so the field is "001,50", which
// gives 1.5. An S is no status here and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Urano, Interpretacao,
    ::testing::Values(Caso{balUrano, "PESO L: 1.500kg", 1.5}, Caso{balUrano, "PESO L: 0,250kg", 0.25},
                      Caso{balUrano, "  PESO L: 1.500kg", -1},  // blank before PESO: in motion
                      Caso{balUrano, "PESO L:-1.500kg", -2},    // minus after the colon
                      Caso{balUrano, "N0 1.250kg", 1.25},       // no colon: cut from "N0"
                      Caso{balUrano, "PESO L: IIIIIkg", -1}, Caso{balUrano, "PESO L: NNNNNkg", -2},
                      Caso{balUrano, "PESO L: SSSSSkg", 0},  // no overload letter
                      Caso{balUrano, "I", -1}, Caso{balUrano, "N", -2}, Caso{balUrano, "", 0},
                      Caso{balUrano, "PESO L: 1.500", 0},  // no "g": nothing to cut
                      Caso{balUranoPOP, "PESO L: 1,500 kg", 1.5},
                      Caso{balUranoPOP, "xxPESO L: 0.125 kg", 0.125},
                      Caso{balUranoPOP, "001,500kg", 1.5},  // no "PESO L:": 6 characters from "kg" - 7
                      Caso{balUranoPOP, "PESO L: IIIII kg", -1}, Caso{balUranoPOP, "PESO L: NNNNN kg", -2},
                      Caso{balUranoPOP, "PESO L: SSSSS kg", 0}, Caso{balUranoPOP, "1.500", 0},
                      Caso{balUranoPOP, "", 0}));

// Rinnert reads after "+" up to ETX or the end, with no implied decimals ("+001250" gives 1250).
// Muller parses like Rinnert only with ETX; without it only digits are kept, so "+001.25" becomes
// "00125", which gives 125.
INSTANTIATE_TEST_SUITE_P(
    RinnertMuller, Interpretacao,
    ::testing::Values(Caso{balRinnert, "+001.25" + E, 1.25}, Caso{balRinnert, "+001.25", 1.25},
                      Caso{balRinnert, "001.25", 1.25},  // no "+": the whole reply
                      Caso{balRinnert, "+0012,5" + E, 12.5}, Caso{balRinnert, "+001250" + E, 1250},
                      Caso{balRinnert, "+IIIIII" + E, -1}, Caso{balRinnert, "+NNNNNN" + E, -2},
                      Caso{balRinnert, "+SSSSSS" + E, -10}, Caso{balRinnert, "+", 0}, Caso{balRinnert, "", 0},
                      Caso{balMuller, "+001.25" + E, 1.25},
                      Caso{balMuller, "+001.25", 125},  // without ETX only the digits count
                      Caso{balMuller, "12.5kg", 125}, Caso{balMuller, "+SSSSSS" + E, -10},
                      Caso{balMuller, "+IIIIII", 0},  // letters vanish without ETX
                      Caso{balMuller, "", 0}));

// Digitron reads six digits as hundredths and answers -9, not 0, when no weight can be read.
// Digitron_UL drops a leading "D", then "F", then "@", so "DF@01250" gives 12.5.
INSTANTIATE_TEST_SUITE_P(
    Digitron, Interpretacao,
    ::testing::Values(Caso{balDigitron, S + "001250" + E, 12.5}, Caso{balDigitron, "001250", 12.5},
                      Caso{balDigitron, S + "12.50" + E, 12.5}, Caso{balDigitron, S + "IIIIII" + E, -1},
                      Caso{balDigitron, S + "NNNNNN" + E, -2}, Caso{balDigitron, S + "SSSSSS" + E, -10},
                      Caso{balDigitron, S + "XXXXXX" + E, -9}, Caso{balDigitron, S + E, -9},
                      Caso{balDigitron, "", -9}, Caso{balDigitron_UL, "DF@01250", 12.5},
                      Caso{balDigitron_UL, "@0012.50", 12.5},
                      Caso{balDigitron_UL, "FD001250", -9},  // F then D: only the F goes
                      Caso{balDigitron_UL, "DIIIIIII", -1}, Caso{balDigitron_UL, "SSSSSSSS", -10},
                      Caso{balDigitron_UL, "DF@", -9}, Caso{balDigitron_UL, "", -9}));

// Alfa takes its status letter from the first character of the whole reply. Micheletti skips three
// characters and parses as a plain decimal. AFTS reverses the digits after STX: "0521" becomes
// "1250" and "052.1" becomes "1.250".
INSTANTIATE_TEST_SUITE_P(
    AlfaMichelettiAFTS, Interpretacao,
    ::testing::Values(Caso{balAlfa, "PS: 001250\r", 12.5}, Caso{balAlfa, "    12.50", 12.5},
                      Caso{balAlfa, "I   ------", -1},  // status from the whole reply
                      Caso{balAlfa, "N   ------", -2}, Caso{balAlfa, "S   ------", -10},
                      Caso{balAlfa, "X   ------", 0}, Caso{balAlfa, "abc", 0}, Caso{balAlfa, "", 0},
                      Caso{balMicheletti, "ABC001.250", 1.25}, Caso{balMicheletti, "ABC 12,50", 12.5},
                      Caso{balMicheletti, "ABC0012500", 12500},  // a decimal parse, no divisor
                      Caso{balMicheletti, "ABCIIIIIII", 0}, Caso{balMicheletti, "ABCSSSSSSS", 0},
                      Caso{balMicheletti, "ABC", 0}, Caso{balMicheletti, "", 0},
                      Caso{balAFTS, S + "0521   ", 1250},  // digits arrive last first
                      Caso{balAFTS, S + "052.1", 1.25}, Caso{balAFTS, S + "IIIIIII", -1},
                      Caso{balAFTS, S + "SSSSSSS", -10}, Caso{balAFTS, S + "XXXXXXX", 0},
                      Caso{balAFTS, "", 0}));

// Saturno ends the field at the first E, e, O or o and answers 0 with no terminator; it does no
// comma-to-point change. Magna reads after the first character up to "k", or the end of the line,
// and answers 0 without LF.
INSTANTIATE_TEST_SUITE_P(
    SaturnoMagna, Interpretacao,
    ::testing::Values(Caso{balSaturno,
                           "\xb1\xb2\xb5"
                           "E",
                           125},
                      Caso{balSaturno,
                           "\xb0.\xb7\xb5"
                           "e",
                           0.75},
                      Caso{balSaturno, "1.25E", 1.25}, Caso{balSaturno, "12.5o", 12.5},
                      Caso{balSaturno, "12,5O", 0},    // no separator normalisation
                      Caso{balSaturno, "OK 125E", 0},  // the first E wins over an earlier O
                      Caso{balSaturno, "IIIIIE", -1}, Caso{balSaturno, "NNNNNE", -2},
                      Caso{balSaturno, "SSSSSE", -10}, Caso{balSaturno, "125", 0}, Caso{balSaturno, "E", 0},
                      Caso{balSaturno, "", 0}, Caso{balMagna, " 1.500kg\n", 1.5},
                      Caso{balMagna, "P 001500kg\r\n", 1.5},
                      Caso{balMagna, "P 2,250\n", 2.25},  // no "k": to the end of the line
                      Caso{balMagna, "P N-----kg\n", -2}, Caso{balMagna, "P I-----kg\n", 0},
                      Caso{balMagna, "P 1.500kg", 0},  // no LF
                      Caso{balMagna, "", 0}));

// Generic protocol with the field at characters 2 to 7.
class Generica : public ::testing::Test {
protected:
    // With these positions, the field of STX 001234 ETX is "001234", read as 1.234.
    void SetUp() override {
        SetDecimalSeparator('.');
        bal.SetPosIni(2);
        bal.SetPosFim(6);
    }
    TNerraBAL bal;
};

// A minus sign is kept and a shorter field such as "01.5" still parses.
TEST_F(Generica, CampoPorPosicao) {
    const std::vector<std::pair<std::string, double>> casos = {
        {S + "001234" + E, 1.234},  {S + "01,500" + E, 1.5}, {S + "01.500" + E, 1.5}, {S + "I     " + E, -1},
        {S + "N     " + E, -2},     {S + "S     " + E, -10}, {S + "X     " + E, 0},   {"", 0},
        {S + "-01234" + E, -1.234}, {S + "01.5" + E, 1.5},
    };
    for (const auto& [resposta, esperado] : casos)
        EXPECT_DOUBLE_EQ(bal.InterpretarRepostaPeso(resposta), esperado)
            << nerra::TranslateUnprintable(resposta);
}

// A field of blanks, or a reply too short to hold one, throws; with both positions 0 the reply is
// never cut and the answer is 0, with no exception.
TEST_F(Generica, SemPosicoesRespondeZeroEComCampoVazioFalha) {
    EXPECT_THROW(bal.InterpretarRepostaPeso(S + "      " + E), nerra::Exception);
    EXPECT_THROW(bal.InterpretarRepostaPeso(S), nerra::Exception);
    bal.SetPosIni(0);
    bal.SetPosFim(0);
    EXPECT_EQ(bal.InterpretarRepostaPeso(S + "001234" + E), 0);
}

// With ',' set, Filizola still takes both separators but Saturno takes only the locale's. The
// separator is global, so the reset below runs even if an EXPECT fails, because EXPECT does not
// leave the test.
TEST(InterpretacaoLocale, VirgulaComoSeparador) {
    SetDecimalSeparator(',');
    TNerraBAL bal;
    bal.SetModelo(balFilizola);
    EXPECT_DOUBLE_EQ(bal.InterpretarRepostaPeso(S + "01.500" + E), 1.5);
    EXPECT_DOUBLE_EQ(bal.InterpretarRepostaPeso(S + "01,500" + E), 1.5);
    bal.SetModelo(balSaturno);
    EXPECT_DOUBLE_EQ(bal.InterpretarRepostaPeso("12,5O"), 12.5);
    EXPECT_DOUBLE_EQ(bal.InterpretarRepostaPeso("12.5O"), 0);  // not the locale's format
    SetDecimalSeparator('.');
}

}  // namespace

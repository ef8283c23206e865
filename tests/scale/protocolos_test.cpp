// Reply interpretation of the Toledo-protocol, multi-reading and fixed-column drivers, as tables
// of reply bytes and the weight or weight code each must give.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "scale/NerraBAL.h"
#include "scale/NerraBALMultiLeitura.h"
#include "scale/NerraBALToledo.h"

using namespace nerra::scale;

namespace {

const std::string S = "\x02";  // STX
const std::string E = "\x03";  // ETX
const std::string SOH = "\x01";
// NaN marks the cases whose interpretation must throw, because no real expected weight is NaN and
// RespostaDaPesoOuCodigo checks for it with isnan.
const double Falha = std::numeric_limits<double>::quiet_NaN();  // the interpretation raises

struct Caso {
    TNerraBALModelo modelo;
    std::string resposta;
    double esperado;
};

// gtest prints each parameter through this operator. The reply goes through TranslateUnprintable
// so a failing case shows its control bytes in readable form.
std::ostream& operator<<(std::ostream& os, const Caso& c) {
    return os << NomeModelo(c.modelo) << " [" << nerra::TranslateUnprintable(c.resposta) << "]";
}

class Protocolo : public ::testing::TestWithParam<Caso> {
protected:
    // The decimal separator is process-wide state and ProtocoloLocale changes it, so every case
    // sets it back to '.' before interpreting.
    void SetUp() override { SetDecimalSeparator('.'); }
};

TEST_P(Protocolo, RespostaDaPesoOuCodigo) {
    const Caso& c = GetParam();
    TNerraBAL bal;
    bal.SetModelo(c.modelo);
    // Every case runs with the same field, 7 characters from column 8. For Libratek that is
    // "001.500" in "ST,GS,+001.500kg", which is how its cases in the table get their weights.
    bal.SetPosIni(8);
    bal.SetPosFim(7);
    // A NaN expectation means the reply must raise nerra::Exception; any other expectation is
    // compared as a double.
    if (std::isnan(c.esperado))
        EXPECT_THROW(bal.InterpretarRepostaPeso(c.resposta), nerra::Exception);
    else
        EXPECT_DOUBLE_EQ(bal.InterpretarRepostaPeso(c.resposta), c.esperado);
}

// A protocol A frame: the weight in characters 3 to 8, a status byte at 9, CR at 22.
std::string ToledoA(const std::string& campo, char status9) {
    // The result is 22 bytes long: STX, "0", the 6-character weight in columns 3 to 8, the status
    // at 9, twelve zeros and CR at 22. campo must be exactly 6 characters for those columns to
    // hold.
    return S + "0" + campo + status9 + std::string(12, '0') + "\r";
}
// An Ethernet frame: "02" after the STX, the weight 6 characters on, ETX 60 characters on.
std::string ToledoEth(const std::string& campo) {
    // The STX is at index 0, "02" at 1 and 2, "000" at 3 to 5 and the weight from index 6. Zeros
    // pad the frame to 60 bytes and the ETX follows, so f must not already be longer than 60.
    std::string f = S + "02" + "000" + campo;
    return f + std::string(60 - f.size(), '0') + E;
}
// Toledo 2090's weight line: STX, a byte, the status, a byte, 7 digits, then padding.
std::string Linha2090(char status, const std::string& peso, size_t tamanho = 16) {
    // The fixed part is 4 bytes plus the 7-digit weight, 11 bytes in all, padded with zeros to
    // tamanho. The table uses 15, 16, 17 and 18 to show which lengths the driver accepts; tamanho
    // must be at least 11.
    std::string l = S + "0" + status + "0" + peso;
    return l + std::string(tamanho - l.size(), '0');
}
std::string Toledo2090N(char status, const std::string& peso, const std::string& tara) {
    // STX, "0", the status, "0", a 6-digit weight, a 6-digit tare and ETX: 17 bytes when both
    // fields have 6 characters.
    return S + "0" + status + "0" + peso + tara + E;
}
std::string Marel(const std::string& campo9) {
    // A fixed header, then a 9-character weight field, then CR LF; campo9 must keep its 9
    // characters.
    return S + "001  NET kg  " + campo9 + "\r\n";
}

// Where two frames arrive, only the last one counts. Letters in place of the weight give -1, -2 or
// -10, while unknown letters, an empty reply and a bare STX ETX give 0. The 22-byte reply holding
// STX ... ETX is still read as a protocol A frame.
INSTANTIATE_TEST_SUITE_P(
    Toledo, Protocolo,
    ::testing::Values(Caso{balToledo, S + "01.250" + E, 1.25}, Caso{balToledo, S + "01250" + E, 1.25},
                      Caso{balToledo, S + "1.250kg\r", 1.25},                    // protocol C
                      Caso{balToledo, S + "2,5kg", 2.5},                         // C without CR: to the end
                      Caso{balToledo, S + "09999" + E + S + "00750" + E, 0.75},  // the last frame
                      Caso{balToledo, ToledoA("001250", '0'), 1.25},
                      Caso{balToledo, S + "0001250" + "0" + "000" + E + "00000000\r", 1.25},  // A wins over B
                      Caso{balToledo, ToledoEth("001250"), 1.25}, Caso{balToledo, S + "IIIII" + E, -1},
                      Caso{balToledo, S + "NNNNN" + E, -2}, Caso{balToledo, S + "SSSSS" + E, -10},
                      Caso{balToledo, S + "XXXXX" + E, 0}, Caso{balToledo, "", 0},
                      Caso{balToledo, S + E, 0}));

// Unlike Toledo, a comma makes the weight 0 here. The reply length chooses the variant: 20 bytes
// is read as B and 21 as A. A status byte of '8' in variant A reads 0001250 with two decimals,
// which gives 12.5.
INSTANTIATE_TEST_SUITE_P(
    Magellan, Protocolo,
    ::testing::Values(Caso{balMagellan, S + "01.250\r", 1.25}, Caso{balMagellan, S + "01250" + E, 1.25},
                      Caso{balMagellan, S + "1,250" + E, 0},  // a comma is no decimal point here
                      Caso{balMagellan, S + "01250" + E + std::string(13, ' '), 1.25},  // 20: variant B
                      Caso{balMagellan, S + "0001250" + std::string(13, '0'), 1.25},    // 21: variant A
                      Caso{balMagellan, S + "0001250" + "8" + std::string(12, '0'), 12.5},
                      Caso{balMagellan, S + "IIIII\r", -1}, Caso{balMagellan, S + "SSSSS\r", -10},
                      Caso{balMagellan, S + "\r", 0}, Caso{balMagellan, "", 0}));

// The weight line counts only after a line break. A 16-byte line is read in thousandths and a
// 17-byte line in hundredths, so "0001500" gives 1.5 or 15. Other lengths, a missing STX or a
// non-digit give -9, and a reply with no line break at all throws. 'R' makes the weight itself
// negative.
INSTANTIATE_TEST_SUITE_P(
    Toledo2090, Protocolo,
    ::testing::Values(Caso{balToledo2090, "\r" + Linha2090(' ', "0001250") + "\r", 1.25},
                      Caso{balToledo2090, "\r\n" + Linha2090('x', "0001500", 17) + "\r\n", 15},  // 17: ÷ 100
                      Caso{balToledo2090, "0\r" + Linha2090('R', "0001500"), -1.5},  // a negative weight
                      Caso{balToledo2090, "\n" + Linha2090('s', "0001500"), -10},
                      Caso{balToledo2090, "\r0" + S + "x0" + "0001250" + "00000", 1.25},  // STX second
                      Caso{balToledo2090, "\r" + Linha2090(' ', "0001250", 15), -9},
                      Caso{balToledo2090, "\r" + Linha2090(' ', "0001250", 18), -9},
                      Caso{balToledo2090, "\r" + std::string(16, '0'), -9},  // no STX
                      Caso{balToledo2090, "\r" + Linha2090(' ', "00012A0"), -9},
                      Caso{balToledo2090, Linha2090(' ', "0001250"), Falha},  // no second line
                      Caso{balToledo2090, "", -9}));

// The status letter means different things with and without a tare. With a zero tare, 'X' gives
// -1, 'r' gives -2 and 's' gives -10. With a tare of 000500, 'r' and 'x' read the weight, 'y'
// gives -1 and 's' gives 0. A non-digit weight or tare, or a frame that is too short, gives 0.
INSTANTIATE_TEST_SUITE_P(Toledo2090N, Protocolo,
                         ::testing::Values(Caso{balToledo2090N, Toledo2090N(' ', "001250", "000000"), 1.25},
                                           Caso{balToledo2090N, Toledo2090N('X', "001250", "000000"), -1},
                                           Caso{balToledo2090N, Toledo2090N('r', "001250", "000000"), -2},
                                           Caso{balToledo2090N, Toledo2090N('s', "001250", "000000"), -10},
                                           Caso{balToledo2090N, Toledo2090N('r', "001250", "000500"),
                                                1.25},  // tare: r means nothing
                                           Caso{balToledo2090N, Toledo2090N('y', "001250", "000500"), -1},
                                           Caso{balToledo2090N, Toledo2090N('s', "001250", "000500"), 0},
                                           Caso{balToledo2090N, Toledo2090N('x', "001250", "000500"), 1.25},
                                           Caso{balToledo2090N, Toledo2090N(' ', "001250", "ABCDEF"), 0},
                                           Caso{balToledo2090N, Toledo2090N(' ', "0012A0", "000000"), 0},
                                           Caso{balToledo2090N, S + "0 0", 0}, Caso{balToledo2090N, "", 0}));

// 'S' and 's' with '+' are stable and accept either separator. 'D' gives -1 whatever its sign, 'S'
// with '-' gives -2, an unknown status gives 0 and an unreadable number gives -9. The last of two
// frames is the one read.
INSTANTIATE_TEST_SUITE_P(ToledoBCS21, Protocolo,
                         ::testing::Values(Caso{balToledoBCS21, S + "S+0001.25\r", 1.25},
                                           Caso{balToledoBCS21, S + "s+0001,250", 1.25},
                                           Caso{balToledoBCS21, S + "D-0001.25\r", -1},
                                           Caso{balToledoBCS21, S + "D+0001.25\r", -1},
                                           Caso{balToledoBCS21, S + "S-0001.25\r", -2},
                                           Caso{balToledoBCS21, S + "XX0001.25\r", 0},
                                           Caso{balToledoBCS21, S + "S+abc\r", -9},
                                           Caso{balToledoBCS21, S + "S+0009.99\r" + S + "S+0002.5\r", 2.5},
                                           Caso{balToledoBCS21, "", 0}));

// The 6-digit field is returned with no divisor, so 001250 reads as 1250. Blanks are skipped and "
// 25" reads as 25. A non-digit gives 0, and a reply without STX gives -9.
INSTANTIATE_TEST_SUITE_P(Toledo9091, Protocolo,
                         ::testing::Values(Caso{balToledo9091_8530_8540, S + "1( 001250000000\r", 1250},
                                           Caso{balToledo9091_8530_8540, S + "1(0012500000000\r",
                                                1250},  // no blank: from column 4
                                           Caso{balToledo9091_8530_8540, S + "1(     25000000\r", 25},
                                           Caso{balToledo9091_8530_8540, S + "1( 00A250", 0},
                                           Caso{balToledo9091_8530_8540, "1( 001250", -9},  // no STX
                                           Caso{balToledo9091_8530_8540, "", -9}));

// The 9-character field is read with a point, a comma or no separator at all. I, N and S give -1,
// -2 and -10, and the last of two frames wins. Unknown letters and an empty reply give -9 here,
// where Toledo would give 0.
INSTANTIATE_TEST_SUITE_P(
    Marel, Protocolo,
    ::testing::Values(Caso{balMarelCG62XL, Marel("     12.5"), 12.5},
                      Caso{balMarelCG62XL, Marel("      125"), 125},
                      Caso{balMarelCG62XL, Marel("    1,250"), 1.25},
                      Caso{balMarelCG62XL, Marel("9999.9999") + Marel("    0.750"), 0.75},
                      Caso{balMarelCG62XL, Marel("IIIIIIIII"), -1},
                      Caso{balMarelCG62XL, Marel("NNNNNNNNN"), -2},
                      Caso{balMarelCG62XL, Marel("SSSSSSSSS"), -10},
                      Caso{balMarelCG62XL, Marel("XXXXXXXXX"), -9}, Caso{balMarelCG62XL, "", -9}));

std::string LinhaLucas(const std::string& l, const std::string& t, const std::string& b) {
    // Three labelled fields: L is the net weight, T the tare and B the gross. Each value is
    // followed by "kg" and its label, and the reply ends with the blank after the last B.
    return "L " + l + " kg L T " + t + " kg T B " + b + " kg B ";
}

// Bytes before the STX are ignored. A zero net falls back to the gross, and a negative net, where
// the tare is above the gross, gives -2. Values without a point are grams, so 1250 gives 1.25, and
// a reply without the final blank gives 0. Toledo 2180 and Ti420 need the backquote before the
// weight, so "P 01.250 kg" gives 0.
INSTANTIATE_TEST_SUITE_P(
    LucasTecToledo2180, Protocolo,
    ::testing::Values(Caso{balLucasTec, LinhaLucas("1.250", "0.000", "1.250"), 1.25},
                      Caso{balLucasTec, "lixo" + S + LinhaLucas("1.250", "0.500", "1.750"), 1.25},
                      Caso{balLucasTec, LinhaLucas("0.000", "0.000", "1.250"), 1.25},  // no net: the gross
                      Caso{balLucasTec, LinhaLucas("-1.000", "1.000", "0.000"), -2},   // tare above gross
                      Caso{balLucasTec, LinhaLucas("1250", "0", "1250"), 1.25},        // grams
                      Caso{balLucasTec, "L 1.250 kg L T 0.000 kg T B 1.250 kg B", 0},  // no "kg B "
                      Caso{balLucasTec, "", 0}, Caso{balToledo2180, "P`01.250 kg", 1.25},
                      Caso{balToledo2180, "`1,5   ", 1.5}, Caso{balToledo2180, "P 01.250 kg", 0},
                      Caso{balToledo2180, "`IIIIII", 0}, Caso{balToledo2180, "", 0},
                      Caso{balToledoTi420, "P`02.500 kg", 2.5}));

INSTANTIATE_TEST_SUITE_P(
    Lider, Protocolo,
    ::testing::Values(Caso{balLider, SOH + "  1.234E" + S, 1.234}, Caso{balLider, SOH + "  1.234I" + S, -1},
                      Caso{balLider, SOH + " 12,5  e" + S, 12.5},  // blanks are zeros: 012.500
                      Caso{balLider, SOH + "  9.999I" + S + SOH + "  1.500E" + S, 1.5},  // the last frame
                      Caso{balLider, SOH + "  1.500E" + S + SOH + "  2.0", 1.5},         // a frame cut short
                      Caso{balLider, SOH + "  1.500X" + S, 0}, Caso{balLider, SOH + " abcdE" + S, 0},
                      Caso{balLider, "", 0}));

std::string WT1000(char movimento, const std::string& peso7) {
    // The frame is 27 bytes: LF, the motion flag, 16 zeros, a blank, the 7-character weight and
    // CR. A motion flag of '1' gives -1.
    return "\n" + std::string(1, movimento) + std::string(16, '0') + " " + peso7 + "\r";
}

// For WT27R, "g" divides by 1000, so 012500 gives 12.5, while "kg" with no point returns the
// digits unchanged, so 001250 gives 1250. 999999 gives -10, a minus sign -2 and "IN" -1. A field
// that is not 6 characters, or holds a letter, gives 0, and the lone "-" is treated as padded out
// to column 9.
INSTANTIATE_TEST_SUITE_P(
    Weightech, Protocolo,
    ::testing::Values(Caso{balWeightechWT1000, WT1000('0', "001.250"), 1.25},
                      Caso{balWeightechWT1000, WT1000('1', "001.250"), -1},
                      Caso{balWeightechWT1000, WT1000('0', "001.250").substr(0, 25), 0},     // 24 characters
                      Caso{balWeightechWT1000, WT1000('0', "001.250").substr(1, 25), 1.25},  // no LF
                      Caso{balWeightechWT1000, WT1000('0', "0IIIIII"), 0},
                      Caso{balWeightechWT3000_ABS, "\n0000000001.250kg\r", 1.25},
                      Caso{balWeightechWT3000_ABS, "\n1000000001.250kg\r", -1},
                      Caso{balWeightechWT3000_ABS, "\n000000001.250kg", 0},
                      Caso{balWeightechWT27R_ETH, "ST kg GS+01.250\r\n", 1.25},
                      Caso{balWeightechWT27R_ETH, "ST g  GS+012500\r\n", 12.5},  // grams
                      Caso{balWeightechWT27R_ETH, "ST kg GS+001250\r\n", 1250},  // kg: no divisor
                      Caso{balWeightechWT27R_ETH, "ST kg GS+999999\r\n", -10},
                      Caso{balWeightechWT27R_ETH, "ST kg GS-01.250\r\n", -2},
                      Caso{balWeightechWT27R_ETH, "IN kg GS+01.250\r\n", -1},
                      Caso{balWeightechWT27R_ETH, "ST kg GS+1.25\r\n", 0},  // not 6 characters
                      Caso{balWeightechWT27R_ETH, "-", -2},                 // padded to column 9
                      Caso{balWeightechWT27R_ETH, "ST kg GS+0A.250", 0}, Caso{balWeightechWT27R_ETH, "", 0}));

// For Libratek WT3000IR, ST is stable, US gives -1, and OL gives -2 with a minus sign or -10
// otherwise, even with no weight. An unknown status gives -9 and a non-digit weight throws. For
// Precision the first byte is the status: A and @ give -1, H and t give -2, G and unreadable
// digits give 0, and an empty reply throws. Libratek gives 0 for an unknown status and throws on a
// bad digit.
INSTANTIATE_TEST_SUITE_P(
    LibratekPrecision, Protocolo,
    ::testing::Values(Caso{balLibratekWT3000IR, "ST,GS,+0001.250kg\r\n", 1.25},
                      Caso{balLibratekWT3000IR, "US,GS,+0001.250kg\r\n", -1},
                      Caso{balLibratekWT3000IR, "OL,GS,-0000.000kg\r\n", -2},
                      Caso{balLibratekWT3000IR, "OL,GS,+9999.999kg\r\n", -10},
                      Caso{balLibratekWT3000IR, "OL", -10},
                      Caso{balLibratekWT3000IR, "XX,GS,+0001.250kg", -9},
                      Caso{balLibratekWT3000IR, "ST,GS,+000A.250kg", Falha},
                      Caso{balPrecision, "A001250\r", -1}, Caso{balPrecision, " 001250\r", 1.25},
                      Caso{balPrecision, "H001250\r", -2}, Caso{balPrecision, "t001250", -2},
                      Caso{balPrecision, "G001250\r", 0}, Caso{balPrecision, "@001250\r", -1},
                      Caso{balPrecision, S + "x001250\r", 1.25},  // the STX is the status
                      Caso{balPrecision, " 00A250\r", 0}, Caso{balPrecision, " \r", 0},
                      Caso{balPrecision, "", Falha}, Caso{balLibratek, "ST,GS,+001.500kg\r\n", 1.5},
                      Caso{balLibratek, "US,GS,+001.500kg", -1}, Caso{balLibratek, "OL,GS,-001.500kg", -2},
                      Caso{balLibratek, "OL,GS,+", -10}, Caso{balLibratek, "XX,GS,+001.500kg", 0},
                      Caso{balLibratek, "ST,GS,+00A.500kg", Falha}));

// Toledo's protocol state lives as long as the driver.
TEST(ToledoEstado, DecimaisEProtocoloDuramComODriver) {
    SetDecimalSeparator('.');
    TNerraBAL bal;
    bal.SetModelo(balToledo);
    // BAL() returns the driver of the current model, and the reference dynamic_cast throws
    // std::bad_cast if that driver is not a TNerraBALToledo.
    auto& toledo = dynamic_cast<TNerraBALToledo&>(bal.BAL());
    EXPECT_EQ(toledo.Protocolo(), "Não Definido");
    EXPECT_DOUBLE_EQ(bal.InterpretarRepostaPeso(ToledoA("001250", '0')), 1.25);
    EXPECT_EQ(toledo.Protocolo(), "Protocolo A");
    // Status byte '8' switches the driver to two decimals, so 001250 reads as 12.5.
    EXPECT_DOUBLE_EQ(bal.InterpretarRepostaPeso(ToledoA("001250", '8')), 12.5);  // bit 3: two decimals
    // The B frame carries no decimals of its own, so it is read with the two decimals the earlier
    // A frame set, giving 12.5 instead of 1.25.
    EXPECT_DOUBLE_EQ(bal.InterpretarRepostaPeso(S + "01250" + E), 12.5);         // for good
    EXPECT_EQ(toledo.Protocolo(), "Protocolo B");
    EXPECT_DOUBLE_EQ(bal.InterpretarRepostaPeso(S + "1250"), 12.5);  // C without CR keeps the name
    EXPECT_EQ(toledo.Protocolo(), "Protocolo B");
    EXPECT_DOUBLE_EQ(bal.InterpretarRepostaPeso(ToledoEth("001250")), 12.5);
    EXPECT_EQ(toledo.Protocolo(), "Protocolo Eth");
    // The last reply keeps the 60 bytes before the ETX, and the ETX itself is dropped.
    EXPECT_EQ(bal.UltimaResposta(), ToledoEth("001250").substr(0, 60));  // the frame, ETX excluded

    bal.SetModelo(balMagellan);
    bal.SetModelo(balToledo);  // a new driver starts over
    EXPECT_EQ(dynamic_cast<TNerraBALToledo&>(bal.BAL()).Protocolo(), "Não Definido");
    // After the driver is replaced, the same B frame reads as 1.25 again, because the two-decimal
    // setting went with the old driver.
    EXPECT_DOUBLE_EQ(bal.InterpretarRepostaPeso(S + "01250" + E), 1.25);
}

TEST(FrameCortado, UltimaRespostaEOQuadro) {
    SetDecimalSeparator('.');
    TNerraBAL bal;
    bal.SetModelo(balToledo2090N);
    // The bytes before and after the frame are dropped, and the frame is stored without its ETX.
    bal.InterpretarRepostaPeso("xx" + Toledo2090N(' ', "001250", "000000") + "yy");
    EXPECT_EQ(bal.UltimaResposta(), S + "0 0001250000000");
    bal.SetModelo(balMarelCG62XL);
    // The Marel frame is kept with its CR LF, while the bytes before it are dropped.
    bal.InterpretarRepostaPeso("velho" + Marel("    1.250"));
    EXPECT_EQ(bal.UltimaResposta(), Marel("    1.250"));
}

TEST(LucasTecRotulo, UltimaPalavraAntesDoRotulo) {
    SetDecimalSeparator('.');
    // StrToPeso finds the label and reads the word just before it, which must itself be preceded
    // by a blank. The label is matched without regard to case, and a missing label or a non-number
    // gives 0.
    EXPECT_DOUBLE_EQ(TNerraBALLucasTec::StrToPeso("kg L", "L 1.250 kg L"), 1.25);
    EXPECT_DOUBLE_EQ(TNerraBALLucasTec::StrToPeso("KG l", "L 1.250 kg L"), 1.25);  // case ignored
    EXPECT_EQ(TNerraBALLucasTec::StrToPeso("kg L", "1.250 kg L"), 0);              // no blank before it
    EXPECT_EQ(TNerraBALLucasTec::StrToPeso("kg T", "L 1.250 kg L"), 0);            // no label
    EXPECT_EQ(TNerraBALLucasTec::StrToPeso("kg L", "L abc kg L"), 0);
}

// The interpretation of Libratek WT3000IR is also the last weight read.
TEST(LibratekWT3000IR, InterpretarGuardaOPeso) {
    SetDecimalSeparator('.');
    TNerraBAL bal;
    bal.SetModelo(balLibratekWT3000IR);
    bal.InterpretarRepostaPeso("US,GS,+0001.250kg");
    // UltimoPesoLido takes the code from InterpretarRepostaPeso alone, without any read from the
    // port.
    EXPECT_EQ(bal.UltimoPesoLido(), -1);
    bal.InterpretarRepostaPeso("OL,GS,-0000.000kg");
    EXPECT_EQ(bal.UltimoPesoLido(), -2);
}

TEST(ProtocoloLocale, VirgulaComoSeparador) {
    SetDecimalSeparator(',');
    TNerraBAL bal;
    bal.SetModelo(balMagellan);
    // With ',' as the separator, Magellan accepts both '.' and ',', whereas the table run with '.'
    // turns a comma into 0. WT27R and Toledo 2180 keep reading '.'.
    EXPECT_DOUBLE_EQ(bal.InterpretarRepostaPeso(S + "1.250" + E), 1.25);
    EXPECT_DOUBLE_EQ(bal.InterpretarRepostaPeso(S + "1,250" + E), 1.25);  // the locale's own separator
    bal.SetModelo(balWeightechWT27R_ETH);
    EXPECT_DOUBLE_EQ(bal.InterpretarRepostaPeso("ST kg GS+01.250"), 1.25);
    bal.SetModelo(balToledo2180);
    EXPECT_DOUBLE_EQ(bal.InterpretarRepostaPeso("P`01.250"), 1.25);
    // The separator outlives the test, so it is put back to '.'. A failing EXPECT does not return
    // early, so this line still runs.
    SetDecimalSeparator('.');
}

// Replies of any shape end as a number, never as a crash; only the drivers whose reads record -9
// for a reply that does not read may refuse one instead. Each family gets the bytes its frames
// are made of, so the random replies come near real ones.
TEST(ProtocoloRobusto, BytesAleatorios) {
    // One family per group of drivers: its model numbers, the bytes its random replies are made
    // of, a typical length, a fixed seed and the drivers allowed to throw.
    struct Familia {
        const char* nome;
        std::vector<int> modelos;
        std::string alfabeto;
        size_t comprimento;  // most replies; every 50th is up to 5000 bytes
        // A fixed seed makes every run produce the same replies, so a failure can be reproduced.
        unsigned semente;
        // These names are compared with ModeloStr(), so they must match that text exactly.
        std::set<std::string> podemRecusar;  // ModeloStr of the drivers that may raise
    };
    const Familia familias[] = {
        {"letra de status e genérico",
         {0, 1, 5, 7, 8, 10, 12, 13, 14, 15, 18, 19, 27, 255},
         std::string("0123456789.,+- IiNnSsEeOoPkgLD@F:\x02\x03\x0a\x0d\xb1\xff"),
         40,
         12345,
         {"Generica"}},
        {"Toledo, várias leituras, colunas",
         {2, 3, 4, 6, 9, 11, 17, 20, 21, 22, 23, 24, 25, 26, 28, 29, 30},
         std::string("0123456789.,+-` IiNnSsEeXxRrYyDdGgHhATLkgB\x01\x02\x03\x0a\x0d\x28\xff"),
         70,
         4321,
         {"Toledo 2090", "Libratek", "Libratek WT3000IR", "Precision"}},
    };
    SetDecimalSeparator('.');
    for (const Familia& f : familias) {
        std::mt19937 gerador(f.semente);
        for (int modelo : f.modelos) {
            TNerraBAL bal;
            bal.SetModelo(static_cast<TNerraBALModelo>(modelo));
            // Columns 3 to 7 give the field-position models a field inside the short replies.
            bal.SetPosIni(3);
            bal.SetPosFim(7);
            // One driver takes all 3000 replies of its model, so state left by earlier replies,
            // such as Toledo's decimals, carries over into later ones.
            for (int i = 0; i < 3000; ++i) {
                // The length is drawn below the bound, so empty replies occur too. When i is a
                // multiple of 50, starting with i = 0, the bound is 5000 instead of the family's
                // length.
                std::string r(gerador() % (i % 50 == 0 ? 5000 : f.comprimento), ' ');
                for (char& c : r) c = f.alfabeto[gerador() % f.alfabeto.size()];
                try {
                    // NaN and infinity both fail this check, as any finite value passes.
                    EXPECT_TRUE(std::isfinite(bal.InterpretarRepostaPeso(r))) << f.nome << " " << modelo;
                } catch (const nerra::Exception&) {
                    // An exception is accepted only from the drivers the family lists; for any
                    // other driver the failing reply is printed in readable form.
                    EXPECT_TRUE(f.podemRecusar.count(bal.ModeloStr()))
                        << bal.ModeloStr() << ": " << nerra::TranslateUnprintable(r);
                }
            }
        }
    }
}

}  // namespace

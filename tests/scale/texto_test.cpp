// The shared text rules: what the number conversions accept, the weight's general format, and the
// 1-based cutting the drivers are written with.
#include <gtest/gtest.h>

#include "scale/NerraBALTexto.h"

using namespace nerra::scale;

namespace {

// Both hooks reset the separator to '.', so a test that switches to ',' cannot affect the next
// test, whatever order the tests run in.
class Texto : public ::testing::Test {
protected:
    void SetUp() override { SetDecimalSeparator('.'); }
    void TearDown() override { SetDecimalSeparator('.'); }
};

TEST_F(Texto, ConversaoDecimal) {
    // Each text is paired with whether TentarDecimal accepts it. Surrounding spaces are accepted
    // but a tab is not. An exponent needs digits. Hex, inf, nan and out-of-range values such as
    // 1e999 are rejected. A comma counts only when it is the current separator.
    const std::vector<std::pair<std::string, bool>> casos = {
        {"1.5", true},      {" 1.5 ", true},  {"-1.5", true},   {"+2", true},     {"1.", true},
        {".5", true},       {"1.5e3", true},  {"1.5E-3", true}, {"007", true},    {"", false},
        {" ", false},       {".", false},     {"-", false},     {"1.5.0", false}, {"1,5", false},
        {"1.234,5", false}, {"1e", false},    {"1e+", false},   {"0x10", false},  {"inf", false},
        {"nan", false},     {"1.5kg", false}, {"1 5", false},   {"1e999", false}, {"\t1.5", false},
    };
    for (const auto& [texto, aceito] : casos) {
        double v = 0;
        // The quoted text in the message names the failing case.
        EXPECT_EQ(TentarDecimal(texto, v), aceito) << '"' << texto << '"';
    }
    double v = 0;
    ASSERT_TRUE(TentarDecimal(" -1.5e3 ", v));
    EXPECT_DOUBLE_EQ(v, -1500);
    // The separator is exclusive: once ',' is set, the dot that was accepted before is rejected.
    SetDecimalSeparator(',');
    EXPECT_TRUE(TentarDecimal("1,5", v));
    EXPECT_DOUBLE_EQ(v, 1.5);
    EXPECT_FALSE(TentarDecimal("1.5", v));
}

TEST_F(Texto, ConversaoInteira) {
    // Leading spaces pass but trailing ones do not ("12 "). The limits are exactly those of int32.
    // A fraction, a '$' prefix or a trailing letter fails.
    const std::vector<std::pair<std::string, bool>> casos = {
        {"001250", true},      {"  12", true},         {"-5", true},
        {"+5", true},          {"2147483647", true},   {"-2147483648", true},
        {"2147483648", false}, {"-2147483649", false}, {"99999999999999999999", false},
        {"12 ", false},        {"1.0", false},         {"", false},
        {"-", false},          {"$FF", false},         {"12a", false},
    };
    for (const auto& [texto, aceito] : casos) {
        int32_t v = 0;
        EXPECT_EQ(TentarInteiro(texto, v), aceito) << '"' << texto << '"';
    }
}

TEST_F(Texto, RegraNumeroELetraStatus) {
    double v = 0;
    // With no separator in the text, the digits are divided by the divisor: 1234 / 1000 = 1.234.
    ASSERT_TRUE(TentarRegraNumero("001234", 1000, v));
    EXPECT_DOUBLE_EQ(v, 1.234);
    ASSERT_TRUE(TentarRegraNumero("1.5", 1000, v));  // with a separator no divisor applies
    EXPECT_DOUBLE_EQ(v, 1.5);
    // NormalizarSeparador turns both '.' and ',' into the current separator, so a thousands dot is
    // not kept apart from the decimal mark.
    EXPECT_EQ(NormalizarSeparador("1.234,5"), "1.234.5");
    SetDecimalSeparator(',');
    EXPECT_EQ(NormalizarSeparador("1.234,5"), "1,234,5");

    // Blanks before the letter do not hide it: 'I' gives -1, 'N' -2 and 'S' -10, or 0 when the
    // third argument is false. An empty text gives back the default passed in.
    EXPECT_EQ(RegraLetraStatus("  IIII", 0), -1);
    EXPECT_EQ(RegraLetraStatus("N", 0), -2);
    EXPECT_EQ(RegraLetraStatus("S", 0), -10);
    EXPECT_EQ(RegraLetraStatus("S", 0, false), 0);
    EXPECT_EQ(RegraLetraStatus("", -9), -9);
    EXPECT_EQ(RegraLetraStatus("i", 0), 0);  // letters are upper case on the wire
}

TEST_F(Texto, FormatoGeralDoPeso) {
    // Up to 15 significant digits are kept, so 1/3 shows fifteen 3s and 0.1 + 0.2 rounds to 0.3.
    // Negative zero prints as 0. Very large or small values use 'E' with no plus sign or zero
    // padding, while 0.0001 stays in fixed form.
    const std::vector<std::pair<double, std::string>> casos = {
        {-9, "-9"},
        {0, "0"},
        {-0.0, "0"},
        {1.5, "1.5"},
        {1.25, "1.25"},
        {12500, "12500"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {123456789012345, "123456789012345"},
        {1e20, "1E20"},
        {1.5e-6, "1.5E-6"},
        {0.0001, "0.0001"},
        {-10, "-10"},
    };
    for (const auto& [peso, texto] : casos) EXPECT_EQ(PesoToStr(peso), texto);
    SetDecimalSeparator(',');
    // The separator also applies on output.
    EXPECT_EQ(PesoToStr(1.5), "1,5");
}

TEST_F(Texto, CorteEBusca) {
    // Positions are 1-based: from 2, taking 3 of "abcdef", gives "bcd".
    EXPECT_EQ(Copiar("abcdef", 2, 3), "bcd");
    EXPECT_EQ(Copiar("abcdef", -4, 2), "ab");  // below 1 counts as 1
    // A count past the end is clipped; a negative count or a start past the end gives an empty
    // string.
    EXPECT_EQ(Copiar("abcdef", 5, 10), "ef");
    EXPECT_EQ(Copiar("abcdef", 2, -1), "");
    EXPECT_EQ(Copiar("abcdef", 9, 2), "");
    // The result is a 1-based position or 0 when not found. Starting at 4 skips the first 'c' and
    // finds the one at 6; a start of 0 finds nothing.
    EXPECT_EQ(PosEx("c", "abcabc"), 3);
    EXPECT_EQ(PosEx("c", "abcabc", 4), 6);
    EXPECT_EQ(PosEx("c", "abcabc", 0), 0);
    EXPECT_EQ(PosEx("x", "abc"), 0);
    EXPECT_EQ(PosLast("c", "abcabc"), 6);
    // Index 0 is outside the 1-based range and gives NUL.
    EXPECT_EQ(CharEm("abc", 0), 0);
    EXPECT_EQ(CharEm("abc", 3), 'c');
}

}  // namespace

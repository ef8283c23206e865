// Command texts: ASCII reduction, member values as text, duplicates, bad input.
#include <gtest/gtest.h>

#include <clocale>

#include "rest/NerraJsonCommand.h"
#include "rest/NerraTextUtf.h"

namespace nerra::rest {
namespace {

// Checks the command-text helpers: ToUsAscii's best-fit reduction of UTF-16 text, and
// ParseCommandText's parse of a JSON object whose members read back as text through Value, Text
// and Objects. It also covers how non-object, malformed and very deeply nested inputs are treated.
// Each test feeds fixed inputs and compares them with expected strings, so the expected values
// state the rules: accents drop to base letters, a character with no fit becomes one "?", and a
// duplicated member keeps its first value.
TEST(JsonCommand, UsAsciiBestFitDoesNotDependOnTheLocale) {
    const std::pair<std::u16string, std::string> cases[] = {
        {u"Impress\u00E3o ma\u00E7\u00E3 \u00C9\u00C7\u00D1\u00FC\u0160\u0141", "Impressao maca ECNuSL"},
        {u"\u20AC \u00DF \u00E6 \u4E2D", "? ? ? ?"},
        {u"\U0001F600x", "?x"},  // one character, one "?"
        {u"\\u00e3\t~", "\\u00e3\t~"},
    };
    // Each case runs under both locales, so a result that changed with LC_ALL would fail here.
    for (const char* locale : {"C", "C.UTF-8"}) {
        std::setlocale(LC_ALL, locale);
        for (const auto& [text, ascii] : cases) EXPECT_EQ(ToUsAscii(text), ascii);
    }
    // setlocale changes process-wide state, so it is put back to "C" for the tests that run after
    // this one.
    std::setlocale(LC_ALL, "C");
}

TEST(JsonCommand, MemberValuesAsText) {
    const auto object = ParseCommandText(
        u"{\"s\":\"a\\u00e3\\/\",\"i\":-12,\"d\":1.5,\"t\":true,\"f\":false,\"n\":null,\"a\":[1],\"o\":{},"
        u"\"dup\":\"first\",\"dup\":\"second\"}");
    ASSERT_TRUE(object);
    const std::pair<const char*, std::u16string> cases[] = {
        {"s", u"a\u00E3/"}, {"i", u"-12"}, {"d", u"1.5"}, {"t", u"true"},    {"f", u"false"},
        {"n", u"null"},     {"a", u""},    {"o", u""},    {"dup", u"first"},
    };
    // Arrays and objects read as empty text, null reads as "null", and the duplicated name "dup"
    // yields its first value.
    for (const auto& [name, text] : cases) EXPECT_EQ(object->Value(name), text) << name;
    // Numbers in the system's general format: fixed from 0.00001 to 15 integer digits, else an
    // exponent without "+" or leading zeros.
    const std::pair<const char16_t*, std::u16string> numeros[] = {
        {u"1E20", u"1E20"},
        {u"1.5e-7", u"1.5E-7"},
        {u"-2.5E-6", u"-2.5E-6"},
        {u"0.000015", u"0.000015"},
        {u"0.1", u"0.1"},
        {u"1.0", u"1"},
        {u"123.456", u"123.456"},
        {u"1e15", u"1E15"},
        {u"123456789012345.0", u"123456789012345"},
        {u"99999999999999999999", u"1E20"},
        {u"1.23456789012345678", u"1.23456789012346"},
        {u"-0.0", u"0"},
        {u"12345678901234567", u"12345678901234567"},
    };
    // Each number is parsed alone and read back: 99999999999999999999 has 20 integer digits, more
    // than 15, so it prints as 1E20; 1.23456789012345678 rounds to 1.23456789012346; a whole
    // number with no point, such as 12345678901234567, keeps all its digits.
    for (const auto& [json, text] : numeros)
        EXPECT_EQ(ParseCommandText(u"{\"n\":" + std::u16string(json) + u"}")->Value("n"), text)
            << Utf16ToUtf8(json);
    EXPECT_FALSE(object->Text("S"));  // names are case-sensitive
    // Value throws for a missing name, where Text gives an empty result; Objects throws when the
    // member holds a string.
    EXPECT_THROW(object->Value("ausente"), nerra::Exception);
    EXPECT_THROW(object->Objects("s"), nerra::Exception);
    // A list with an element that is not an object fails whole, not with the elements skipped.
    const auto lista = ParseCommandText(u"{\"l\":[{\"NOME\":\"A\"},1,{\"NOME\":\"B\"}],\"v\":[]}");
    ASSERT_TRUE(lista);
    EXPECT_THROW(lista->Objects("l"), EInvalidCast);
    // An empty array gives an empty list rather than an exception.
    EXPECT_TRUE(lista->Objects("v").empty());
}

TEST(JsonCommand, TextsThatAreNotObjects) {
    // Empty text, plain words, truncated JSON and a lone surrogate escape all give an empty result
    // rather than throwing.
    for (const char16_t* text : {u"", u"letras", u"{\"a\":", u"{\"a\":\"\\uD800\"}"})
        EXPECT_FALSE(ParseCommandText(text)) << Utf16ToUtf8(text);
    // Well-formed JSON whose top level is not an object throws EInvalidCast instead, and its
    // message is checked exactly.
    for (const char16_t* text : {u"[1]", u"1", u"\"s\"", u"true", u"null"}) {
        try {
            ParseCommandText(text);
            ADD_FAILURE() << Utf16ToUtf8(text);
        } catch (const EInvalidCast& error) {
            EXPECT_STREQ(error.what(), "Invalid class typecast");
        }
    }
}

TEST(JsonCommand, DeepNestingIsHandledWithoutRecursion) {
    const size_t depth = 1'000'000;
    const std::u16string nested = std::u16string(depth, u'[') + std::u16string(depth, u']');
    // A million nested arrays at the top level fail only because they are not an object; the parse
    // does not run out of stack.
    EXPECT_THROW(ParseCommandText(nested), EInvalidCast);
    const std::u16string inObject = u"{\"a\":" + nested + u"}";
    const auto object = ParseCommandText(inObject);
    ASSERT_TRUE(object);
    // The same nesting as a member value parses, and like any array it reads as empty text.
    EXPECT_EQ(object->Value("a"), u"");
}

}  // namespace
}  // namespace nerra::rest

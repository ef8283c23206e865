/*
 * Tests the free helpers in NerraUtils: file logging with WriteToTXT and WriteLog, rendering of
 * control bytes, loading and freeing shared libraries through dlopen, path and error-code helpers,
 * padding, number-to-text and byte conversions, text filters and predicates, Brazilian number
 * formatting, and splitting delimited text. Most tests run tables of cases and stream the input
 * into the failure message, so a failing row is named. File tests work inside a TempDir, so each
 * one starts from an empty folder.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "device/DeviceTestUtil.h"
#include "device/NerraUtils.h"

using namespace nerra;
using nerra::testing::FileExists;
using nerra::testing::ReadFile;
using nerra::testing::TempDir;
using nerra::testing::WriteFile;

// Logging ---------------------------------------------------------------------------------

TEST(WriteToTXT, AppendsOrCreatesAnew) {
    TempDir tmp;
    std::string f = tmp / "a.txt";
    WriteToTXT(f, "abc", true, false);
    // The fourth argument adds "\r\n" after the data, so only the second write ends with a line
    // break.
    WriteToTXT(f, "def", true, true);
    EXPECT_EQ(ReadFile(f), "abcdef\r\n");
    WriteToTXT(f, "new", false, false);  // AppendIfExists false empties what was there
    EXPECT_EQ(ReadFile(f), "new");
    WriteToTXT(f, "", false, true);  // an existing file and no data: nothing happens
    EXPECT_EQ(ReadFile(f), "new");
    WriteToTXT("", "ignored", true, true);  // no file name: nothing happens
}

TEST(WriteToTXT, CreatesTheFolderOnlyWhenAsked) {
    TempDir tmp;
    std::string f = tmp / "x/y/z.txt";
    try {
        // With the fifth argument false, missing folders are not created. The write raises
        // EInOutError carrying ENOENT and the system's text for it, and nothing is left on disk.
        WriteToTXT(f, "abc", true, false, false);
        FAIL() << "expected EInOutError";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Code(), ENOENT);
        EXPECT_STREQ(e.what(), "No such file or directory");
        EXPECT_STREQ(e.ClassName(), "EInOutError");
    }
    EXPECT_FALSE(FileExists(tmp / "x"));
    // With the fifth argument true, x/y is created before the write.
    WriteToTXT(f, "abc", true, false, true);
    EXPECT_EQ(ReadFile(f), "abc");
}

TEST(WriteLog, OneLinePerCallAndNeverRaises) {
    TempDir tmp;
    std::string f = tmp / "log.txt";
    WriteLog(f, "");  // a new file gets a bare line break
    EXPECT_EQ(ReadFile(f), "\r\n");
    WriteLog(f, "");  // an existing one gets nothing
    EXPECT_EQ(ReadFile(f), "\r\n");
    // The literal is split so that "A" is not read into the hex escape; "\x02A" would be a single
    // escape. A true third argument renders control bytes by name ([STX]), while false writes them
    // raw. Each call ends its line with "\r\n".
    WriteLog(f,
             "\x02"
             "A",
             true);
    WriteLog(f,
             "\x02"
             "A",
             false);
    EXPECT_EQ(ReadFile(f),
              "\r\n[STX]A\r\n\x02"
              "A\r\n");

    // A missing folder and a folder in place of the file: nothing written, nothing raised.
    EXPECT_NO_THROW(WriteLog(tmp / "nao/existe/log.txt", "x"));
    EXPECT_FALSE(FileExists(tmp / "nao"));
    // A folder standing where the file should be is also ignored silently.
    EXPECT_NO_THROW(WriteLog(tmp.path().string(), "x"));
    EXPECT_NO_THROW(WriteLog("", "x"));
}

TEST(TranslateUnprintable, RendersEveryByte) {
    // The whole table: named control bytes, printable ASCII as is, any other byte as its number.
    std::string expected;
    const char* names[32] = {"[NUL]", "[SOH]", "[STX]", "[ETX]", "[4]",  "[ENQ]", "[ACK]", "[7]",
                             "[BS]",  "[TAB]", "[LF]",  "[11]",  "[FF]", "[CR]",  "[14]",  "[15]",
                             "[16]",  "[WAK]", "[18]",  "[19]",  "[20]", "[NAK]", "[22]",  "[23]",
                             "[24]",  "[25]",  "[26]",  "[ESC]", "[FS]", "[GS]",  "[30]",  "[31]"};
    // The loop builds the expected text from the same three rules as the table above, for all 256
    // byte values.
    Bytes all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
        if (b < 32)
            expected += names[b];
        else if (b <= 126)
            expected += static_cast<char>(b);
        else
            expected += "[" + std::to_string(b) + "]";
    }
    EXPECT_EQ(TranslateUnprintable(all), expected);
    // Worked example: \x02 gives [STX], \r\n gives [CR][LF], and \xC8 (200) gives [200].
    EXPECT_EQ(TranslateUnprintable(Bytes("\x02"
                                         "A\r\n\xC8")),
              "[STX]A[CR][LF][200]");
    EXPECT_EQ(TranslateUnprintable(""), "");
}

// Library loading -------------------------------------------------------------------------

TEST(FunctionDetect, FindsFunctionsOfLoadableLibraries) {
    // entry is preset to a non-null value, so the checks show that a failure writes nullptr.
    void* entry = reinterpret_cast<void*>(1);
    ASSERT_TRUE(FunctionDetect("libm.so.6", "cos", entry));
    ASSERT_NE(entry, nullptr);
    auto cosine = reinterpret_cast<double (*)(double)>(entry);
    // cos(0) = 1 confirms that the pointer is the real function.
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);

    EXPECT_FALSE(FunctionDetect("libm.so.6", "nao_existe_esta_funcao", entry));
    EXPECT_EQ(entry, nullptr);
    entry = reinterpret_cast<void*>(1);
    EXPECT_FALSE(FunctionDetect("libNaoExiste.so", "f", entry));
    EXPECT_EQ(entry, nullptr);
}

// A library loaded by FunctionDetect is freed by UnLoadLibrary; one never loaded is left alone.
TEST(UnLoadLibrary, FreesOnlyWhatIsLoaded) {
    // A library that was never loaded still counts as freed.
    EXPECT_TRUE(UnLoadLibrary("libNaoExiste.so"));

    // A private copy of a small system library, so unloading it touches nothing else.
    const char* candidates[] = {"/lib/x86_64-linux-gnu/libutil.so.1",
                                "/usr/lib/x86_64-linux-gnu/libutil.so.1", "/lib/x86_64-linux-gnu/libdl.so.2",
                                "/usr/lib/x86_64-linux-gnu/libdl.so.2"};
    std::string source;
    // Takes the first candidate that exists, and skips the test when none does.
    for (const char* c : candidates)
        if (FileExists(c)) {
            source = c;
            break;
        }
    if (source.empty()) GTEST_SKIP() << "no small system library to copy";
    TempDir tmp;
    std::string copy = tmp / "libnerra_copia.so";
    // Copied under a new path, the copy is a distinct library to dlopen. Its load state can be
    // probed without touching the system copy.
    std::filesystem::copy_file(source, copy);

    // RTLD_NOLOAD gives a handle only for a library that is already loaded, so nullptr here means
    // the copy is not loaded yet.
    EXPECT_EQ(dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    void* entry = nullptr;
    FunctionDetect(copy, "nao_existe", entry);  // loads it, whatever the function
    void* probe = dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(probe, nullptr) << "the library should be loaded";
    // The probe added a reference of its own. Releasing it leaves only FunctionDetect's reference,
    // so UnLoadLibrary can unload the copy fully.
    dlclose(probe);
    EXPECT_TRUE(UnLoadLibrary(copy));
    EXPECT_EQ(dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library should be freed";
    EXPECT_TRUE(UnLoadLibrary(copy));  // no longer loaded: nothing to do
}

TEST(ApplicationPath, IsTheExecutablesFolder) {
    std::string path = ApplicationPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), '/');
    EXPECT_EQ(path.front(), '/');
    // The path starts and ends with "/", and the test binary test_device is inside it.
    EXPECT_TRUE(std::filesystem::exists(path + "test_device"));
}

TEST(PathWithDelim, AddsOneSlash) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {{"", ""},           {"   ", ""},         {"/tmp", "/tmp/"},
                 {"/tmp/", "/tmp/"}, {" /a b ", "/a b/"}, {"rel", "rel/"}};
    for (auto& c : cases) EXPECT_EQ(PathWithDelim(c.in), c.out) << "'" << c.in << "'";
}

TEST(GetLastErrorAsHexaStr, EightUpperCaseDigits) {
    EXPECT_EQ(GetLastErrorAsHexaStr(0x2A), "0000002A");
    // The value is shown as eight upper-case hex digits, so -1 appears as its 32-bit form. With no
    // argument, errno is read.
    EXPECT_EQ(GetLastErrorAsHexaStr(-1), "FFFFFFFF");
    errno = ENOENT;
    EXPECT_EQ(GetLastErrorAsHexaStr(), "00000002");
}

// Text and byte-string helpers ------------------------------------------------------------

TEST(Pad, LeftRightCenter) {
    struct {
        const char* s;
        int n;
        char fill;
        const char* left;
        const char* right;
        const char* center;
    } cases[] = {
        {"abc", 5, ' ', "  abc", "abc  ", " abc "},
        {"abc", 6, '*', "***abc", "abc***", "*abc**"},
        {"abcdefg", 5, ' ', "abcde", "abcde", "abcde"},  // cut on the right, never the left
        {"abc", 3, '-', "abc", "abc", "abc"},
        {"", 2, '0', "00", "00", "00"},
        {"abc", 0, ' ', "", "", ""},
        {"abc", -1, ' ', "", "", ""},
    };
    for (auto& c : cases) {
        EXPECT_EQ(PadLeft(c.s, c.n, c.fill), c.left) << c.s << "/" << c.n;
        EXPECT_EQ(PadLeftA(c.s, c.n, c.fill), c.left) << c.s << "/" << c.n;
        EXPECT_EQ(PadRight(c.s, c.n, c.fill), c.right) << c.s << "/" << c.n;
        EXPECT_EQ(PadRightA(c.s, c.n, c.fill), c.right) << c.s << "/" << c.n;
        EXPECT_EQ(PadCenterA(c.s, c.n, c.fill), c.center) << c.s << "/" << c.n;
    }
    // The u16string overloads count UTF-16 units. "ção" is three units, so padding to 5 adds two
    // spaces and cutting to 2 keeps "çã".
    EXPECT_EQ(PadLeft(std::u16string(u"ção"), 5), u"  ção");
    EXPECT_EQ(PadRight(std::u16string(u"ção"), 2), u"çã");
    EXPECT_EQ(Space(3), "   ");
    EXPECT_EQ(Space(-2), "");
}

TEST(Zeros, PoemZerosAndIntToStrZero) {
    // Poem_Zeros trims, then pads with zeros on the left, and keeps the leading characters of a
    // text that is too long. IntToStrZero cuts the same way: 12345 at 3 gives "123".
    EXPECT_EQ(Poem_Zeros(" 12 ", 5), "00012");
    EXPECT_EQ(Poem_Zeros("123456", 3), "123");
    EXPECT_EQ(IntToStrZero(12345, 3), "123");
    EXPECT_EQ(IntToStrZero(7, 4), "0007");
    EXPECT_EQ(IntToStrZero(0, 1), "0");
}

TEST(IntToLEStr, LeastSignificantFirst) {
    struct {
        int64_t n;
        int bytes;
        Bytes out;
    } cases[] = {
        {258, 2, Bytes("\x02\x01", 2)},
        {0, 2, Bytes("\x00\x00", 2)},
        {-1, 2, Bytes("\xFF\xFF", 2)},
        {-2, 4, Bytes("\xFE\xFF\xFF\xFF", 4)},
        {0x123456, 3, Bytes("\x56\x34\x12", 3)},
        {65, 1, Bytes("A")},
        {1, 0, Bytes()},
    };
    for (auto& c : cases) EXPECT_EQ(IntToLEStr(c.n, c.bytes), c.out) << c.n;
    // Without a count, 258 still comes out as two bytes.
    EXPECT_EQ(IntToLEStr(258), Bytes("\x02\x01", 2));
    EXPECT_EQ(AnsiChr(200), '\xC8');
}

TEST(Binary, IntToBinBinToIntAndBits) {
    // IntToBin pads with zeros to the given width. BinToInt of an empty string is 0.
    EXPECT_EQ(IntToBin(5, 8), "00000101");
    EXPECT_EQ(IntToBin(255, 8), "11111111");
    EXPECT_EQ(IntToBin(0, 3), "000");
    EXPECT_EQ(BinToInt("00000101"), 5);
    EXPECT_EQ(BinToInt("1000"), 8);
    EXPECT_EQ(BinToInt(""), 0);
    EXPECT_EQ(BinToInt("000"), 0);
    for (int64_t n : {0, 1, 6, 170, 1023}) EXPECT_EQ(BinToInt(IntToBin(n, 12)), n);

    uint64_t v = 0;
    SetBit(v, 0);
    SetBit(v, 7);
    // Bits 0 and 7 set give 1 + 128 = 129 = 0x81. Bit 64 is outside the 64-bit value and tests
    // false.
    EXPECT_EQ(v, 0x81u);
    EXPECT_TRUE(TestBit(v, 7));
    EXPECT_FALSE(TestBit(v, 6));
    EXPECT_FALSE(TestBit(v, 64));
}

TEST(TextHelpers, SearchAndFilter) {
    // PosLast gives the 1-based position of the last match: the last "ab" in "abcab" starts at
    // index 3, so the result is 4. 0 means no match, and an empty needle never matches.
    EXPECT_EQ(PosLast("ab", "abcab"), 4);
    EXPECT_EQ(PosLast("x", "abc"), 0);
    EXPECT_EQ(PosLast("", "abc"), 0);
    EXPECT_EQ(OnlyNumber("R$ 1.234,56"), "123456");
    EXPECT_EQ(OnlyAlphaNum("a-b_c 1ç2"), "abc12");
    // Only digits and dots are kept, so the colon drops out and the port runs into the address.
    EXPECT_EQ(OnlyCharsInSet("192.168.0.1:9100", "0123456789."), "192.168.0.19100");
    EXPECT_EQ(Trim(" \t\r\nabc \x01"), "abc");
    EXPECT_EQ(TrimBlanks(" \t a b\r\n"), "a b");
    EXPECT_EQ(TrimBlanks(" \t "), "");
    // Items are trimmed and empty ones are dropped. The trailing "\r\n" leaves no item.
    EXPECT_EQ(CommaItems(" a, ,b c ,,\r\n"), (std::vector<std::string>{"a", "b c"}));
    EXPECT_EQ(CommaItems(""), std::vector<std::string>{});
    EXPECT_EQ(JoinCommas({"a", "b c"}), "a,b c");
    // Only ASCII letters change case. The bytes of ç are left as they are.
    EXPECT_EQ(UpperCase("raw:Caixa ç"), "RAW:CAIXA ç");
    EXPECT_EQ(LowerCase("ABC Ç"), "abc Ç");
    EXPECT_TRUE(EstaVazio(""));
    // EstaVazio is true only for a string of length 0, since a space counts as content.
    EXPECT_FALSE(EstaVazio(" "));
    EXPECT_TRUE(NaoEstaVazio(" "));
    EXPECT_EQ(NerraStr("Porta não definida"), "Porta não definida");
}

TEST(TextHelpers, Predicates) {
    struct {
        const char* s;
        bool number, hexa, alphaNum, binary;
    } cases[] = {
        {"", false, true, true, true},      {"0101", true, true, true, true},
        {"123", true, true, true, false},   {"1A2f", false, true, true, false},
        {"1G", false, false, true, false},  {"a b", false, false, false, false},
        {"-1", false, false, false, false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(StrIsNumber(c.s), c.number) << c.s;
        EXPECT_EQ(StrIsHexa(c.s), c.hexa) << c.s;
        EXPECT_EQ(StrIsAlphaNum(c.s), c.alphaNum) << c.s;
        EXPECT_EQ(StrIsBinary(c.s), c.binary) << c.s;
    }
}

TEST(TextHelpers, StrIsBase64) {
    struct {
        const char* s;
        bool ok;
    } cases[] = {
        {"QUJD", true},  {"QUI=", true},    {"QQ==", true},  {"a+/9", true},
        {"", false},     {"QUJ", false},    {"Q===", false}, {"QU=D", false},
        {"QU D", false}, {"QUJD\n", false}, {"====", false}, {"QUJDQQ==", true},
    };
    for (auto& c : cases) EXPECT_EQ(StrIsBase64(c.s), c.ok) << c.s;
}

TEST(FloatFormat, MaskAndBrazilianSeparators) {
    // The default mask has a thousands separator and two decimals. A negative decimal count gives
    // "0".
    EXPECT_EQ(FloatMask(), ",0.00");
    EXPECT_EQ(FloatMask(3, false), "0.000");
    EXPECT_EQ(FloatMask(0), "0");
    EXPECT_EQ(FloatMask(-1, true), "0");
    struct {
        double n;
        const char* mask;
        const char* out;
    } cases[] = {
        {1234.5, "", "1.234,50"},
        {0.5, "", "0,50"},
        {0, "", "0,00"},
        {-1234567.891, "", "-1.234.567,89"},
        {1234.5, "0.00", "1234,50"},
        {2.5, "0", "3"},  // halves round away from zero
        {0.125, ",0.00", "0,13"},
        {-0.001, ",0.00", "0,00"},  // no negative zero
        {999.999, ",0.00", "1.000,00"},
        {12.3, "0.0##", "12,3"},
        {12.3456, "0.0##", "12,346"},
        {1000000, ",0", "1.000.000"},
    };
    for (auto& c : cases) EXPECT_EQ(FormatFloatBr(c.n, c.mask), c.out) << c.n << " " << c.mask;
}

TEST(AddDelimitedTextToList, SplitsHonouringQuotes) {
    struct {
        const char* text;
        char delimiter;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", ',', {}},
        {"a,b,c", ',', {"a", "b", "c"}},
        {"a,,b", ',', {"a", "", "b"}},
        {"a,", ',', {"a", ""}},
        {" a , b ", ',', {" a ", " b "}},
        {"\"a,b\",c", ',', {"a,b", "c"}},
        {"\"a\"\"b\";c", ';', {"a\"b", "c"}},
        {"x|y", '|', {"x", "y"}},
    };
    for (auto& c : cases) {
        // The list starts with "antes", so the checks show that pieces are appended and that the
        // return value counts only the new ones. A quoted field may hold the delimiter, and a
        // doubled quote inside it yields one quote. Spaces are kept, and a trailing delimiter adds
        // a final empty piece.
        std::vector<std::string> list{"antes"};
        int n = AddDelimitedTextToList(c.text, c.delimiter, list);
        EXPECT_EQ(n, static_cast<int>(c.pieces.size())) << c.text;
        std::vector<std::string> expected{"antes"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(list, expected) << c.text;
    }
}

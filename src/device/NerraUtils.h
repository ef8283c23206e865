#pragma once
// Free routines shared by the device port, the scale and the POS printer: the log writer,
// control-byte rendering, run-time library loading and small text and byte-string helpers.
// Positions count from 1 where a routine answers a position. They keep no state.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/NerraException.h"

namespace nerra {

// File and device-node errors: the system's errno and its text ("No such file or directory").
class EInOutError : public Exception {
public:
    EInOutError(int code, const std::string& message) : Exception(message), fCode(code) {}
    int Code() const noexcept { return fCode; }
    const char* ClassName() const noexcept override { return "EInOutError"; }
    [[noreturn]] void Raise() const override { throw *this; }

private:
    int fCode;
};
// The EInOutError for an errno value, with the system's text for it.
EInOutError InOutError(int code);

using Bytes = std::string;  // one byte per character, as sent to and received from devices

// Logging ---------------------------------------------------------------------------------
void WriteToTXT(const std::string& fileName, const Bytes& data, bool AppendIfExists = true,
                bool AddLineBreak = false, bool ForceDirectory = false);
void WriteLog(const std::string& fileName, const Bytes& data, bool Traduz = false) noexcept;
std::string TranslateUnprintable(const Bytes& data);
// The time stamp of log lines: local time "dd/mm hh:nn:ss:zzz", or "dd/mm/yy hh:nn:ss:zzz".
std::string LogTimeStamp(bool withYear = false);

// Library loading -------------------------------------------------------------------------
bool FunctionDetect(const std::string& libraryName, const std::string& functionName, void*& entryPoint);
bool UnLoadLibrary(const std::string& libraryName);
std::string ApplicationPath();  // the executable's folder, ending with '/'
std::string PathWithDelim(const std::string& path);
std::string GetLastErrorAsHexaStr(int code = 0);

// Text and byte-string helpers ------------------------------------------------------------
inline const std::string& NerraStr(const std::string& s) {
    return s;
}
std::string PadRight(const std::string& s, int n, char fill = ' ');
std::u16string PadRight(const std::u16string& s, int n, char16_t fill = u' ');
Bytes PadRightA(const Bytes& s, int n, char fill = ' ');
std::string PadLeft(const std::string& s, int n, char fill = ' ');
std::u16string PadLeft(const std::u16string& s, int n, char16_t fill = u' ');
Bytes PadLeftA(const Bytes& s, int n, char fill = ' ');
Bytes PadCenterA(const Bytes& s, int n, char fill = ' ');
std::string Space(int n);
std::string Poem_Zeros(const std::string& s, int n);
std::string IntToStrZero(int64_t number, int n);
inline char AnsiChr(int n) {
    return static_cast<char>(static_cast<unsigned char>(n));
}
Bytes IntToLEStr(int64_t number, int bytes = 2);
std::string IntToBin(int64_t number, int digits);
int64_t BinToInt(const std::string& s);
bool TestBit(uint64_t value, int bit);
void SetBit(uint64_t& value, int bit);
int PosLast(const std::string& sub, const std::string& s);
bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);
// The whole text as a 32-bit decimal integer with an optional sign, and nothing else (no
// blanks); callers that accept blanks trim first.
std::optional<int> InteiroDecimal(std::string_view s);
std::string OnlyNumber(const std::string& s);
std::string OnlyAlphaNum(const std::string& s);
std::string OnlyCharsInSet(const std::string& s, const std::string& set);
bool StrIsNumber(const std::string& s);
bool StrIsHexa(const std::string& s);
bool StrIsAlphaNum(const std::string& s);
bool StrIsBinary(const std::string& s);
bool StrIsBase64(const std::string& s);
inline bool EstaVazio(const std::string& s) {
    return s.empty();
}
inline bool NaoEstaVazio(const std::string& s) {
    return !s.empty();
}
std::string FloatMask(int decimals = 2, bool thousands = true);
std::string FormatFloatBr(double number, const std::string& mask = "");
int AddDelimitedTextToList(const std::string& text, char delimiter, std::vector<std::string>& list,
                           char quote = '"');

// Trimmed copy (blanks and control characters at both ends, like the run-time library's Trim).
std::string Trim(const std::string& s);
// `s` without blanks, tabs and line ends at either end: header values and settings items.
std::string_view TrimBlanks(std::string_view s);
// The non-empty items of a comma-separated list, each without blanks at its ends; and back.
std::vector<std::string> CommaItems(std::string_view list);
std::string JoinCommas(const std::vector<std::string>& items);
std::string UpperCase(std::string_view s);  // ASCII letters only
std::string LowerCase(std::string_view s);  // ASCII letters only

}  // namespace nerra

#pragma once
// Text conversions every layer shares: UTF-8 to and from UTF-16 (REST arguments and replies
// count UTF-16 units), one UTF-8 character at a time, and code page 1252 (the "ANSI" page).
#include <cstddef>
#include <string>
#include <string_view>

namespace nerra {

inline constexpr char32_t kCaractereSubstituto = 0xFFFD;

// Invalid UTF-8 sequences become U+FFFD, one per offending byte, so nothing is dropped silently.
std::u16string Utf8ToUtf16(std::string_view bytes);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Decodes one UTF-8 character at `pos`; answers its length, or 0 for a malformed, overlong,
// surrogate or truncated sequence.
std::size_t LerUtf8(std::string_view texto, std::size_t pos, char32_t& caractere);
void AcrescentarUtf8(std::string& saida, char32_t caractere);

// Code page 1252 bytes 80..9F and the characters they stand for; 0 marks the five bytes the page
// leaves undefined. Every other byte is the Unicode character of the same value.
inline constexpr char16_t kCp1252De80a9F[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The byte of a character in code page 1252, or -1 when the page has none.
int UnicodeParaCp1252(char32_t caractere);

}  // namespace nerra

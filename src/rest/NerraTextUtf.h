#pragma once
// Conversions between UTF-8 bytes and UTF-16 text. REST arguments and replies are UTF-16,
// because the methods and the reply escapes count UTF-16 code units.
#include <string>
#include <string_view>

namespace nerra::rest {

// Invalid UTF-8 sequences become U+FFFD, one per offending byte, so nothing is dropped silently.
std::u16string Utf8ToUtf16(std::string_view bytes);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace nerra::rest

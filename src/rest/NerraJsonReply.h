#pragma once
// The REST reply bodies. Their escaping is the wire format's own ("/" as "\/", other characters
// outside printable 7-bit ASCII as "\u" and four upper-case hex digits of the UTF-16 unit), so
// every body is pure 7-bit ASCII and a general JSON library would not write it the same way.
#include <string>
#include <string_view>

namespace nerra::rest {

// The JSON string literal of a text, quotes included.
std::string JsonQuote(std::u16string_view text);
// {"result":["<reply>"]}
std::string ResultEnvelope(std::u16string_view reply);
// {"error":"<message>"}
std::string ErrorEnvelope(std::u16string_view message);
std::string ErrorEnvelope(std::string_view utf8Message);

}  // namespace nerra::rest

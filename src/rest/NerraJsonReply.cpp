/*
 * Writes the REST reply bodies. JsonQuote passes each UTF-16 unit of the text to AppendEscaped,
 * which gives the named characters their short escape and sends other units outside 32..127 to
 * AppendUnicodeEscape. The two envelopes wrap one quoted text in the fixed result or error shape.
 */
#include "rest/NerraJsonReply.h"

#include "rest/NerraTextUtf.h"

namespace nerra::rest {

namespace {

void AppendUnicodeEscape(std::string& out, char16_t unit) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
}

void AppendEscaped(std::string& out, char16_t c) {
    switch (c) {
        case u'"':
            out += "\\\"";
            return;
        case u'\\':
            out += "\\\\";
            return;
        case u'/':
            out += "\\/";
            return;
        case u'\b':
            out += "\\b";
            return;
        case u'\t':
            out += "\\t";
            return;
        case u'\n':
            out += "\\n";
            return;
        case u'\f':
            out += "\\f";
            return;
        case u'\r':
            out += "\\r";
            return;
        default:
            break;
    }
    if (c < 32 || c > 127) {
        AppendUnicodeEscape(out, c);
    } else {
        out.push_back(static_cast<char>(c));
    }
}

}  // namespace

std::string JsonQuote(std::u16string_view text) {
    std::string out;
    // Room for the quotes and one byte per unit; escapes grow the string past this.
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (char16_t c : text) AppendEscaped(out, c);
    out.push_back('"');
    return out;
}

std::string ResultEnvelope(std::u16string_view reply) {
    return "{\"result\":[" + JsonQuote(reply) + "]}";
}

std::string ErrorEnvelope(std::u16string_view message) {
    return "{\"error\":" + JsonQuote(message) + "}";
}

std::string ErrorEnvelope(std::string_view utf8Message) {
    return ErrorEnvelope(Utf8ToUtf16(utf8Message));
}

}  // namespace nerra::rest

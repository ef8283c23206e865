/*
 * Converts between UTF-8 bytes and UTF-16 text, writing U+FFFD for anything that cannot be
 * converted instead of failing. `Utf8ToUtf16` decodes one sequence at a time. On a bad lead, a
 * short or broken sequence, or an invalid value it emits one replacement and resumes at the next
 * byte. `Utf16ToUtf8` joins surrogate pairs, turns lone surrogates into U+FFFD and encodes each
 * value with `AppendUtf8`.
 */
#include "rest/NerraTextUtf.h"

namespace nerra::rest {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length and first-byte payload of the sequence a lead byte opens, 0 for an invalid lead.
int SequenceLength(unsigned char c, char32_t& value) {
    // C0 and C1 are left out because they could only open overlong two-byte forms; F5 and above
    // are left out because they would open values past U+10FFFF.
    if (c < 0x80) { value = c; return 1; }
    if (c >= 0xC2 && c <= 0xDF) { value = c & 0x1F; return 2; }
    if (c >= 0xE0 && c <= 0xEF) { value = c & 0x0F; return 3; }
    if (c >= 0xF0 && c <= 0xF4) { value = c & 0x07; return 4; }
    return 0;
}

bool IsValidScalar(char32_t cp, int length) {
    // Indexed by length: the smallest value that needs that many bytes. E0 80 80 decodes to 0,
    // below 0x800, so the overlong form is rejected.
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    return cp >= kMinimum[length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // U+1F600 becomes 0xF600 here, giving 0xD800+0x3D = D83D and 0xDC00+0x200 = DE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp = 0;
        const int length = SequenceLength(static_cast<unsigned char>(bytes[i]), cp);
        // A sequence cut off by the end of the input is invalid.
        bool valid = length > 0 && i + length <= bytes.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            valid = IsContinuation(c);
            // "é" is C3 A9: the lead gives 0x03, and (0x03<<6)|0x29 = 0xE9. A bad byte still
            // shifts in, but its value is then discarded.
            cp = (cp << 6) | (c & 0x3F);
        }
        if (valid && IsValidScalar(cp, length)) {
            AppendUtf16(out, cp);
            i += length;
        } else {
            out.push_back(kReplacement);
            // Advancing one byte re-reads what followed the bad lead, so E2 41 gives U+FFFD then
            // "A".
            ++i;
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D<<10) + 0x200 = 0x1F600, and the low unit is skipped.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A lone surrogate becomes U+FFFD, written as EF BF BD.
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

}  // namespace nerra::rest

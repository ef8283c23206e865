/*
 * Converts between UTF-8, UTF-16 and code page 1252: Utf8ToUtf16 walks the bytes with LerUtf8 and
 * writes each character with AcrescentarUtf16, while Utf16ToUtf8 pairs surrogates itself and
 * writes with AcrescentarUtf8.
 */
#include "device/NerraTexto.h"

namespace nerra {

namespace {

void AcrescentarUtf16(std::u16string& saida, char32_t c) {
    if (c < 0x10000) {
        saida.push_back(static_cast<char16_t>(c));
    } else {
        // Splits into a surrogate pair: U+1F600 leaves 0xF600, giving 0xD800+0x3D and
        // 0xDC00+0x200, so D83D DE00.
        c -= 0x10000;
        saida.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        saida.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

}  // namespace

// p must be below s.size(), since the first byte is read before any bounds check. Example: E2 82
// AC builds c as 0x2, then 0x82, then 0x20AC, and answers 3.
std::size_t LerUtf8(std::string_view s, std::size_t p, char32_t& c) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = b(p);
    std::size_t n;
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    // Lead bytes C0, C1, above F4 and stray continuation bytes 80..BF are refused outright.
    if (b0 >= 0xC2 && b0 <= 0xDF)
        n = 2, c = b0 & 0x1F;
    else if (b0 >= 0xE0 && b0 <= 0xEF)
        n = 3, c = b0 & 0x0F;
    else if (b0 >= 0xF0 && b0 <= 0xF4)
        n = 4, c = b0 & 0x07;
    else
        return 0;
    if (p + n > s.size()) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(p + i) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b(p + i) & 0x3F);
    }
    constexpr char32_t kMinimo[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF and
    // surrogates.
    if (c < kMinimo[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return n;
}

void AcrescentarUtf8(std::string& saida, char32_t c) {
    if (c < 0x80) {
        saida.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        saida.push_back(static_cast<char>(0xC0 | (c >> 6)));
        saida.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        saida.push_back(static_cast<char>(0xE0 | (c >> 12)));
        saida.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        saida.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        saida.push_back(static_cast<char>(0xF0 | (c >> 18)));
        saida.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        saida.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        saida.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::u16string Utf8ToUtf16(std::string_view bytes) {
    std::u16string saida;
    saida.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t c = 0;
        const std::size_t n = LerUtf8(bytes, i, c);
        // Only one byte is skipped, so decoding resumes at the next byte: a truncated E2 82 yields
        // two U+FFFD.
        if (n == 0) {
            saida.push_back(static_cast<char16_t>(kCaractereSubstituto));
            ++i;
        } else {
            AcrescentarUtf16(saida, c);
            i += n;
        }
    }
    return saida;
}

std::string Utf16ToUtf8(std::u16string_view texto) {
    std::string saida;
    saida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        char32_t c = texto[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < texto.size() && texto[i + 1] >= 0xDC00 &&
            texto[i + 1] <= 0xDFFF) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, consuming both
            // units.
            c = 0x10000 + ((c - 0xD800) << 10) + (texto[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kCaractereSubstituto;
        }
        AcrescentarUtf8(saida, c);
    }
    return saida;
}

int UnicodeParaCp1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    // Zero entries are skipped, so undefined bytes are never answered; anything outside 00..7F,
    // A0..FF and the table gives -1.
    for (int i = 0; i < 32; ++i)
        if (kCp1252De80a9F[i] != 0 && kCp1252De80a9F[i] == c) return 0x80 + i;
    return -1;
}

}  // namespace nerra

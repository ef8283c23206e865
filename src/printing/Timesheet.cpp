/*
 * Converts UTF-8 text to the code page 1252 characters that fit a byte width and back to UTF-8.
 * TColaboradorTable uses this to load and store employee names and codes. Load fills the table
 * from parsed member lists and either takes every item or leaves the table empty. FieldValue reads
 * a row by a field name compared without regard to case.
 */
#include "printing/Timesheet.h"

#include <iconv.h>

#include <cerrno>

namespace nerra::printing {

namespace {

// One iconv descriptor per thread and direction; opening one costs more than converting a name.
class Converter {
public:
    // iconv_open reports failure as (iconv_t)-1, so the check compares against that value rather
    // than null.
    Converter(const char* to, const char* from) : fCd(iconv_open(to, from)) {
        if (fCd == reinterpret_cast<iconv_t>(-1))
            throw Exception(std::string("Conversão de texto indisponível: ") + from + " -> " + to);
    }
    ~Converter() { iconv_close(fCd); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts one whole input; answers false when the input has no conversion.
    bool Convert(std::string_view in, std::string& out) {
        // Resets the descriptor's state, so a conversion that failed earlier leaves nothing behind
        // for this one.
        iconv(fCd, nullptr, nullptr, nullptr, nullptr);
        char buffer[64];
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        out.clear();
        while (srcLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            size_t rc = iconv(fCd, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<size_t>(dst - buffer));
            // E2BIG only means the 64-byte buffer filled up; the loop drains it and goes on. Any
            // other error rejects the whole input.
            if (rc == static_cast<size_t>(-1) && errno != E2BIG) return false;
        }
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        // A flush with no input writes out whatever the descriptor still holds at the end of the
        // text.
        iconv(fCd, nullptr, nullptr, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        return true;
    }

private:
    iconv_t fCd;
};

Converter& ToAnsi() {
    // One descriptor per thread because iconv keeps state between calls. TRANSLIT may turn one
    // character into several look-alike bytes.
    thread_local Converter converter("CP1252//TRANSLIT", "UTF-8");
    return converter;
}

Converter& FromAnsi() {
    thread_local Converter converter("UTF-8", "CP1252");
    return converter;
}

// Length of the UTF-8 sequence starting at `s[i]`, or 0 when the bytes there are not valid UTF-8.
size_t SequenceLength(std::string_view s, size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    // Example: bytes C3 A9 give lead C3, and C3 >> 5 is 6, so the length is 2; A9 & C0 is 80, so
    // the continuation byte is valid.
    size_t n = lead < 0x80           ? 1
               : (lead >> 5) == 0x6  ? 2
               : (lead >> 4) == 0xE  ? 3
               : (lead >> 3) == 0x1E ? 4
                                     : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

}  // namespace

std::string ToAnsiCut(std::string_view utf8, std::size_t width) {
    std::string result;
    std::string piece;
    for (size_t i = 0; i < utf8.size();) {
        size_t n = SequenceLength(utf8, i);
        // ASCII goes through unchanged. A byte that starts no valid sequence advances by one and
        // becomes "?".
        if (n == 1) {
            piece.assign(1, utf8[i]);
        } else if (n == 0 || !ToAnsi().Convert(utf8.substr(i, n), piece) || piece.empty()) {
            piece = "?";
        }
        i += n == 0 ? 1 : n;
        // A look-alike of several bytes ("fi" for a ligature) is kept whole or dropped whole.
        if (result.size() + piece.size() > width) break;
        result += piece;
    }
    return result;
}

std::string CutToAnsiWidth(std::string_view utf8, std::size_t width) {
    // The width counts code page 1252 bytes, not UTF-8 bytes: "é" takes one byte here and comes
    // back as two.
    std::string ansi = ToAnsiCut(utf8, width);
    std::string text;
    if (!FromAnsi().Convert(ansi, text)) return ansi;  // cannot happen: iconv only wrote 1252
    return text;
}

void TColaboradorTable::Clear() {
    fRows.clear();
}

void TColaboradorTable::Append(std::string_view nome, std::string_view codigo) {
    fRows.push_back(Row{CutToAnsiWidth(nome), CutToAnsiWidth(codigo)});
}

namespace {

const std::string* FindMember(const MembrosTexto& members, std::string_view name) {
    for (const auto& [key, value] : members)
        if (key == name) return &value;  // the first of duplicate members counts
    return nullptr;
}

const std::string& RequireMember(const MembrosTexto& members, std::string_view name, size_t index) {
    if (const std::string* value = FindMember(members, name)) return *value;
    // The item number in the message starts at 1.
    throw EColaboradores("COLABORADORES: o item " + std::to_string(index + 1) + " não tem o membro " +
                         std::string(name));
}

bool SameField(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only ASCII letters are folded, so "codigo" matches "CODIGO".
        auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

}  // namespace

void TColaboradorTable::Load(const std::vector<ColaboradorElemento>& colaboradores) {
    Clear();
    fRows.reserve(colaboradores.size());
    try {
        for (size_t i = 0; i < colaboradores.size(); ++i) {
            // A null element stands for an item that is not an object.
            if (!colaboradores[i])
                throw EColaboradores("COLABORADORES: o item " + std::to_string(i + 1) + " não é um objeto");
            const MembrosTexto& members = *colaboradores[i];
            Append(RequireMember(members, "NOME", i), RequireMember(members, "CODIGO", i));
        }
    } catch (...) {
        Clear();  // a half-filled table would print a partial list as if it were whole
        throw;
    }
}

bool TColaboradorTable::HasField(std::string_view field) {
    return SameField(field, "NOME") || SameField(field, "CODIGO");
}

const std::string& TColaboradorTable::FieldValue(std::size_t row, std::string_view field) const {
    // The row number in the message starts at 1.
    if (row >= fRows.size())
        throw EColaboradores("cdsColaborador: linha " + std::to_string(row + 1) + " inexistente");
    if (SameField(field, "NOME")) return fRows[row].NOME;
    if (SameField(field, "CODIGO")) return fRows[row].CODIGO;
    throw EColaboradores("cdsColaborador: campo desconhecido " + std::string(field));
}

}  // namespace nerra::printing

#include "rest/NerraJsonCommand.h"

#include <rapidjson/document.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rest/NerraTextUtf.h"

namespace nerra::rest {

struct TJsonObject::Document {
    // The pool allocator frees nothing per value, so a deeply nested text is released without
    // recursion; the iterative parser keeps parsing off the stack as well.
    rapidjson::Document json;
};

namespace {

const rapidjson::Value& AsValue(const void* value) {
    return *static_cast<const rapidjson::Value*>(value);
}

// Best-fit letters for U+00C0..U+017F; "?" where there is no plain letter.
constexpr std::string_view kLatin1Letters =
    "AAAAAA?CEEEEIIII"
    "DNOOOOO?OUUUUY??"
    "aaaaaa?ceeeeiiii"
    "dnooooo?ouuuuy?y";
constexpr std::string_view kLatinExtendedA =
    "AaAaAaCcCcCcCcDd"
    "DdEeEeEeEeEeGgGg"
    "GgGgHhHhIiIiIiIi"
    "Ii??JjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOo"
    "Oo??RrRrRrSsSsSs"
    "SsTtTtTtUuUuUuUu"
    "UuUuWwYyYZzZzZzs";

char BestFit(char16_t c) {
    if (c < 0x80) return static_cast<char>(c);
    if (c == 0xA0) return ' ';
    if (c >= 0xC0 && c <= 0xFF) return kLatin1Letters[c - 0xC0];
    if (c >= 0x100 && c <= 0x17F) return kLatinExtendedA[c - 0x100];
    return '?';
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// A double as the system's general number format writes it: up to 15 significant digits,
// fixed notation from 0.00001 up to 15 integer digits, scientific otherwise with an exponent
// that has no "+" and no leading zeros ("1E20", "1.5E-7"); the locale's decimal separator.
std::string GeneralNumberText(double value) {
    if (value == 0) return "0";  // JSON has no infinities or NaN, and rapidjson refuses overflow
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14E", std::fabs(value));  // d.ddddddddddddddE±xx
    std::string digits = std::string(1, buffer[0]) + std::string(buffer + 2, 14);
    const int exponent = std::atoi(std::strchr(buffer, 'E') + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const char point = *std::localeconv()->decimal_point;
    std::string text = value < 0 ? "-" : "";
    if (exponent < 15 && std::fabs(value) >= 0.00001) {
        if (exponent >= 0) {
            const size_t whole = static_cast<size_t>(exponent) + 1;
            if (digits.size() < whole) digits.append(whole - digits.size(), '0');
            text += digits.substr(0, whole);
            if (digits.size() > whole) text += point + digits.substr(whole);
        } else {
            text += std::string("0") + point + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        }
        return text;
    }
    text += digits.substr(0, 1);
    if (digits.size() > 1) text += point + digits.substr(1);
    return text + "E" + (exponent < 0 ? "-" : "") + std::to_string(std::abs(exponent));
}

std::string NumberText(const rapidjson::Value& value) {
    if (value.IsInt64()) return std::to_string(value.GetInt64());
    if (value.IsUint64()) return std::to_string(value.GetUint64());
    return GeneralNumberText(value.GetDouble());
}

std::u16string ValueText(const rapidjson::Value& value) {
    switch (value.GetType()) {
        case rapidjson::kStringType:
            return Utf8ToUtf16(std::string_view(value.GetString(), value.GetStringLength()));
        case rapidjson::kNumberType:
            return Utf8ToUtf16(NumberText(value));
        case rapidjson::kTrueType:
            return u"true";
        case rapidjson::kFalseType:
            return u"false";
        case rapidjson::kNullType:
            return u"null";
        default:
            return u"";
    }
}

// rapidjson's FindMember answers the first member of that name, which is the rule we need.
const rapidjson::Value* FindMember(const rapidjson::Value& object, std::string_view name) {
    const rapidjson::Value key(rapidjson::StringRef(name.data(), name.size()));
    const auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

}  // namespace

std::optional<std::u16string> TJsonObject::Text(std::string_view name) const {
    const rapidjson::Value* member = FindMember(AsValue(fValue), name);
    if (!member) return std::nullopt;
    return ValueText(*member);
}

std::u16string TJsonObject::Value(std::string_view name) const {
    auto text = Text(name);
    if (!text) throw nerra::Exception("Membro \"" + std::string(name) + "\" ausente");
    return *text;
}

std::vector<TJsonObject> TJsonObject::Objects(std::string_view name) const {
    const rapidjson::Value* member = FindMember(AsValue(fValue), name);
    if (!member || !member->IsArray())
        throw nerra::Exception("Membro \"" + std::string(name) + "\" ausente ou não é uma lista");
    std::vector<TJsonObject> objects;
    for (const auto& element : member->GetArray()) {
        if (!element.IsObject()) throw EInvalidCast("Invalid class typecast");
        objects.push_back(TJsonObject(fDocument, &element));
    }
    return objects;
}

std::string ToUsAscii(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A surrogate pair is one character and becomes one "?".
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) ++i;
        out.push_back(BestFit(text[i]));
    }
    return out;
}

std::optional<TJsonObject> ParseCommandText(std::u16string_view text) {
    const std::string bytes = ToUsAscii(text);
    auto document = std::make_shared<TJsonObject::Document>();
    document->json.Parse<rapidjson::kParseIterativeFlag>(bytes.data(), bytes.size());
    if (document->json.HasParseError()) return std::nullopt;
    if (!document->json.IsObject()) throw EInvalidCast("Invalid class typecast");
    const void* root = &document->json;
    return TJsonObject(std::move(document), root);
}

}  // namespace nerra::rest

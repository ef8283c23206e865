#pragma once
// Command texts: the single JSON argument of the scale and print methods. The text is reduced to
// 7-bit ASCII first (accented letters to their plain letter, anything else to "?"), so clients
// send other characters as JSON "\u" escapes. Members are looked up by exact name and the first
// of duplicate members counts.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/NerraException.h"

namespace nerra::rest {

// Raised when a command text parses but is not a JSON object, with the platform's message.
NERRA_DECLARE_EXCEPTION(EInvalidCast, Exception);

// A read-only JSON object of a parsed command text; copies share the parsed document.
class TJsonObject {
public:
    // The member's value as text: a string's content; a number in the system's number format;
    // "true", "false", "null"; the empty text for arrays and objects. Empty when there is no
    // such member.
    std::optional<std::u16string> Text(std::string_view name) const;
    // As Text, but a missing member raises, as reading an absent member does in the print jobs.
    std::u16string Value(std::string_view name) const;
    // The elements of an array member, in order, each an object. Raises when the member is
    // missing or not an array, and EInvalidCast when an element is not an object: a job must not
    // go on with part of its list.
    std::vector<TJsonObject> Objects(std::string_view name) const;

    struct Document;

private:
    friend std::optional<TJsonObject> ParseCommandText(std::u16string_view text);
    TJsonObject(std::shared_ptr<const Document> document, const void* value)
        : fDocument(std::move(document)), fValue(value) {}

    std::shared_ptr<const Document> fDocument;
    const void* fValue;  // a rapidjson value inside fDocument
};

// The 7-bit ASCII reduction applied before parsing (the system's US-ASCII best fit). It does not
// depend on the locale.
std::string ToUsAscii(std::u16string_view text);

// Reduces and parses a command text. No value when it does not parse; EInvalidCast when it
// parses to something other than an object.
std::optional<TJsonObject> ParseCommandText(std::u16string_view text);

}  // namespace nerra::rest

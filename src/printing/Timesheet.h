#pragma once
// The employee table of the timesheet report (`cdsColaborador`): two text fields, NOME and
// CODIGO, each held as the report sees it after the cut to the field width in code page 1252.
// Offered to report templates as the data set "frxDBColaborador".
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/NerraException.h"

namespace nerra::printing {

NERRA_DECLARE_EXCEPTION(EColaboradores, Exception);

inline constexpr std::size_t kColaboradorFieldWidth = 20;  // bytes in code page 1252
inline constexpr std::string_view kColaboradorDataSetName = "frxDBColaborador";

// One element of the JSON array COLABORADORES as the REST layer hands it over: the object's
// members in JSON order, each value already taken as text (UTF-8). An element that is not a
// JSON object arrives as std::nullopt.
using MembrosTexto = std::vector<std::pair<std::string, std::string>>;
using ColaboradorElemento = std::optional<MembrosTexto>;

// Cuts UTF-8 text to at most `width` bytes of its code page 1252 form and answers the kept part
// as UTF-8. Characters 1252 lacks take their look-alike ("?" when there is none); a character is
// kept whole or not at all. Invalid UTF-8 bytes count as "?".
std::string CutToAnsiWidth(std::string_view utf8, std::size_t width = kColaboradorFieldWidth);

// The same cut, answering the code page 1252 bytes themselves.
std::string ToAnsiCut(std::string_view utf8, std::size_t width = kColaboradorFieldWidth);

class TColaboradorTable {
public:
    struct Row {
        std::string NOME;  // UTF-8, at most 20 bytes once in code page 1252
        std::string CODIGO;
    };

    // Empties the table (the original closes, reopens and empties it).
    void Clear();
    // Appends one row; both values are cut to the field width.
    void Append(std::string_view nome, std::string_view codigo);
    // Clears the table and appends one row per element, in order. Raises EColaboradores, naming
    // the element, when an element is not an object or lacks NOME or CODIGO (the first of
    // duplicate members counts); the table is then left empty.
    void Load(const std::vector<ColaboradorElemento>& colaboradores);

    std::size_t RecordCount() const { return fRows.size(); }
    const std::vector<Row>& Rows() const { return fRows; }
    // Answers the field's value in `row` (0-based); the field name ignores case, as templates
    // may write it either way. Raises EColaboradores for an unknown field or row.
    const std::string& FieldValue(std::size_t row, std::string_view field) const;
    static bool HasField(std::string_view field);

private:
    std::vector<Row> fRows;
};

}  // namespace nerra::printing

#pragma once
// The printer's character tables, read back: a byte of the selected table to the Unicode
// character it prints.
#include <array>

namespace nerra::preview {

using TTabela = std::array<char32_t, 256>;

// The table of a code page number (437, 850, 852, 858, 860, 863, 865, 866, 1252); null for others.
const TTabela* TabelaDaPagina(int APagina);

// ESC t n: the code page number of table n in the Epson numbering, 0 when n is not one we draw.
int PaginaDoEscT(int n);

}  // namespace nerra::preview

#pragma once
// Receipt text to printer bytes. Stage 1 turns UTF-8 text into the ANSI code page (1252 here);
// stage 2 turns those bytes into the printer's code page, or strips accents for pcNone.
#include <string>

#include "posprinter/NerraPosTypes.h"

namespace nerra::posprinter {

constexpr int PaginaCodigoAnsi = 1252;
constexpr int PaginaCodigoUTF8 = 65001;

// UTF-8 text to code page 1252 bytes; a character the page lacks (and any malformed UTF-8
// byte) becomes "?".
Bytes Utf8ParaAnsi(const std::string& ATexto);
void AcrescentarUtf8ComoAnsi(const std::string& ATexto, Bytes& ASaida);
// Code page 1252 bytes to UTF-8 text, for showing bytes to a person.
std::string AnsiParaUtf8(const Bytes& ATexto);

// 437, 850, 852, 860, 65001 or 1252; 0 for pcNone and for any value outside the enumeration.
int GetNumeroPaginaDeCodigo(TNerraPosPaginaCodigo APagina);

// One code page 1252 byte without its accent ("ã" gives "a"); bytes below C0 stay as they are.
char TiraAcento(char AByte);
// Accents removed, then everything but 08, 0A, 0D and 20..7E becomes a space.
Bytes TiraAcentos(const Bytes& ATexto);

// Code page 1252 bytes rewritten in code page ADestino (437, 850, 852, 860, 1252 or 65001 for
// UTF-8). A character the target lacks becomes its closest look-alike, else "?". Other targets
// raise EPosPrinterException.
Bytes TranslateString(const Bytes& ATexto, int ADestino);

// Stage 2 for a printer code page.
Bytes CodificarPaginaDeCodigo(const Bytes& ATexto, TNerraPosPaginaCodigo APagina);

}  // namespace nerra::posprinter

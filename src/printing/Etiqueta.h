#pragma once
// Label printing. The web application writes labels in the label printer's own command
// language; we do not interpret it. We only turn ":)" into STX, cut the text into labels at
// separator lines and send every line followed by CR LF, one raw job "Etq" per label, on the
// printer the user picks. No limit on labels or lines: a batch of any size prints whole.
#include <string>
#include <vector>

#include "printing/PrinterChooser.h"

namespace nerra::printing {

inline constexpr char16_t kSeparadorEtiqueta[] = u"#@QUEBRAR_ETIQUETA@#";
inline constexpr char kTituloEtiqueta[] = "Etq";

using TLinhasEtiqueta = std::vector<std::u16string>;

// The lines of a label text as the server window's staging editor made them: the text ends at
// a NUL, ":)" becomes STX (code 2), each tab becomes two blanks, and lines break at CR LF, a
// lone CR and a lone LF; a final line break starts no empty line.
TLinhasEtiqueta LinhasDoTextoEtiqueta(std::u16string ATexto);

// Cuts lines into labels: a line containing the separator (case-sensitive) is dropped and, when
// it is not the last line, starts the next label. Always at least one label, maybe empty.
std::vector<TLinhasEtiqueta> CortarEtiquetas(const TLinhasEtiqueta& ALinhas);

// Text in code page 1252, the ANSI code page here; a character it lacks becomes "?".
std::string TextoParaAnsi(const std::u16string& ATexto);

// Prints each label as its own raw job "Etq" on the current printer, in order: every line in
// code page 1252 followed by 0D 0A, one write per line. An empty label submits no job, since
// CUPS cannot hold an empty document. Answers the number of labels not printed (each is also
// in the print-system log with the reason); `AMotivo` receives the first reason.
int ImprimirEtiquetas(const std::vector<TLinhasEtiqueta>& AEtiquetas, std::string* AMotivo = nullptr);

// The application log's line for labels that did not print: "Etiqueta não impressa em «Zebra»:
// <reason>", or "3 de 40 etiquetas não impressas em «Zebra»: <reason>" for part of a batch.
std::string LinhaEtiquetasNaoImpressas(int ANaoImpressas, size_t ATotal, const std::string& AImpressora,
                                       const std::string& AMotivo);

// The server window's label routine: cuts the text, asks for the printer (cancel prints
// nothing) and prints the labels. Raises nothing; failures go to the application log.
void excPrintEtiqueta(const std::u16string& ATexto, TPrinterChooser& AEscolher);

}  // namespace nerra::printing

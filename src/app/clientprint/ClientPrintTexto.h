#pragma once
// The text rules of the client-print window, apart from the window: splitting the argument into
// its two URLs, naming the print-log file, and reading the text box's lines as label lines.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace nerra::app {

// Splits at every "?". A part that begins with a double quote is a quoted string in which two
// double quotes stand for one (it may hold "?"); a "?" at the very end gives a final empty part.
QStringList SepararPartes(const QString& parametro);

// "yyyy_mm_dd_hh_mm_ss_zzz_" followed by URL 1 from 6 characters after the start of its first
// "print" (the five letters and one more are dropped), or from its sixth character when it has
// no "print". Characters a file name cannot hold become "_" (see NomeArquivoSeguro).
QString NomeLogImpressao(const QString& url1, const QDateTime& quando);

// Keeps the name inside its folder and valid on any file system: "/", "\", ":", "*", "?", """,
// "<", ">", "|" and control characters become "_", and an overlong name is cut to 240 bytes.
QString NomeArquivoSeguro(const QString& nome);

// Browser text with its line breaks (CR LF, lone CR, lone LF) as CR LF.
QString NormalizarQuebras(const QString& texto);

inline constexpr int kMaxCaracteresLinha = 4096;

// Label lines from the text box's lines: tabs stay tabs, each line keeps at most 4096 characters
// (what the window reads of a line), and a final empty line does not count. `cortadas` counts
// the lines that were longer.
std::vector<std::u16string> LinhasEtiqueta(const QStringList& linhasMemo, int* cortadas = nullptr);

}  // namespace nerra::app

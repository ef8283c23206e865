#pragma once
// The client-print window's settings file, "<executable name>.ini", section "PATH".
#include <QString>

namespace nerra::app {

struct TConfiguracaoClientPrint {
    int TipoPrint = 1;  // 2: remote printing, load URL 1; else load URL 2
    int AutoPrint = 1;  // 1: print when the first page has loaded
    int SalveLog = 0;   // 1: save the page text in the print-log folder before printing
};

// "<executable name>.ini" in the settings folder: beside the executable when it runs portable
// (its folder holds Relatorios/), else ${XDG_CONFIG_HOME:-$HOME/.config}/nerrawebdevices.
QString ArquivoConfiguracaoClientPrint(const QString& executavel);

// The three keys, each with its default when missing or not a number.
TConfiguracaoClientPrint LerConfiguracaoClientPrint(const QString& arquivo);
// Writes the three keys, keeping the rest of the file. Raises std::runtime_error on failure.
void GravarConfiguracaoClientPrint(const QString& arquivo, const TConfiguracaoClientPrint& c);

}  // namespace nerra::app

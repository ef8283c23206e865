#pragma once
// Where the server keeps its files, the headless rule, and the application log.
#include <QString>

namespace nerra::app {

// Before Qt starts: without a display (neither DISPLAY nor WAYLAND_DISPLAY) and with no platform
// chosen, use the offscreen platform, so the server runs on a machine without a desktop.
void PrepararPlataformaQt();

struct TPastasPrograma {
    QString Programa;             // the executable's folder
    QString Configuracao;         // settings and logs: beside the executable when portable, else XDG
    QString ArquivoConfiguracao;  // "<executable name>_bal.ini" in Configuracao
    QString LogAplicacao;         // "NerraWebDevices.log" in Configuracao
};

// From the executable's full path (portable when its folder holds Relatorios/).
TPastasPrograma PastasDoPrograma(const QString& executavel);

// The application log (shared with the print jobs), where errors that reach no user go.
// Thread-safe; never fails. Until a file is set, lines go to standard error.
void DefinirLogAplicacao(const QString& arquivo);
void LogAplicacao(const QString& texto);

}  // namespace nerra::app

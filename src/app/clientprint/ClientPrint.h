#pragma once
// Client-print mode: the program started with a "clientprint:" link.
#include <QString>

namespace nerra::app {

// Before QApplication is created: lets the web engine share the application's graphics context.
void PrepararClientPrint();

// Runs the client-print window until it closes and answers the exit code. `parametro` is the
// first argument without "clientprint:" and "URL2=". Needs the QApplication. Sets up the
// application log, the print system and, when running as root, the web engine without its
// sandbox (Chromium refuses to start as root otherwise).
int RunClientPrint(const QString& parametro);

// Seconds the first page may take to load: NERRA_LOAD_TIMEOUT_S when it holds a positive whole
// number, else 60.
int TempoLimiteCargaS();

// $HOME/Nerra/PrintLog.
QString PastaLogImpressao();

}  // namespace nerra::app

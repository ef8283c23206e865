#pragma once
// The start-up's reading of the command line: which mode, and with what text.
#include <QString>
#include <QStringList>

namespace nerra::app {

// Removes every "clientprint:" and then every "URL2=", anywhere in the text and ignoring case;
// the rest is what a browser meant for the client-print window.
QString RemoverPrefixosClientPrint(const QString& argumento);

// The first argument after the program name, with the prefixes removed; later arguments are
// ignored (an unquoted URL with a blank arrives split). Empty means server mode.
QString ParametroDaLinhaDeComando(const QStringList& argumentos);

enum class TModoPrograma { Servidor, ClientPrint };
inline TModoPrograma ModoDoPrograma(const QString& parametro) {
    return parametro.isEmpty() ? TModoPrograma::Servidor : TModoPrograma::ClientPrint;
}

}  // namespace nerra::app

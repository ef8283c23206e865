/*
 * Turns the command line into the start-up parameter: the first argument after the program name,
 * with every client-print prefix removed, or empty when there is none.
 */
#include "app/shell/ShellArgs.h"

namespace nerra::app {

QString RemoverPrefixosClientPrint(const QString& argumento) {
    QString texto = argumento;
    texto.remove(QStringLiteral("clientprint:"), Qt::CaseInsensitive);
    texto.remove(QStringLiteral("URL2="), Qt::CaseInsensitive);
    return texto;
}

QString ParametroDaLinhaDeComando(const QStringList& argumentos) {
    if (argumentos.size() < 2) return QString();
    return RemoverPrefixosClientPrint(argumentos.at(1));
}

}  // namespace nerra::app

// The program's start-up in client-print mode, as the program's main does it: the test starts
// this as a user's browser would start the program.
#include <QApplication>

#include "app/clientprint/ClientPrint.h"
#include "app/shell/ShellArgs.h"
#include "app/shell/ShellEnvironment.h"

int main(int argc, char* argv[]) {
    nerra::app::PrepararPlataformaQt();
    nerra::app::PrepararClientPrint();
    QApplication app(argc, argv);
    return nerra::app::RunClientPrint(nerra::app::ParametroDaLinhaDeComando(QCoreApplication::arguments()));
}

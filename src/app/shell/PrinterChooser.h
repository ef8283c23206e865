#pragma once
// The printer-setup dialog of the print routines: QPrintDialog, whose choice becomes the
// process-wide current printer. Headless, no dialog is shown and the current printer is taken,
// as if the user pressed OK.
#include <QString>

class QWidget;

namespace nerra::app {

// Main thread only. False when the user cancels or there is no printer to take.
// `naoImpresso` opens the log line when there is nothing to choose ("Etiqueta não impressa").
// The server window and the client-print window both choose here; the latter says whether it
// has a display itself and titles its dialog "Imprimir".
struct TEscolhaImpressora {
    QString naoImpresso = QStringLiteral("Documento não impresso");
    QString titulo = QStringLiteral("Configurar impressora");
    bool semTela;  // headless: the current printer, as if OK were pressed at once
};
bool EscolherImpressora(QWidget* janela, const TEscolhaImpressora& escolha);
bool EscolherImpressora(QWidget* janela,
                        const QString& naoImpresso = QStringLiteral("Documento não impresso"));

}  // namespace nerra::app

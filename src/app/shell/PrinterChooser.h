#pragma once
// The printer-setup dialog of the print routines: QPrintDialog, whose choice becomes the
// process-wide current printer. Headless, no dialog is shown and the current printer is taken,
// as if the user pressed OK.
class QWidget;

namespace nerra::app {

// Main thread only. False when the user cancels or there is no printer to take.
bool EscolherImpressora(QWidget* janela);

}  // namespace nerra::app

#pragma once
// The receipt job: a receipt written in the tag language goes to the receipt printer the user
// picks, as the chosen printer model's commands in the chosen code page, through the POS
// printer component on the port "RAW:" + printer name (one raw job per receipt).
#include <memory>
#include <mutex>
#include <string>

#include "device/NerraUtils.h"
#include "printing/PrinterChooser.h"

namespace nerra::posprinter {
class TNerraPosPrinter;
}

namespace nerra::printing {

inline constexpr char kNomeDocumentoCupom[] = "VIDiVarUduzovoRaro";

// The server window's receipt printer NerraPosPrinter1 and its print routine. Receipts started
// at the same time print one after the other, whole: a lock is held from the moment the user
// has picked the printer to the end of the print, never while a dialog waits for the user.
class TImpressaoCupom {
public:
    // Creates the component with the window's design-time settings.
    TImpressaoCupom();
    ~TImpressaoCupom();
    TImpressaoCupom(const TImpressaoCupom&) = delete;
    TImpressaoCupom& operator=(const TImpressaoCupom&) = delete;

    // Asks for the printer (cancel: nothing happens) and prints the receipt once, with paper
    // cut enabled. `AModelo` and `APaginaCodigo` are the window's list indexes
    // (TNerraPosPrinterModelo, TNerraPosPaginaCodigo); values outside the lists, such as -1
    // from a first start, print as plain text without accents. Raises nothing: a failure
    // ends the print and goes to the application log.
    void excPrintCupom(const std::u16string& ATexto, int AModelo, int APaginaCodigo,
                       TPrinterChooser& AEscolher);

    // For settings screens and tests; hold no reference across a print of another thread.
    posprinter::TNerraPosPrinter& NerraPosPrinter1() { return *fNerraPosPrinter1; }

private:
    void Imprimir(const std::string& ATextoUtf8, int AModelo, int APaginaCodigo,
                  const std::string& AImpressora);

    std::mutex fImprimindo;  // steps from Desativar to Desativar, never the dialog
    std::unique_ptr<posprinter::TNerraPosPrinter> fNerraPosPrinter1;
};

// The bytes excPrintCupom would send to the printer for this receipt, made the same way (the
// window's component settings, paper cut on, model and code page as given) but kept instead of
// sent, for previews. No dialog, no printer, no lock. Raises what printing would raise before
// the write (an external model, a picture file that is missing).
Bytes BytesDoCupom(const std::u16string& ATexto, int AModelo, int APaginaCodigo);

}  // namespace nerra::printing

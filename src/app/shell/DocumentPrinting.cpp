/*
 * Connects the server window's printing interface to the document-printing library. Each call
 * wraps the window's dialog function in a TFunctionPrinterChooser and forwards the text to the
 * label routine or to the receipt object.
 */
#include "app/shell/DocumentPrinting.h"

#include "printing/Cupom.h"
#include "printing/Etiqueta.h"
#include "printing/PrinterChooser.h"

namespace nerra::app {

namespace {

// The document-printing library's label routine and receipt job, with the window's dialog.
class TImpressaoPrinting final : public TImpressaoDocumentos {
public:
    void excPrintEtiqueta(const std::u16string& texto, const TEscolherImpressora& escolher) override {
        // The chooser lives only for this call.
        printing::TFunctionPrinterChooser escolha(escolher);
        printing::excPrintEtiqueta(texto, escolha);
    }
    void excPrintCupom(const std::u16string& texto, int modelo, int paginaCodigo,
                       const TEscolherImpressora& escolher) override {
        printing::TFunctionPrinterChooser escolha(escolher);
        fCupom.excPrintCupom(texto, modelo, paginaCodigo, escolha);
    }

private:
    // Kept for the adapter's whole lifetime, so every receipt goes through the same printer
    // object.
    printing::TImpressaoCupom fCupom;  // owns NerraPosPrinter1
};

}  // namespace

std::unique_ptr<TImpressaoDocumentos> CriarImpressaoDocumentos() {
    return std::make_unique<TImpressaoPrinting>();
}

}  // namespace nerra::app

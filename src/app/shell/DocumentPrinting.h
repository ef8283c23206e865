#pragma once
// Label and receipt printing as the server window calls them. The routines themselves belong to
// the document-printing library; CriarImpressaoDocumentos is the one place that picks them.
#include <functional>
#include <memory>
#include <string>

namespace nerra::app {

// Shows the printer-setup dialog; false when the user cancels (nothing is printed then).
using TEscolherImpressora = std::function<bool()>;

class TImpressaoDocumentos {
public:
    virtual ~TImpressaoDocumentos() = default;
    // One raw job "Etq" per label on the chosen printer.
    virtual void excPrintEtiqueta(const std::u16string& texto, const TEscolherImpressora& escolher) = 0;
    // The tagged receipt through the POS printer component on "RAW:" + the chosen printer, with
    // the window's model and code page (list indexes, -1 when none is selected).
    virtual void excPrintCupom(const std::u16string& texto, int modelo, int paginaCodigo,
                               const TEscolherImpressora& escolher) = 0;
};

// Owned by the server window for the life of the process.
std::unique_ptr<TImpressaoDocumentos> CriarImpressaoDocumentos();

}  // namespace nerra::app

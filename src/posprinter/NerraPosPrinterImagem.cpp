// Pictures in receipts ("<bmp>" blocks). Turning a picture into printer dots is not built yet, so
// a receipt holding one is refused as a whole rather than printed with the picture missing.
#include "posprinter/NerraPosPrinter.h"

namespace nerra::posprinter {

Bytes TNerraPosPrinter::ProcessarComandoBMP(const Bytes& AConteudo) {
    if (nerra::Trim(AConteudo).empty()) return {};
    throw EPosPrinterException("Impressão de imagens (<bmp>) ainda não suportada");
}

}  // namespace nerra::posprinter

// libFuzzer target: any bytes through the whole print cycle (code page, line ends, tags) to a
// NULL port. The printer may refuse a receipt with its own error; anything else is a fault.
#include <cstdint>
#include <string>

#include "posprinter/NerraPosImagem.h"
#include "posprinter/NerraPosPrinter.h"

using namespace nerra::posprinter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TNerraPosPrinter* pos = [] {
        auto* p = new TNerraPosPrinter;
        p->SetModelo(ppEscPosEpson);
        p->SetPorta("NULL");
        p->Ativar();
        return p;
    }();
    const std::string texto(reinterpret_cast<const char*>(data), size);
    try {
        pos->Buffer().SetText(texto);
        pos->Imprimir(texto);
    } catch (const EPosPrinterException&) {
    } catch (const ENerraImage&) {  // a "<bmp>" block that is no usable picture
    }
    if (pos->TagProcessor().Chamada() != 0) __builtin_trap();
    return 0;
}

// libFuzzer target: any bytes through the whole print cycle (code page, line ends, tags) of one
// of the twelve dialects to a NULL port. Input: the dialect, the code page, then the receipt.
// The printer may refuse a receipt with its own error; anything else is a fault.
//
// A "<bmp>" block naming a file is not read here: what it would open is the host's file system,
// not the input. The reader itself refuses anything but a regular file and never blocks.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "device/NerraUtils.h"
#include "posprinter/NerraPosImagem.h"
#include "posprinter/NerraPosPrinter.h"

using namespace nerra::posprinter;

namespace {

constexpr int kDialetos = ppEscDatecs + 1;  // ppTexto .. ppEscDatecs; ppExterno needs a library

// What ProcessarComandoBMP reads from a file rather than from the text itself.
bool NomeiaArquivo(const Bytes& bloco) {
    const Bytes s = nerra::Trim(bloco);
    if (s.empty() || s.find_first_not_of("01") >= std::min<size_t>(s.size(), 10)) return false;
    if (s.size() % 4 != 0) return true;
    size_t fim = s.size();
    while (fim > 0 && s[fim - 1] == '=' && s.size() - fim < 2) --fim;
    for (size_t i = 0; i < fim; ++i) {
        const unsigned char c = s[i];
        if (!std::isalnum(c) && c != '+' && c != '/') return true;
    }
    return false;
}

TNerraPosPrinter& Impressora(int dialeto) {
    static TNerraPosPrinter* impressoras[kDialetos] = {};
    TNerraPosPrinter*& p = impressoras[dialeto];
    if (!p) {
        p = new TNerraPosPrinter;
        p->SetModelo(static_cast<TNerraPosPrinterModelo>(dialeto));
        p->SetPorta("NULL");
        p->Ativar();
        auto original = p->TagProcessor().OnTraduzirTagBloco;
        p->TagProcessor().OnTraduzirTagBloco = [original](const std::string& tag,
                                                          const Bytes& bloco) -> Bytes {
            if (tag == "<bmp>" && NomeiaArquivo(bloco)) return {};
            return original(tag, bloco);
        };
    }
    return *p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    TNerraPosPrinter& pos = Impressora(data[0] % kDialetos);
    pos.SetPaginaDeCodigo(static_cast<TNerraPosPaginaCodigo>(data[1] % (PaginaCodigoUltima + 1)));
    const std::string texto(reinterpret_cast<const char*>(data) + 2, size - 2);
    try {
        pos.Buffer().SetText(texto);
        pos.Imprimir(texto);
    } catch (const EPosPrinterException&) {
    } catch (const ENerraImage&) {  // a "<bmp>" block that is no usable picture
    }
    if (pos.TagProcessor().Chamada() != 0) __builtin_trap();
    return 0;
}

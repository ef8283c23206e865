// libFuzzer target: a command text (the input as UTF-16 code units, little-endian, so lone
// surrogates and any other unit reach the reduction) through the parse and the member reads
// the scale and print routines make. Refusals are the documented exceptions; anything else is
// a fault.
#include <cstdint>
#include <string>

#include "rest/NerraJsonCommand.h"

using namespace nerra::rest;

namespace {

constexpr const char* kNomes[] = {"CODIGO", "COLABORADORES", "NOME", "", "codigo"};

void LerMembros(const TJsonObject& objeto, int profundidade) {
    for (const char* nome : kNomes) {
        (void)objeto.Text(nome);
        try {
            (void)objeto.Value(nome);
        } catch (const nerra::Exception&) {
        }
        try {
            for (const TJsonObject& elemento : objeto.Objects(nome))
                if (profundidade < 2) LerMembros(elemento, profundidade + 1);
        } catch (const nerra::Exception&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string texto;
    for (size_t i = 0; i + 1 < size; i += 2)
        texto.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    const std::string ascii = ToUsAscii(texto);
    for (unsigned char c : ascii)
        if (c > 0x7F) __builtin_trap();  // the reduction promises 7-bit text
    try {
        if (auto objeto = ParseCommandText(texto)) LerMembros(*objeto, 0);
    } catch (const EInvalidCast&) {
    }
    return 0;
}

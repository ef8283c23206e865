#include "preview/NerraPreviewSimbolos.h"

#include <zint.h>

#include <algorithm>
#include <memory>

namespace nerra::preview {

namespace {

struct TZint {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using TSimboloZint = std::unique_ptr<zint_symbol, TZint>;

TSimbolo Erro(std::string texto) {
    TSimbolo s;
    s.erro = std::move(texto);
    return s;
}

TSimbolo Codificar(int ASimbologia, const std::string& ADados, int AOpcao1 = -1, int AOpcao2 = 0) {
    if (ADados.empty()) return Erro("sem dados");
    TSimboloZint z(ZBarcode_Create());
    if (!z) return Erro("sem memória");
    z->symbology = ASimbologia;
    z->input_mode = DATA_MODE;
    z->option_1 = AOpcao1;
    z->option_2 = AOpcao2;
    const int r = ZBarcode_Encode(z.get(), reinterpret_cast<const unsigned char*>(ADados.data()),
                                  static_cast<int>(ADados.size()));
    if (r >= ZINT_ERROR) return Erro(z->errtxt);
    TSimbolo s;
    s.linhas = std::clamp(z->rows, 0, 200);
    s.colunas = std::clamp(z->width, 0, 144 * 8);
    s.modulos.resize(static_cast<size_t>(s.linhas) * s.colunas);
    // zint keeps each row as bits, the first module in the lowest bit of the first byte.
    for (int y = 0; y < s.linhas; ++y)
        for (int x = 0; x < s.colunas; ++x)
            s.modulos[static_cast<size_t>(y) * s.colunas + x] = (z->encoded_data[y][x >> 3] >> (x & 7)) & 1;
    s.texto = reinterpret_cast<const char*>(z->text);
    return s;
}

bool SoDigitos(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// EAN and UPC: the printer takes the data with or without its check digit. zint is given the
// data without it and computes it; a check digit that was sent must be the same.
TSimbolo CodificarComDigito(int ASimbologia, const std::string& ADados, size_t ASemDigito) {
    if (!SoDigitos(ADados)) return Erro("só dígitos são aceitos");
    if (ADados.size() == ASemDigito) return Codificar(ASimbologia, ADados);
    if (ADados.size() != ASemDigito + 1)
        return Erro("tamanho " + std::to_string(ADados.size()) + " inválido (" + std::to_string(ASemDigito) +
                    " ou " + std::to_string(ASemDigito + 1) + " dígitos)");
    TSimbolo s = Codificar(ASimbologia, ADados.substr(0, ASemDigito));
    if (s.erro.empty() && (s.texto.empty() || s.texto.back() != ADados.back()))
        return Erro("dígito verificador errado: " + ADados + " (esperado " + s.texto + ")");
    return s;
}

// Code 128 data of ESC/POS: "{A", "{B", "{C" choose the code set, "{S" shifts, "{{" is a brace,
// and in code set C each byte is a pair of digits. zint receives the characters themselves and
// chooses its own code sets.
TSimbolo Code128(const std::string& d) {
    std::string dados;
    char conjunto = 'B';
    for (size_t i = 0; i < d.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(d[i]);
        if (c == '{' && i + 1 < d.size()) {
            const char f = d[++i];
            if (f == 'A' || f == 'B' || f == 'C')
                conjunto = f;
            else if (f == '{')
                dados += '{';
            else if (f == 'S') {
            } else
                return Erro(std::string("função {") + f + " não visualizada");
            continue;
        }
        if (conjunto == 'C') {
            if (c > 99) return Erro("byte " + std::to_string(c) + " inválido no conjunto C");
            dados += static_cast<char>('0' + c / 10);
            dados += static_cast<char>('0' + c % 10);
        } else {
            dados += static_cast<char>(c);
        }
    }
    return Codificar(BARCODE_CODE128, dados);
}

}  // namespace

TSimbolo CodificarBarras(int ATipo, const std::string& ADados) {
    switch (ATipo) {
        case 0:
        case 65:
            return CodificarComDigito(BARCODE_UPCA, ADados, 11);
        case 1:
        case 66:
            if (ADados.size() == 6) return Codificar(BARCODE_UPCE, ADados);
            return CodificarComDigito(BARCODE_UPCE, ADados, 7);
        case 2:
        case 67:
            return CodificarComDigito(BARCODE_EANX, ADados, 12);
        case 3:
        case 68:
            return CodificarComDigito(BARCODE_EANX, ADados, 7);
        case 4:
        case 69: {
            std::string d = ADados;  // the start and stop asterisks are the printer's, not data
            if (d.size() >= 2 && d.front() == '*' && d.back() == '*') d = d.substr(1, d.size() - 2);
            return Codificar(BARCODE_CODE39, d);
        }
        case 5:
        case 70:
            if (!SoDigitos(ADados) || ADados.size() % 2 != 0)
                return Erro("ITF pede um número par de dígitos");
            return Codificar(BARCODE_C25INTER, ADados);
        case 6:
        case 71:
            return Codificar(BARCODE_CODABAR, ADados);
        case 72:
            return Codificar(BARCODE_CODE93, ADados);
        case 73:
            return Code128(ADados);
        default:
            return Erro("tipo " + std::to_string(ATipo) + " não visualizado");
    }
}

TSimbolo CodificarQr(const std::string& ADados, int ANivel) {
    return Codificar(BARCODE_QRCODE, ADados, std::clamp(ANivel, 0, 3) + 1);
}

TSimbolo CodificarPdf417(const std::string& ADados, int AColunas, int ANivel, bool ATruncado) {
    return Codificar(ATruncado ? BARCODE_PDF417COMP : BARCODE_PDF417, ADados, ANivel, AColunas);
}

}  // namespace nerra::preview

// Pictures in receipts: the "<bmp>" block and the component's picture printing.
#include <array>

#include "posprinter/NerraPosImagem.h"
#include "posprinter/NerraPosPrinter.h"

namespace nerra::posprinter {

namespace {

// Only the Base64 alphabet, length a multiple of 4, at most two "=" and only at the end.
bool EhBase64(const Bytes& s) {
    // Up to two trailing "=" are set aside before the rest is checked, so a third "=" stays in the
    // checked part and fails it.
    if (s.empty() || s.size() % 4 != 0) return false;
    size_t fim = s.size();
    while (fim > 0 && s[fim - 1] == '=' && s.size() - fim < 2) --fim;
    for (size_t i = 0; i < fim; ++i) {
        const char c = s[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
              c == '/'))
            return false;
    }
    return true;
}

// Each character adds 6 bits to the accumulator and each full 8 bits become a byte, so 4
// characters give 3 bytes and a 2-character group before "==" gives 1 byte with its 4 spare bits
// dropped. Decoding stops at the first byte outside the alphabet.
Bytes DecodificarBase64(const Bytes& s) {
    std::array<int, 256> valor{};
    valor.fill(-1);
    const std::string alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < alfabeto.size(); ++i)
        valor[static_cast<unsigned char>(alfabeto[i])] = static_cast<int>(i);
    Bytes saida;
    saida.reserve(s.size() / 4 * 3);
    unsigned acumulado = 0;
    int bits = 0;
    for (char c : s) {
        const int v = valor[static_cast<unsigned char>(c)];
        if (v < 0) break;  // the "=" padding
        acumulado = (acumulado << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Only the 8 bits just above the leftover ones are taken; older bits shifted past the
            // top of the unsigned value play no part.
            saida += static_cast<char>((acumulado >> bits) & 0xFF);
        }
    }
    return saida;
}

// Splits on LF and drops one trailing CR per line; a text ending in LF gives a last empty line,
// e.g. "01\n10\n" gives three lines, the last empty.
std::vector<std::string> Linhas(const Bytes& ATexto) {
    std::vector<std::string> linhas;
    size_t ini = 0;
    while (ini <= ATexto.size()) {
        size_t fim = ATexto.find('\n', ini);
        if (fim == Bytes::npos) fim = ATexto.size();
        std::string linha = ATexto.substr(ini, fim - ini);
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        linhas.push_back(std::move(linha));
        ini = fim + 1;
    }
    return linhas;
}

// Only the first ten bytes are checked, or all of them if fewer, and each must be '0' or '1'.
bool EhDesenhoAscII(const Bytes& AConteudo) {
    const size_t n = std::min<size_t>(AConteudo.size(), 10);
    return AConteudo.find_first_not_of("01") >= n;
}

}  // namespace

Bytes TNerraPosPrinter::ProcessarComandoBMP(const Bytes& AConteudo) {
    const Bytes conteudo = nerra::Trim(AConteudo);
    if (conteudo.empty()) return {};
    TNerraRasterStr r;
    // Checked in this order, so content whose first bytes are all 0s and 1s is drawn as ASCII art
    // even if it would also pass as Base64 or a file name.
    if (EhDesenhoAscII(conteudo))
        r = AscIIToRasterStr(Linhas(conteudo));
    else if (EhBase64(conteudo))
        r = BMPMonoToRasterStr(DecodificarBase64(conteudo), true);
    else
        r = ArquivoImagemToRasterStr(conteudo);
    // A failed or empty conversion gives no bytes, so the block prints nothing instead of
    // throwing.
    if (r.Raster.empty() || r.Width == 0 || r.Height == 0) return {};
    return fsPosPrinterClass->ComandoImprimirImagemRasterStr(r.Raster, r.Width, r.Height);
}

void TNerraPosPrinter::ImprimirImagemArquivo(const std::string& APath) {
    GravarLog("ImprimirImagemArquivo( " + APath + " )");
    const TNerraRasterStr r = ArquivoImagemToRasterStr(APath);
    // An empty raster returns without printing or raising.
    if (r.Raster.empty()) return;
    ImprimirCmd(fsPosPrinterClass->ComandoImprimirImagemRasterStr(r.Raster, r.Width, r.Height));
}

void TNerraPosPrinter::ImprimirImagemStream(const Bytes& AStream) {
    GravarLog("ImprimirImagemStream");
    const TNerraRasterStr r = StreamImagemToRasterStr(AStream);
    ImprimirCmd(fsPosPrinterClass->ComandoImprimirImagemRasterStr(r.Raster, r.Width, r.Height));
}

void TNerraPosPrinter::ImprimirImagemRasterStr(const Bytes& RasterStr, int AWidth, int AHeight) {
    GravarLog("ImprimirImagemRasterStr( " + std::to_string(AWidth) + ", " + std::to_string(AHeight) + " )");
    if (AWidth <= 0 || AHeight <= 0) throw ENerraImage("Imagem sem largura ou altura");
    VerificarTamanhoImagem(AWidth, AHeight);
    // A raster shorter than its size says would send the printer into the following bytes.
    const size_t necessario = (static_cast<size_t>(AWidth) + 7) / 8 * static_cast<size_t>(AHeight);
    // Each row takes whole bytes: width 10 and height 3 need (10+7)/8 = 2 bytes per row, 6 in all,
    // and bytes past that are cut off by the substr below.
    if (RasterStr.size() < necessario)
        throw ENerraImage("RasterStr menor que a imagem: " + std::to_string(RasterStr.size()) + " de " +
                          std::to_string(necessario) + " bytes");
    ImprimirCmd(
        fsPosPrinterClass->ComandoImprimirImagemRasterStr(RasterStr.substr(0, necessario), AWidth, AHeight));
}

}  // namespace nerra::posprinter

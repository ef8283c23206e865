/*
 * Turns pictures into printer dots and printer commands. A file is read by LerArquivoImagem. A
 * monochrome BMP is then copied row by row by BMPMonoToRasterStr; any other format is decoded to
 * RGBA by the bundled image decoder in CarregarBitmap and thresholded by BitmapToRasterStr. Both
 * give the top-down raster, and each of them checks the size with VerificarTamanhoImagem before
 * taking pixel memory. The raster then goes into the ESC/POS graphics buffer, or through
 * RasterStrToColumnStr into 24-dot column bands. ASCII "0"/"1" drawings convert to and from
 * rasters.
 */
#include "posprinter/NerraPosImagem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "posprinter/NerraPosComandoUtil.h"
#include "posprinter/NerraPosPrinter.h"

namespace {

// The decoder allocates what a file claims (a PNG chunk's length, the inflated size of its data)
// before it has seen the bytes, so a picture of a hundred bytes could make it ask for gigabytes.
// No picture within our limits (16 M dots, 16 bits per channel) needs one block over this; a
// refused block makes the decoder fail with "outofmem", which is reported as an unreadable picture.
constexpr size_t LimiteBlocoDecodificador = 192u * 1024 * 1024;

// Requests over the limit get nullptr without touching the heap; smaller ones go to malloc
// unchanged.
void* StbMalloc(size_t tamanho) {
    return tamanho > LimiteBlocoDecodificador ? nullptr : std::malloc(tamanho);
}
// A refused growth leaves the old block allocated, so the decoder still holds it and frees it
// itself.
void* StbRealloc(void* bloco, size_t tamanho) {
    return tamanho > LimiteBlocoDecodificador ? nullptr : std::realloc(bloco, tamanho);
}

}  // namespace

// These three macros route every decoder allocation through the limited functions above, so they
// must come before the implementation include.
#define STBI_MALLOC(tamanho) StbMalloc(tamanho)
#define STBI_REALLOC(bloco, tamanho) StbRealloc(bloco, tamanho)
#define STBI_FREE(bloco) std::free(bloco)
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace nerra::posprinter {

using util::B;
using util::LE16;

namespace {

// Four bytes at pos, little-endian, built from the highest byte down; bytes 36 00 00 00 give 54.
// The caller must make sure pos + 4 is within s.
uint32_t LE32At(const Bytes& s, size_t pos) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[pos + static_cast<size_t>(i)]);
    return v;
}

uint16_t LE16At(const Bytes& s, size_t pos) {
    return static_cast<uint16_t>(static_cast<unsigned char>(s[pos]) |
                                 (static_cast<unsigned char>(s[pos + 1]) << 8));
}

// The pattern must hold exactly one %lld; the result is cut at 127 characters.
std::string Formatar(const char* AModelo, long long AValor) {
    char texto[128];
    std::snprintf(texto, sizeof texto, AModelo, AValor);
    return texto;
}

// The image-size field read below sits at offset 34 and takes 4 bytes, hence 38.
constexpr size_t TamanhoCabecalhoBMP = 38;  // up to the image-size field

}  // namespace

// Width and height are checked one by one before the product, so the multiplication stays small.
// 4096 x 4096 = 16,777,216 passes exactly at the dot limit, while 4096 x 4097 fails.
void VerificarTamanhoImagem(long long AWidth, long long AHeight) {
    if (AWidth <= LarguraMaximaImagem && AHeight <= AlturaMaximaImagem &&
        AWidth * AHeight <= PontosMaximosImagem)
        return;
    throw ENerraImage("Imagem muito grande: " + std::to_string(AWidth) + " x " + std::to_string(AHeight) +
                      " pontos (máximo " + std::to_string(LarguraMaximaImagem) + " de largura, " +
                      std::to_string(AlturaMaximaImagem) + " de altura)");
}

// With VerificarMonocromatico, offset 26 (planes) and offset 28 (bits per pixel) must both be 1.
// Anything shorter than 30 bytes is then rejected.
bool IsBMP(const Bytes& AStream, bool VerificarMonocromatico) {
    if (AStream.size() < 2 || AStream.compare(0, 2, "BM") != 0) return false;
    if (!VerificarMonocromatico) return true;
    return AStream.size() >= 30 && LE16At(AStream, 26) == 1 && LE16At(AStream, 28) == 1;
}

TNerraRasterStr BMPMonoToRasterStr(const Bytes& AStream, bool Inverter) {
    if (!IsBMP(AStream, true) || AStream.size() < TamanhoCabecalhoBMP)
        throw ENerraImage("Imagem não é BMP Monocromática");
    // Offset 10 is where the pixel data starts, and offset 34 is its byte count, which may be left
    // at 0.
    const uint32_t inicio = LE32At(AStream, 10);
    uint32_t tamanho = LE32At(AStream, 34);
    const auto largura = static_cast<int32_t>(LE32At(AStream, 18));
    // Read as signed values so that negative header values reach the checks below as errors.
    const auto altura = static_cast<int32_t>(LE32At(AStream, 22));
    if (altura <= 0) throw ENerraImage(Formatar("Altura do Bitmap [%lld] inválida", altura));
    if (largura <= 0) throw ENerraImage(Formatar("Largura do Bitmap [%lld] inválida", largura));
    VerificarTamanhoImagem(largura, altura);
    if (inicio > AStream.size()) throw ENerraImage("Imagem BMP corrompida: dados além do fim do arquivo");
    // A zero size field means the pixel data runs to the end of the file.
    if (tamanho == 0) tamanho = static_cast<uint32_t>(AStream.size() - inicio);

    const size_t bytesLinha = (static_cast<size_t>(largura) + 7) / 8;
    // The stride comes from the data size, so the file's row padding is skipped without being
    // computed. At width 200 a row needs 25 bytes; a size of 2800 for 100 rows gives a stride of
    // 28, and the last 3 bytes of each row are ignored.
    const size_t tamanhoLinha = tamanho / static_cast<uint32_t>(altura);  // rows are padded in the file
    // A header that promises more rows or wider rows than the file holds is damaged.
    if (tamanhoLinha < bytesLinha || inicio + tamanhoLinha * static_cast<size_t>(altura) > AStream.size())
        throw ENerraImage("Imagem BMP corrompida: faltam dados da imagem");

    // Dots beyond the width must print blank: set before inversion, since black is colour 0.
    const int sobra = largura % 8;
    // At width 10 the last byte holds 2 dots, so sobra is 2 and the mask 0x3F sets the 6 unused
    // bits. With inversion those bits become 0, so no dot is printed.
    const unsigned char mascara = sobra ? static_cast<unsigned char>(0xFF >> sobra) : 0;
    TNerraRasterStr r;
    // The width is reported in whole bytes (10 dots become 16), so callers see the padded columns
    // as part of the picture.
    r.Width = static_cast<int>(bytesLinha * 8);
    r.Height = altura;
    r.Raster.reserve(bytesLinha * static_cast<size_t>(altura));
    for (int32_t linha = altura - 1; linha >= 0; --linha) {  // stored bottom-up
        const size_t pos = inicio + static_cast<size_t>(linha) * tamanhoLinha;
        for (size_t i = 0; i < bytesLinha; ++i) {
            auto b = static_cast<unsigned char>(AStream[pos + i]);
            if (i + 1 == bytesLinha) b |= mascara;
            r.Raster += static_cast<char>(Inverter ? ~b : b);
        }
    }
    return r;
}

TNerraRasterStr BitmapToRasterStr(const TNerraBitmap& ABitmap, bool Inverter, int LimiteLuminancia) {
    VerificarTamanhoImagem(ABitmap.Width, ABitmap.Height);
    TNerraRasterStr r;
    r.Width = ABitmap.Width;
    r.Height = ABitmap.Height;
    // Checked after the size limits, so this product cannot overflow, and before any pixel is
    // read.
    if (ABitmap.RGBA.size() < static_cast<size_t>(ABitmap.Width) * static_cast<size_t>(ABitmap.Height) * 4)
        throw ENerraImage("Bitmap sem pixels suficientes");
    const size_t bytesLinha = (static_cast<size_t>(ABitmap.Width) + 7) / 8;
    // Starts all zero, so only passing pixels set bits and each row's padding bits stay blank.
    r.Raster.assign(bytesLinha * static_cast<size_t>(ABitmap.Height), '\0');
    for (int y = 0; y < ABitmap.Height; ++y) {
        for (int x = 0; x < ABitmap.Width; ++x) {
            const unsigned char* p = &ABitmap.RGBA[(static_cast<size_t>(y) * ABitmap.Width + x) * 4];
            const int alfa = p[3];
            // Blends a channel over white: alpha 0 gives 255 whatever c is, and alpha 255 gives c.
            // For c = 0 at alpha 128, (0 + 255*127)/255 = 127.
            auto sobreBranco = [&](int c) { return (c * alfa + 255 * (255 - alfa)) / 255; };
            const int luminancia = static_cast<int>(0.3 * sobreBranco(p[0]) + 0.59 * sobreBranco(p[1]) +
                                                    0.11 * sobreBranco(p[2]));
            // Above the threshold means bright. With Inverter, bright pixels stay blank and dark
            // ones print: luminance 127 at threshold 127 is not bright, so it prints.
            bool ponto = luminancia > LimiteLuminancia;
            if (Inverter) ponto = !ponto;
            if (ponto)
                r.Raster[static_cast<size_t>(y) * bytesLinha + x / 8] |= static_cast<char>(0x80 >> (x % 8));
        }
    }
    return r;
}

TNerraBitmap CarregarBitmap(const Bytes& AConteudo, const std::string& ANome) {
    // The decoder takes the length as an int, so anything larger is refused here.
    if (AConteudo.size() > static_cast<size_t>(INT_MAX))
        throw ENerraImage("Arquivo: " + ANome + " grande demais");
    const auto* dados = reinterpret_cast<const stbi_uc*>(AConteudo.data());
    const int tamanho = static_cast<int>(AConteudo.size());
    int largura = 0, altura = 0, canais = 0;
    // The size comes from the header alone, so a huge picture is refused before decoding.
    if (!stbi_info_from_memory(dados, tamanho, &largura, &altura, &canais))
        throw ENerraImage("Arquivo: " + ANome + " não é uma imagem reconhecida (" + stbi_failure_reason() +
                          ")");
    // A top-down BMP's height comes back negative; its size is what counts.
    VerificarTamanhoImagem(std::llabs(static_cast<long long>(largura)),
                           std::llabs(static_cast<long long>(altura)));
    // Asking for 4 channels makes the decoder expand every format to RGBA; canais still reports
    // the file's own channel count.
    stbi_uc* pixels = stbi_load_from_memory(dados, tamanho, &largura, &altura, &canais, 4);
    if (!pixels)
        throw ENerraImage("Arquivo: " + ANome + " não pôde ser lido como imagem (" + stbi_failure_reason() +
                          ")");
    TNerraBitmap bmp;
    bmp.Width = largura;
    bmp.Height = altura;
    // Copied out so the decoder's buffer can be released at once through STBI_FREE.
    bmp.RGBA.assign(pixels, pixels + static_cast<size_t>(largura) * static_cast<size_t>(altura) * 4);
    stbi_image_free(pixels);
    return bmp;
}

TNerraRasterStr AscIIToRasterStr(const std::vector<std::string>& ALinhas) {
    TNerraRasterStr r;
    // An empty list gives an empty raster of size 0 x 0.
    if (ALinhas.empty()) return r;
    r.Height = static_cast<int>(ALinhas.size());
    // The width is the first line's length, not the longest one. For lines "101" and "11111" it is
    // 3, and the second line is cut to "111".
    r.Width = static_cast<int>(ALinhas.front().size());
    VerificarTamanhoImagem(r.Width, r.Height);
    const size_t bytesLinha = (ALinhas.front().size() + 7) / 8;
    r.Raster.reserve(bytesLinha * ALinhas.size());
    for (const std::string& linha : ALinhas) {
        // Filled with "0" (or cut) to the first line's width; anything but "1" is a blank dot.
        for (size_t i = 0; i < bytesLinha; ++i) {
            unsigned char b = 0;
            for (size_t bit = 0; bit < 8; ++bit) {
                const size_t x = i * 8 + bit;
                if (x < ALinhas.front().size() && x < linha.size() && linha[x] == '1') b |= 0x80 >> bit;
            }
            r.Raster += static_cast<char>(b);
        }
    }
    return r;
}

// Each full row becomes a line of 8 characters per byte, so the line length is rounded up to whole
// bytes. Inverter flips which bit value prints as "1".
std::vector<std::string> RasterStrToAscII(const Bytes& ARasterStr, int AWidth, bool Inverter) {
    if (AWidth <= 0) throw ENerraImage("RasterStrToAscII: AWidth é obrigatório");
    const size_t bytesLinha = (static_cast<size_t>(AWidth) + 7) / 8;
    std::vector<std::string> linhas;
    // Stops at the last complete row: 7 bytes at width 16 give 3 lines, and the leftover byte is
    // dropped.
    for (size_t pos = 0; pos + bytesLinha <= ARasterStr.size(); pos += bytesLinha) {
        std::string linha;
        linha.reserve(bytesLinha * 8);
        for (size_t i = 0; i < bytesLinha; ++i) {
            const auto b = static_cast<unsigned char>(ARasterStr[pos + i]);
            for (int bit = 7; bit >= 0; --bit) linha += (util::Bit(b, bit) != Inverter) ? '1' : '0';
        }
        linhas.push_back(std::move(linha));
    }
    return linhas;
}

std::vector<Bytes> RasterStrToColumnStr(const Bytes& ARasterStr, int AWidth, int ABytesPorColuna) {
    if (AWidth <= 0) throw ENerraImage("RasterStrToColumnStr: AWidth é obrigatório");
    // Zero or negative falls back to 3 bytes, a 24-dot band.
    if (ABytesPorColuna <= 0) ABytesPorColuna = 3;
    const size_t bytesLinha = (static_cast<size_t>(AWidth) + 7) / 8;
    const size_t colunas = bytesLinha * 8;
    // Rows are counted from the data length; a partial last row is ignored.
    const size_t linhas = ARasterStr.size() / bytesLinha;
    const size_t pontosBanda = static_cast<size_t>(ABytesPorColuna) * 8;
    auto ponto = [&](size_t x, size_t y) {
        if (y >= linhas) return false;  // rows beyond the picture are blank
        return util::Bit(static_cast<unsigned char>(ARasterStr[y * bytesLinha + x / 8]),
                         7 - static_cast<int>(x % 8));
    };
    std::vector<Bytes> bandas;
    // The last band is padded: 30 rows in 24-dot bands give two bands, the second holding rows
    // 24..29 plus 18 blank rows.
    for (size_t topo = 0; topo < linhas; topo += pontosBanda) {
        Bytes banda;
        banda.reserve(colunas * static_cast<size_t>(ABytesPorColuna));
        // Every padded column is sent, so at width 10 a band has 16 columns and, with 3 bytes
        // each, 48 bytes.
        for (size_t x = 0; x < colunas; ++x)
            for (size_t byte = 0; byte < static_cast<size_t>(ABytesPorColuna); ++byte) {
                unsigned char b = 0;
                for (size_t bit = 0; bit < 8; ++bit)
                    if (ponto(x, topo + byte * 8 + bit)) b |= static_cast<unsigned char>(0x80 >> bit);
                banda += static_cast<char>(b);
            }
        bandas.push_back(std::move(banda));
    }
    return bandas;
}

std::vector<Bytes> AscIIToColumnStr(const std::vector<std::string>& ALinhas, int ABytesPorColuna, int& AWidth,
                                    int& AHeight) {
    const TNerraRasterStr r = AscIIToRasterStr(ALinhas);
    AWidth = r.Width;
    AHeight = r.Height;
    // The size is still returned through the references, both 0 for an empty drawing, and no bands
    // are made.
    if (r.Width == 0) return {};
    return RasterStrToColumnStr(r.Raster, r.Width, ABytesPorColuna);
}

TNerraRasterStr StreamImagemToRasterStr(const Bytes& AStream) {
    // A monochrome BMP is used as it is; anything else is decoded and thresholded at 127. Both are
    // inverted so that dark prints.
    if (IsBMP(AStream, true)) return BMPMonoToRasterStr(AStream, true);
    return BitmapToRasterStr(CarregarBitmap(AStream, "(stream)"), true, 127);
}

namespace {

// A picture file's bytes. The name comes from the receipt text, so it may point anywhere: only a
// regular file is opened (never a device, whose opening alone can act on it), and it is read
// without blocking, because some kernel pseudo-files look regular but wait for data (/proc/kmsg)
// and would hold the print job for ever; such a file reads as what it has, usually nothing.
Bytes LerArquivoImagem(const std::string& nome) {
    // Checked before reading, so a huge file is not pulled into memory to be refused.
    constexpr off_t TamanhoMaximoArquivo = 64ll * 1024 * 1024;
    std::error_code ec;
    // The non-throwing form makes a missing path, an unreadable path and a non-regular path all
    // report as not found.
    if (!std::filesystem::is_regular_file(nome, ec))
        throw ENerraImage("Arquivo: " + nome + " não encontrado");
    const int fd = ::open(nome.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw ENerraImage("Arquivo: " + nome + " não encontrado");
    // Closes the descriptor on every way out, including the throws below.
    struct TFechar {
        int fd;
        ~TFechar() { ::close(fd); }
    } fechar{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))  // replaced since the check above
        throw ENerraImage("Arquivo: " + nome + " não encontrado");
    // The size is taken from the open descriptor, so the limit applies to the file actually being
    // read.
    if (info.st_size > TamanhoMaximoArquivo)
        throw ENerraImage("Arquivo: " + nome + " grande demais para imagem");
    Bytes conteudo;
    char pedaco[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, pedaco, sizeof pedaco);
        // A read interrupted by a signal is retried. An error or end of file ends the loop with
        // what was read, so a nonblocking file with no data gives empty content.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        conteudo.append(pedaco, static_cast<size_t>(n));
        if (conteudo.size() > static_cast<size_t>(TamanhoMaximoArquivo))  // a file that grows
            throw ENerraImage("Arquivo: " + nome + " grande demais para imagem");
    }
    return conteudo;
}

}  // namespace

TNerraRasterStr ArquivoImagemToRasterStr(const std::string& AArquivo) {
    const std::string nome = nerra::Trim(AArquivo);
    // A name that trims to nothing gives an empty raster instead of an error.
    if (nome.empty()) return {};
    const Bytes conteudo = LerArquivoImagem(nome);
    if (IsBMP(conteudo, true)) return BMPMonoToRasterStr(conteudo, true);
    return BitmapToRasterStr(CarregarBitmap(conteudo, nome), true, 127);
}

Bytes ComandoImprimirImagemRasterEscPos(const Bytes& ARasterStr, int AWidth, int AHeight) {
    const Bytes d = B({0x30, 0x70, 0x30, 0x01, 0x01, 0x31}) + LE16(AWidth) + LE16(AHeight) + ARasterStr;
    Bytes cmd;
    // The 10 leading bytes plus the raster decide the form. A 65,526-byte raster makes 65,536, one
    // over 0xFFFF, so the four-byte length form is used; otherwise the two-byte form is used.
    if (d.size() > 0xFFFF) {
        const auto n = static_cast<uint32_t>(d.size());
        cmd = B({0x1D, 0x38, 0x4C, static_cast<int>(n & 0xFF), static_cast<int>((n >> 8) & 0xFF),
                 static_cast<int>((n >> 16) & 0xFF), static_cast<int>(n >> 24)});
    } else {
        cmd = B({0x1D, 0x28, 0x4C}) + LE16(static_cast<int>(d.size()));
    }
    // The trailing command prints what was just stored.
    return cmd + d + B({0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32});
}

Bytes ComandoImprimirImagemColumnStr(TNerraPosPrinter& APosPrinter, const Bytes& ARasterStr, int AWidth,
                                     int AHeight, bool SaltarLinha) {
    // A zero or negative size gives no output at all, not even the spacing commands.
    if (AWidth <= 0 || AHeight <= 0) return {};
    TNerraPosPrinterClass& cmd = APosPrinter.PosPrinterClass();
    const size_t bytesLinha = (static_cast<size_t>(AWidth) + 7) / 8;
    // Cut to AHeight rows, so bytes past the picture are not printed.
    const Bytes raster = ARasterStr.substr(0, bytesLinha * static_cast<size_t>(AHeight));
    const int colunas = static_cast<int>(bytesLinha * 8);
    Bytes saida = cmd.ComandoEspacoEntreLinhas(16);
    for (const Bytes& banda : RasterStrToColumnStr(raster, AWidth, 3)) {
        // The column count is the padded one, matching the bytes RasterStrToColumnStr gives each
        // band.
        saida += B({0x1B, 0x2A, 0x21}) + LE16(colunas) + banda;
        if (SaltarLinha) saida += cmd.Cmd.PuloDeLinha;
    }
    // Restores the owner's configured spacing, so text after the picture keeps its line height.
    return saida + cmd.ComandoEspacoEntreLinhas(APosPrinter.EspacoEntreLinhas());
}

}  // namespace nerra::posprinter

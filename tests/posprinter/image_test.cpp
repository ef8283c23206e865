// Pictures in receipts: how "<bmp>" content is recognised, BMP/PNG/JPEG to dots, the ESC/POS
// raster command and the column bit-image mode, and the refusals of bad pictures.
#include <sys/stat.h>

#include <cstring>

#include "PosTestUtil.h"
#include "posprinter/NerraPosImagem.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace nerra::posprinter::teste {
namespace {

// The bytes that RasterEpson appends after every raster and that the large-raster test expects as
// the last bytes of its output.
const Bytes ImprimeBuffer = H("1D 28 4C 02 00 30 32");

// Splits v into four bytes, lowest first, as BMP header fields are stored, so 0x12345678 gives 78
// 56 34 12. The last byte needs no mask because shifting a uint32_t right by 24 leaves only eight
// bits.
Bytes LE32(uint32_t v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

// A 1-bit BMP: colour 0 black, colour 1 white; rows given top first, each already padded to 4 bytes.
Bytes BMPMono(int32_t largura, int32_t altura, const std::vector<Bytes>& linhasDoTopo) {
    Bytes dados;
    // A positive height in the header means the BMP stores its bottom row first, so the rows are
    // appended in reverse order.
    for (auto it = linhasDoTopo.rbegin(); it != linhasDoTopo.rend(); ++it) dados += *it;  // bottom-up
    // Pixel data starts after the 14-byte file header, the 40-byte info header and two 4-byte
    // palette entries: 14 + 40 + 8 = 62.
    const uint32_t inicio = 14 + 40 + 8;
    Bytes b = "BM" + LE32(inicio + static_cast<uint32_t>(dados.size())) + LE32(0) + LE32(inicio);
    b += LE32(40) + LE32(static_cast<uint32_t>(largura)) + LE32(static_cast<uint32_t>(altura));
    // One plane, one bit per pixel, the data size, the pixels-per-metre fields and two palette
    // colours in use.
    b += H("01 00 01 00") + LE32(0) + LE32(static_cast<uint32_t>(dados.size())) + LE32(2835) + LE32(2835) +
         LE32(2) + LE32(0);
    b += H("00 00 00 00 FF FF FF 00");  // palette: black, white
    return b + dados;
}

// Standard padded Base64. Each full group of three bytes becomes four letters. A tail of one byte
// gives two letters and "==", and a tail of two gives three letters and "=", so a 4-byte input
// yields 8 characters.
std::string Base64(const Bytes& dados) {
    const char* alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string s;
    size_t i = 0;
    // The condition i + 2 < size stops before a partial group, leaving 0, 1 or 2 bytes for the
    // tail below.
    for (; i + 2 < dados.size(); i += 3) {
        const uint32_t v = (uint8_t(dados[i]) << 16) | (uint8_t(dados[i + 1]) << 8) | uint8_t(dados[i + 2]);
        for (int k = 18; k >= 0; k -= 6) s += alfabeto[(v >> k) & 63];
    }
    if (i < dados.size()) {
        uint32_t v = uint8_t(dados[i]) << 16;
        if (i + 1 < dados.size()) v |= uint8_t(dados[i + 1]) << 8;
        s += alfabeto[(v >> 18) & 63];
        s += alfabeto[(v >> 12) & 63];
        // A third letter exists only when two bytes remained; otherwise that position is padding
        // too.
        s += i + 1 < dados.size() ? alfabeto[(v >> 6) & 63] : '=';
        s += '=';
    }
    return s;
}

// 10 dots wide: the top row black at both ends, the bottom row all black.
const Bytes Bmp10 = BMPMono(10, 2, {H("7F 80 00 00"), H("00 00 00 00")});
// The raster expected from Bmp10 rounds each row up to two bytes, and a set bit means black, the
// inverse of the BMP palette. The top row 7F 80 has dots 0 and 9 black, giving 80 40. The all-zero
// bottom row gives ten black dots, FF C0.
const Bytes Raster10 = H("80 40 FF C0");

// Builds the expected raster: a fixed six-byte header, then width and height as two bytes each
// (lowest first), then the raster. The whole is prefixed by the command bytes and its two-byte
// length and followed by ImprimeBuffer. For 8 x 1 with one raster byte the length is 6 + 4 + 1 =
// 11, the 0B 00 of the first Epson case.
Bytes RasterEpson(int largura, int altura, const Bytes& raster) {
    const Bytes d = H("30 70 30 01 01 31") +
                    Bytes{char(largura), char(largura >> 8), char(altura), char(altura >> 8)} + raster;
    return H("1D 28 4C") + Bytes{char(d.size()), char(d.size() >> 8)} + d + ImprimeBuffer;
}

// Writes the bytes unchanged, in binary mode, so the picture files match the byte strings built
// here.
void GravarArquivo(const std::string& caminho, const Bytes& dados) {
    std::ofstream f(caminho, std::ios::binary);
    f << dados;
}

// One row of the per-dialect table: the printer model, a label for SCOPED_TRACE, the receipt text
// and the exact bytes expected.
struct Caso {
    TNerraPosPrinterModelo modelo;
    const char* nome;
    std::string entrada;
    Bytes esperado;
};

TEST(Imagem, BlocoBmpPorDialeto) {
    // The column-mode body for 10000001 has eight columns of three bytes each. The first and last
    // columns have the top bit set, and the six between are empty (18 zero bytes).
    const Bytes colunas81 = H("80 00 00") + Bytes(18, '\0') + H("80 00 00");
    // The ten-digit first line sets the width. Shorter lines are padded with white and longer ones
    // cut, so 11 becomes C0 00 and twelve ones become FF C0. On a single line, letters after ten
    // digits widen it to 12 with white dots. Blank content and the Daruma dialect produce no bytes
    // at all.
    const std::vector<Caso> casos = {
        {ppEscPosEpson, "ascii no buffer grafico", "<bmp>10000001</bmp>",
         H("1D 28 4C 0B 00 30 70 30 01 01 31 08 00 01 00 81") + ImprimeBuffer},
        {ppEscBematech, "ascii em colunas", "<bmp>10000001</bmp>",
         H("1B 33 10 1B 2A 21 08 00") + colunas81 + H("0A 1B 32")},
        {ppEscVox, "elgin em colunas", "<bmp>10000001</bmp>",
         H("1B 33 10 1B 2A 21 08 00") + colunas81 + H("0A 1B 32")},
        {ppCustomPos, "custom em colunas", "<bmp>10000001</bmp>",
         H("1B 33 10 1B 2A 21 08 00") + colunas81 + H("0A 1B 32")},
        {ppEscPosStar, "star sem salto", "<bmp>10000001</bmp>",
         H("1B 33 10 1B 2A 21 08 00") + colunas81 + H("1B 32")},
        {ppEscZJiang, "zjiang como Epson", "<bmp>10000001</bmp>", RasterEpson(8, 1, H("81"))},
        {ppEscPosEpson, "linhas cortadas e completadas", "<bmp>1111111111\n11\r\n111111111111</bmp>",
         RasterEpson(10, 3, H("FF C0 C0 00 FF C0"))},
        {ppEscPosEpson, "dez digitos e depois outros", "<bmp>1111111111ab</bmp>",
         RasterEpson(12, 1, H("FF C0"))},
        {ppEscPosEpson, "base64 de bmp de 10 pontos", "<bmp>" + Base64(Bmp10) + "</bmp>",
         RasterEpson(16, 2, Raster10)},
        {ppEscPosEpson, "vazio", "<bmp>  </bmp>", ""},
        {ppEscDaruma, "sem imagem na daruma", "<bmp>10000001</bmp>", ""},
    };
    // Each receipt is translated on a fresh ImpressoraNoArquivo, so no state carries over between
    // cases. Hex dumps are compared so that a mismatch shows readable bytes.
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(EnumName(c.modelo)) + ": " + c.nome);
        ImpressoraNoArquivo imp(c.modelo);
        EXPECT_EQ(Hex(imp.Traduz(c.entrada)), Hex(c.esperado));
    }
}

TEST(Imagem, EpsonSemSegundaChaveUsaColunas) {
    ImpressoraNoArquivo imp;
    // With the second key code zero, the Epson dialect falls back to column bit-image mode, as the
    // expected bytes below show.
    imp.pos.ConfigLogo().SetKeyCode2(0);
    imp.pos.SetEspacoEntreLinhas(30);
    // 25 rows make two bands; the second holds only the last row.
    // 10 dots wide: 16 columns, the 6 filled ones blank.
    std::string desenho = "1000000000";
    // Three bytes per column hold 24 rows, so rows 0 to 23 fill the first band.
    for (int i = 1; i < 25; ++i) desenho += "\n0000000000";
    // The first band's first column has only the top bit set (80 00 00), and its other 15 columns
    // are empty (45 bytes). The second band has 16 empty columns (48 bytes). The closing 1B 33 1E
    // carries 0x1E = 30, the spacing set above, where the default ends with 1B 32.
    const Bytes esperado = H("1B 33 10  1B 2A 21 10 00 80 00 00") + Bytes(45, '\0') + H("0A") +
                           H("1B 2A 21 10 00") + Bytes(48, '\0') + H("0A 1B 33 1E");
    EXPECT_EQ(Hex(imp.Traduz("<bmp>" + desenho + "</bmp>")), Hex(esperado));
}

TEST(Imagem, ArquivosPngJpegEBmp) {
    ImpressoraNoArquivo imp;
    imp.Traduz("");
    // 3 x 2: black, white, transparent / dark red, bright green, black at alpha 200 (dark grey on paper).
    const unsigned char rgba[] = {0,   0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 0,
                                  200, 0, 0, 255, 0,   255, 0,   255, 0, 0, 0, 200};
    const std::string png = imp.pasta / "logo.png";
    // stbi_write_png returns 0 on failure. ASSERT stops the test there, since every later check
    // needs the file.
    ASSERT_NE(stbi_write_png(png.c_str(), 3, 2, 4, rgba, 3 * 4), 0);
    imp.pos.ImprimirImagemArquivo(png);
    // Three dots fit one byte per row. The top row has only the black dot (80), with transparency
    // printing white. In the bottom row, dark red and dark grey print black and green prints white
    // (A0 = 1010 0000).
    EXPECT_EQ(Hex(imp.Novos()), Hex(RasterEpson(3, 2, H("80 A0"))));
    EXPECT_EQ(Hex(imp.Traduz("<bmp>" + png + "</bmp>")), Hex(RasterEpson(3, 2, H("80 A0"))));

    std::vector<unsigned char> preto(16 * 8 * 3, 0);
    const std::string jpg = imp.pasta / "preto.jpg";
    ASSERT_NE(stbi_write_jpg(jpg.c_str(), 16, 8, 3, preto.data(), 90), 0);
    imp.pos.ImprimirImagemArquivo(jpg);
    // 16 dots make two bytes per row, so eight all-black rows are 16 FF bytes.
    EXPECT_EQ(Hex(imp.Novos()), Hex(RasterEpson(16, 8, Bytes(16, '\xFF'))));

    const std::string bmp = imp.pasta / "dez.bmp";
    GravarArquivo(bmp, Bmp10);
    imp.pos.ImprimirImagemArquivo(bmp);
    EXPECT_EQ(Hex(imp.Novos()), Hex(RasterEpson(16, 2, Raster10)));
    // The same BMP given as bytes instead of a file path must produce identical output.
    imp.pos.ImprimirImagemStream(Bmp10);
    EXPECT_EQ(Hex(imp.Novos()), Hex(RasterEpson(16, 2, Raster10)));
}

TEST(Imagem, RasterGrandeUsaComandoDeQuatroBytes) {
    ImpressoraNoArquivo imp;
    imp.Traduz("");
    const Bytes raster(512 * 130, '\x55');  // 4096 x 130 dots: 66,570 bytes with the header
    imp.pos.ImprimirImagemRasterStr(raster, 4096, 130);
    const Bytes saida = imp.Novos();
    // The raster is 512 x 130 = 66,560 bytes. With ten header bytes the block is 66,570 = 0x1040A,
    // too large for a two-byte length, so a command with a four-byte length (0A 04 01 00) is
    // expected. Width 4096 appears as 00 10 and height 130 as 82 00.
    EXPECT_EQ(Hex(saida.substr(0, 17)), Hex(H("1D 38 4C 0A 04 01 00 30 70 30 01 01 31 00 10 82 00")));
    // Three command bytes plus four length bytes make the 7 before the block.
    EXPECT_EQ(saida.size(), 7 + 66570 + ImprimeBuffer.size());
    EXPECT_EQ(saida.substr(saida.size() - ImprimeBuffer.size()), ImprimeBuffer);
}

// The message of any error raised while printing AEntrada; the receipt must not reach the printer.
std::string Erro(ImpressoraNoArquivo& imp, const std::string& AEntrada) {
    try {
        // The "antes" text comes ahead of the picture, so the check below proves that text is held
        // back too when the picture fails.
        imp.Traduz("antes" + AEntrada);
    } catch (const nerra::Exception& e) {
        EXPECT_EQ(imp.Novos(), "");
        return e.Message();
    }
    // Reached when Traduz throws no nerra::Exception. The marker makes the failing comparison
    // readable.
    return "(sem erro)";
}

// Starts from a valid 8 x 1 BMP and overwrites the width at byte 18 and the height at byte 22,
// right after the 14-byte file header and the 4-byte info header size. The header can then claim
// any size while the data stays one row.
Bytes BMPComCabecalho(int32_t largura, int32_t altura) {
    Bytes b = BMPMono(8, 1, {H("00 00 00 00")});
    std::memcpy(&b[18], LE32(static_cast<uint32_t>(largura)).data(), 4);
    std::memcpy(&b[22], LE32(static_cast<uint32_t>(altura)).data(), 4);
    return b;
}

TEST(Imagem, EntradasRuins) {
    ImpressoraNoArquivo imp;
    const std::string b64 = Base64(Bmp10);
    const std::string texto = imp.pasta / "texto.png";
    GravarArquivo(texto, "isto não é uma imagem");
    // A PNG header promising 10,000 x 10,000 pixels, with no pixels behind it.
    const std::string enorme = imp.pasta / "enorme.png";
    GravarArquivo(enorme, H("89 50 4E 47 0D 0A 1A 0A 00 00 00 0D 49 48 44 52 00 00 27 10 00 00 27 10 08 02 "
                            "00 00 00 00 00 00 00"));
    const Bytes curto = BMPMono(8, 100, {H("00 00 00 00")});  // 100 rows promised, one stored
    // Names that are no regular file must be refused at once: a FIFO with no writer or an
    // endless device would otherwise hold the print job for ever.
    const std::string fifo = imp.pasta / "fila.bmp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A 24-bit BMP stored top-down (negative height) of 54 x 9,175,296 pixels, with no pixels.
    const std::string deCimaParaBaixo = imp.pasta / "topo.bmp";
    GravarArquivo(deCimaParaBaixo,
                  H("42 4D 46 00 00 00 00 00 00 00 36 00 00 00 28 00 00 00 36 00 00 00 00 FF 73 FF"
                    "01 00 18 00 00 00 00 00 10 00 00 00 0C 00 00 00 00 00 00 00 10 00 00 0A FF FF 00 00"));
    // A 2 x 2 PNG whose data chunk claims a gigabyte: refused without asking for that memory.
    const std::string pedeDemais = imp.pasta / "pede-demais.png";
    GravarArquivo(pedeDemais,
                  H("89 50 4E 47 0D 0A 1A 0A 00 00 00 0D 49 48 44 52 00 00 00 02 00 00 00 02 08 02 00 00"
                    "00 FD D2 9A 73 3F 00 00 00 49 44 41 54 78 9C 63 60"));

    struct CasoErro {
        const char* nome;
        std::string entrada;
        std::string mensagem;
    };
    // One character short of the full Base64, the text is taken as a file name. Cut at 24
    // characters, it decodes but is refused as a BMP. Short lines of digits are likewise read as a
    // path.
    const std::vector<CasoErro> casos = {
        {"base64 truncado vira nome de arquivo", "<bmp>" + b64.substr(0, b64.size() - 1) + "</bmp>",
         "Arquivo: " + b64.substr(0, b64.size() - 1) + " não encontrado"},
        {"base64 cortado em multiplo de 4", "<bmp>" + b64.substr(0, 24) + "</bmp>",
         "Imagem não é BMP Monocromática"},
        {"base64 que nao e bmp", "<bmp>QUJDRA==</bmp>", "Imagem não é BMP Monocromática"},
        {"bmp sem os dados", "<bmp>" + Base64(curto) + "</bmp>",
         "Imagem BMP corrompida: faltam dados da imagem"},
        {"altura zero", "<bmp>" + Base64(BMPComCabecalho(8, 0)) + "</bmp>", "Altura do Bitmap [0] inválida"},
        {"altura negativa", "<bmp>" + Base64(BMPComCabecalho(8, -2)) + "</bmp>",
         "Altura do Bitmap [-2] inválida"},
        {"bmp de 10000 x 10000", "<bmp>" + Base64(BMPComCabecalho(10000, 10000)) + "</bmp>",
         "Imagem muito grande: 10000 x 10000 pontos (máximo 4096 de largura, 16384 de altura)"},
        {"png de 10000 x 10000", "<bmp>" + enorme + "</bmp>",
         "Imagem muito grande: 10000 x 10000 pontos (máximo 4096 de largura, 16384 de altura)"},
        {"ascii de varias linhas curtas", "<bmp>101\n110</bmp>", "Arquivo: 101\n110 não encontrado"},
        {"arquivo inexistente", "<bmp>/nao/existe.bmp</bmp>", "Arquivo: /nao/existe.bmp não encontrado"},
        {"fifo", "<bmp>" + fifo + "</bmp>", "Arquivo: " + fifo + " não encontrado"},
        {"dispositivo sem fim", "<bmp>/dev/zero</bmp>", "Arquivo: /dev/zero não encontrado"},
        {"bmp de cima para baixo enorme", "<bmp>" + deCimaParaBaixo + "</bmp>",
         "Imagem muito grande: 54 x 9175296 pontos (máximo 4096 de largura, 16384 de altura)"},
        {"png com bloco maior que o arquivo", "<bmp>" + pedeDemais + "</bmp>",
         "Arquivo: " + pedeDemais + " não pôde ser lido como imagem (outofmem)"},
    };
    for (const CasoErro& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(Erro(imp, c.entrada), c.mensagem);
    }
    const std::string naoImagem = Erro(imp, "<bmp>" + texto + "</bmp>");
    // rfind from position 0 checks only that the message starts with this prefix; whatever follows
    // it is not compared.
    EXPECT_EQ(naoImagem.rfind("Arquivo: " + texto + " não é uma imagem reconhecida", 0), 0u) << naoImagem;
}

TEST(Imagem, ComponenteRecusaRasterIncoerente) {
    ImpressoraNoArquivo imp;
    // One byte cannot hold a 16-dot row, a height of 0 is refused, and bytes that are no picture
    // fail to decode. None of the three may write anything.
    EXPECT_THROW(imp.pos.ImprimirImagemRasterStr(H("FF"), 16, 1), ENerraImage);
    EXPECT_THROW(imp.pos.ImprimirImagemRasterStr(H("FF"), 8, 0), ENerraImage);
    EXPECT_THROW(imp.pos.ImprimirImagemStream("not a picture"), ENerraImage);
    EXPECT_EQ(imp.Novos(), "");
}

TEST(Imagem, Conversoes) {
    // A width of 9 still yields both whole bytes as 16 characters in one row. With the third
    // argument true the bits are inverted, so A5 gives 01011010 instead of 10100101.
    EXPECT_EQ(RasterStrToAscII(H("A5 80"), 9), (std::vector<std::string>{"1010010110000000"}));
    EXPECT_EQ(RasterStrToAscII(H("A5"), 8, true), (std::vector<std::string>{"01011010"}));
    try {
        // A width of 0 must throw ENerraImage; FAIL marks the test failed if nothing is thrown.
        RasterStrToAscII(H("A5"), 0);
        FAIL();
    } catch (const ENerraImage& e) {
        EXPECT_STREQ(e.Message(), "RasterStrToAscII: AWidth é obrigatório");
    }
    int largura = 0, altura = 0;
    // A diagonal of 9 rows in a 1-byte band: the ninth row opens a second band.
    std::vector<std::string> diagonal;
    for (int i = 0; i < 9; ++i) diagonal.push_back(std::string(static_cast<size_t>(i), '0') + "1");
    // The reported width is the 1 passed in, and the height counts all nine rows, although every
    // row after the first has its dot beyond that width.
    const auto bandas = AscIIToColumnStr(diagonal, 1, largura, altura);
    EXPECT_EQ(largura, 1);
    EXPECT_EQ(altura, 9);
    ASSERT_EQ(bandas.size(), 2u);
    EXPECT_EQ(Hex(bandas[0]), Hex(H("80 00 00 00 00 00 00 00")));  // only column 0 has a dot in row 0
    EXPECT_TRUE(IsBMP(Bmp10));
    // Two bytes alone are refused by default; with the second argument false, the "BM" start alone
    // is enough.
    EXPECT_FALSE(IsBMP("BM"));
    EXPECT_TRUE(IsBMP("BM", false));
}

}  // namespace
}  // namespace nerra::posprinter::teste

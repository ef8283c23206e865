// Daruma: its own tables, bar codes ending in NUL, the width-coded QR code and the configuration
// command that the first write after activation carries on ports that cannot be read.
#include "DialetoTestUtil.h"

namespace nerra::posprinter::teste {
namespace {

// This is the configuration command for older models: 1B C6, thirty 'X' bytes, then '1', then nine
// more 'X'. DarumaConfiguraPeloModeloLido builds the newer variant, which has '0' in that place.
const Bytes ConfiguracaoAntiga = H("1B C6") + std::string(30, 'X') + "1" + std::string(9, 'X');

TEST(DialetoDaruma, Comandos) {
    // These 300 bytes take the long-code path in the case below. Their length field 2E 01 is
    // little-endian 302, the data plus the two bytes before it, just as 05 00 for ABC is three
    // plus two.
    const std::string qr300(300, 'q');
    // In these cases the bar width 9 comes out as 05 and 1 as 02, and the height 300 comes out as
    // C8 (200) and 10 as 32 (50). Every bar code ends with 00. The condensed single line is 57
    // dashes.
    VerificarCasos({
        {ppEscDaruma, "negrito", "<n>x</n>", H("1B 45 78 1B 46")},
        {ppEscDaruma, "altura dupla", "<a>x</a>", H("1B 77 01 78 1B 77 00")},
        {ppEscDaruma, "italico", "<i>x</i>", H("1B 34 01 78 1B 34 00")},
        {ppEscDaruma, "corte", "</corte>", H("1B 6D")},
        {ppEscDaruma, "corte parcial", "</corte_parcial>", H("1B 6D")},
        {ppEscDaruma, "beep", "</beep>", H("07")},
        {ppEscDaruma, "gaveta", "<abre_gaveta>2</abre_gaveta>", H("1B 70")},
        {ppEscDaruma, "logo", "</logo>", H("16 08 16 09")},
        {ppEscDaruma, "linha simples condensada", "<c></linha_simples>", H("1B 0F") + std::string(57, '-')},
        {ppEscDaruma, "ean13", "<ean13>123456789012</ean13>",
         H("1B 62 01 02 32 00") + "123456789012" + H("00")},
        {ppEscDaruma, "code128 com texto e limites",
         "<barra_mostrar>1</barra_mostrar><barra_largura>9</barra_largura>"
         "<barra_altura>300</barra_altura><code128>AB</code128>",
         H("1B 62 05 05 C8 01 41 42 00")},
        {ppEscDaruma, "altura minima 50",
         "<barra_altura>10</barra_altura><barra_largura>1</barra_largura>"
         "<code39>AB</code39>",
         H("1B 62 06 02 32 00 41 42 00")},
        {ppEscDaruma, "upce sem comando", "<upce>123</upce>", "123"},
        {ppEscDaruma, "qrcode", "<qrcode>ABC</qrcode>", H("1B 81 05 00 04 00 41 42 43")},
        {ppEscDaruma, "qrcode modulo 2 nivel Q",
         "<qrcode_largura>2</qrcode_largura><qrcode_error>2</qrcode_error>"
         "<qrcode>A</qrcode>",
         H("1B 81 03 00 03 51 41")},
        {ppEscDaruma, "qrcode modulo 9 nivel H",
         "<qrcode_largura>9</qrcode_largura><qrcode_error>3</qrcode_error>"
         "<qrcode>A</qrcode>",
         H("1B 81 03 00 07 48 41")},
        // A long code gets level M; the narrow module is widened only for the next codes.
        {ppEscDaruma, "qrcode longo",
         "<qrcode_largura>2</qrcode_largura><qrcode>" + qr300 + "</qrcode><qrcode>A</qrcode>",
         H("1B 81 2E 01 03 4D") + qr300 + H("1B 81 03 00 04 00 41")},
        {ppEscDaruma, "zera sem pagina de codigo", "</zera>", H("1B 40") + ConfiguracaoAntiga + H("1B 32")},
    });
}

TEST(DialetoDaruma, PrimeiraEscritaLevaAConfiguracao) {
    ImpressoraNoArquivo imp(ppEscDaruma);
    imp.pos.Imprimir("x");
    // The printer was never given Inicializar, yet its first print still sends the configuration
    // and 1B 32 before the x. The second print sends only y, so the configuration goes out once
    // per activation.
    EXPECT_EQ(Hex(imp.Novos()), Hex(ConfiguracaoAntiga + H("1B 32") + "x"));
    imp.pos.Imprimir("y");
    EXPECT_EQ(Hex(imp.Novos()), Hex("y"));
    EXPECT_EQ(imp.pos.PosPrinterClass().ModeloStr, "EscDaruma");
    // This list refuses code128c and mp, but unlike the Bematech list it does not refuse msi.
    EXPECT_EQ(imp.pos.TagsNaoSuportadas(), (std::vector<std::string>{"<code128c>", "<mp>"}));
}

}  // namespace
}  // namespace nerra::posprinter::teste

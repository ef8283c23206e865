// Bematech and Elgin: their own command table, Code 128 without subset prefix, drawers, QR codes.
#include "DialetoTestUtil.h"

namespace nerra::posprinter::teste {
namespace {

// Each case runs on its own fresh printer through VerificarCasos, so a preparer's setting, such as
// the drawer time or the code page, never carries into the next case.
TEST(DialetoBematech, Comandos) {
    // Code 128 and its A variant give identical bytes, with the data right after the length byte
    // and no subset prefix. The drawer pulse byte C8 becomes FA when SetTempoON(250) runs, since
    // 250 is 0xFA. The reset ends in 1B 74 02 by default and 1B 74 03 with pc437, while pc852
    // drops that command. Logo keys are read as digits: 49 and 50 ('1', '2') give 0C, which is
    // twelve. With key 2 at 0, the single key 51 gives 03. The default keys are not digits and
    // give 01 00.
    VerificarCasos({
        {ppEscBematech, "negrito", "<n>x</n>", H("1B 45 78 1B 46")},
        {ppEscBematech, "condensado", "<c>x</c>", H("1B 0F 78 1B 48")},
        {ppEscBematech, "expandido", "<e>x</e>", H("1B 57 01 78 1B 57 00")},
        {ppEscBematech, "altura dupla", "<a>x</a>", H("1B 64 01 78 1B 64 00")},
        {ppEscBematech, "italico", "<i>x</i>", H("1B 34 78 1B 35")},
        {ppEscBematech, "corte", "</corte>", H("1B 77")},
        {ppEscBematech, "corte parcial", "</corte_parcial>", H("1B 6D")},
        {ppEscBematech, "beep", "</beep>", H("1B 28 41 04 00 01 02 01 00")},
        {ppEscBematech, "code128", "<code128>ABC</code128>",
         H("1D 77 02 1D 68 32 1D 48 00 1D 6B 49 03 41 42 43")},
        {ppEscBematech, "code128a igual", "<code128a>ABC</code128a>",
         H("1D 77 02 1D 68 32 1D 48 00 1D 6B 49 03 41 42 43")},
        {ppEscBematech, "ean8 como Epson", "<ean8>1234567</ean8>",
         H("1D 77 02 1D 68 32 1D 48 00 1D 6B 44 07") + "1234567"},
        {ppEscBematech, "qrcode", "<qrcode>ABC</qrcode>", H("1D 6B 51 00 08 00 01 03 00 41 42 43")},
        {ppEscBematech, "qrcode nivel e modulo",
         "<qrcode_largura>6</qrcode_largura><qrcode_error>2</qrcode_error>"
         "<qrcode>A</qrcode>",
         H("1D 6B 51 02 0C 00 01 01 00 41")},
        {ppEscBematech, "gaveta", "</abre_gaveta>", H("1B 76 C8")},
        {ppEscBematech, "gaveta 2", "<abre_gaveta>2</abre_gaveta>", H("1B 80 C8")},
        {ppEscBematech, "gaveta tempo maior", "</abre_gaveta>", H("1B 76 FA"),
         [](TNerraPosPrinter& p) { p.ConfigGaveta().SetTempoON(250); }},
        {ppEscBematech, "zera", "</zera>", H("1B 40 1D F9 20 00 1B 32 1B 74 02")},
        {ppEscBematech, "zera 437", "</zera>", H("1B 40 1D F9 20 00 1B 32 1B 74 03"),
         [](TNerraPosPrinter& p) { p.SetPaginaDeCodigo(pc437); }},
        {ppEscBematech, "zera 852 sem pagina", "</zera>", H("1B 40 1D F9 20 00 1B 32"),
         [](TNerraPosPrinter& p) { p.SetPaginaDeCodigo(pc852); }},
        {ppEscBematech, "logo de chaves nao numericas", "</logo>", H("1C 70 01 00")},
        {ppEscBematech, "logo de duas chaves",
         "<logo_kc1>49</logo_kc1><logo_kc2>50</logo_kc2><logo_fatorx>2</logo_fatorx></logo>",
         H("1C 70 0C 01")},
        {ppEscBematech, "logo de chave unica",
         "<logo_kc2>0</logo_kc2><logo_kc1>51</logo_kc1><logo_fatory>2</logo_fatory></logo>",
         H("1C 70 03 02")},
        // Elgin: Bematech's table with its own drawer and QR code
        {ppEscVox, "negrito", "<n>x</n>", H("1B 45 78 1B 46")},
        {ppEscVox, "corte", "</corte>", H("1B 77")},
        {ppEscVox, "code128", "<code128>ABC</code128>", H("1D 77 02 1D 68 32 1D 48 00 1D 6B 49 03 41 42 43")},
        {ppEscVox, "gaveta", "</abre_gaveta>", H("1B 76 6E C8")},
        {ppEscVox, "gaveta 2 igual", "<abre_gaveta>2</abre_gaveta>", H("1B 76 6E C8")},
        {ppEscVox, "qrcode", "<qrcode>ABC</qrcode>", H("1D 6F 00 04 00 02 1D 6B 0B 4C 41 2C 41 42 43 00")},
        {ppEscVox, "qrcode nivel H modelo 1",
         "<qrcode_tipo>1</qrcode_tipo><qrcode_error>3</qrcode_error><qrcode>A</qrcode>",
         H("1D 6F 00 04 00 01 1D 6B 0B 48 41 2C 41 00")},
        {ppEscVox, "zera", "</zera>", H("1B 40 1D F9 20 00 1B 32 1B 74 02")},
    });
}

TEST(DialetoBematech, NomesEListas) {
    // Both printers sit on file ports, and nothing is printed: only their command classes and tag
    // lists are read.
    ImpressoraNoArquivo bema(ppEscBematech), elgin(ppEscVox);
    EXPECT_EQ(bema.pos.PosPrinterClass().ModeloStr, "EscBematech");
    EXPECT_EQ(elgin.pos.PosPrinterClass().ModeloStr, "EscElgin");
    // The list is compared as a whole and in order, so a change in the order the dialect reports
    // its unsupported tags also fails here.
    EXPECT_EQ(bema.pos.TagsNaoSuportadas(), (std::vector<std::string>{"<msi>", "<code128c>", "<mp>"}));
    // With the default 48 columns, the condensed font gives 64.
    EXPECT_EQ(bema.pos.ColunasFonteCondensada(), 64);
}

}  // namespace
}  // namespace nerra::posprinter::teste

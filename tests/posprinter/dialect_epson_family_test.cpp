// The six dialects built on ESC/POS: only their own commands differ from the Epson bytes.
#include "DialetoTestUtil.h"

namespace nerra::posprinter::teste {
namespace {

// Each dialect below that keeps the Epson bar-code settings appends only the bytes that follow 1D
// 6B.
const Bytes Barras = H("1D 77 02 1D 68 32 1D 48 00 1D 6B");  // bar-code prelude with default settings
// This is the full Epson QR code sequence for ABC with default settings. The PosStar case must
// match it byte for byte.
const Bytes QrEpsonABC =
    H("1D 28 6B 04 00 31 41 32 00  1D 28 6B 03 00 31 43 04  1D 28 6B 03 00 31 45 30"
      "1D 28 6B 06 00 31 50 30 41 42 43  1D 28 6B 03 00 31 51 30");

TEST(DialetosEpson, ComandosProprios) {
    // Diebold reads the two logo keys as digits. 49 and 50 ('1', '2') would be 12 and are capped
    // at 9, 48 and 53 give 05, and the default non-digit keys give 00. CustomPos resends the whole
    // print-mode byte on each change: bold then italic gives 08, then 48, then 08 and 00 as they
    // close. ZJiang caps the QR module at 8 (12 gives 08), Datecs caps it at 14 (16 gives 0E), and
    // CustomPos raises 1 to 02. A command that a dialect lacks prints only the text, or nothing at
    // all.
    VerificarCasos({
        // Diebold
        {ppEscDiebold, "italico", "<i>x</i>", H("1B 34 78 1B 35")},
        {ppEscDiebold, "code128 sem prefixo", "<code128>ABC</code128>", Barras + H("49 03 41 42 43")},
        {ppEscDiebold, "code128c sem empacotar", "<code128c>1234</code128c>", Barras + H("49 04") + "1234"},
        {ppEscDiebold, "ean13 como Epson", "<ean13>123456789012</ean13>",
         Barras + H("43 0C") + "123456789012"},
        {ppEscDiebold, "qrcode alinhado a esquerda", "<qrcode>ABC</qrcode>",
         H("1B 28 6B 03 00 31 42 30  1B 28 6B 03 00 31 43 04  1B 28 6B 03 00 31 45 30"
           "1B 28 6B 06 00 31 50 30 41 42 43  1B 28 6B 03 00 31 51 30")},
        {ppEscDiebold, "logo de chaves nao numericas", "</logo>", H("1D 30 39 00")},
        {ppEscDiebold, "logo limitado a 9", "<logo_kc1>49</logo_kc1><logo_kc2>50</logo_kc2></logo>",
         H("1D 30 39 09")},
        {ppEscDiebold, "logo 05", "<logo_kc1>48</logo_kc1><logo_kc2>53</logo_kc2></logo>", H("1D 30 39 05")},
        {ppEscDiebold, "corte como Epson", "</corte>", H("1D 56 00")},
        // CustomPos
        {ppCustomPos, "corte", "</corte>", H("1B 69")},
        {ppCustomPos, "corte parcial", "</corte_parcial>", H("1B 6D")},
        {ppCustomPos, "italico no modo de impressao", "<i>x</i>", H("1B 21 40 78 1B 21 00")},
        {ppCustomPos, "negrito e italico", "<n><i>x</i></n>", H("1B 21 08 1B 21 48 78 1B 21 08 1B 21 00")},
        {ppCustomPos, "sublinhado e condensado", "<s><c>x", H("1B 21 80 1B 21 81 78")},
        {ppCustomPos, "beep vazio", "</beep>", ""},
        {ppCustomPos, "qrcode", "<qrcode>ABC</qrcode>",
         H("1D 28 6B 03 00 31 41 00  1D 28 6B 03 00 31 42 04  1D 28 6B 03 00 31 45 00"
           "1D 28 6B 06 00 31 50 31 41 42 43  1D 28 6B 03 00 31 51 31")},
        {ppCustomPos, "qrcode modelo 1, modulo minimo 2",
         "<qrcode_tipo>1</qrcode_tipo><qrcode_largura>1</qrcode_largura>"
         "<qrcode_error>3</qrcode_error><qrcode>A</qrcode>",
         H("1D 28 6B 03 00 31 41 01  1D 28 6B 03 00 31 42 02  1D 28 6B 03 00 31 45 03"
           "1D 28 6B 04 00 31 50 31 41  1D 28 6B 03 00 31 51 31")},
        {ppCustomPos, "gaveta como Epson", "</abre_gaveta>", H("1B 70 00 32 C8")},
        {ppCustomPos, "sem modo pagina", "<mp>x</mp>", "x"},
        // PosStar
        {ppEscPosStar, "beep", "</beep>", H("1B 1D 07 01 02 05")},
        {ppEscPosStar, "qrcode como Epson", "<qrcode>ABC</qrcode>", QrEpsonABC},
        // ZJiang
        {ppEscZJiang, "corte total", "</corte>", H("1D 56 01")},
        {ppEscZJiang, "corte parcial como Epson", "</corte_parcial>", H("1D 56 01")},
        {ppEscZJiang, "beep", "</beep>", H("1B 42 01 03")},
        {ppEscZJiang, "qrcode", "<qrcode>ABC</qrcode>", H("1B 5A 00 4C 04 03 00 41 42 43")},
        {ppEscZJiang, "qrcode modulo limitado a 8",
         "<qrcode_largura>12</qrcode_largura><qrcode_error>3</qrcode_error>"
         "<qrcode>A</qrcode>",
         H("1B 5A 00 48 08 01 00 41")},
        {ppEscZJiang, "sem italico", "<i>x</i>", "x"},
        // GPrinter
        {ppEscGPrinter, "beep", "</beep>", H("1B 42 01 03")},
        {ppEscGPrinter, "corte como Epson", "</corte>", H("1D 56 00")},
        // Datecs
        {ppEscDatecs, "beep", "</beep>", H("07")},
        {ppEscDatecs, "qrcode", "<qrcode>ABC</qrcode>", H("1D 53 00 1D 51 06 04 01 03 00 41 42 43")},
        {ppEscDatecs, "qrcode modulo limitado a 14",
         "<qrcode_largura>16</qrcode_largura><qrcode_error>2</qrcode_error>"
         "<qrcode>A</qrcode>",
         H("1D 53 00 1D 51 06 0E 03 01 00 41")},
    });
}

TEST(DialetosEpson, InicializacaoEGavetaComoEpson) {
    // All six dialects share the Epson reset, second-drawer and bold bytes. The SCOPED_TRACE
    // inside VerificarCasos names the model of any failing case.
    for (auto modelo : {ppEscDiebold, ppCustomPos, ppEscPosStar, ppEscZJiang, ppEscGPrinter, ppEscDatecs}) {
        VerificarCasos({
            {modelo, "zera", "</zera>", H("1B 40 1B 32 1B 74 02")},
            {modelo, "gaveta 2", "<abre_gaveta>2</abre_gaveta>", H("1B 70 01 32 C8")},
            {modelo, "negrito", "<n>x</n>", H("1B 21 08 78 1B 21 00")},
        });
    }
}

TEST(DialetosEpson, LogoRecusadoSemChaveUnica) {
    // The default keys (32, 32) take the two-key path, which these printers do not have.
    EXPECT_EQ(ErroAoImprimir(ppEscZJiang, "</logo>"), "EscZJiang apenas aceitas KeyCode1=1, KeyCode2=0");
    EXPECT_EQ(ErroAoImprimir(ppEscDatecs, "</logo>"), "EscDatecs apenas aceitas KeyCode1=1, KeyCode2=0");
    // The message names the dialect as "Custom", not as the ModeloStr "EscCustomPos" that
    // NomesEListas checks.
    EXPECT_EQ(ErroAoImprimir(ppCustomPos, "</logo>"), "Custom apenas aceitas KeyCode1=1, KeyCode2=0");
    // The same logo prints once it uses the single key the message asks for.
    VerificarCasos({{ppEscZJiang, "logo de chave unica",
                     "<logo_kc1>1</logo_kc1><logo_kc2>0</logo_kc2></logo>", H("1C 70 01 00")}});
}

TEST(DialetosEpson, CustomPosNaoGravaNemApagaLogo) {
    ImpressoraNoArquivo imp(ppCustomPos);
    auto& cmd = imp.pos.PosPrinterClass();
    // These commands are called straight on the command class, bypassing the tag parser. If no
    // exception comes, FAIL() returns from the test, so the second check runs only after the first
    // has raised.
    try {
        cmd.ComandoGravarLogoRasterStr(H("FF"), 8, 1);
        FAIL();
    } catch (const EPosPrinterException& e) {
        EXPECT_STREQ(e.Message(), "Comando GravarLogoRasterStr ainda não suportado na CustomPos");
    }
    try {
        cmd.ComandoApagarLogo();
        FAIL();
    } catch (const EPosPrinterException& e) {
        EXPECT_STREQ(e.Message(), "Comando ApagarLogo ainda não suportado na CustomPos");
    }
}

TEST(DialetosEpson, NomesEListas) {
    const std::vector<std::pair<TNerraPosPrinterModelo, const char*>> nomes = {
        {ppEscDiebold, "EscDiebold"}, {ppCustomPos, "EscCustomPos"},  {ppEscPosStar, "EscPosStar"},
        {ppEscZJiang, "EscZJiang"},   {ppEscGPrinter, "EscGPrinter"}, {ppEscDatecs, "EscDatecs"}};
    // Each model gets its own printer, and the name comes from its command class, not from the
    // enum.
    for (const auto& [modelo, nome] : nomes) {
        ImpressoraNoArquivo imp(modelo);
        EXPECT_EQ(imp.pos.PosPrinterClass().ModeloStr, nome);
    }
    ImpressoraNoArquivo diebold(ppEscDiebold);
    // The Diebold dialect refuses code128c, which is why its code128c case above sends the digits
    // unpacked as plain text.
    EXPECT_EQ(diebold.pos.TagsNaoSuportadas(), (std::vector<std::string>{"<msi>", "<code128c>"}));
}

}  // namespace
}  // namespace nerra::posprinter::teste

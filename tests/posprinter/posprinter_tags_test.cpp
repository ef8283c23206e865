// The tag language on the ESC/POS dialect: what each tag and block sends to the printer.
#include <functional>

#include "PosTestUtil.h"
#include "posprinter/NerraPosImagem.h"

namespace nerra::posprinter::teste {
namespace {

// Padding helper: n spaces, as centred and aligned blocks produce.
Bytes S(int n) {
    return Bytes(n, ' ');
}

// QR for "ABC" under the default configuration: model byte 32 (Tipo 2), module size 04 and error
// byte 30 (ErrorLevel 0). The store command's length 06 00 counts the three header bytes plus the
// three data bytes.
const Bytes QrABC =
    H("1D 28 6B 04 00 31 41 32 00  1D 28 6B 03 00 31 43 04  1D 28 6B 03 00 31 45 30"
      "1D 28 6B 06 00 31 50 30 41 42 43  1D 28 6B 03 00 31 51 30");
// Bar height 50 (0x32) and width 02. Every bar-code case appends its type byte, length and data to
// this prelude.
const Bytes Barras = H("1D 77 02 1D 68 32 1D 48 00 1D 6B");  // bar-code prelude with default settings

// A case for the tag table; preparar, when set, configures the printer before the text is
// translated.
struct Caso {
    const char* nome;
    std::string entrada;
    Bytes esperado;
    std::function<void(TNerraPosPrinter&)> preparar = nullptr;
};

// Epson, 48 columns, printer initialised, no style set. Every text ends as it is given (no line
// feed is added by Imprimir).
const std::vector<Caso>& Casos() {
    // Centring splits the spare columns with the extra one on the right: "abc" leaves 45, giving
    // 22 and 23. Style bytes count as columns, so in "<ce><n>Total</n></ce>" the 11 bytes leave
    // 37, giving 18 and 19. Text wider than the line is cut to 48.
    static const std::vector<Caso> casos = {
        // scanning
        {"maiusculas", "<N>Total</N>", H("1B 21 08") + "Total" + H("1B 21 00")},
        {"menor solto", "a < b", "a < b"},
        {"maior solto", "a > b", "a > b"},
        {"tag depois de menor", "a < b <n>c", "a < b " + H("1B 21 08") + "c"},
        {"fora do vocabulario", "<Hello>x", "<hello>x"},
        {"bloco maiusculo", "<CE>abc</ce>", S(22) + "abc" + S(23)},
        {"bloco sem fechamento", "<ce>abc", "abc"},
        {"bloco com estilos conta bytes", "<ce><n>Total</n></ce>",
         S(18) + H("1B 21 08") + "Total" + H("1B 21 00") + S(19)},
        {"bloco cortado nas colunas", "<ce>" + std::string(60, 'x') + "</ce>", std::string(48, 'x')},
        {"ignorar_tags", "<ignorar_tags><n>x</n></ignorar_tags>", "<n>x</n>"},
        {"blocos diferentes aninhados", "<ad><ae>ab</ae></ad>", "ab" + S(46)},
        // styles
        {"negrito", "<n>x</n>", H("1B 21 08 78 1B 21 00")},
        {"condensado e negrito", "<c><n>", H("1B 21 01 1B 21 09")},
        {"negrito e expandido", "<n><e></n>", H("1B 21 08 1B 21 28 1B 21 20")},
        {"altura dupla e sublinhado", "<a><s>x</fn>", H("1B 21 10 1B 21 90 78 1B 21 00")},
        {"invertido", "<in>x</in>", H("1D 42 01 78 1D 42 00")},
        {"negrito com invertido ligado", "<in><n>", H("1D 42 01 1B 21 08 1D 42 01")},
        {"italico nao existe", "<i>x</i>", "x"},
        {"fonte B e A", "</fb>x</fa>", H("1B 4D 01 78 1B 4D 00")},
        // lines, alignment, functions
        {"linha simples condensada", "<c></linha_simples>", H("1B 21 01") + std::string(64, '-')},
        {"linha dupla", "</linha_dupla>", std::string(48, '=')},
        {"alinhamentos da impressora", "</ce></ad></ae>", H("1B 61 01 1B 61 02 1B 61 00")},
        {"blocos ae e ad", "<ae>ab</ae><ad>cd</ad>", "ab" + S(46) + S(46) + "cd"},
        {"lf e cr", "</lf></cr>", H("20 0A 0D")},
        {"zera", "</zera>", H("1B 40 1B 32 1B 74 02")},
        // "</reset>" marks the printer uninitialised while the tags are translated, so the very
        // write that carries it gets the initialisation in front.
        {"reset", "x</reset>", H("1B 32 1B 74 02 78 1B 40")},
        {"beep", "</beep>", H("1B 28 41 05 00 61 64 01 32 32")},
        {"gaveta", "</abre_gaveta>", H("1B 70 00 32 C8")},
        {"gaveta 2", "<abre_gaveta>2</abre_gaveta>", H("1B 70 01 32 C8")},
        {"gaveta sem numero", "<abre_gaveta>x</abre_gaveta>", H("1B 70 00 32 C8")},
        {"corte", "</corte>", H("1D 56 00")},
        {"corte parcial", "</corte_parcial>", H("1D 56 01")},
        {"corte com linhas", "</corte>", H("20 0A 20 0A 20 0A 1D 56 00"),
         [](TNerraPosPrinter& p) { p.SetLinhasEntreCupons(3); }},
        {"corte parcial por TipoCorte", "</corte>", H("1D 56 01"),
         [](TNerraPosPrinter& p) { p.SetTipoCorte(ctParcial); }},
        {"corte desligado", "x</corte>", "x", [](TNerraPosPrinter& p) { p.SetCortaPapel(false); }},
        {"pular linhas", "</pular_linhas>", H("20 0A 20 0A"),
         [](TNerraPosPrinter& p) { p.SetLinhasEntreCupons(2); }},
        {"logo", "</logo>", H("1D 28 4C 06 00 30 45 20 20 01 01")},
        {"logo de chave unica",
         "<logo_kc2>0</logo_kc2><logo_kc1>49</logo_kc1><logo_fatory>2</logo_fatory></logo>",
         H("1C 70 01 02")},
        {"logo ignorado", "<logo_imprimir>0</logo_imprimir>x</logo>", "x"},
        // page mode
        {"modo pagina", "<mp></mp_imprimir></mp>", H("1B 4C 1B 0C 1B 0C 1B 53")},
        {"configura modo pagina",
         "<mp_direcao>1</mp_direcao><mp_esquerda>10</mp_esquerda><mp_topo>20</mp_topo><mp_largura>300</"
         "mp_largura>"
         "<mp_altura>400</mp_altura><mp_espaco>5</mp_espaco></mp_configurar>",
         H("1B 54 03 1B 33 05 1B 57 0A 00 14 00 2C 01 90 01")},
        {"posicao modo pagina", "<mp_pos>10,300</mp_pos><mp_pos>x</mp_pos>",
         H("1B 24 0A 00 1D 24 2C 01 1B 24 00 00 1D 24 00 00")},
        // bar codes
        {"code128", "<code128>ABC</code128>", Barras + H("49 05 7B 42 41 42 43")},
        {"code128 com subconjunto", "<code128>{A12</code128>", Barras + H("49 04") + "{A12"},
        {"code128a", "<code128a>AB</code128a>", Barras + H("49 04") + "{AAB"},
        {"code128c empacotado", "<code128c>12345</code128c>", Barras + H("49 05 7B 43 01 17 2D")},
        {"ean13 perde o verificador", "<ean13>1234567890128</ean13>", Barras + H("43 0C") + "123456789012"},
        {"ean8 completado", "<ean8>12</ean8>", Barras + H("44 07") + "0000012"},
        {"upca", "<upca>12-3</upca>", Barras + H("41 0B") + "00000000123"},
        {"upce", "<upce>1a2</upce>", Barras + H("42 02") + "12"},
        {"inter impar", "<inter>123</inter>", Barras + H("46 04") + "0123"},
        {"code39 sem minusculas", "<code39>abc-12</code39>", Barras + H("45 03") + "-12"},
        {"code93 so ascii",
         "<code93>A\xC9"
         "B</code93>",
         Barras + H("48 02") + "AB"},
        {"codabar", "<codabar>A1x:b</codabar>", Barras + H("47 04") + "A1:b"},
        {"msi", "<msi>12</msi>", Barras + H("52 02") + "12"},
        {"std sem comando", "<std>1x2</std>", "12"},
        {"code128 cortado em 255", "<code128>" + std::string(300, 'A') + "</code128>",
         Barras + H("49 FF") + "{B" + std::string(253, 'A')},
        {"configuracao de barras por tags",
         "<barra_mostrar>1</barra_mostrar><barra_altura>300</barra_altura><barra_largura>9</barra_largura>"
         "<ean13>123456789012</ean13>",
         H("1D 77 04 1D 68 FF 1D 48 02 1D 6B 43 0C") + "123456789012"},
        {"barras dentro de bloco centrado", "<ce><upce>1</upce></ce>",
         S(17) + Barras + H("42 01") + "1" + S(17)},
        // QR codes
        {"qrcode", "<qrcode>ABC</qrcode>", QrABC},
        {"qrcode configurado por tags",
         "<qrcode_tipo>1</qrcode_tipo><qrcode_largura>99</qrcode_largura><qrcode_error>2</"
         "qrcode_error><qrcode>A</qrcode>",
         H("1D 28 6B 04 00 31 41 31 00  1D 28 6B 03 00 31 43 10  1D 28 6B 03 00 31 45 32"
           "1D 28 6B 04 00 31 50 30 41  1D 28 6B 03 00 31 51 30")},
        {"qrcode com valor invalido mantem", "<qrcode_largura>x</qrcode_largura><qrcode>ABC</qrcode>", QrABC},
    };
    // In the bar-code rows, code128c packs digit pairs after an odd leading digit: 12345 becomes
    // 01 17 2D. EAN-13 drops its check digit, EAN-8 and UPC-A are zero-filled to 7 and 11 digits,
    // and interleaved gets a leading zero when odd. code128 is capped at 255 bytes, so "{B" plus
    // 253 characters. A bar height of 300 goes out as FF.
    return casos;
}

// Every case gets its own printer, so style and configuration left by one case never leak into the
// next.
TEST(Tags, CadaTagEBlocoEnviaOsBytesDaImpressora) {
    for (const Caso& c : Casos()) {
        SCOPED_TRACE(c.nome);
        ImpressoraNoArquivo imp;
        if (c.preparar) c.preparar(imp.pos);
        EXPECT_EQ(Hex(imp.Traduz(c.entrada)), Hex(c.esperado));
    }
}

// Bold (08) with expanded (20) gives 1B 21 28, and the columns drop to 24.
TEST_F(PosNoArquivo, EstadoDaFonteEAlinhamentoAcompanhamAsTags) {
    Traduz("<n><e></ce>");
    EXPECT_TRUE(pos.FonteStatus().Contem(ftNegrito));
    EXPECT_TRUE(pos.FonteStatus().Contem(ftExpandido));
    EXPECT_EQ(pos.Alinhamento(), alCentro);
    EXPECT_EQ(pos.Colunas(), 24);
    // Styles persist into the next receipt, so its first command carries them.
    EXPECT_EQ(Hex(Traduz("<s>")), Hex(H("1B 21 A8")));
    Traduz("</fb></zera>");
    // After "</zera>" the font set holds ftNormal together with ftFonteB, and the alignment is
    // unchanged.
    EXPECT_EQ(pos.FonteStatus(), (TNerraPosFonte{ftNormal, ftFonteB}));
    EXPECT_EQ(pos.Alinhamento(), alCentro);  // only "</ae>" and its kin change it
}

// Configuration tags change the printer's stored settings, not just the current text, so later
// receipts use them.
TEST_F(PosNoArquivo, ConfiguracoesDeTagsValemParaOsProximosCupons) {
    Traduz("<qrcode_largura>6</qrcode_largura>");
    EXPECT_EQ(pos.ConfigQRCode().LarguraModulo(), 6);
    const Bytes qr = Traduz("<qrcode>ABC</qrcode>");
    // The module size is the second QR command, which starts after the 9-byte first command.
    EXPECT_EQ(Hex(qr.substr(9, 8)), Hex(H("1D 28 6B 03 00 31 43 06")));
    // Tipo 0 clamps to 1 and error level -4 to 0, while key code 300 is stored modulo 256 as 44.
    Traduz("<qrcode_tipo>0</qrcode_tipo><qrcode_error>-4</qrcode_error><logo_kc1>300</logo_kc1>");
    EXPECT_EQ(pos.ConfigQRCode().Tipo(), 1);
    EXPECT_EQ(pos.ConfigQRCode().ErrorLevel(), 0);
    EXPECT_EQ(pos.ConfigLogo().KeyCode1(), 300 % 256);
}

// IgnorarTags removes only tags in the vocabulary, so the unknown "<z>" survives. With
// TraduzirTags off, the text passes through untouched, including letter case.
TEST_F(PosNoArquivo, IgnorarTagsRemoveAsConhecidasETraduzirTagsDesligaTudo) {
    pos.SetIgnorarTags(true);
    EXPECT_EQ(Traduz("<n>x</n><ce>y</ce><z>"), "xy<z>");
    pos.SetIgnorarTags(false);
    pos.SetTraduzirTags(false);
    EXPECT_EQ(Traduz("<N>x</n><ce>y</CE>"), "<N>x</n><ce>y</CE>");
}

// The refused key code aborts the whole receipt: "antes" is not sent either, the buffer is emptied
// and the processor's call depth returns to 0.
TEST_F(PosNoArquivo, ErroDeUmComandoAbortaOCupomEEsvaziaOBuffer) {
    pos.Inicializar();
    Novos();
    pos.Buffer().Add("antes");
    pos.Buffer().Add("<logo_kc1>5</logo_kc1></logo>");
    try {
        pos.Imprimir();
        FAIL() << "a key below 32 must be refused";
    } catch (const EPosPrinterException& e) {
        EXPECT_STREQ(e.Message(), "KeyCode1 deve estar entre 32 a 126");
    }
    EXPECT_EQ(pos.Buffer().Count(), 0u);
    EXPECT_EQ(Novos(), "");
    EXPECT_EQ(pos.TagProcessor().Chamada(), 0);

    // A 70000-character QR and a missing bitmap also abort. The bitmap failure comes out as
    // ENerraImage, not EPosPrinterException, and nothing reaches the port.
    EXPECT_THROW(pos.Imprimir("<qrcode>" + std::string(70000, 'x') + "</qrcode>"), EPosPrinterException);
    EXPECT_THROW(pos.Imprimir("<bmp>/nao/existe.bmp</bmp>"), ENerraImage);
    EXPECT_EQ(Novos(), "");
}

// The vocabulary has 78 entries in a fixed order, with help text when asked. "<qrcode>" appears
// twice, at indices 51 and 56.
TEST(TagProcessor, VocabularioNaOrdemComAjuda) {
    TNerraPosPrinter pos;
    std::vector<std::string> tags;
    pos.RetornarTags(tags, true);
    ASSERT_EQ(tags.size(), 78u);
    EXPECT_EQ(tags.front(), "<e> - Liga Expandido");
    EXPECT_EQ(tags[13], "</fa> - Liga Fonte Tipo A (normal)");
    EXPECT_EQ(tags[24], "</corte> - Efetua Corte, conforme configuração de \"TipoCorte\"");
    EXPECT_EQ(tags[33], "<ad> - Bloco - Texto Alinhado a Direita");
    EXPECT_EQ(tags[51], "<qrcode> - Bloco - Cod.Barras QrCode");
    EXPECT_EQ(tags[56], "<qrcode> - Bloco - Imprime QRCode de acordo com \"ConfigQRCode\"");
    EXPECT_EQ(tags[61], "<mp> - Liga Modo de Impressão em Página (em memória)");
    EXPECT_EQ(tags.back(), "<ignorar_tags> - Bloco - Ignora todas as Tags contidas no Bloco");
    pos.RetornarTags(tags, false);
    // Without help, each entry is only the tag name.
    EXPECT_EQ(tags[5], "</n>");
    // The first "<qrcode>" (bar-code group) is the one look-up finds.
    EXPECT_EQ(pos.TagProcessor().Tags().AcharTag("<QRCODE>")->Sequencia(), 52);
}

// SetNome trims the spaces, lowercases the name and wraps it in angle brackets.
TEST(TagProcessor, NomeNormalizadoEAcharProximaTag) {
    TNerraTag tag;
    tag.SetNome("  N ");
    EXPECT_EQ(tag.Nome(), "<n>");
    std::string achada;
    size_t pos = 0;
    // "<x " is not a tag because another '<' starts before any '>'. The search moves on to "<Y>",
    // returns it lowercased and reports its start, 6.
    TNerraTagProcessor::AcharProximaTag("ab <x <Y> z", 0, achada, pos);
    EXPECT_EQ(achada, "<y>");
    EXPECT_EQ(pos, 6u);
    // A '<' that is never closed yields no tag.
    TNerraTagProcessor::AcharProximaTag("a <b", 0, achada, pos);
    EXPECT_EQ(achada, "");
}

// Arbitrary bytes, tag fragments and deep nesting go through without a crash, and only the
// printer's own refusals come out as errors.
TEST(TagProcessor, QualquerEntradaSemQuebrar) {
    const std::vector<std::string> pedacos = {"<",
                                              ">",
                                              "</",
                                              "<n>",
                                              "</n>",
                                              "<ce>",
                                              "</ce>",
                                              "<ae>",
                                              "<ad>",
                                              "</ad>",
                                              "<qrcode>",
                                              "</qrcode>",
                                              "<code128c>",
                                              "</code128c>",
                                              "<ean13>",
                                              "</ean13>",
                                              "<ignorar_tags>",
                                              "</ignorar_tags>",
                                              "<mp_pos>",
                                              "</mp_pos>",
                                              ",",
                                              "<barra_altura>",
                                              "</barra_altura>",
                                              "<e>",
                                              "</zera>",
                                              "</corte>",
                                              "\r\n",
                                              "\n",
                                              "\xFF",
                                              std::string(1, '\0'),
                                              "x",
                                              "12",
                                              "<abre_gaveta>",
                                              "</abre_gaveta>",
                                              "<logo_kc2>",
                                              "</logo_kc2>",
                                              "</logo>"};
    TNerraPosPrinter pos;
    pos.SetPorta("NULL");
    pos.SetModelo(ppEscPosEpson);
    pos.Ativar();
    // A fixed seed drives a linear congruential generator, so every run builds the same 3000
    // texts.
    uint32_t semente = 12345;
    auto proximo = [&] { return semente = semente * 1103515245u + 12345u; };
    for (int i = 0; i < 3000; ++i) {
        std::string texto;
        const int n = static_cast<int>(proximo() % 60);
        for (int k = 0; k < n; ++k) {
            const uint32_t r = proximo();
            // Three draws in four take a piece from the list; the fourth takes a raw byte from
            // bits 16 to 23.
            texto += (r >> 8) % 4 ? pedacos[(r >> 12) % pedacos.size()]
                                  : std::string(1, static_cast<char>(r >> 16));
        }
        try {
            pos.Imprimir(texto);
        } catch (const EPosPrinterException&) {
        }
        // Whether the call succeeded or threw, the processor's call depth must be back at 0 before
        // the next text.
        ASSERT_EQ(pos.TagProcessor().Chamada(), 0);
    }

    std::string fundo;
    const char* blocos[] = {"ce", "ae", "ad", "ignorar_tags", "code128", "qrcode", "mp_pos", "inter"};
    // 20000 nested blocks cycling through eight kinds, then closed in reverse order.
    for (int i = 0; i < 20000; ++i) fundo += std::string("<") + blocos[i % 8] + ">";
    fundo += "x";
    for (int i = 19999; i >= 0; --i) fundo += std::string("</") + blocos[i % 8] + ">";
    EXPECT_NO_THROW(pos.DecodificarTagsFormatacao(fundo));
    // 200000 '<' followed by 200000 '>'.
    EXPECT_NO_THROW(pos.DecodificarTagsFormatacao(std::string(200000, '<') + std::string(200000, '>')));
    std::string abertos;
    for (int i = 0; i < 50000; ++i) abertos += "<ce><ae>";
    // 100000 unclosed blocks around "x" translate to just "x".
    EXPECT_EQ(pos.DecodificarTagsFormatacao(abertos + "x"), "x");
}

}  // namespace
}  // namespace nerra::posprinter::teste

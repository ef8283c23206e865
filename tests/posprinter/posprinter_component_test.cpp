// The print cycle of the POS printer component: what reaches the port, when the printer is
// initialised, buffering, port control, models and the refusals.
#include "PosTestUtil.h"
#include "posprinter/NerraEscPosEpson.h"

namespace nerra::posprinter::teste {
namespace {

// This is the prefix that the first write of each activation gets under the Epson model with the
// default page 850: 1B 32, then the table select 1B 74 02.
const Bytes IniEpson850 = H("1B 32 1B 74 02");

// Each buffer line gets one 0A. Imprimir empties the buffer and leaves the printer marked as
// initialised.
TEST_F(PosNoArquivo, LinhasDoBufferSaemComInicializacaoEQuebraDaImpressora) {
    pos.Buffer().Add("A");
    pos.Buffer().Add("B");
    pos.Buffer().Add("C");
    pos.Imprimir();
    EXPECT_EQ(Hex(Novos()), Hex(H("1B 32 1B 74 02 41 0A 42 0A 43 0A")));
    EXPECT_EQ(pos.Buffer().Count(), 0u);
    EXPECT_TRUE(pos.Inicializada());
}

// CR LF, a lone CR and a lone LF each become a single 0A. The text given to Imprimir goes after
// the buffer lines. The true second argument appends one more 0A, hence the final "\n\n".
TEST_F(PosNoArquivo, QuebrasDeLinhaViramUmUnicoAvancoEPulaLinhaAcrescentaUm) {
    pos.Buffer().Add("a\r\nb\rc\nd");
    pos.Imprimir("e\r\nf\r", true);
    EXPECT_EQ(Hex(Novos()), Hex(IniEpson850 + "a\nb\nc\nd\ne\nf\n\n"));
}

// All steps share one printer, so each expectation depends on the state the previous step left
// behind; reordering them changes the results.
TEST_F(PosNoArquivo, RegraDaInicializacao) {
    struct Passo {
        const char* nome;
        std::function<void(ImpressoraNoArquivo&)> acao;
        Bytes esperado;
    };
    const std::vector<Passo> passos = {
        {"nada a enviar", [](auto& i) { i.pos.Imprimir(); }, ""},
        {"primeira escrita", [](auto& i) { i.pos.Imprimir("x"); }, IniEpson850 + "x"},
        {"mesma ativacao", [](auto& i) { i.pos.Imprimir("y"); }, "y"},
        {"depois de reativar",
         [](auto& i) {
             // Reactivating clears the initialised mark, so the next write carries the prefix
             // again.
             i.Reativar();
             i.pos.Imprimir("z");
         },
         IniEpson850 + "z"},
        {"copias",
         [](auto& i) {
             i.Reativar();
             // With two copies the prefix goes out once, followed by the text twice.
             i.pos.Imprimir("c", false, true, true, 2);
         },
         IniEpson850 + "cc"},
        {"copias zero", [](auto& i) { i.pos.Imprimir("c", false, true, true, 0); }, ""},
        {"texto ja traz a inicializacao",
         [](auto& i) {
             i.Reativar();
             // The prefix is not added when the text already contains it, even after other bytes.
             i.pos.Imprimir("q" + IniEpson850);
         },
         "q" + IniEpson850},
        {"tags inicializam",
         [](auto& i) {
             i.Reativar();
             // "</zera>" translates to 1B 40 followed by the prefix, so the write is not prefixed
             // a second time.
             i.pos.Imprimir("</zera>");
         },
         H("1B 40") + IniEpson850},
        {"so o Zera nao inicializa",
         [](auto& i) {
             i.Reativar();
             // Reset sends only 1B 40 but leaves the printer uninitialised. The next step ("depois
             // do Zera") therefore gets the prefix in front of "w".
             i.pos.Reset();
         },
         H("1B 40")},
        {"depois do Zera", [](auto& i) { i.pos.Imprimir("w"); }, IniEpson850 + "w"},
        {"Zerar",
         [](auto& i) {
             i.Reativar();
             // Zerar is Reset plus the initialisation in one call.
             i.pos.Zerar();
         },
         H("1B 40") + IniEpson850},
        {"sem codificar, sem tags",
         [](auto& i) {
             i.Reativar();
             // With the third and fourth arguments false, "<n>" and the raw byte E3 go out
             // unchanged, but the prefix is still sent.
             i.pos.Imprimir("<n>\xE3", false, false, false);
         },
         IniEpson850 + "<n>\xE3"},
    };
    // One printer serves every step, unlike the per-case printers used elsewhere.
    ImpressoraNoArquivo imp;
    for (const Passo& p : passos) {
        SCOPED_TRACE(p.nome);
        p.acao(imp);
        EXPECT_EQ(Hex(imp.Novos()), Hex(p.esperado));
    }
}

TEST_F(PosNoArquivo, ComandosAvulsos) {
    pos.Inicializar();
    EXPECT_EQ(Hex(Novos()), Hex(IniEpson850));
    pos.SetLinhasEntreCupons(0);
    // With zero lines between receipts, PularLinhas(0) sends nothing. PularLinhas(2) then sends a
    // space and a line feed for each line.
    pos.PularLinhas(0);
    EXPECT_EQ(Novos(), "");
    pos.PularLinhas(2);
    EXPECT_EQ(Hex(Novos()), Hex(H("20 0A 20 0A")));
    pos.Buffer().Add("linha");
    pos.ImprimirCmd("<n>");  // the buffer first, then the command untouched
    EXPECT_EQ(Hex(Novos()), Hex(Bytes("linha\n<n>")));
    pos.CortarPapel(true);
    EXPECT_EQ(Hex(Novos()), Hex(H("1D 56 01")));
    pos.AbrirGaveta(2);
    // Drawer 2 is selected as 01, matching the "gaveta 2" tag case. 0x32 is 50, the default
    // TempoON read in the configuration test.
    EXPECT_EQ(Hex(Novos()), Hex(H("1B 70 01 32 C8")));
    pos.ImprimirLogo(48, 0, 2);
    // The output uses the single-key form 1C 70, which the tag cases also produce when the second
    // key code is 0.
    EXPECT_EQ(Hex(Novos()), Hex(H("1C 70 00 01")));
}

// The limit is exceeded only when a third line arrives. The whole buffer is then printed at once
// with the prefix and emptied.
TEST_F(PosNoArquivo, LinhasBufferImprimeQuandoPassaDoLimite) {
    pos.SetLinhasBuffer(2);
    pos.Buffer().Add("A");
    pos.Buffer().Add("B");
    EXPECT_EQ(Novos(), "");
    pos.Buffer().Add("C");
    EXPECT_EQ(Hex(Novos()), Hex(IniEpson850 + "A\nB\nC\n"));
    EXPECT_EQ(pos.Buffer().Count(), 0u);
}

// With port control on, Imprimir activates the printer by itself and closes the device after the
// write. Inicializada is false again afterwards, so every write starts with the prefix.
TEST(PosControlePorta, AbreSoParaCadaEscritaEReinicializa) {
    PastaTemp pasta;
    const std::string arquivo = pasta / "saida.bin";
    TNerraPosPrinter pos;
    pos.SetModelo(ppEscPosEpson);
    pos.SetPorta("FILE:" + arquivo);
    pos.SetControlePorta(true);
    pos.Imprimir("A");  // activates by itself
    EXPECT_TRUE(pos.Ativo());
    EXPECT_FALSE(pos.Device().Ativo());
    EXPECT_FALSE(pos.Inicializada());
    // The file holds only this write.
    EXPECT_EQ(Hex(LerArquivo(arquivo)), Hex(IniEpson850 + "A"));
    // A file port starts empty at each opening; the reopened printer is initialised again.
    pos.Imprimir("B");
    EXPECT_EQ(Hex(LerArquivo(arquivo)), Hex(IniEpson850 + "B"));
}

// Printing while inactive throws "Não está Ativo", yet the buffer is emptied anyway, so its lines
// are lost.
TEST(PosRecusas, ImprimirInativoEsvaziaOBuffer) {
    TNerraPosPrinter pos;
    pos.SetPorta("NULL");
    pos.Buffer().Add("perdido");
    try {
        pos.Imprimir();
        FAIL();
    } catch (const EPosPrinterException& e) {
        EXPECT_STREQ(e.Message(), "Não está Ativo");
    }
    EXPECT_EQ(pos.Buffer().Count(), 0u);
}

// Choosing ppExterno with no external model assigned throws and keeps ppTexto. A "DLL:" port makes
// Ativar throw and the printer stays inactive.
TEST(PosRecusas, ModeloExternoEPortaDLL) {
    TNerraPosPrinter pos;
    try {
        pos.SetModelo(ppExterno);
        FAIL();
    } catch (const EPosPrinterException& e) {
        EXPECT_STREQ(e.Message(), "Nenhum Modelo Externo atribuído");
    }
    EXPECT_EQ(pos.Modelo(), ppTexto);
    pos.SetPorta("DLL:Fabricante");
    EXPECT_THROW(pos.Ativar(), EPosPrinterException);
    EXPECT_FALSE(pos.Ativo());
}

// Setting the model already in use keeps the printer active, while any other value deactivates it.
// An out-of-range value stays stored as the model but behaves as Texto, whose columns stay 48 even
// with condensed on.
TEST(PosModelo, MesmoModeloNaoFechaOutroFechaEForaDaListaViraTexto) {
    TNerraPosPrinter pos;
    pos.SetPorta("NULL");
    pos.SetModelo(ppEscPosEpson);
    pos.Ativar();
    pos.SetModelo(ppEscPosEpson);
    EXPECT_TRUE(pos.Ativo());
    pos.SetModelo(static_cast<TNerraPosPrinterModelo>(-1));
    EXPECT_FALSE(pos.Ativo());
    EXPECT_EQ(pos.Modelo(), -1);
    EXPECT_EQ(pos.PosPrinterClass().ModeloStr, "Texto");
    pos.FonteStatus().Incluir(ftCondensado);
    EXPECT_EQ(pos.Colunas(), 48);
    EXPECT_EQ(pos.ColunasFonteExpandida(), 48);
}

// In plain-text mode style tags vanish and "</corte>" sends nothing, but blocks are still padded.
// "y" centred in 48 columns gets 23 spaces before and 24 after, and "</lf>" sends a space and a
// line feed.
TEST_F(PosNoArquivo, TextoPuroSoDeixaOTexto) {
    pos.SetModelo(ppTexto);
    imp.Reativar();
    pos.Imprimir("<n>x</n><ce>y</ce></corte></lf>");
    EXPECT_EQ(Hex(Novos()), Hex(Bytes("x") + std::string(23, ' ') + "y" + std::string(24, ' ') + " \n"));
}

// Expanded halves 48 to 24 columns, and adding condensed gives 64, so condensed takes precedence.
TEST(PosColunas, FonteCondensadaGanhaDaExpandida) {
    TNerraPosPrinter pos;
    pos.SetModelo(ppEscPosEpson);
    EXPECT_EQ(pos.Colunas(), 48);
    pos.FonteStatus().Incluir(ftExpandido);
    EXPECT_EQ(pos.Colunas(), 24);
    pos.FonteStatus().Incluir(ftCondensado);
    EXPECT_EQ(pos.Colunas(), 64);
    EXPECT_EQ(pos.CalcularAlturaTexto(2), 124);
    EXPECT_EQ(pos.CalcularLinhasAltura(125), 62);  // 62.5 rounds to even
    EXPECT_EQ(TNerraPosPrinter::CalcularAlturaQRCodeAlfaNumM(std::string(60, 'x')), 312);
    EXPECT_EQ(TNerraPosPrinter::CalcularAlturaQRCodeAlfaNumM(std::string(599, 'x')), 696);
    // 599 characters is the longest QR text accepted; 600 is refused.
    EXPECT_THROW(TNerraPosPrinter::CalcularAlturaQRCodeAlfaNumM(std::string(600, 'x')), EPosPrinterException);
    // The fourth argument goes to mp_altura and the third to mp_largura, in that order of tags,
    // and mp_espaco is always 0 here.
    EXPECT_EQ(pos.ConfigurarRegiaoModoPagina(1, 2, 3, 4),
              "<mp_esquerda>1</mp_esquerda><mp_topo>2</mp_topo><mp_altura>4</mp_altura>"
              "<mp_largura>3</mp_largura><mp_espaco>0</mp_espaco></mp_configurar>");
}

// The values a freshly built printer reports before any setter runs.
TEST(PosConfiguracao, ValoresDepoisDaConstrucaoESettersQueLimitam) {
    TNerraPosPrinter pos;
    EXPECT_EQ(pos.Modelo(), ppTexto);
    EXPECT_EQ(pos.PaginaDeCodigo(), pc850);
    EXPECT_EQ(pos.ColunasFonteNormal(), 48);
    EXPECT_TRUE(pos.CortaPapel());
    EXPECT_TRUE(pos.TraduzirTags());
    EXPECT_FALSE(pos.VerificarImpressora());
    EXPECT_EQ(pos.ConfigGaveta().TempoON(), 50);
    EXPECT_EQ(pos.ConfigLogo().KeyCode2(), 32);

    TNerraConfigQRCode& qr = pos.ConfigQRCode();
    // The setters clamp: Tipo to 1..2, LarguraModulo to 1..16 and ErrorLevel to 0..3. For example,
    // -5 gives 1, 1 and 0, and 99 gives 2, 16 and 3.
    const std::vector<std::tuple<int, int, int, int>> casos = {// value, Tipo, LarguraModulo, ErrorLevel
                                                               {-5, 1, 1, 0}, {1, 1, 1, 1},   {2, 2, 2, 2},
                                                               {3, 2, 3, 3},  {15, 2, 15, 3}, {16, 2, 16, 3},
                                                               {99, 2, 16, 3}};
    for (auto [v, tipo, largura, nivel] : casos) {
        qr.SetTipo(v);
        qr.SetLarguraModulo(v);
        qr.SetErrorLevel(v);
        EXPECT_EQ(qr.Tipo(), tipo) << v;
        EXPECT_EQ(qr.LarguraModulo(), largura) << v;
        EXPECT_EQ(qr.ErrorLevel(), nivel) << v;
    }
}

// A caller's own command set is used but never freed by the component.
class TModeloProprio : public TNerraEscPosEpson {
public:
    using TNerraEscPosEpson::TNerraEscPosEpson;
    // Only "<n>" is taken over, becoming "[N]". Returning false for everything else lets the Epson
    // translation run, which is why "</n>" still comes out as 1B 21 00.
    bool TraduzirTag(const std::string& ATag, Bytes& TagTraduzida) override {
        if (ATag != "<n>") return false;
        TagTraduzida = "[N]";
        return true;
    }
};

// Assigning an external model switches Modelo to ppExterno, and clearing it with nullptr falls
// back to ppTexto.
TEST_F(PosNoArquivo, ModeloExternoTraduzOQueQuiser) {
    TModeloProprio proprio(pos);
    pos.SetModeloExterno(&proprio);
    EXPECT_EQ(pos.Modelo(), ppExterno);
    EXPECT_EQ(Hex(Traduz("<n>x</n>")), Hex(Bytes("[N]x") + H("1B 21 00")));
    pos.SetModeloExterno(nullptr);
    EXPECT_EQ(pos.Modelo(), ppTexto);
}

TEST_F(PosNoArquivo, EscritaPodeSerAssumidaPeloManipulador) {
    std::vector<Bytes> recebidos;
    // Setting tratado to true takes the write away from the port: the handler gets the full bytes,
    // prefix included, and the file gets nothing.
    pos.OnEnviarStringDevice = [&](const Bytes& b, bool& tratado) {
        recebidos.push_back(b);
        tratado = true;
    };
    pos.Imprimir("x");
    ASSERT_EQ(recebidos.size(), 1u);
    EXPECT_EQ(Hex(recebidos[0]), Hex(IniEpson850 + "x"));
    EXPECT_EQ(Novos(), "");
    imp.Reativar();  // activation drops the handler
    pos.Imprimir("y");
    EXPECT_EQ(recebidos.size(), 1u);
    EXPECT_EQ(Hex(Novos()), Hex(IniEpson850 + "y"));
}

// Log lines reach OnGravarLog and the file. Control bytes are written by name, so 1B 21 08 appears
// as [ESC]![BS], with 0x21 being '!'.
TEST_F(PosNoArquivo, LogRegistraOCicloComControlesLegiveis) {
    const std::string log = imp.pasta / "pos.log";
    pos.SetArqLOG(log);
    std::vector<std::string> linhas;
    pos.OnGravarLog = [&](const std::string& l, bool&) { linhas.push_back(l); };
    pos.Imprimir("<n>");
    pos.SetModelo(ppTexto);
    ASSERT_FALSE(linhas.empty());
    EXPECT_EQ(linhas[0], "Imprimir, Copias:1, DecodificarTags:SIM, TraduzirTags:SIM");
    EXPECT_NE(std::find(linhas.begin(), linhas.end(), "TraduzirTag(<n>) -> [ESC]![BS]"), linhas.end());
    EXPECT_NE(std::find(linhas.begin(), linhas.end(), "SetModelo(ppTexto)"), linhas.end());
    const std::string arquivo = LerArquivo(log);
    EXPECT_NE(arquivo.find(" - Imprimir, Copias:1"), std::string::npos);
    // The log file begins with a "-- " line.
    EXPECT_EQ(arquivo.rfind("-- ", 0), 0u);
    // Changing the model deactivates the printer, and that shows in the file as a DESATIVAR entry.
    EXPECT_NE(arquivo.find("DESATIVAR - "), std::string::npos);
}

// The listing starts with 1B 40, the prefix and condensed (1B 21 01). It prints each tag with its
// help text untranslated and ends with a full cut (1D 56 00) and a line feed.
TEST_F(PosNoArquivo, ImprimirTagsListaOVocabularioSemTraduzir) {
    pos.ImprimirTags();
    const Bytes saida = Novos();
    EXPECT_EQ(Hex(saida.substr(0, 10)), Hex(H("1B 40 1B 32 1B 74 02 1B 21 01")));
    EXPECT_NE(saida.find("<e> - Liga Expandido\n"), Bytes::npos);
    EXPECT_EQ(Hex(saida.substr(saida.size() - 4)), Hex(H("1D 56 00 0A")));
}

// A file port cannot answer queries, so the status is only stApenasEscrita and VerificarImpressora
// does not block printing. TemGuilhotina reports -1, and LerInfoImpressora throws.
TEST(PosStatus, PortaSoDeEscritaNuncaRecusa) {
    PastaTemp pasta;
    TNerraPosPrinter pos;
    pos.SetModelo(ppEscPosEpson);
    pos.SetPorta("FILE:" + (pasta / "x.bin"));
    pos.SetVerificarImpressora(true);
    pos.Ativar();
    EXPECT_EQ(pos.LerStatusImpressora(), (TNerraPosPrinterStatus{stApenasEscrita}));
    EXPECT_NO_THROW(pos.Imprimir("ok"));
    EXPECT_EQ(pos.TemGuilhotina(), -1);
    EXPECT_THROW(pos.LerInfoImpressora(), EPosPrinterException);
}

}  // namespace
}  // namespace nerra::posprinter::teste

namespace nerra::posprinter::teste {
namespace {

// SetText splits on CR LF, lone CR and LF, and a trailing break adds no empty last line. Empty
// text gives no lines, while "\n" alone gives one empty line. OnChange fires once per SetText,
// whatever the line count.
TEST(PosBuffer, TextoCortadoEmLinhas) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> casos = {
        {"A\nB\n", {"A", "B"}},
        {"A\nB", {"A", "B"}},
        {"A\r\n\r\nB\r", {"A", "", "B"}},
        {"A\rB\n\nC", {"A", "B", "", "C"}},
        {"", {}},
        {"\n", {""}},
    };
    for (const auto& [texto, linhas] : casos) {
        TNerraPosBuffer buffer;
        int mudancas = 0;
        buffer.OnChange = [&] { ++mudancas; };
        buffer.SetText(texto);
        EXPECT_EQ(buffer.Linhas(), linhas) << Hex(texto);
        EXPECT_EQ(mudancas, 1);
    }
}

}  // namespace
}  // namespace nerra::posprinter::teste

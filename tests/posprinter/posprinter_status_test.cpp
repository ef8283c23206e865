// Status and identification reads against a loopback TCP "printer" that answers real-time
// status (DLE EOT n) and identification (GS I n) queries like an ESC/POS printer.
#include "ImpressoraTCP.h"

namespace nerra::posprinter::teste {
namespace {

// The three real-time status queries DLE EOT 1, 2 and 4. The fake printer answers each with the
// reply mapped to it in each case.
const Bytes Dle1 = H("10 04 01"), Dle2 = H("10 04 02"), Dle4 = H("10 04 04");

// Each row gives the replies to the three queries and the status set they must produce. For
// example, 1A differs from the "tudo bem" reply 16 in bits 0x04 and 0x08, and those two bits yield
// the two flags.
TEST(PosStatusTCP, BitsDasRespostasViramOStatus) {
    struct Caso {
        const char* nome;
        Bytes r1, r2, r4;
        TNerraPosPrinterStatus esperado;
    };
    const std::vector<Caso> casos = {
        {"tudo bem", H("16"), H("12"), H("12"), {}},
        {"gaveta aberta e offline", H("1A"), H("12"), H("12"), {stGavetaAberta, stOffLine}},
        {"sem papel e tampa aberta", H("16"), H("36"), H("72"), {stSemPapel, stTampaAberta}},
        {"pouco papel e erro", H("36"), H("52"), H("1E"), {stPoucoPapel, stErro}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ImpressoraTCP impressora({{Dle1, c.r1}, {Dle2, c.r2}, {Dle4, c.r4}});
        TNerraPosPrinter pos;
        pos.SetModelo(ppEscPosEpson);
        pos.SetPorta(impressora.Porta());
        EXPECT_EQ(pos.LerStatusImpressora().Bits(), c.esperado.Bits());
        EXPECT_FALSE(pos.Ativo());  // a read leaves the printer as it found it
    }
}

// With the normal signal, a first reply lacking 0x04 means the drawer is open (see 1A above).
// Inverted, 12 reads as closed, so only the 0x20 bit of the second reply (32 against 12) gives
// stSemPapel.
TEST(PosStatusTCP, VerificarImpressoraRecusaSemPapelEGavetaInvertida) {
    ImpressoraTCP impressora({{Dle1, H("12")}, {Dle2, H("32")}, {Dle4, H("12")}});
    TNerraPosPrinter pos;
    pos.SetModelo(ppEscPosEpson);
    pos.SetPorta(impressora.Porta());
    pos.ConfigGaveta().SetSinalInvertido(true);
    pos.Ativar();
    EXPECT_EQ(pos.LerStatusImpressora(), (TNerraPosPrinterStatus{stSemPapel}));
    pos.SetVerificarImpressora(true);
    pos.Buffer().Add("cupom");
    // The paper check refuses the receipt with "Impressora Sem Papel". It empties the buffer and
    // keeps the printer active, and the text never reaches the printer.
    try {
        pos.Imprimir();
        FAIL();
    } catch (const EPosPrinterException& e) {
        EXPECT_STREQ(e.Message(), "Impressora Sem Papel");
    }
    EXPECT_EQ(pos.Buffer().Count(), 0u);
    EXPECT_TRUE(pos.Ativo());
    EXPECT_EQ(impressora.Recebido().find("cupom"), Bytes::npos);
}

// The empty reply leaves DLE EOT 1 unanswered. Two attempts send it twice and never reach the
// other queries, and the result is only stErroLeitura.
TEST(PosStatusTCP, SemRespostaETentativasMarcamErroDeLeitura) {
    ImpressoraTCP impressora({{Dle1, ""}});
    TNerraPosPrinter pos;
    pos.SetModelo(ppEscPosEpson);
    pos.SetPorta(impressora.Porta());
    pos.Ativar();
    EXPECT_EQ(pos.LerStatusImpressora(2), (TNerraPosPrinterStatus{stErroLeitura}));
    // Each attempt stops at its first unanswered query.
    EXPECT_EQ(Hex(impressora.Recebido()), Hex(Dle1 + Dle1));
}

TEST(PosStatusTCP, InformacoesECapacidades) {
    ImpressoraTCP impressora({
        {H("1D 49 42"), Bytes("_EPSON") + '\0'},
        {H("1D 49 41"), Bytes("_1.01 ") + '\0'},
        {H("1D 49 43"), Bytes("_TM-T20") + '\0'},
        {H("1D 49 44"), Bytes("_X123") + '\0'},
        {H("1D 49 32"), H("4A")},
    });
    TNerraPosPrinter pos;
    pos.SetModelo(ppEscPosEpson);
    pos.SetPorta(impressora.Porta());
    EXPECT_EQ(pos.LerInfoImpressora(),
              "Fabricante=EPSON\r\nFirmware=1.01\r\nModelo=TM-T20\r\nSerial=X123\r\n"
              "Guilhotina=1\r\nCheque=1\r\n MICR=1\r\nAutenticacao=1\r\n");
    // Reading the information opens and closes the port itself, leaving the printer inactive; the
    // Tem* queries are checked after Ativar.
    EXPECT_FALSE(pos.Ativo());
    pos.Ativar();
    EXPECT_EQ(pos.TemGuilhotina(), 1);
    EXPECT_EQ(pos.TemCheque(), 1);
    EXPECT_EQ(pos.TemMICR(), 1);
    EXPECT_EQ(pos.TemAutenticacao(), 1);
}

}  // namespace
}  // namespace nerra::posprinter::teste

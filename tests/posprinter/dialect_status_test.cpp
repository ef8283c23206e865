// Status and information reads of the dialects against a loopback TCP printer that answers.
#include "ImpressoraTCP.h"

namespace nerra::posprinter::teste {
namespace {

// Each case gives the answers the TCP server returns for each query, and the status flags the read
// must produce from them.
struct CasoStatus {
    const char* nome;
    std::map<Bytes, Bytes> respostas;
    // The flags are listed but compared through Bits(), so only the set matters, not the order.
    TNerraPosPrinterStatus esperado;
};

void VerificarStatus(TNerraPosPrinterModelo AModelo, const std::vector<CasoStatus>& casos) {
    for (const CasoStatus& c : casos) {
        SCOPED_TRACE(std::string(EnumName(AModelo)) + ": " + c.nome);
        // A new server and a new printer are made for every case, so no pending bytes or learned
        // settings pass from one case to the next.
        ImpressoraTCP impressora(c.respostas);
        TNerraPosPrinter pos;
        pos.SetModelo(AModelo);
        pos.SetPorta(impressora.Porta());
        EXPECT_EQ(pos.LerStatusImpressora().Bits(), c.esperado.Bits());
    }
}

// This is the Bematech status query. The full answers below are five bytes each.
const Bytes Bema = H("1D F8 31");

TEST(DialetoStatusTCP, Bematech) {
    // With an empty answer the server reads the query and sends nothing. Like the one-byte answer,
    // that ends as stErroLeitura alone.
    VerificarStatus(ppEscBematech,
                    {
                        {"tudo bem", {{Bema, H("00 90 00 00 00")}}, {}},
                        {"offline, papel, gaveta e tampa",
                         {{Bema, H("08 22 00 00 00")}},
                         {stOffLine, stPoucoPapel, stSemPapel, stGavetaAberta, stTampaAberta}},
                        {"imprimindo e erro", {{Bema, H("14 D0 00 00 00")}}, {stImprimindo, stErro}},
                        {"sem papel pelo bit 2", {{Bema, H("04 94 00 00 00")}}, {stImprimindo, stSemPapel}},
                        // One byte is no status: the read is counted as failed, never raised.
                        {"retorno curto", {{Bema, H("00")}}, {stErroLeitura}},
                        {"sem resposta", {{Bema, ""}}, {stErroLeitura}},
                    });
}

TEST(DialetoStatusTCP, Elgin) {
    // Elgin reads one byte for query 05: 09 gives no flag, and 16 gives all five.
    VerificarStatus(ppEscVox, {
                                  {"tudo bem", {{H("05"), H("09")}}, {}},
                                  {"tudo errado",
                                   {{H("05"), H("16")}},
                                   {stOffLine, stSemPapel, stGavetaAberta, stTampaAberta, stPoucoPapel}},
                              });
}

// Daruma learns the model at activation; the answers below make it an older model.
std::map<Bytes, Bytes> Daruma(Bytes r1, Bytes r2) {
    // Firmware 1.05 and model 700 answer the two identification queries. r1 answers 05 and r2
    // answers 1D 05, the two status reads.
    return {{H("1B C7"), "1.05"}, {H("1B C3"), "700"}, {H("05"), r1}, {H("1D 05"), r2}};
}

// 10 in both bytes is the all-clear answer. Each other case changes only one of the two bytes, so
// its flags come from that byte alone.
TEST(DialetoStatusTCP, Daruma) {
    VerificarStatus(ppEscDaruma,
                    {
                        {"tudo bem", Daruma(H("10"), H("10")), {}},
                        {"primeiro byte",
                         Daruma(H("A9"), H("10")),
                         {stImprimindo, stErro, stOffLine, stSemPapel, stTampaAberta}},
                        {"segundo byte",
                         Daruma(H("10"), H("CB")),
                         {stPoucoPapel, stSemPapel, stOffLine, stTampaAberta, stErro, stGavetaAberta}},
                    });
}

TEST(DialetoStatusTCP, DerivadosDaEpsonLeemComoEpson) {
    const std::map<Bytes, Bytes> r = {
        {H("10 04 01"), H("1A")}, {H("10 04 02"), H("36")}, {H("10 04 04"), H("12")}};
    for (auto modelo : {ppEscDiebold, ppEscZJiang, ppEscDatecs})
        VerificarStatus(
            modelo,
            {{"gaveta, offline, tampa e papel", r, {stGavetaAberta, stOffLine, stTampaAberta, stSemPapel}}});
}

TEST(DialetoStatusTCP, DarumaConfiguraPeloModeloLido) {
    const Bytes novo = H("1B C6") + std::string(30, 'X') + "0" + std::string(9, 'X');
    // Firmware 2.00 and model 21000 make the printer a newer model, which gets the configuration
    // with '0'.
    ImpressoraTCP impressora({{H("1B C7"), "2.00"}, {H("1B C3"), "21000"}});
    TNerraPosPrinter pos;
    pos.SetModelo(ppEscDaruma);
    pos.SetPorta(impressora.Porta());
    pos.Ativar();
    // Newer models have the 0.75 condensed font, so 48 columns give 64.
    EXPECT_EQ(pos.ColunasFonteCondensada(), 64);
    pos.Imprimir("x");
    pos.Desativar();
    const Bytes recebido = impressora.Recebido();
    // Recebido holds every byte the server read: the two identification queries sent during
    // activation, then the configuration and 1B 32 carried by the first print, then the text.
    EXPECT_EQ(Hex(recebido), Hex(H("1B C7 1B C3") + novo + H("1B 32") + "x"));
}

TEST(DialetoStatusTCP, Informacoes) {
    {
        // The Daruma information is built from the firmware and model answers alone.
        ImpressoraTCP impressora({{H("1B C7"), "2.00"}, {H("1B C3"), "21000"}});
        TNerraPosPrinter pos;
        pos.SetModelo(ppEscDaruma);
        pos.SetPorta(impressora.Porta());
        EXPECT_EQ(pos.LerInfoImpressora(), "Fabricante=Daruma\r\nFirmware=2.00\r\nModelo=21000\r\n");
    }
    {
        // Three 1D F9 27 queries supply model, serial and firmware. The status answer is offered
        // too, and the expected text ends with Guilhotina=1.
        ImpressoraTCP impressora({{H("1D F9 27 00"), "MP-4200 TH"},
                                  {H("1D F9 27 01"), "S123"},
                                  {H("1D F9 27 03"), "1.2"},
                                  {Bema, H("00 90 00 00 00")}});
        TNerraPosPrinter pos;
        pos.SetModelo(ppEscBematech);
        pos.SetPorta(impressora.Porta());
        EXPECT_EQ(pos.LerInfoImpressora(),
                  "Modelo=MP-4200 TH\r\nSerial=S123\r\nFirmware=1.2\r\nGuilhotina=1\r\n");
    }
    {
        // Even with no answers at all, the Diebold information still reports its maker, so it
        // needs no reply from the printer.
        ImpressoraTCP impressora({});
        TNerraPosPrinter pos;
        pos.SetModelo(ppEscDiebold);
        pos.SetPorta(impressora.Porta());
        EXPECT_EQ(pos.LerInfoImpressora(), "Fabricante=Diebold\r\n");
    }
}

}  // namespace
}  // namespace nerra::posprinter::teste

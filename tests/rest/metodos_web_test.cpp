// The methods for web applications through the module, with a window that reports printers and a
// scale: their replies are objects inside the envelope, the busy flag follows the scale commands'
// rule, and a named printer that does not exist is refused before any job starts.
#include <gtest/gtest.h>

#include <algorithm>

#include "RestTestSupport.h"
#include "rest/NerraPrintJobs.h"
#include "rest/NerraWebModule.h"

namespace nerra::rest {
namespace {

// Window that reports two printer queues, adds POS status for one of them, returns one fixed scale
// reading and records the busy flag seen during that reading.
class JanelaComDispositivos : public test::FakeWindow {
public:
    TListaImpressoras ListarImpressoras() override {
        TListaImpressoras lista;
        lista.padrao = "Etiqueta";
        lista.impressoras.push_back({"Etiqueta", "Zebra \"ZD\"", "Loja/1", "ociosa", {}, true, {}, {}});
        lista.impressoras.push_back(
            {"Caixa \xC3\xA7", "", "", "parada", {"paused", "media-empty-error"}, false, {}, {}});
        return lista;
    }
    void CompletarStatusPos(TImpressoraEstado& p) override {
        // Only the first queue gets a pos object, so only its status reply carries that member.
        if (p.nome == "Etiqueta") p.pos = {{{"semPapel", false}, {"tampaAberta", true}}};
    }
    TLeituraPeso LerPeso() override {
        // Captures Imprimindo while the read is in progress, so the test can see whether lerPeso
        // set the flag around it.
        flagDuranteLeitura = Imprimindo.load();
        TLeituraPeso l;
        l.peso = l.codigo = 1.234;
        l.situacao = "estavel";
        // The explicit length of 8 keeps every byte, control bytes included, and the reply must
        // send them escaped.
        l.resposta = std::string(
            "\x02"
            "01234\x03\xE7",
            8);
        l.lidoEm = std::chrono::system_clock::time_point(std::chrono::milliseconds(1765600000123));
        l.ms = 201;
        return l;
    }
    // Stays -1 until LerPeso runs.
    int flagDuranteLeitura = -1;
};

// Fixture that calls the web module directly, without a socket, sending a GET under the
// server-methods path from the loopback address.
class MetodosWeb : public ::testing::Test {
protected:
    THttpReply Get(const std::string& caminho) {
        THttpRequest pedido;
        pedido.verb = "GET";
        pedido.target = "/datasnap/rest/TServerMethods1/" + caminho;
        pedido.peerAddress = "127.0.0.1";
        return modulo.Handle(pedido);
    }
    JanelaComDispositivos janela;
    TRestSessions sessoes;
    // guarda and modulo are declared after janela and sessoes, so the members they are built from
    // already exist when they are constructed.
    TGuardaAcesso guarda{janela};
    TWebModule1 modulo{janela, sessoes, guarda};
};

TEST_F(MetodosWeb, RepliesAreObjectsInTheEnvelopeWithOrWithoutTrailingSlash) {
    const std::string lista =
        R"({"result":[{"padrao":"Etiqueta","impressoras":[)"
        R"({"nome":"Etiqueta","descricao":"Zebra \"ZD\"","local":"Loja\/1","estado":"ociosa","motivos":[],"aceitando":true},)"
        R"({"nome":"Caixa \u00E7","descricao":"","local":"","estado":"parada","motivos":["paused","media-empty-error"],"aceitando":false}]}]})";
    // Method names match without regard to case and with or without a trailing slash, and the body
    // is the same each time.
    for (const std::string caminho : {"listarImpressoras", "listarImpressoras/", "LISTARIMPRESSORAS/"}) {
        const THttpReply r = Get(caminho);
        EXPECT_EQ(r.status, 200) << caminho;
        EXPECT_EQ(r.body, lista) << caminho;
    }
    EXPECT_EQ(
        Get("lerPeso").body,
        R"({"result":[{"peso":1.234,"situacao":"estavel","codigo":1.234,"resposta":"\u000201234\u0003\u00E7",)"
        R"("lidoEm":"2025-12-13T04:26:40.123Z","ms":201}]})");
    const THttpReply versao = Get("versao/");
    EXPECT_EQ(versao.status, 200);
    EXPECT_NE(versao.body.find(R"("metodos":["EchoString",)"), std::string::npos) << versao.body;
    EXPECT_NE(versao.body.find(R"("lerPeso")"), std::string::npos) << versao.body;
    EXPECT_EQ(Get("versao/a/b").status, 500);  // two arguments, as for any method
}

TEST_F(MetodosWeb, StatusImpressoraFindsTheQueueOrNamesTheMissingOne) {
    // The lookup ignores case, so etiqueta finds Etiqueta; the reply uses the queue's own spelling
    // and adds the pos member from CompletarStatusPos.
    EXPECT_EQ(
        Get("statusImpressora/etiqueta").body,
        R"({"result":[{"nome":"Etiqueta","descricao":"Zebra \"ZD\"","local":"Loja\/1","estado":"ociosa",)"
        R"("motivos":[],"aceitando":true,"pos":{"semPapel":false,"tampaAberta":true}}]})");
    // The path part is percent-decoded as UTF-8 before the lookup, so this matches the second
    // queue's name.
    EXPECT_EQ(Get("statusImpressora/Caixa%20%C3%A7/").status, 200);
    const struct {
        std::string caminho, corpo;
    } erros[] = {
        {"statusImpressora/Nada",
         R"({"error":"Impressora \u00ABNada\u00BB n\u00E3o encontrada no servidor de impress\u00E3o"})"},
        {"statusImpressora/Etiqueta%2Fx",
         R"({"error":"Impressora \u00ABEtiqueta\/x\u00BB n\u00E3o encontrada no servidor de impress\u00E3o"})"},
        {"statusImpressora/%22Caixa%22",
         R"({"error":"Impressora \u00AB\"Caixa\"\u00BB n\u00E3o encontrada no servidor de impress\u00E3o"})"},
        {"statusImpressora/", R"({"error":"Informe a fila: statusImpressora\/<fila>"})"},
    };
    // A decoded %2F stays inside the name instead of splitting the path, quotes are escaped in the
    // message, and an empty name asks for one; each of these gives status 500.
    for (const auto& e : erros) {
        const THttpReply r = Get(e.caminho);
        EXPECT_EQ(r.status, 500) << e.caminho;
        EXPECT_EQ(r.body, e.corpo) << e.caminho;
    }
}

TEST_F(MetodosWeb, LerPesoSetsTheBusyFlagOnlyIfClearAndClearsOnlyItsOwn) {
    EXPECT_EQ(Get("lerPeso").status, 200);
    // lerPeso holds the flag during the read and clears it afterwards.
    EXPECT_EQ(janela.flagDuranteLeitura, 1);
    EXPECT_EQ(janela.Imprimindo.load(), 0);

    janela.Imprimindo = 1;  // a label job holds it
    // With the flag already held, lerPeso still reads, and it leaves the holder's 1 in place
    // rather than clearing it.
    const THttpReply r = Get("lerPeso");
    EXPECT_NE(r.body.find("\"estavel\""), std::string::npos) << "never refused as busy: " << r.body;
    EXPECT_EQ(janela.Imprimindo.load(), 1);
}

TEST_F(MetodosWeb, UnknownNamedPrinterIsRefusedBeforeTheJobStarts) {
    const std::string nada =
        R"({"error":"Impressora \u00ABNada\u00BB n\u00E3o encontrada no servidor de impress\u00E3o"})";
    // For each printing method, the IMPRESSORA member is checked against the queues before any job
    // starts.
    for (const std::string metodo : {"imprimirEtiqueta", "imprimirCupom", "imprimirEspelhoPonto"}) {
        const THttpReply r =
            Get(metodo + "/%7B%22CODIGO%22:%22x%22,%22COLABORADORES%22:[],%22IMPRESSORA%22:%22Nada%22%7D");
        EXPECT_EQ(r.status, 500) << metodo;
        EXPECT_EQ(r.body, nada) << metodo;
        // The flag is untouched, which shows the refusal came before the job claimed it.
        EXPECT_EQ(janela.Imprimindo.load(), 0) << metodo;
    }
    // A known queue, whatever its case, and an escaped non-ASCII name are accepted.
    EXPECT_EQ(Get("imprimirCupom/%7B%22CODIGO%22:%22x%22,%22IMPRESSORA%22:%22etiqueta%22%7D").body,
              R"({"result":["{\"RESULT\" : \"OK\"}"]})");
    // The OK reply comes before printing, so WaitFor waits until the window records the routine's
    // event.
    EXPECT_TRUE(janela.WaitFor("imprimirCupom x"));
    // %5Cu00e7 is a JSON escape inside the name, and it resolves to the second queue.
    EXPECT_EQ(Get("imprimirCupom/%7B%22CODIGO%22:%22y%22,%22IMPRESSORA%22:%22Caixa%20%5Cu00e7%22%7D").status,
              200);
    EXPECT_TRUE(janela.WaitFor("imprimirCupom y"));
    // No event names the refused printer, so none of the refused jobs reached a print routine.
    for (const auto& e : janela.Events()) EXPECT_EQ(e.find("Nada"), std::string::npos) << e;
    // Both jobs end before the window goes away, and before the program does: a job thread still
    // signalling its end would race the job count's destruction at exit.
    EXPECT_TRUE(WaitForPrintJobs(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace nerra::rest

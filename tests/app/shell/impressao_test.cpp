// Silent printing in the window: the «Servidor» page's box shows and writes "[IMPRESSAO]", and the
// print routines take the settings' queue or the command's own IMPRESSORA without the dialog, for
// that document only.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "app/shell/Form1.h"
#include "app/shell/QuadroImpressao.h"
#include "app/shell/ShellEnvironment.h"
#include "device/NerraPrintSystem.h"
#include "rest/NerraJsonCommand.h"

using namespace nerra::app;
using namespace nerra::app::test;
using nerra::device::TPrintSystem;

namespace {

// Records, for each document, the printer the routine's chooser left selected ("-" when the
// chooser said no, as the headless dialog does without a printer).
class TImpressaoGravada : public TImpressaoDocumentos {
public:
    void excPrintEtiqueta(const std::u16string&, const TEscolherImpressora& escolher) override {
        Gravar(escolher);
    }
    void excPrintCupom(const std::u16string&, int, int, const TEscolherImpressora& escolher) override {
        Gravar(escolher);
    }
    std::vector<std::string> escolhas;

private:
    void Gravar(const TEscolherImpressora& escolher) {
        escolhas.push_back(escolher() ? TPrintSystem::Instance().SelectedPrinter() : "-");
    }
};

nerra::rest::TJsonObject Comando(const char16_t* texto) {
    return *nerra::rest::ParseCommandText(texto);
}

}  // namespace

TEST(ImpressaoSilenciosa, QuadroDoServidorEImpressoraDeCadaDocumento) {
    App();
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath("test_bal.ini");
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[IMPRESSAO]\r\nEtiquetas=Zebra\r\nPerguntar=0\r\n");
    }
    qputenv("NERRA_HTTP_PORT", QByteArray::number(PortaLivre()));
    DefinirLogAplicacao(pasta.filePath("NerraWebDevices.log"));
    TPrintSystem::Instance().SelectPrinter("Anterior");
    {
        TForm1 f(TOpcoesForm1{arquivo, pasta.path(), QCoreApplication::applicationDirPath()});
        auto impressao = std::make_unique<TImpressaoGravada>();
        TImpressaoGravada& gravada = *impressao;
        f.SetImpressaoDocumentos(std::move(impressao));

        ASSERT_NE(f.QuadroImpressao, nullptr);
        EXPECT_EQ(f.QuadroImpressao->cmbEtiquetas->currentText(), "Zebra");
        EXPECT_EQ(f.QuadroImpressao->cmbCupons->currentText(), "");
        EXPECT_FALSE(f.QuadroImpressao->chbPerguntar->isChecked());

        f.imprimirEtiqueta(Comando(u"{\"CODIGO\":\"a\"}"));                           // the settings' queue
        f.imprimirEtiqueta(Comando(u"{\"CODIGO\":\"b\",\"IMPRESSORA\":\"Outra\"}"));  // the command's
        f.imprimirCupom(Comando(u"{\"CODIGO\":\"c\",\"IMPRESSORA\":\"Caixa \\u00e7\"}"));
        // Each of them held its queue only while it printed.
        EXPECT_EQ(TPrintSystem::Instance().SelectedPrinter(), "Anterior");

        // The box writes the section at once, and the next document follows it: asking again.
        f.QuadroImpressao->cmbCupons->setEditText("Caixa");
        f.QuadroImpressao->chbPerguntar->setChecked(true);
        const TConfiguracaoImpressao gravado = TConfiguracaoImpressao::Ler(arquivo);
        EXPECT_EQ(gravado.Etiquetas, "Zebra");
        EXPECT_EQ(gravado.Cupons, "Caixa");
        EXPECT_TRUE(gravado.Perguntar);
        TPrintSystem::Instance().SelectPrinter("");
        f.imprimirEtiqueta(Comando(u"{\"CODIGO\":\"d\"}"));
        f.imprimirCupom(Comando(u"{\"CODIGO\":\"e\",\"IMPRESSORA\":\"Outra\"}"));  // the command still wins

        const std::vector<std::string> esperadas = {"Zebra", "Outra", "Caixa \xC3\xA7", "-", "Outra"};
        EXPECT_EQ(gravada.escolhas.size(), esperadas.size());
        for (size_t i = 0; i < esperadas.size() && i < gravada.escolhas.size(); ++i) {
            if (esperadas[i] != "-") {
                EXPECT_EQ(gravada.escolhas[i], esperadas[i]) << i;
            }
        }
        // The dialog's document did not take a queue of the section.
        if (gravada.escolhas.size() > 3) {
            EXPECT_NE(gravada.escolhas[3], "Zebra");
        }
    }
    TPrintSystem::Instance().SelectPrinter("");
    qunsetenv("NERRA_HTTP_PORT");
}

#pragma once
// The fixture of the tests that build the server window: a folder of its own for the settings and
// the log, a free port for the listener, and the window made on demand.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>

#include "AppTestSupport.h"
#include "app/shell/Form1.h"
#include "app/shell/ShellEnvironment.h"

namespace nerra::app::test {

class JanelaTeste : public ::testing::Test {
protected:
    explicit JanelaTeste(const char* arquivoIni = "test_app_bal.ini") : fArquivoIni(arquivoIni) {}

    void SetUp() override {
        ASSERT_TRUE(pasta.isValid());
        porta = PortaLivre();
        qputenv("NERRA_HTTP_PORT", QByteArray::number(porta));
        DefinirLogAplicacao(pasta.filePath("NerraWebDevices.log"));
    }
    void TearDown() override {
        form.reset();
        qunsetenv("NERRA_HTTP_PORT");
    }
    TForm1& Criar() {
        form = std::make_unique<TForm1>(
            TOpcoesForm1{Arquivo(), pasta.path(), QCoreApplication::applicationDirPath()});
        return *form;
    }
    QString Arquivo() const { return pasta.filePath(QString::fromLatin1(fArquivoIni)); }

    QTemporaryDir pasta;
    int porta = 0;
    std::unique_ptr<TForm1> form;

private:
    const char* fArquivoIni;
};

}  // namespace nerra::app::test

// The program as a user starts it: headless, in a folder of its own, with the private CUPS.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "AppTestSupport.h"
#include "app/shell/DocumentPrinting.h"

using namespace nerra::app::test;

namespace {

class Programa : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pasta.isValid());
        QDir(pasta.path()).mkpath("bin/Relatorios");  // portable: settings beside the program
        QDir(pasta.path()).mkpath("run");
        ::chmod(QFile::encodeName(pasta.filePath("run")).constData(), 0700);
        programa = pasta.filePath("bin/NerraWebDevices");
        ASSERT_TRUE(QFile::copy(NERRA_PROGRAMA, programa));
        porta = PortaLivre();
        ambiente = QProcessEnvironment::systemEnvironment();
        for (const char* nome : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ambiente.remove(nome);
        ambiente.insert("XDG_RUNTIME_DIR", pasta.filePath("run"));
        ambiente.insert("NERRA_HTTP_PORT", QString::number(porta));
    }
    void TearDown() override {
        if (servidor.state() != QProcess::NotRunning) {
            servidor.terminate();
            if (!servidor.waitForFinished(5000)) servidor.kill();
            servidor.waitForFinished(2000);
        }
    }

    void Iniciar(QProcess& p, const QStringList& argumentos = {}) {
        p.setProcessEnvironment(ambiente);
        p.setWorkingDirectory(pasta.path());  // not the program's folder
        p.start(programa, argumentos);
        ASSERT_TRUE(p.waitForStarted(5000));
    }
    bool EsperarPorta() {
        for (int i = 0; i < 200; ++i) {
            if (!HttpGet(porta, "/").empty()) return true;
            if (servidor.state() == QProcess::NotRunning) return false;
            QThread::msleep(50);
        }
        return false;
    }

    QTemporaryDir pasta;
    QString programa;
    int porta = 0;
    QProcessEnvironment ambiente;
    QProcess servidor;
};

std::string LerBytes(const QString& arquivo) {
    QFile f(arquivo);
    f.open(QIODevice::ReadOnly);
    return f.readAll().toStdString();
}

// Jobs of a capture queue, in job order, once they have arrived.
std::vector<std::string> Jobs(const QString& fila, size_t esperados) {
    const QString pasta = qEnvironmentVariable("NERRA_TESTBED_CAPTURE") + "/" + fila;
    std::vector<std::string> jobs;
    for (int tentativa = 0; tentativa < 200; ++tentativa) {
        QStringList nomes = QDir(pasta).entryList({"job-*.bin"}, QDir::Files);
        std::sort(nomes.begin(), nomes.end(), [](const QString& a, const QString& b) {
            return a.mid(4).chopped(4).toInt() < b.mid(4).chopped(4).toInt();
        });
        if (static_cast<size_t>(nomes.size()) >= esperados) {
            for (const QString& n : nomes) jobs.push_back(LerBytes(pasta + "/" + n));
            return jobs;
        }
        QThread::msleep(50);
    }
    return jobs;
}

}  // namespace

TEST_F(Programa, SemTelaResponde_SegundaPartidaSaiLogo) {
    Iniciar(servidor);
    ASSERT_TRUE(EsperarPorta()) << servidor.readAllStandardError().toStdString();
    EXPECT_NE(Corpo(HttpGet(porta, "/")).find("NerraWeb"), std::string::npos);
    EXPECT_TRUE(QFile::exists(pasta.filePath("bin/NerraWebDevices_bal.ini")));

    QProcess segunda;
    QElapsedTimer relogio;
    relogio.start();
    Iniciar(segunda);
    ASSERT_TRUE(segunda.waitForFinished(10000));
    EXPECT_EQ(segunda.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(segunda.exitCode(), 0);
    EXPECT_LT(relogio.elapsed(), 5000);  // it did not wait for anything like a server start
    EXPECT_EQ(servidor.state(), QProcess::Running);
    EXPECT_NE(HttpGet(porta, "/datasnap/rest/TServerMethods1/EchoString/ok").find("\"ok\""), std::string::npos);

    // The session ends: the server closes like its close button and frees the port and the name.
    servidor.terminate();
    ASSERT_TRUE(servidor.waitForFinished(10000));
    EXPECT_EQ(servidor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(servidor.exitCode(), 0);
    EXPECT_EQ(HttpGet(porta, "/"), "");
    Iniciar(servidor);
    EXPECT_TRUE(EsperarPorta());
}

TEST_F(Programa, SoqueteAbandonadoEhRemovido) {
    // A server that died left its socket file; the next start takes the name over.
    QFile abandonado(pasta.filePath(QStringLiteral("run/NerraWebDevices-APP-SERVER-%1").arg(::getuid())));
    ASSERT_TRUE(abandonado.open(QIODevice::WriteOnly));
    abandonado.close();
    Iniciar(servidor);
    EXPECT_TRUE(EsperarPorta()) << servidor.readAllStandardError().toStdString();
}

TEST_F(Programa, ModoClientPrintSemAJanelaNaCompilacao) {
#ifdef NERRA_HAS_CLIENTPRINT
    GTEST_SKIP() << "the client-print window is part of this build; its own tests cover it";
#endif
    QProcess cliente;
    Iniciar(cliente, {"clientprint:URL2=http://a/x?http://b/y"});
    ASSERT_TRUE(cliente.waitForFinished(10000));
    EXPECT_EQ(cliente.exitCode(), 1);
    EXPECT_NE(cliente.readAllStandardError().indexOf("clientprint"), -1);
    EXPECT_EQ(HttpGet(porta, "/"), "");
}

TEST_F(Programa, EtiquetaECupomChegamAImpressora) {
    if (!nerra::app::CriarImpressaoDocumentos()->Disponivel())
        GTEST_SKIP() << "label and receipt printing are not part of this build yet";
    const size_t antes = Jobs("Etiqueta", 0).size();
    Iniciar(servidor);
    ASSERT_TRUE(EsperarPorta());
    // {"CODIGO":"A\r\nB"} and {"CODIGO":"Cupom\n"}
    EXPECT_NE(HttpGet(porta, "/datasnap/rest/TServerMethods1/imprimirEtiqueta/%7B%22CODIGO%22%3A%22A%5Cr%5CnB%22%7D")
                  .find("RESULT"),
              std::string::npos);
    auto jobs = Jobs("Etiqueta", antes + 1);
    ASSERT_EQ(jobs.size(), antes + 1);
    EXPECT_EQ(jobs.back(), "A\r\nB\r\n");
    EXPECT_NE(HttpGet(porta, "/datasnap/rest/TServerMethods1/imprimirCupom/%7B%22CODIGO%22%3A%22Cupom%5Cn%22%7D")
                  .find("RESULT"),
              std::string::npos);
    jobs = Jobs("Etiqueta", antes + 2);
    ASSERT_EQ(jobs.size(), antes + 2);
    EXPECT_NE(jobs.back().find("Cupom"), std::string::npos);
}

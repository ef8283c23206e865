// The client-print program started as a browser starts it: headless, in a folder of its own,
// with the private CUPS; and the link handler's desktop entry.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "PaginasTeste.h"

using nerra::app::test::TPagina;
using nerra::app::test::TServidorPaginas;

namespace {

// Reads a whole file; a missing or unreadable file gives an empty array, so the checks below fail
// on the content instead of stopping the test.
QByteArray LerArquivo(const QString& arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test copies the built program into a fresh temporary folder with a home of its own, and
// notes which captured jobs already existed, so only jobs from this run are counted.
class ProgramaClientPrint : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pasta.isValid());
        QDir(pasta.path()).mkpath("bin/Relatorios");  // portable: settings and log beside the program
        QDir(pasta.path()).mkpath("home/Nerra");
        programa = pasta.filePath("bin/NerraWebDevices");
        // A copy, not the build output itself, so the settings file and log the program writes
        // beside itself land in the temporary folder, where the tests read them.
        ASSERT_TRUE(QFile::copy(NERRA_CLIENTPRINT_PROGRAMA, programa));
        ambiente = QProcessEnvironment::systemEnvironment();
        // Without these the child finds no display of the person running the tests.
        for (const char* nome :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QTWEBENGINE_DISABLE_SANDBOX"})
            ambiente.remove(nome);
        // Home, data and cache all point into the temporary folder, so nothing the program stores
        // outlives the test.
        ambiente.insert("HOME", pasta.filePath("home"));
        ambiente.insert("XDG_DATA_HOME", pasta.filePath("home/.local/share"));
        ambiente.insert("XDG_CACHE_HOME", pasta.filePath("home/.cache"));
        // Jobs are captured as files in the Etiqueta subfolder of the test bed's capture folder.
        capturas = QDir(qEnvironmentVariable("NERRA_TESTBED_CAPTURE") + "/Etiqueta");
        antes = capturas.entryList({"job-*.bin"}, QDir::Files);
    }

    // Runs the program while this thread serves the pages; false when it did not end in time.
    bool Rodar(const QString& argumento, int limiteMs) {
        // The loop serves events on this thread between short waits, so the page server built in
        // this fixture can answer the program while it runs; on time-out the program is killed and
        // reaped, and the false result lets the caller print its standard error.
        processo.setProcessEnvironment(ambiente);
        processo.setWorkingDirectory(pasta.path());
        processo.start(programa, {argumento});
        if (!processo.waitForStarted(5000)) return false;
        QElapsedTimer relogio;
        relogio.start();
        while (processo.state() != QProcess::NotRunning && relogio.elapsed() < limiteMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            processo.waitForFinished(10);
        }
        if (processo.state() == QProcess::NotRunning) return true;
        processo.kill();
        processo.waitForFinished(5000);
        return false;
    }

    // Polls up to 100 times, 50 ms apart (about 5 s), for job files not in `antes`. It stops once
    // `esperados` are there; with `esperados` 0 it still waits at least 10 rounds (about 0.5 s),
    // so a late job is seen instead of an empty list at i = 0.
    QStringList NovosJobs(int esperados) {
        QStringList novos;
        for (int i = 0; i < 100; ++i) {
            novos.clear();
            for (const QString& n : capturas.entryList({"job-*.bin"}, QDir::Files))
                if (!antes.contains(n)) novos << n;
            if (novos.size() >= esperados && (esperados > 0 || i >= 10)) break;
            QThread::msleep(50);
        }
        return novos;
    }

    QTemporaryDir pasta;
    QString programa;
    QProcessEnvironment ambiente;
    QProcess processo;
    QDir capturas;
    QStringList antes;
    TServidorPaginas servidor;
};

TEST_F(ProgramaClientPrint, LinkDoNavegadorImprimeAPaginaB) {
    servidor.Html("/a", "<html><body><pre>A</pre></body></html>");
    servidor.Html("/b", "<html><body><pre>Etiqueta B</pre></body></html>");
    // The link carries two URLs, A then B, joined by "?" after "URL2="; the checks below expect
    // only B's text to be printed.
    const QString link = "clientprint:URL2=" + servidor.Url("/a") + "?" + servidor.Url("/b");
    ASSERT_TRUE(Rodar(link, 60000)) << processo.readAllStandardError().toStdString();
    EXPECT_EQ(processo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(processo.exitCode(), 0);
    const QStringList jobs = NovosJobs(1);
    ASSERT_EQ(jobs.size(), 1);
    // The captured job is page B's text with a CR LF line end; nothing from page A.
    EXPECT_EQ(LerArquivo(capturas.filePath(jobs[0])), "Etiqueta B\r\n");
    EXPECT_TRUE(QFile::exists(pasta.filePath("bin/NerraWebDevices.ini")));
    EXPECT_TRUE(LerArquivo(pasta.filePath("bin/NerraWebDevices.log")).contains("fim"));
}

TEST_F(ProgramaClientPrint, PaginaQueNuncaTerminaEsgotaOTempo) {
    servidor.Pagina("/nunca", TPagina{200, "text/html", "<html><body>meia", true});
    // A 2 s load limit makes the time-out show well inside the 45 s run limit.
    ambiente.insert("NERRA_LOAD_TIMEOUT_S", "2");
    // Upper-case scheme and lower-case "url2=" check that both prefixes are matched without regard
    // to case.
    const QString link = "CLIENTPRINT:url2=" + servidor.Url("/a") + "?" + servidor.Url("/nunca");
    ASSERT_TRUE(Rodar(link, 45000)) << "the program did not end";
    EXPECT_EQ(processo.exitCode(), 0);
    EXPECT_TRUE(NovosJobs(0).isEmpty());
    EXPECT_TRUE(QString::fromUtf8(LerArquivo(pasta.filePath("bin/NerraWebDevices.log")))
                    .contains("não carregou em 2 s"));
}

// Checks that the desktop entry declares the clientprint scheme handler and passes the link as %u;
// the validation step is skipped when the tool is not installed.
TEST(EntradaDesktop, ValidaEDeclaraOManipulador) {
    const QString arquivo = NERRA_CLIENTPRINT_DESKTOP;
    const QByteArray texto = LerArquivo(arquivo);
    EXPECT_TRUE(texto.contains("\nMimeType=x-scheme-handler/clientprint;\n"));
    EXPECT_TRUE(texto.contains("NerraWebDevices %u\n"));
    const QString validador = QStandardPaths::findExecutable("desktop-file-validate");
    if (validador.isEmpty()) GTEST_SKIP() << "desktop-file-validate is not installed (desktop-file-utils)";
    QProcess p;
    p.start(validador, {arquivo});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
    EXPECT_TRUE(p.readAllStandardOutput().trimmed().isEmpty());  // no warnings either
}

}  // namespace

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
#include "NerraVersao.h"

using namespace nerra::app::test;

namespace {

// Each test gets a fresh temporary folder holding a copy of the program under bin/, a private
// runtime folder, a free HTTP port and an environment with no display. TearDown stops servidor if
// it is still running; other QProcess objects stop themselves when they go out of scope.
class Programa : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pasta.isValid());
        // A Relatorios folder beside the program selects the portable layout, so the settings and
        // the log are written to bin/. The first test checks for bin/NerraWebDevices_bal.ini.
        QDir(pasta.path()).mkpath("bin/Relatorios");  // portable: settings beside the program
        QDir(pasta.path()).mkpath("run");
        ::chmod(QFile::encodeName(pasta.filePath("run")).constData(), 0700);
        programa = pasta.filePath("bin/NerraWebDevices");
        // The program runs from a copy so that its own folder is the temporary one and the files
        // it writes stay inside it.
        ASSERT_TRUE(QFile::copy(NERRA_PROGRAMA, programa));
        porta = PortaLivre();
        ambiente = QProcessEnvironment::systemEnvironment();
        // With every display variable removed, the program has no screen and takes the headless
        // path.
        for (const char* nome : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ambiente.remove(nome);
        // The single-instance socket file, run/NerraWebDevices-APP-SERVER-<uid>, is created here,
        // so separate runs do not see each other's server.
        ambiente.insert("XDG_RUNTIME_DIR", pasta.filePath("run"));
        ambiente.insert("NERRA_HTTP_PORT", QString::number(porta));
    }
    void TearDown() override {
        if (servidor.state() != QProcess::NotRunning) {
            servidor.terminate();
            // The process gets 5 s to close after SIGTERM before it is killed, and the last wait
            // collects the killed process.
            if (!servidor.waitForFinished(5000)) servidor.kill();
            servidor.waitForFinished(2000);
        }
    }

    // The environment is read on every start, so a change to ambiente, as in the port-failure
    // test, affects only the starts that follow it.
    void Iniciar(QProcess& p, const QStringList& argumentos = {}) {
        p.setProcessEnvironment(ambiente);
        // The working folder is deliberately different from bin/, so the program must find its
        // files from its own location and not from the current folder.
        p.setWorkingDirectory(pasta.path());  // not the program's folder
        p.start(programa, argumentos);
        ASSERT_TRUE(p.waitForStarted(5000));
    }
    // Polls "/" up to 200 times at 50 ms each, about 10 s in all, until any answer arrives. It
    // returns false early once servidor has exited, so a failed start does not cost the whole
    // wait.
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

// A file that cannot be opened reads as an empty string.
std::string LerBytes(const QString& arquivo) {
    QFile f(arquivo);
    f.open(QIODevice::ReadOnly);
    return f.readAll().toStdString();
}

// Jobs of a capture queue, in job order, once they have arrived.
std::vector<std::string> Jobs(const QString& fila, size_t esperados) {
    // Each capture queue keeps its jobs as job-N.bin files under the folder named by
    // NERRA_TESTBED_CAPTURE.
    const QString pasta = qEnvironmentVariable("NERRA_TESTBED_CAPTURE") + "/" + fila;
    std::vector<std::string> jobs;
    for (int tentativa = 0; tentativa < 200; ++tentativa) {
        QStringList nomes = QDir(pasta).entryList({"job-*.bin"}, QDir::Files);
        // Files are sorted by the number between "job-" and ".bin", so "job-10.bin" comes after
        // "job-9.bin" instead of before it as a text sort would put it.
        std::sort(nomes.begin(), nomes.end(), [](const QString& a, const QString& b) {
            return a.mid(4).chopped(4).toInt() < b.mid(4).chopped(4).toInt();
        });
        // Returns every job once at least esperados are present, so the result may hold more. With
        // esperados 0 it returns at once, which is how callers count the jobs already there. After
        // about 10 s it returns an empty list.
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

    // Headless, one line says where it listens and where its files are.
    const QString esperada =
        QStringLiteral("NerraWebDevices %1: ouvindo em http://0.0.0.0:%2 (log: %3, configurações: %4)\n")
            .arg(QString::fromLatin1(nerra::kVersao))
            .arg(porta)
            .arg(pasta.filePath("bin/NerraWebDevices.log"), pasta.filePath("bin/NerraWebDevices_bal.ini"));
    // stderr is read in up to 50 rounds of 100 ms, and the text is gathered until the whole line
    // has arrived.
    servidor.setReadChannel(QProcess::StandardError);
    QString erro;
    for (int i = 0; i < 50 && !erro.contains(esperada); ++i) {
        servidor.waitForReadyRead(100);
        erro += QString::fromUtf8(servidor.readAllStandardError());
    }
    EXPECT_TRUE(erro.contains(esperada)) << erro.toStdString();

    QProcess segunda;
    QElapsedTimer relogio;
    relogio.start();
    // The second start runs with the same environment, the same runtime folder and the same port
    // as the running server.
    Iniciar(segunda);
    ASSERT_TRUE(segunda.waitForFinished(10000));
    EXPECT_EQ(segunda.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(segunda.exitCode(), 0);
    EXPECT_LT(relogio.elapsed(), 5000);  // it did not wait for anything like a server start
    // It says to whom it handed over.
    EXPECT_NE(segunda.readAllStandardError().indexOf(
                  QStringLiteral("já há um servidor em execução, ouvindo em http://0.0.0.0:%1")
                      .arg(porta)
                      .toUtf8()),
              -1);
    // Handing over must leave the first server running, and it must still answer a REST call.
    EXPECT_EQ(servidor.state(), QProcess::Running);
    EXPECT_NE(HttpGet(porta, "/datasnap/rest/TServerMethods1/EchoString/ok").find("\"ok\""),
              std::string::npos);

    // The session ends: the server closes like its close button and frees the port and the name.
    servidor.terminate();
    // SIGTERM must end the server normally with exit code 0. Afterwards the port gives no answer,
    // and a new start succeeds, which shows the instance name was freed.
    ASSERT_TRUE(servidor.waitForFinished(10000));
    EXPECT_EQ(servidor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(servidor.exitCode(), 0);
    EXPECT_EQ(HttpGet(porta, "/"), "");
    Iniciar(servidor);
    EXPECT_TRUE(EsperarPorta());
}

// A port it cannot listen on ends a headless start with the port and the reason, and leaves
// nothing that would take the next start's place.
TEST_F(Programa, SemPortaTerminaComMotivoENaoBloqueiaAProxima) {
    // A free port is taken and held by a listening socket, so the program's bind on it must fail.
    const int ocupada = PortaLivre();
    const int ocupante = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(ocupada));
    ASSERT_EQ(::bind(ocupante, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(ocupante, 1), 0);
    struct Caso {
        QString porta;
        const char* motivo;
    };
    // The cases are a non-numeric port, a number above 65535, and a port already in use. Each must
    // exit with code 1 and name the port and the reason.
    const Caso casos[] = {
        {QStringLiteral("abc"), "não é uma porta válida"},
        {QStringLiteral("70000"), "não é uma porta válida"},
        {QString::number(ocupada), "Address already in use"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.porta.toStdString());
        ambiente.insert("NERRA_HTTP_PORT", c.porta);
        QProcess falha;
        Iniciar(falha);
        ASSERT_TRUE(falha.waitForFinished(15000));
        EXPECT_EQ(falha.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(falha.exitCode(), 1);
        const QString erro = QString::fromUtf8(falha.readAllStandardError());
        EXPECT_TRUE(erro.contains(QStringLiteral("não foi possível ouvir na porta ") + c.porta + ":"))
            << erro.toStdString();
        EXPECT_TRUE(erro.contains(QString::fromUtf8(c.motivo))) << erro.toStdString();
    }
    ::close(ocupante);

    // Once the real port is restored, a normal start must succeed, which shows the failed starts
    // left no instance behind.
    ambiente.insert("NERRA_HTTP_PORT", QString::number(porta));
    Iniciar(servidor);
    EXPECT_TRUE(EsperarPorta()) << servidor.readAllStandardError().toStdString();
}

// An empty file at the socket's path stands for a socket left by a dead server. The start must
// take the name over and not treat the file as a live server.
TEST_F(Programa, SoqueteAbandonadoEhRemovido) {
    // A server that died left its socket file; the next start takes the name over.
    QFile abandonado(pasta.filePath(QStringLiteral("run/NerraWebDevices-APP-SERVER-%1").arg(::getuid())));
    ASSERT_TRUE(abandonado.open(QIODevice::WriteOnly));
    abandonado.close();
    Iniciar(servidor);
    EXPECT_TRUE(EsperarPorta()) << servidor.readAllStandardError().toStdString();
}

// Without the client-print window built in, the clientprint argument must end the run with code 1
// and a message naming clientprint, and no server may start.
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
    // Jobs are counted first because the capture folder is shared and may already hold jobs from
    // earlier tests.
    const size_t antes = Jobs("Etiqueta", 0).size();
    Iniciar(servidor);
    ASSERT_TRUE(EsperarPorta());
    // {"CODIGO":"A\r\nB"} and {"CODIGO":"Cupom\n"}
    EXPECT_NE(HttpGet(porta,
                      "/datasnap/rest/TServerMethods1/imprimirEtiqueta/%7B%22CODIGO%22%3A%22A%5Cr%5CnB%22%7D")
                  .find("RESULT"),
              std::string::npos);
    auto jobs = Jobs("Etiqueta", antes + 1);
    ASSERT_EQ(jobs.size(), antes + 1);
    // The label is sent byte for byte with a CR LF added at the end: "A\r\nB" arrives as
    // "A\r\nB\r\n".
    EXPECT_EQ(jobs.back(), "A\r\nB\r\n");
    EXPECT_NE(
        HttpGet(porta, "/datasnap/rest/TServerMethods1/imprimirCupom/%7B%22CODIGO%22%3A%22Cupom%5Cn%22%7D")
            .find("RESULT"),
        std::string::npos);
    // The receipt also reaches the Etiqueta capture queue, as one more job.
    jobs = Jobs("Etiqueta", antes + 2);
    ASSERT_EQ(jobs.size(), antes + 2);
    EXPECT_NE(jobs.back().find("Cupom"), std::string::npos);
}

// A receipt drawn, not printed: the picture comes back as a data URL, its bar code reads back,
// and no job reaches the printer.
TEST_F(Programa, VisualizarCupomDesenhaSemImprimir) {
    const size_t antes = Jobs("Etiqueta", 0).size();
    QFile ini(pasta.filePath("bin/NerraWebDevices_bal.ini"));  // the receipt printer: ESC/POS Epson
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // DrivePrint=1 is written before the start, so the server reads it when it starts.
    ini.write("[PATH]\r\nDrivePrint=1\r\n");
    ini.close();
    Iniciar(servidor);
    ASSERT_TRUE(EsperarPorta());
    // {"CODIGO":"<ce>LOJA</ce>\n<ean13>789012345678</ean13>\n</corte>"}
    const std::string corpo = Corpo(HttpGet(porta,
                                            "/datasnap/rest/TServerMethods1/visualizarCupom/"
                                            "%7B%22CODIGO%22%3A%22%3Cce%3ELOJA%3C%2Fce%3E%5Cn%3Cean13%"
                                            "3E789012345678%3C%2Fean13%3E%5Cn%3C%2Fcorte%3E%22%7D/"));
    const std::string prefixo = R"({"result":["data:image\/png;base64,)";
    ASSERT_EQ(corpo.rfind(prefixo, 0), 0u) << corpo.substr(0, 200);
    const QByteArray png = QByteArray::fromBase64(
        QByteArray::fromStdString(corpo.substr(prefixo.size(), corpo.size() - prefixo.size() - 3)));
    ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    const QString arquivo = pasta.filePath("cupom.png");
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(png);
    f.close();
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), arquivo});
    // The bar code is checked only when zbarimg can be run. The digit 4 is the EAN-13 check digit:
    // the odd positions sum to 32 and the even positions to 28, and 32 + 3 × 28 = 116 gives (10 −
    // 6) mod 10 = 4.
    if (zbar.waitForFinished(20000) && zbar.exitStatus() == QProcess::NormalExit) {
        EXPECT_EQ(zbar.readAllStandardOutput().trimmed().toStdString(), "EAN-13:7890123456784");
    }
    // Not JSON: an error envelope that says so.
    EXPECT_NE(Corpo(HttpGet(porta, "/datasnap/rest/TServerMethods1/visualizarCupom/texto"))
                  .find("n\\u00E3o \\u00E9 um JSON"),
              std::string::npos);
    // The half-second wait gives any job that was wrongly sent time to reach the capture folder
    // before the count is compared.
    QThread::msleep(500);
    EXPECT_EQ(Jobs("Etiqueta", 0).size(), antes);
}

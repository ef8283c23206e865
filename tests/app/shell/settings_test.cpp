/*
 * Tests how TConfiguracaoServidor reads and writes the [PATH] section of the settings file, and
 * how PastasDoPrograma chooses the program's folders. Ler must fall back to the values in
 * EsperarPadroes for missing, empty, binary or section-less files. It must also accept mixed case,
 * blanks, quotes, a BOM and mixed line ends. Gravar must write twelve keys in a fixed order with
 * CR LF and keep foreign sections and keys. When it cannot write, it must throw std::runtime_error
 * and leave the old file whole.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "FaultFolders.h"
#include "app/shell/IniFile.h"
#include "app/shell/ServerSettings.h"
#include "app/shell/ShellEnvironment.h"

using namespace nerra::app;

namespace {

// Every call writes the same x_bal.ini and truncates it, so in a loop each content replaces the
// one before.
QString Escrever(const QTemporaryDir& pasta, const QByteArray& conteudo) {
    const QString arquivo = pasta.filePath("x_bal.ini");
    QFile f(arquivo);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(conteudo);
    return arquivo;
}

QByteArray Ler(const QString& arquivo) {
    QFile f(arquivo);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The defaults are zero integers, empty strings, TimeOut "2000" and Monitorar off.
void EsperarPadroes(const TConfiguracaoServidor& c) {
    EXPECT_EQ(c.Balanca, 0);
    EXPECT_EQ(c.HandShaking, 0);
    EXPECT_EQ(c.Parity, 0);
    EXPECT_EQ(c.StopBits, 0);
    EXPECT_EQ(c.DataBits, "");
    EXPECT_EQ(c.BaudRate, "");
    EXPECT_EQ(c.PortaSerial, "");
    EXPECT_EQ(c.Log, "");
    EXPECT_EQ(c.TimeOut, "2000");
    EXPECT_FALSE(c.Monitorar);
    EXPECT_EQ(c.DrivePrint, 0);
    EXPECT_EQ(c.PageCodPrint, 0);
}

}  // namespace

TEST(Configuracao, GravaDozeChavesNaOrdemComCRLF) {
    QTemporaryDir pasta;
    TConfiguracaoServidor c;
    c.DataBits = "8";
    c.BaudRate = "9600";
    c.PortaSerial = "COM1";
    c.Log = "BalLog.txt";
    // Negative values are set here so the round trip below shows the sign survives both writing
    // and reading.
    c.DrivePrint = -1;
    c.PageCodPrint = -1;
    const QString arquivo = pasta.filePath("NerraWebDevices_bal.ini");
    c.Gravar(arquivo);
    EXPECT_EQ(
        Ler(arquivo),
        "[PATH]\r\nBalanca=0\r\nHandShaking=0\r\nParity=0\r\nStopBits=0\r\nDataBits=8\r\nBaudRate=9600\r\n"
        "PortaSerial=COM1\r\nLog=BalLog.txt\r\nMonitorar=0\r\nTimeOut=2000\r\nDrivePrint=-1\r\n"
        "PageCodPrint=-1\r\n");
    const auto lida = TConfiguracaoServidor::Ler(arquivo);
    EXPECT_EQ(lida.DrivePrint, -1);
    EXPECT_EQ(lida.PortaSerial, "COM1");
}

TEST(Configuracao, ArquivosEstranhosDaoOsPadroes) {
    QTemporaryDir pasta;
    QByteArray binario;
    // Because 37 is odd, any 256 consecutive i give every byte value once; for example, i = 7
    // gives 259 & 0xFF = 3.
    for (int i = 0; i < 4096; ++i) binario.append(static_cast<char>((i * 37) & 0xFF));
    QByteArray semSecao = "Balanca=5\r\nTimeOut=10\r\n";
    QByteArray outraSecao = "[OUTRA]\r\nBalanca=5\r\n";
    // The cases are an empty file, binary noise, keys with no section header, keys under another
    // section, and a [PATH] header with no keys.
    const QByteArray arquivos[] = {QByteArray(), binario, semSecao, outraSecao, QByteArray("[PATH]\r\n")};
    for (const QByteArray& conteudo : arquivos)
        EsperarPadroes(TConfiguracaoServidor::Ler(Escrever(pasta, conteudo)));
    EsperarPadroes(TConfiguracaoServidor::Ler(pasta.filePath("nao-existe.ini")));
}

TEST(Configuracao, LeituraTolerante) {
    QTemporaryDir pasta;
    // LF and lone CR line ends, names in any case, blanks, quotes, duplicates (the first counts),
    // non-numeric integers (the default), a comment, a BOM, and a file written on Windows in
    // code page 1252.
    const QByteArray conteudo =
        "\xEF\xBB\xBF; settings\n[path]\nbalanca = 3\nBALANCA=7\rHandShaking=abc\r\nparity=2\n"
        "  StopBits  =  1  \nDataBits=7\nBaudRate=\"19200\"\nPORTASERIAL=/dev/ttyUSB0\nlog=Bal\xE7.txt\n"
        "Monitorar=1\nDrivePrint=99\nPageCodPrint=-5\n[OUTRA]\nTimeOut=1\n";
    const auto c = TConfiguracaoServidor::Ler(Escrever(pasta, conteudo));
    // Only the first of balanca and BALANCA counts. The lone CR after BALANCA=7 still splits the
    // line, so HandShaking is read on its own and "abc" falls back to 0.
    EXPECT_EQ(c.Balanca, 3);
    EXPECT_EQ(c.HandShaking, 0);
    EXPECT_EQ(c.Parity, 2);
    EXPECT_EQ(c.StopBits, 1);
    EXPECT_EQ(c.DataBits, "7");
    EXPECT_EQ(c.BaudRate, "19200");
    EXPECT_EQ(c.PortaSerial, "/dev/ttyUSB0");
    EXPECT_EQ(c.Log, QString::fromUtf8("Balç.txt"));
    EXPECT_EQ(c.TimeOut, "2000");  // only in another section
    EXPECT_TRUE(c.Monitorar);
    EXPECT_EQ(c.DrivePrint, 99);
    EXPECT_EQ(c.PageCodPrint, -5);
}

TEST(Configuracao, ArquivoEnormeLidoEmPedacos) {
    QTemporaryDir pasta;
    QByteArray conteudo = "[PATH]\r\nBalanca=2\r\n";
    // A single line of 3 MiB is written here, and reading must step past it rather than stop.
    conteudo += QByteArray(3 * 1024 * 1024, 'x');  // one overlong line, skipped
    conteudo += "\r\n";
    // 100000 unknown keys come before TimeOut, so TimeOut=750 is found only if the reader goes all
    // the way to the end.
    for (int i = 0; i < 100000; ++i) conteudo += "Chave" + QByteArray::number(i) + "=valor\r\n";
    conteudo += "TimeOut=750\r\n";
    const auto c = TConfiguracaoServidor::Ler(Escrever(pasta, conteudo));
    EXPECT_EQ(c.Balanca, 2);
    EXPECT_EQ(c.TimeOut, "750");
}

TEST(Configuracao, SalvarMantemOutrasSecoesEChaves) {
    QTemporaryDir pasta;
    const QString arquivo =
        Escrever(pasta, "[Geral]\nNome=Loja\n\n[path]\nbalanca=4\nExtra=1\nBalanca=9\n\n[Fim]\nX=1\n");
    TConfiguracaoServidor c;
    c.Balanca = 2;
    c.TimeOut = "500";
    c.Gravar(arquivo);
    // The header keeps its written case, "[path]". The first balanca is updated in place, and the
    // duplicate Balanca=9 is kept. The missing keys are added at the end of the section, before
    // its blank line. Every line end becomes CR LF.
    EXPECT_EQ(Ler(arquivo),
              "[Geral]\r\nNome=Loja\r\n\r\n[path]\r\nbalanca=2\r\nExtra=1\r\nBalanca=9\r\nHandShaking="
              "0\r\nParity=0\r\n"
              "StopBits=0\r\nDataBits=\r\nBaudRate=\r\nPortaSerial=\r\nLog=\r\nMonitorar=0\r\nTimeOut=500\r\n"
              "DrivePrint=0\r\nPageCodPrint=0\r\n\r\n[Fim]\r\nX=1\r\n");
    // Ler honours the first of the duplicates, so the rewritten balanca=2 wins over Balanca=9.
    EXPECT_EQ(TConfiguracaoServidor::Ler(arquivo).Balanca, 2);
}

TEST(Configuracao, PastaSemPermissaoRecusaGravar) {
    TConfiguracaoServidor c;
    // No folder can be created under /proc, so Gravar must report the failure by throwing.
    EXPECT_THROW(c.Gravar("/proc/nerra-nao-existe/x_bal.ini"), std::runtime_error);
}

TEST(Configuracao, PastaSomenteLeituraDizPorQueEGuardaOArquivo) {
    QTemporaryDir pasta;
    const QString arquivo = Escrever(pasta, "[PATH]\r\nBalanca=3\r\n");
    // Some environments, for example one running as root, cannot make a folder read-only, so the
    // test is skipped there.
    if (!nerra::test::ReadOnlyFolder(QFile::encodeName(pasta.path()).toStdString()))
        GTEST_SKIP() << "no way to make a folder read-only here";
    TConfiguracaoServidor c;
    c.Balanca = 5;
    try {
        c.Gravar(arquivo);
        ADD_FAILURE() << "saved into a read-only folder";
    } catch (const std::runtime_error& erro) {
        // The message must start with "Não foi possível gravar <path>: ", and the reason follows
        // after the colon.
        EXPECT_EQ(
            std::string(erro.what()).rfind("Não foi possível gravar " + arquivo.toStdString() + ": ", 0), 0u)
            << erro.what();
    }
    EXPECT_EQ(Ler(arquivo), "[PATH]\r\nBalanca=3\r\n");  // the old settings are whole
    EXPECT_EQ(TConfiguracaoServidor::Ler(arquivo).Balanca, 3);
    // The folder is made writable again so that QTemporaryDir can remove it.
    nerra::test::WritableAgain(QFile::encodeName(pasta.path()).toStdString());
}

TEST(Pastas, PortatilOuInstalado) {
    QTemporaryDir raiz;
    QDir(raiz.path()).mkpath("portatil/Relatorios");
    QDir(raiz.path()).mkpath("usr/bin");
    const QByteArray antes = qgetenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME is redirected into the temporary root so the installed layout lands there;
    // the old value is restored at the end.
    qputenv("XDG_CONFIG_HOME", raiz.filePath("config").toUtf8());

    const TPastasPrograma portatil = PastasDoPrograma(raiz.filePath("portatil/NerraWebDevices"));
    EXPECT_EQ(portatil.Configuracao, raiz.filePath("portatil"));
    EXPECT_EQ(portatil.ArquivoConfiguracao, raiz.filePath("portatil/NerraWebDevices_bal.ini"));
    EXPECT_EQ(portatil.LogAplicacao, raiz.filePath("portatil/NerraWebDevices.log"));
    // The settings file is named after the executable's base name, so Loja.exe gives Loja_bal.ini.
    EXPECT_EQ(PastasDoPrograma(raiz.filePath("portatil/Loja.exe")).ArquivoConfiguracao,
              raiz.filePath("portatil/Loja_bal.ini"));

    const TPastasPrograma instalado = PastasDoPrograma(raiz.filePath("usr/bin/NerraWebDevices"));
    EXPECT_EQ(instalado.Programa, raiz.filePath("usr/bin"));
    // Without a Relatorios folder beside the program, both the settings and the log go to
    // $XDG_CONFIG_HOME/nerrawebdevices.
    EXPECT_EQ(instalado.ArquivoConfiguracao, raiz.filePath("config/nerrawebdevices/NerraWebDevices_bal.ini"));
    EXPECT_EQ(instalado.LogAplicacao, raiz.filePath("config/nerrawebdevices/NerraWebDevices.log"));

    // A null value means the variable was unset before the test, so it is unset again instead of
    // being set to empty.
    if (antes.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", antes);
}

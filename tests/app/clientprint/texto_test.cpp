// The client-print window's text rules and its settings file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/clientprint/ClientPrint.h"
#include "app/clientprint/ClientPrintSettings.h"
#include "app/clientprint/ClientPrintTexto.h"

using namespace nerra::app;

namespace {

// Parts are split at each "?" outside double quotes; inside quotes "?" is kept and "" stands for
// one quote, an unclosed quote runs to the end, empty input gives no parts, and a trailing "?"
// gives an empty last part.
TEST(SepararPartes, Casos) {
    const struct {
        QString Entrada;
        QStringList Partes;
    } casos[] = {
        {"http://a/x?http://b/y", {"http://a/x", "http://b/y"}},
        {"http://a/x?http://b/y?z=1", {"http://a/x", "http://b/y", "z=1"}},  // URL 2 ends at its own "?"
        {"http://a/x", {"http://a/x"}},
        {"http://a/x?", {"http://a/x", ""}},
        {"?http://b/y", {"", "http://b/y"}},
        {"a??b", {"a", "", "b"}},
        {"", {}},
        {"\"http://a/x?q=1\"?http://b/y", {"http://a/x?q=1", "http://b/y"}},
        {"\"diz \"\"oi\"\"\"?b", {"diz \"oi\"", "b"}},
        {"\"sem fim?b", {"sem fim?b"}},
        {"a b?c d", {"a b", "c d"}},  // blanks are not separators
        {"\"etiqueta ç?ã\"?http://b/€", {"etiqueta ç?ã", "http://b/€"}},
    };
    for (const auto& c : casos) EXPECT_EQ(SepararPartes(c.Entrada), c.Partes) << c.Entrada.toStdString();
}

TEST(NomeLogImpressao, Casos) {
    // A fixed time makes the prefix known: year_month_day_hour_minute_second_millisecond,
    // zero-padded, so 16:05:09.123 becomes 16_05_09_123.
    const QDateTime quando(QDate(2026, 12, 12), QTime(16, 5, 9, 123));
    const struct {
        QString Url1;
        QString Nome;
    } casos[] = {
        {"http://h/print/123", "2026_12_12_16_05_09_123_123"},
        {"http://h/clientprint=77", "2026_12_12_16_05_09_123_77"},
        {"http://h/Print/9",
         "2026_12_12_16_05_09_123___h_Print_9"},  // case-sensitive; else from the 6th character
        {"abc", "2026_12_12_16_05_09_123_"},
        {"", "2026_12_12_16_05_09_123_"},
        {"http://h/print/../../x", "2026_12_12_16_05_09_123_.._.._x"},
        {"http://h/print/a:b*c\"d<e>f|g\\h\ti", "2026_12_12_16_05_09_123_a_b_c_d_e_f_g_h_i"},
    };
    for (const auto& c : casos) EXPECT_EQ(NomeLogImpressao(c.Url1, quando), c.Nome) << c.Url1.toStdString();
}

// 300 "é" are 600 UTF-8 bytes; the name must be cut to at most 240 bytes and still open as a file.
TEST(NomeLogImpressao, NomeLongoCabeNumArquivo) {
    const QString nome =
        NomeLogImpressao("http://h/print/" + QString(300, u'é'), QDateTime::currentDateTime());
    EXPECT_LE(nome.toUtf8().size(), 240);
    QTemporaryDir pasta;
    QFile f(pasta.filePath(nome));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
}

TEST(NormalizarQuebras, TodasViramCrLf) {
    // \n, \r\n and a lone \r each become one \r\n, so "\n\n" gives two line ends.
    EXPECT_EQ(NormalizarQuebras("a\nb\r\nc\rd\n\ne"), "a\r\nb\r\nc\r\nd\r\n\r\ne");
}

// A tab is kept, a 5000-character line is cut to 4096 and counted in `cortadas`, blanks are kept,
// and only a final empty line is dropped.
TEST(LinhasEtiqueta, TabulacaoLimiteEUltimaLinhaVazia) {
    int cortadas = -1;
    const auto linhas = LinhasEtiqueta({"a\tb", QString(5000, u'x'), "  fim  ", ""}, &cortadas);
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_EQ(linhas[0], u"a\tb");
    EXPECT_EQ(linhas[1], std::u16string(4096, u'x'));
    EXPECT_EQ(linhas[2], u"  fim  ");
    EXPECT_EQ(cortadas, 1);
    EXPECT_EQ(LinhasEtiqueta({"", ""}).size(), 1u);  // only the last empty line is dropped
}

// Keys are read from [PATH] only: TipoPrint in [OUTRA] is ignored and its absence gives 1, and the
// non-number AutoPrint also gives 1. The written values are TipoPrint, AutoPrint, SalveLog in that
// order.
TEST(ConfiguracaoClientPrint, PadroesParaChavesAusentesOuRuins) {
    QTemporaryDir pasta;
    const QString ini = pasta.filePath("x.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[OUTRA]\r\nTipoPrint=2\r\n[PATH]\r\nAutoPrint=abc\r\nSalveLog=1\r\n");
    f.close();
    const auto c = LerConfiguracaoClientPrint(ini);
    EXPECT_EQ(c.TipoPrint, 1);
    EXPECT_EQ(c.AutoPrint, 1);
    EXPECT_EQ(c.SalveLog, 1);
    GravarConfiguracaoClientPrint(ini, {2, 0, 1});
    const auto d = LerConfiguracaoClientPrint(ini);
    EXPECT_EQ(d.TipoPrint, 2);
    EXPECT_EQ(d.AutoPrint, 0);
    // The same QFile, closed after writing, is reopened to read what the writer left.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("[OUTRA]\r\nTipoPrint=2\r\n"));  // other sections kept
}

// The settings sit beside the program only when a Relatorios folder is there; otherwise they go
// under XDG_CONFIG_HOME in a nerrawebdevices folder.
TEST(ConfiguracaoClientPrint, AoLadoDoProgramaSoQuandoPortatil) {
    QTemporaryDir pasta;
    QDir(pasta.path()).mkpath("bin/Relatorios");
    QDir(pasta.path()).mkpath("inst/bin");
    EXPECT_EQ(ArquivoConfiguracaoClientPrint(pasta.filePath("bin/NerraWebDevices")),
              pasta.filePath("bin/NerraWebDevices.ini"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(pasta.filePath("cfg")));
    EXPECT_EQ(ArquivoConfiguracaoClientPrint(pasta.filePath("inst/bin/NerraWebDevices")),
              pasta.filePath("cfg/nerrawebdevices/NerraWebDevices.ini"));
    qunsetenv("XDG_CONFIG_HOME");
}

// Blanks around the number are ignored; empty, zero, negative or non-numeric values fall back to
// 60.
TEST(TempoLimiteCarga, DoAmbienteOuSessenta) {
    const struct {
        const char* Valor;
        int Segundos;
    } casos[] = {{"", 60}, {"5", 5}, {" 7 ", 7}, {"0", 60}, {"-3", 60}, {"abc", 60}};
    for (const auto& c : casos) {
        qputenv("NERRA_LOAD_TIMEOUT_S", c.Valor);
        EXPECT_EQ(TempoLimiteCargaS(), c.Segundos) << c.Valor;
    }
    // Unset, so the tests that follow get the default limit.
    qunsetenv("NERRA_LOAD_TIMEOUT_S");
}

}  // namespace

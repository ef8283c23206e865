// The report job end to end: rows in, our template, a PDF out (read back with pdftotext), and the
// preview dialog on the offscreen platform.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "QtPrint.h"
#include "app/report/EspelhoPontoJob.h"

using namespace nerra::app;
using nerra::printing::ColaboradorElemento;
using nerra::printing::MembrosTexto;

namespace {

QString TestTmp() {
    // NERRA_TEST_TMP can move the working files elsewhere; mkpath gives the QTemporaryDir
    // templates below an existing parent folder.
    const QString base = qEnvironmentVariable("NERRA_TEST_TMP", QDir::tempPath());
    QDir().mkpath(base);
    return base;
}

ColaboradorElemento Row(const char* nome, const char* codigo) {
    // A row holds the two fields the template reads, NOME and CODIGO.
    return MembrosTexto{{"NOME", nome}, {"CODIGO", codigo}};
}

// Runs a PDF tool found on PATH and waits up to 60 s; a timeout or non-zero exit fails the test
// with the tool's stderr, and stdout comes back decoded as UTF-8.
QString RunTool(const char* program, const QStringList& args) {
    QProcess p;
    p.start(QString::fromLatin1(program), args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program;
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct PdfJob {
    // Member order matters: folder is built before viewer, which takes its path, and log before
    // viewer, whose callback appends to it. Viewer and options log into the same list, so tests
    // see their lines in the order they happened.
    QTemporaryDir folder{TestTmp() + "/report-XXXXXX"};
    QStringList log;
    TPdfFileViewer viewer{folder.path(), [this](const QString& line) { log.append(line); }};
    TReportOptions options;
    PdfJob() {
        options.log = [this](const QString& line) { log.append(line); };
    }
};

}  // namespace

TEST(EspelhoPontoJob, WritesThePdfWithTheEmployeesInOrder) {
    PdfJob job;
    // A fixed instant makes the issue date and reference month on each page predictable; the file
    // name is only matched by pattern.
    job.options.now = QDateTime(QDate(2026, 3, 7), QTime(8, 5, 9));
    const std::vector<ColaboradorElemento> rows = {
        Row("Zélia Prado", "7"),
        Row("José da Conceição Araújo Filho", "12345"),  // cut to 20 bytes of code page 1252
        Row("Ana Lima", "987654321098765432109"),
    };
    // Three rows give three pages; the viewer writes the PDF under the job's folder and logs its
    // path.
    ImprimirEspelhoPonto(rows, NERRA_REPORT_TEMPLATE, job.viewer, job.options);

    const QString pdf = job.viewer.LastFile();
    EXPECT_TRUE(QRegularExpression(R"(/Relatorios/Gerados/EspelhoPonto-\d{8}-\d{6}-\d{3}\.pdf$)")
                    .match(pdf)
                    .hasMatch())
        << pdf.toStdString();
    EXPECT_TRUE(pdf.startsWith(job.folder.path()));
    EXPECT_EQ(job.log, QStringList({"Espelho de ponto gravado em " + pdf}));

    const QString text = RunTool("pdftotext", {"-layout", pdf, "-"});
    // pdftotext ends each page with a form feed; SkipEmptyParts drops the empty piece after the
    // last one.
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 3) << text.toStdString();
    // The long name is cut at 20 bytes; in code page 1252 each of its accented letters is one
    // byte, so 20 characters remain, "José da Conceição Ar". The 21-digit code is likewise cut to
    // its first 20 digits.
    const char* names[] = {"Zélia Prado", "José da Conceição Ar", "Ana Lima"};
    const char* codes[] = {"Código: 7", "Código: 12345", "Código: 98765432109876543210"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Colaborador: ") + names[i])) << pages[i].toStdString();
        EXPECT_TRUE(pages[i].contains(QString::fromUtf8(codes[i])));
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Página %1 de 3").arg(i + 1)));
        EXPECT_TRUE(pages[i].contains("Mês de referência:"));
        EXPECT_TRUE(pages[i].contains("03/2026"));
        EXPECT_TRUE(pages[i].contains("Emitido em 07/03/2026 às 08:05:09"));
        EXPECT_TRUE(pages[i].contains("Retorno almoço"));
        EXPECT_TRUE(pages[i].contains("31"));
        EXPECT_TRUE(pages[i].contains("Assinatura do colaborador"));
    }
    EXPECT_TRUE(pages[0].contains("ESPELHO DE PONTO"));
    EXPECT_FALSE(pages[1].contains("ESPELHO DE PONTO"));  // the title is on the first page only
    // The 21st character must be missing, so the cut lands exactly at 20.
    EXPECT_FALSE(text.contains("José da Conceição Ara"));
    // A4 is 210 x 297 mm, about 595.3 x 841.9 pt at 72 pt per inch; the pattern accepts 841 or 842
    // to allow for rounding.
    EXPECT_TRUE(RunTool("pdfinfo", {pdf})
                    .contains(QRegularExpression(R"(Page size:\s+595(\.\d+)? x 84[12](\.\d+)? pts \(A4\))")));
}

TEST(EspelhoPontoJob, MissingTemplateGivesABlankPageAndALogLine) {
    PdfJob job;
    // The template path lies in a folder that does not exist.
    ImprimirEspelhoPonto({Row("Ana", "1")}, job.folder.filePath("Relatorios/nenhum.fr3"), job.viewer,
                         job.options);
    // Only the first of the two log lines is checked word for word; the PDF is still written, with
    // one page and no text.
    ASSERT_EQ(job.log.size(), 2);
    EXPECT_EQ(job.log[0],
              "Modelo de relatório não encontrado: " + job.folder.filePath("Relatorios/nenhum.fr3"));
    EXPECT_TRUE(RunTool("pdfinfo", {job.viewer.LastFile()}).contains(QRegularExpression(R"(Pages:\s+1\n)")));
    EXPECT_TRUE(RunTool("pdftotext", {job.viewer.LastFile(), "-"}).trimmed().isEmpty());
}

TEST(EspelhoPontoJob, BadInputRaisesAndWritesNothing) {
    PdfJob job;
    // A std::nullopt row is rejected with EColaboradores.
    EXPECT_THROW(
        ImprimirEspelhoPonto({Row("Ana", "1"), std::nullopt}, NERRA_REPORT_TEMPLATE, job.viewer, job.options),
        nerra::printing::EColaboradores);
    const QString broken = job.folder.filePath("quebrado.fr3");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<TfrxReport><TfrxReportPage><TfrxMasterData");
    file.close();
    try {
        ImprimirEspelhoPonto({Row("Ana", "1")}, broken, job.viewer, job.options);
        ADD_FAILURE() << "no error";
    } catch (const EReportError& e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).startsWith(
            "Modelo de relatório inválido (quebrado.fr3): linha 1"))
            << e.what();
    }
    // Neither failure created the output folder.
    EXPECT_FALSE(QDir(job.folder.filePath("Relatorios/Gerados")).exists());
    // A folder that cannot be created is a clear error, too.
    TPdfFileViewer blocked(broken, {});
    TReport empty;
    EXPECT_THROW(blocked.Show(empty.Prepare()), EReportError);
}

TEST(EspelhoPontoJob, TemplateAndWritableFolders) {
    QTemporaryDir root(TestTmp() + "/paths-XXXXXX");
    const QString bin = root.filePath("bin");
    QDir().mkpath(bin);
    // Points the user configuration folder into the temporary root, so WritableFolder's answer can
    // be predicted.
    qputenv("XDG_CONFIG_HOME", root.filePath("config").toUtf8());
    // Without a Relatorios folder next to bin the install is not portable: the template is looked
    // up under the sibling share folder and writing goes to the configuration folder.
    EXPECT_FALSE(IsPortableInstall(bin));
    EXPECT_EQ(EspelhoPontoTemplatePath(bin),
              root.filePath("share/nerrawebdevices/Relatorios/EspelhoPontoColaboradores.fr3"));
    EXPECT_EQ(WritableFolder(bin), root.filePath("config/nerrawebdevices"));
    QDir().mkpath(bin + "/Relatorios");
    // Once bin/Relatorios exists, both the template and the writable folder come from bin.
    EXPECT_TRUE(IsPortableInstall(bin));
    EXPECT_EQ(EspelhoPontoTemplatePath(bin), bin + "/Relatorios/EspelhoPontoColaboradores.fr3");
    EXPECT_EQ(WritableFolder(bin), bin);
    // Unset so later tests do not inherit the temporary path.
    qunsetenv("XDG_CONFIG_HOME");
}

// The preview is modal and offers "Exportar PDF"; it also works when the job runs on another
// thread, the dialog then running on the GUI thread while the job waits.
TEST(ReportPreview, ModalPreviewWithPdfExportFromAnyThread) {
    TReport report;
    ASSERT_TRUE(report.LoadFromFile(NERRA_REPORT_TEMPLATE));
    nerra::printing::TColaboradorTable table;
    table.Append("Ana", "1");
    table.Append("Bruno", "2");
    TColaboradorDataSet dataSet(table);
    report.SetDataSets({&dataSet});
    // Two employees give two pages in the preview.
    const TPreparedReport prepared = report.Prepare();

    int previewPages = -1;
    bool hasExport = false;
    double zoom = 0;
    std::atomic<bool> done = false;
    bool jobWaitedForTheDialog = false;
    // Schedules, on this GUI thread, a check 50 ms later that reads the open modal dialog and
    // rejects it; it must be armed before Show, which blocks until the dialog closes. ASSERT_NE
    // there returns only from the timer callback.
    auto closeWhenShown = [&] {
        QTimer::singleShot(50, [&] {
            auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* action = dialog->findChild<QAction*>("actionExportarPdf");
            hasExport = action && action->text() == "Exportar PDF";
            if (auto* widget = dialog->findChild<QPrintPreviewWidget*>()) {
                previewPages = widget->pageCount();
                zoom = widget->zoomFactor();
            }
            // done is still false while the dialog is open only if the job thread is blocked in
            // Show.
            jobWaitedForTheDialog = !done;
            dialog->reject();
        });
    };
    TPreviewViewer viewer;
    closeWhenShown();
    viewer.Show(prepared);  // returns only once the dialog closed
    EXPECT_TRUE(hasExport);
    EXPECT_EQ(previewPages, 2);
    EXPECT_DOUBLE_EQ(zoom, 1.0);

    previewPages = -1;
    closeWhenShown();
    std::thread job([&] {
        viewer.Show(prepared);
        done = true;
    });
    // qWaitFor keeps the GUI thread's event loop running, so the dialog can be shown there and the
    // timer can fire while the job thread waits; join comes only after done is set.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    job.join();
    EXPECT_TRUE(jobWaitedForTheDialog);
    EXPECT_EQ(previewPages, 2);
}

// Shapes, fills and colours (0x00BBGGRR) land where the template puts them, on A5 landscape.
TEST(ReportRender, DrawsObjectsOfEveryKind) {
    TReport report;
    ASSERT_TRUE(report.LoadFromFile(NERRA_REPORT_FIXTURES "/objetos.fr3"));
    EXPECT_EQ(report.Template().ignored, QStringList({"TfrxBarCodeView"}));
    nerra::printing::TColaboradorTable table;
    table.Append("Ana", "1");
    TColaboradorDataSet dataSet(table);
    report.SetDataSets({&dataSet});
    const TPreparedReport prepared = report.Prepare();
    ASSERT_EQ(prepared.PageCount(), 1);
    EXPECT_EQ(prepared.Page(0).paperMm, QSizeF(210, 148));

    // A5 landscape, 210 x 148 mm, at 96 dpi is 793.7 x 559.4 px, rounded to 794 x 559.
    QImage image(794, 559, QImage::Format_RGB32);  // the page at 96 dpi
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        RenderPage(prepared, 0, painter, 96);
    }
    const double margin = 5 * 96 / 25.4;
    const double bandTop = margin + 60;  // below the 60 px title
    // at offsets x by the 5 mm margin (18.9 px) but takes y as given, so each call adds margin or
    // bandTop itself.
    auto at = [&](double x, double y) { return image.pixelColor(int(margin + x), int(y)); };
    EXPECT_EQ(at(60, bandTop + 35), QColor(0, 128, 255));   // rectangle filled with Color
    EXPECT_EQ(at(200, bandTop + 35), QColor(Qt::white));    // rounded rectangle without fill
    EXPECT_EQ(at(200, bandTop + 5), QColor(0, 128, 0));     // ... and its 3 px green frame
    EXPECT_EQ(at(340, bandTop + 35), QColor(255, 255, 0));  // ellipse filled with Fill.BackColor
    EXPECT_EQ(at(10, margin + 15), QColor(255, 255, 224));  // title's fill
    EXPECT_EQ(at(470, bandTop + 35), QColor(0, 0, 255));    // the diagonal line's middle
    for (double x = 523; x < 538; x += 2)                   // the unwrapped text is cut at its box
        EXPECT_EQ(at(x, bandTop + 79), QColor(Qt::white)) << x;

    QTemporaryDir folder(TestTmp() + "/objetos-XXXXXX");
    // Text is checked through the PDF instead of the image; the bracketed FormatFloat formula must
    // come out as written, and the page footer reads 1/1.
    WritePdf(prepared, folder.filePath("objetos.pdf"));
    const QString text = RunTool("pdftotext", {"-layout", folder.filePath("objetos.pdf"), "-"});
    for (const char* expected : {"Objetos do modelo", "sublinhado e riscado", "à direita",
                                 "Ana: um texto longo", "[FormatFloat('0.00',", "1/1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
}

// Headless, the job runs on its own thread; writing the PDF needs no GUI thread.
TEST(EspelhoPontoJob, WritesThePdfFromAJobThread) {
    PdfJob job;
    // The whole job runs on a plain thread while the main thread serves no events and only joins.
    std::thread thread([&] {
        ImprimirEspelhoPonto({Row("Ana", "1"), Row("Bia", "2")}, NERRA_REPORT_TEMPLATE, job.viewer,
                             job.options);
    });
    thread.join();
    ASSERT_FALSE(job.viewer.LastFile().isEmpty());
    // Two rows give two pages, and the second employee's name shows the last row reached the PDF.
    EXPECT_TRUE(RunTool("pdfinfo", {job.viewer.LastFile()}).contains(QRegularExpression(R"(Pages:\s+2\n)")));
    EXPECT_TRUE(RunTool("pdftotext", {job.viewer.LastFile(), "-"}).contains("Colaborador: Bia"));
}

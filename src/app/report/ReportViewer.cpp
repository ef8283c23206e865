/*
 * Sends a prepared report to the user. MakeReportViewer uses IsHeadless to pick either a modal
 * print preview or a PDF file writer. Called off the GUI thread, the preview hands its dialog to
 * that thread, waits for it to close and rethrows any exception there. The dialog renders through
 * PrintReport and has an export button that goes through WritePdf. The file writer saves each
 * report under a new name in the writable folder and keeps the last path.
 */
#include "app/report/ReportViewer.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QStyle>
#include <QThread>
#include <QToolBar>
#include <exception>

namespace nerra::app {

namespace {

// A cancelled dialog writes nothing. A write failure becomes a warning box, not an exception, so
// the preview stays open.
void ExportPdf(QWidget* parent, const TPreparedReport& report, const QString& title) {
    QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Exportar PDF"),
                                                QDir::home().filePath(QStringLiteral("EspelhoPonto.pdf")),
                                                QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty()) return;
    // The extension is added only when missing, in any case: "relatorio" becomes "relatorio.pdf",
    // while "relatorio.PDF" stays as typed.
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) path += QLatin1String(".pdf");
    try {
        WritePdf(report, path);
    } catch (const std::exception& e) {
        QMessageBox::warning(parent, title, QString::fromStdString(e.what()));
    }
}

}  // namespace

bool IsHeadless() {
    // A plain QCoreApplication, or no application at all, counts as headless because nothing can
    // be shown.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return true;
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

std::unique_ptr<TReportViewer> MakeReportViewer(const QString& writableFolder,
                                                std::function<void(const QString&)> log) {
    // The folder and log callback matter only to the file writer; the preview keeps its default
    // title.
    if (IsHeadless()) return std::make_unique<TPdfFileViewer>(writableFolder, std::move(log));
    return std::make_unique<TPreviewViewer>();
}

void TPreviewViewer::Show(const TPreparedReport& report) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Only a QApplication can host widgets, so a GUI-less or console application ends here with
    // EReportError.
    if (!app) throw EReportError("A visualização do relatório precisa da interface gráfica");
    if (QThread::currentThread() == app->thread()) {
        ShowOnGuiThread(report);
        return;
    }
    // Widgets live on the GUI thread: hand the dialog over and wait for it to close.
    std::exception_ptr error;
    // The lambda captures report and error by reference. BlockingQueuedConnection keeps this
    // thread waiting until the lambda has returned on the GUI thread, so both stay alive while it
    // runs.
    QMetaObject::invokeMethod(
        app,
        [&] {
            try {
                ShowOnGuiThread(report);
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    // An exception raised on the GUI thread is stored and rethrown here, so callers on either
    // thread see the same failure.
    if (error) std::rethrow_exception(error);
}

void TPreviewViewer::ShowOnGuiThread(const TPreparedReport& report) {
    QPrinter printer(QPrinter::HighResolution);
    // The whole job takes page 0's paper size in portrait with zero margins. Full-page mode puts
    // the drawing origin at the paper's corner, not at the printable area.
    const QSizeF paper = report.Page(0).paperMm;
    printer.setPageLayout(
        QPageLayout(QPageSize(paper, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                    QPageLayout::Portrait, QMarginsF()));
    printer.setFullPage(true);
    printer.setDocName(fTitle);

    QPrintPreviewDialog dialog(&printer);
    dialog.setWindowTitle(fTitle);
    // paintRequested fires each time the preview must render again, for example after a page setup
    // change, and paints into the printer it is handed. A render error shows as a warning instead
    // of leaving the dialog.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
        try {
            PrintReport(report, *target);
        } catch (const std::exception& e) {
            QMessageBox::warning(&dialog, fTitle, QString::fromStdString(e.what()));
        }
    });
    // The export action goes on the dialog's toolbar only when one is found; otherwise the dialog
    // works without export.
    if (auto* toolBar = dialog.findChild<QToolBar*>()) {
        toolBar->addSeparator();
        QAction* exportPdf = toolBar->addAction(dialog.style()->standardIcon(QStyle::SP_DialogSaveButton),
                                                QStringLiteral("Exportar PDF"));
        exportPdf->setObjectName(QStringLiteral("actionExportarPdf"));
        QObject::connect(exportPdf, &QAction::triggered, &dialog,
                         [&] { ExportPdf(&dialog, report, fTitle); });
    }
    if (auto* preview =
            dialog.findChild<QPrintPreviewWidget*>()) {  // opens at 100 %, as the original preview did
        preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
        preview->setZoomFactor(1.0);
    }
    // exec blocks until the dialog closes, and only then does Show return.
    dialog.exec();
}

void TPdfFileViewer::Show(const TPreparedReport& report) {
    const QString folder = QDir(fFolder).filePath(QStringLiteral("Relatorios/Gerados"));
    // Missing parent folders are created too. A failure raises EReportError before anything is
    // written.
    if (!QDir().mkpath(folder))
        throw EReportError(QStringLiteral("Não foi possível criar a pasta %1").arg(folder).toStdString());
    const QString base = QStringLiteral("EspelhoPonto-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    QString path = QDir(folder).filePath(base + QStringLiteral(".pdf"));
    // For example, if base.pdf exists it tries base-2.pdf, then base-3.pdf, and so on until a free
    // name turns up.
    for (int n = 2; QFileInfo::exists(path); ++n)  // never overwrite an earlier report
        path = QDir(folder).filePath(QStringLiteral("%1-%2.pdf").arg(base).arg(n));
    WritePdf(report, path);
    // Set only after WritePdf returns, so a failed write keeps the previous path.
    fLastFile = path;
    if (fLog) fLog(QStringLiteral("Espelho de ponto gravado em %1").arg(path));
}

}  // namespace nerra::app

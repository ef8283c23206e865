#pragma once
// Where a prepared report goes: a modal preview from which the user prints or exports, or,
// without a display, a PDF file in the program's writable folder.
#include <QString>
#include <functional>
#include <memory>

#include "app/report/ReportEngine.h"

namespace nerra::app {

class TReportViewer {
public:
    virtual ~TReportViewer() = default;
    // Returns once the user is done with the report. Raises EReportError when it cannot be shown.
    virtual void Show(const TPreparedReport& report) = 0;
};

// QPrintPreviewDialog with zoom, print and page setup, plus "Exportar PDF". Modal; may be called
// from any thread (the dialog itself runs on the GUI thread, the caller waits).
class TPreviewViewer : public TReportViewer {
public:
    explicit TPreviewViewer(QString title = QStringLiteral("Espelho de Ponto")) : fTitle(std::move(title)) {}
    void Show(const TPreparedReport& report) override;

private:
    void ShowOnGuiThread(const TPreparedReport& report);
    QString fTitle;
};

// Writes the report to <writable folder>/Relatorios/Gerados/EspelhoPonto-<yyyymmdd-hhnnss-zzz>.pdf,
// logs the path and returns: a preview nobody can close would keep the program busy for ever.
class TPdfFileViewer : public TReportViewer {
public:
    TPdfFileViewer(QString writableFolder, std::function<void(const QString&)> log)
        : fFolder(std::move(writableFolder)), fLog(std::move(log)) {}
    void Show(const TPreparedReport& report) override;
    const QString& LastFile() const { return fLastFile; }

private:
    QString fFolder;
    std::function<void(const QString&)> fLog;
    QString fLastFile;
};

// True when the Qt platform shows nothing (offscreen or minimal).
bool IsHeadless();
// The preview with a display, the PDF file without one.
std::unique_ptr<TReportViewer> MakeReportViewer(const QString& writableFolder,
                                                std::function<void(const QString&)> log);

}  // namespace nerra::app

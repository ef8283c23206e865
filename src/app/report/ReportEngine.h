#pragma once
// The report engine: load a template, prepare it against data sets into pages, and render those
// pages with QPainter to a preview, a printer or a PDF file. Works without a display.
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/report/ReportTemplate.h"

class QPainter;
class QPrinter;

namespace nerra::app {

// A named table the template's expressions read as [Name."FIELD"].
class TReportDataSet {
public:
    virtual ~TReportDataSet() = default;
    virtual QString Name() const = 0;
    virtual int RecordCount() const = 0;
    // The field's text in `row`, or nothing when the data set has no such field.
    virtual std::optional<QString> Value(int row, const QString& field) const = 0;
};

struct TReportOptions {
    QDateTime now = QDateTime::currentDateTime();  // [Date] and [Time]
    QChar decimalSeparator = QLatin1Char(',');
    QChar thousandSeparator = QLatin1Char('.');
    std::function<void(const QString&)> log;  // notes for the application log; may be empty
};

// One drawn object on a prepared page: the template object, where its band landed (paper
// pixels at 96 dpi) and, for memos, the text after expansion.
struct TPreparedItem {
    const TReportObject* object;
    QPointF origin;
    QString text;
};

struct TPreparedPage {
    QSizeF paperMm;
    std::vector<TPreparedItem> items;
};

class TPreparedReport {
public:
    int PageCount() const { return static_cast<int>(fPages.size()); }
    const TPreparedPage& Page(int index) const { return fPages.at(static_cast<size_t>(index)); }
    // The memo texts of a page in drawing order; for tests and logs.
    QStringList PageTexts(int index) const;

private:
    friend class TReportLayout;
    std::shared_ptr<const TReportTemplate> fTemplate;  // the items point into it
    std::vector<TPreparedPage> fPages;
};

class TReport {
public:
    // Forgets the template; an empty report prepares to one blank A4 page.
    void Clear();
    // Answers false, leaving the report empty, when the file does not exist. Raises EReportError
    // when it cannot be read or is not a template.
    bool LoadFromFile(const QString& path);
    void LoadFromXml(const QByteArray& xml, const QString& sourceName);
    const TReportTemplate& Template() const { return *fTemplate; }

    // Data sets are looked up by name, ignoring case; the report does not own them.
    void SetDataSets(std::vector<const TReportDataSet*> dataSets) { fDataSets = std::move(dataSets); }

    // Lays the bands out into pages. Raises EReportError when the result would pass the
    // engine's size limits.
    TPreparedReport Prepare(const TReportOptions& options = {}) const;

private:
    std::shared_ptr<const TReportTemplate> fTemplate = std::make_shared<TReportTemplate>();
    std::vector<const TReportDataSet*> fDataSets;
};

// Draws one page; the painter's device has `dotsPerInch` and its origin at the paper's corner.
void RenderPage(const TPreparedReport& report, int index, QPainter& painter, double dotsPerInch);
// Prints every page (the printer is switched to full-page mode).
void PrintReport(const TPreparedReport& report, QPrinter& printer);
// Writes the report as a PDF file, replacing it only once written whole. Raises EReportError.
void WritePdf(const TPreparedReport& report, const QString& path);

}  // namespace nerra::app

#pragma once
// Expansion of the bracketed expressions in memo texts, and the date and number formats the
// templates name in their DisplayFormat.
#include <QDateTime>
#include <QString>
#include <vector>

#include "app/report/ReportEngine.h"

namespace nerra::app {

// Stands for [TotalPages#] until the page count is known.
inline constexpr QChar kTotalPagesMarker{0xE000};

struct TExpressionContext {
    const std::vector<const TReportDataSet*>* dataSets = nullptr;
    const std::vector<std::pair<QString, QString>>* variables = nullptr;
    const TReportOptions* options = nullptr;
    const TReportDataSet* rowDataSet = nullptr;  // the data set whose current row is `row`
    int row = 0;
    int line = 0;
    int page = 0;
};

// Replaces every [expression] of the memo's text; what cannot be evaluated stays as written.
QString ExpandText(const TReportObject& memo, const TExpressionContext& context);

// Delphi-style date format ("dd/mm/yyyy", "mmmm/yyyy", "hh:nn"), Portuguese month and day names.
QString FormatDateTimeText(const QString& format, const QDateTime& value);
// Delphi-style number format ("%2.2n", "%.2f", "R$ %0.2n", "%d") with the given separators;
// an empty or unknown format gives the plain value.
QString FormatNumberText(const QString& format, double value, QChar decimalSeparator,
                         QChar thousandSeparator);

}  // namespace nerra::app

#pragma once
// A report template of the .fr3 subset we render: pages of bands holding memos, lines and shapes,
// plus the template's variables. Geometry is in pixels at 96 dpi, paper in millimetres.
#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "device/NerraException.h"

namespace nerra::app {

NERRA_DECLARE_EXCEPTION(EReportError, Exception);

struct TReportFont {
    QString name = QStringLiteral("Arial");
    double pixelHeight = 13;  // at 96 dpi; Arial 10 pt, the designer's default
    int style = 0;            // 1 bold, 2 italic, 4 underline, 8 strike-out
    QColor color = Qt::black;
};

enum class TFrameStyle { Solid, Dash, Dot, DashDot, DashDotDot, Double };

struct TReportFrame {
    int typ = 0;  // 1 left, 2 right, 4 top, 8 bottom
    QColor color = Qt::black;
    double width = 1;
    TFrameStyle style = TFrameStyle::Solid;
};

enum class TObjectKind { Memo, Line, Shape };
enum class TShapeKind { Rectangle, RoundRectangle, Ellipse };
enum class TDisplayKind { Text, DateTime, Numeric };

struct TReportObject {
    TObjectKind kind = TObjectKind::Memo;
    QString name;
    QRectF box;  // relative to its band
    // Memo
    QString text;
    bool hasExpressions = false;
    int alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = true;
    double gapX = 2, gapY = 1;
    TReportFont font;
    std::optional<QColor> fill;  // none: transparent
    TReportFrame frame;
    TDisplayKind displayKind = TDisplayKind::Text;
    QString formatStr;
    // Shape
    TShapeKind shape = TShapeKind::Rectangle;
};

enum class TBandKind {
    ReportTitle,
    PageHeader,
    Header,
    MasterData,
    Footer,
    ReportSummary,
    PageFooter,
    Child
};

struct TReportBand {
    TBandKind kind = TBandKind::MasterData;
    QString name;
    double left = 0, top = 0, height = 0;
    QString dataSetName;
    int rowCount = 0;
    bool startNewPage = false;
    bool reprintOnNewPage = false;
    QString childName;  // the TfrxChild printed right after this band
    std::vector<TReportObject> objects;
};

struct TReportPageTemplate {
    QSizeF paperMm{210, 297};
    double leftMm = 10, topMm = 10, rightMm = 10, bottomMm = 10;
    std::vector<TReportBand> bands;
};

struct TReportTemplate {
    std::vector<TReportPageTemplate> pages;
    std::vector<std::pair<QString, QString>> variables;  // name, value text as written
    QStringList ignored;                                 // element names outside the subset, once each
};

// Reads a template. Raises EReportError naming `sourceName`, the line and the column when the
// text is not well-formed XML or its root is not a report.
TReportTemplate ReadReportTemplate(const QByteArray& xml, const QString& sourceName);

}  // namespace nerra::app

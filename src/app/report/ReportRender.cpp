// Drawing prepared pages with QPainter. Coordinates stay in the template's 96-dpi pixels; the
// painter is scaled to the device, so one routine serves the preview, printers and PDF.
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <cmath>

#include "app/report/ReportEngine.h"

namespace nerra::app {

namespace {

// Declared ahead because MakeFont, which caches fonts, calls it.
QFont NewFont(const TReportFont& f);

// Width is in template pixels because the painter is already scaled. Solid, Double and any other
// style keep a solid pen; square caps make separately drawn edges meet at the corners.
QPen FramePen(const TReportFrame& frame) {
    QPen pen(frame.color, frame.width);
    switch (frame.style) {
        case TFrameStyle::Dash:
            pen.setStyle(Qt::DashLine);
            break;
        case TFrameStyle::Dot:
            pen.setStyle(Qt::DotLine);
            break;
        case TFrameStyle::DashDot:
            pen.setStyle(Qt::DashDotLine);
            break;
        case TFrameStyle::DashDotDot:
            pen.setStyle(Qt::DashDotDotLine);
            break;
        default:
            break;
    }
    pen.setCapStyle(Qt::SquareCap);
    return pen;
}

// `inward` is a unit vector pointing into the box; the second line of a Double frame is drawn
// shifted by twice frame.width along it.
void DrawFrameLine(QPainter& p, const TReportFrame& frame, QLineF line, QPointF inward) {
    if (frame.style != TFrameStyle::Double) {
        p.drawLine(line);
        return;
    }
    // Two thin lines, the outer on the edge and the inner a line-width inside.
    p.drawLine(line);
    p.drawLine(line.translated(inward * (frame.width * 2)));
}

void DrawFrame(QPainter& p, const TReportFrame& frame, const QRectF& r) {
    // frame.typ holds edge bits: 1 left, 2 right, 4 top, 8 bottom. No bits or zero width draws
    // nothing.
    if (frame.typ == 0 || frame.width <= 0) return;
    p.setPen(FramePen(frame));
    // A Double frame needs its inner lines, so even with all four bits it is drawn edge by edge.
    if (frame.typ == 15 && frame.style != TFrameStyle::Double) {
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);  // one path instead of four lines: a smaller, faster PDF
        return;
    }
    if (frame.typ & 1) DrawFrameLine(p, frame, QLineF(r.topLeft(), r.bottomLeft()), QPointF(1, 0));
    if (frame.typ & 2) DrawFrameLine(p, frame, QLineF(r.topRight(), r.bottomRight()), QPointF(-1, 0));
    if (frame.typ & 4) DrawFrameLine(p, frame, QLineF(r.topLeft(), r.topRight()), QPointF(0, 1));
    if (frame.typ & 8) DrawFrameLine(p, frame, QLineF(r.bottomLeft(), r.bottomRight()), QPointF(0, -1));
}

QFont MakeFont(const TReportFont& f) {
    // Building a QFont resolves the family each time; the few fonts of a template are kept.
    thread_local std::vector<std::pair<TReportFont, QFont>> cache;
    for (const auto& [key, font] : cache)
        if (key.pixelHeight == f.pixelHeight && key.style == f.style && key.name == f.name) return font;
    // With more than 64 entries the whole cache is emptied before adding.
    if (cache.size() > 64) cache.clear();
    QFont font = NewFont(f);
    cache.emplace_back(f, font);
    return font;
}

QFont NewFont(const TReportFont& f) {
    QFont font(f.name);
    // Rounded to whole pixels and never below 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(f.pixelHeight))));
    // Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out.
    font.setBold(f.style & 1);
    font.setItalic(f.style & 2);
    font.setUnderline(f.style & 4);
    font.setStrikeOut(f.style & 8);
    font.setHintingPreference(QFont::PreferNoHinting);  // same line breaks on screen and paper
    return font;
}

void DrawMemo(QPainter& p, const TReportObject& o, const QRectF& box, const QString& text) {
    // Fill first, then text, then frame, so the fill never covers the text or the frame.
    if (o.fill) p.fillRect(box, *o.fill);
    if (!text.isEmpty()) {
        p.setFont(MakeFont(o.font));
        p.setPen(o.font.color);
        // Without Qt::TextDontClip, text that does not fit is cut at the box, as the designer does.
        p.drawText(box.adjusted(o.gapX, o.gapY, -o.gapX, -o.gapY),
                   o.alignment | (o.wordWrap ? Qt::TextWordWrap : 0), text);
    }
    DrawFrame(p, o.frame, box);
}

void DrawShape(QPainter& p, const TReportObject& o, const QRectF& box) {
    QPen pen = FramePen(o.frame);
    // A zero-width frame draws no outline, only the fill.
    p.setPen(o.frame.width > 0 ? pen : QPen(Qt::NoPen));
    p.setBrush(o.fill ? QBrush(*o.fill) : QBrush(Qt::NoBrush));
    const QRectF r = box.normalized();
    switch (o.shape) {
        case TShapeKind::Ellipse:
            p.drawEllipse(r);
            break;
        case TShapeKind::RoundRectangle: {
            // Corners use a quarter of the shorter side: a 40 by 100 box gets a radius of 10.
            const double radius = std::min({r.width(), r.height()}) / 4;
            p.drawRoundedRect(r, radius, radius);
            break;
        }
        default:
            p.drawRect(r);
            break;
    }
    // The brush is cleared so later drawing on the same painter is not filled with this shape's
    // colour.
    p.setBrush(Qt::NoBrush);
}

void DrawItem(QPainter& p, const TPreparedItem& item) {
    const TReportObject& o = *item.object;
    // The object's box is relative to its band; origin is where the band landed on the page.
    const QRectF box = o.box.translated(item.origin);
    switch (o.kind) {
        case TObjectKind::Memo:
            DrawMemo(p, o, box, item.text);
            break;
        case TObjectKind::Shape:
            DrawShape(p, o, box);
            break;
        case TObjectKind::Line:
            if (o.frame.width > 0) {
                p.setPen(FramePen(o.frame));
                // The line runs from the top-left by the object's own width and height, so a
                // negative width or height draws it to the left or upward.
                p.drawLine(QLineF(box.topLeft(), box.topLeft() + QPointF(o.box.width(), o.box.height())));
            }
            break;
    }
}

QPageSize PageSizeOf(const TPreparedPage& page) {
    // ExactMatch keeps custom paper sizes instead of snapping them to the nearest standard size.
    return QPageSize(page.paperMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

}  // namespace

void RenderPage(const TPreparedReport& report, int index, QPainter& painter, double dotsPerInch) {
    const TPreparedPage& page = report.Page(index);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Template pixels are 96 per inch, so a 600-dpi device scales by 6.25.
    painter.scale(dotsPerInch / 96.0, dotsPerInch / 96.0);
    // Millimetres to pixels: 210 mm is about 793.7 px. Nothing outside the paper is drawn; save
    // and restore hand the painter back to the caller unchanged.
    painter.setClipRect(QRectF(QPointF(0, 0), page.paperMm * (96.0 / 25.4)));
    for (const TPreparedItem& item : page.items) DrawItem(painter, item);
    painter.restore();
}

void PrintReport(const TPreparedReport& report, QPrinter& printer) {
    // Full-page mode puts the device origin at the paper's corner, which RenderPage assumes.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) throw EReportError("Não foi possível iniciar a impressão do relatório");
    for (int i = 0; i < report.PageCount(); ++i) {
        if (i > 0) printer.newPage();
        RenderPage(report, i, painter, printer.resolution());
    }
    painter.end();
}

void WritePdf(const TPreparedReport& report, const QString& path) {
    // QSaveFile writes to a temporary file and replaces `path` only on commit, so a throw before
    // commit leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EReportError(QStringLiteral("Não foi possível gravar o PDF %1: %2")
                               .arg(path, file.errorString())
                               .toStdString());
    {
        // The writer and painter live in this block so both are finished before the file is
        // committed.
        QPdfWriter writer(&file);
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("NerraWebDevices"));
        writer.setTitle(QFileInfo(path).completeBaseName());
        // The first page's size must be set before painting begins; Page(0) uses at(), so a report
        // with no pages throws here.
        writer.setPageLayout(QPageLayout(PageSizeOf(report.Page(0)), QPageLayout::Portrait, QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer))
            throw EReportError(QStringLiteral("Não foi possível gravar o PDF %1").arg(path).toStdString());
        for (int i = 0; i < report.PageCount(); ++i) {
            if (i > 0) {
                // Each later page gets its own size before newPage, so pages of different paper
                // sizes stay correct.
                writer.setPageLayout(
                    QPageLayout(PageSizeOf(report.Page(i)), QPageLayout::Portrait, QMarginsF()));
                writer.newPage();
            }
            RenderPage(report, i, painter, writer.resolution());
        }
        painter.end();
    }
    if (!file.commit())
        throw EReportError(QStringLiteral("Não foi possível gravar o PDF %1: %2")
                               .arg(path, file.errorString())
                               .toStdString());
}

}  // namespace nerra::app

/*
 * Reads a report template from XML into a TReportTemplate. Reader walks the document with
 * QXmlStreamReader: the root must be <TfrxReport>, its pages and variables are read, data set
 * sections are skipped, and any other element is skipped and its name recorded in the template's
 * ignored list. Each page reads its paper, margins and bands, and each band its memo, line and
 * shape objects, with fonts inheriting from page to band to memo. Attribute values pass through
 * Attributes, which turns unreadable numbers into defaults and clamps the rest into bounds, so bad
 * values never fail the load; only an empty file, a wrong or missing root or an XML error raises
 * EReportError.
 */
#include "app/report/ReportTemplate.h"

#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>

namespace nerra::app {

namespace {

// Bounds that keep absurd sizes from turning into huge allocations or endless layouts.
constexpr double kMaxCoordinate = 100000;  // px, about 26 m
// Paper sides in millimetres, each clamped to 10..5000.
constexpr double kMinPaperMm = 10, kMaxPaperMm = 5000;
constexpr double kMaxFontPixels = 2000;
constexpr double kMaxLineWidth = 200;

// The two values Color turns into "no colour".
constexpr qint64 kClNone = 0x1FFFFFFF;
constexpr qint64 kClDefault = 0x20000000;

class Attributes {
public:
    // The attributes are copied, so they stay valid after the reader moves on.
    explicit Attributes(QXmlStreamAttributes attrs) : fAttrs(std::move(attrs)) {}

    bool Has(QLatin1StringView name) const { return fAttrs.hasAttribute(name); }
    QString Text(QLatin1StringView name, const QString& fallback = {}) const {
        return Has(name) ? fAttrs.value(name).toString() : fallback;
    }
    // The designer writes decimals with its locale's separator: accept "," and ".".
    double Number(QLatin1StringView name, double fallback, double low, double high) const {
        if (!Has(name)) return fallback;
        // "12,5" reads as 12.5; unreadable or infinite text gives the fallback, and a readable
        // value is clamped, so Width="250000" becomes 100000.
        QString text = fAttrs.value(name).toString().trimmed();
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        double value = text.toDouble(&ok);
        if (!ok || !std::isfinite(value)) return fallback;
        return std::clamp(value, low, high);
    }
    double Coordinate(QLatin1StringView name) const {
        return Number(name, 0, -kMaxCoordinate, kMaxCoordinate);
    }
    qint64 Integer(QLatin1StringView name, qint64 fallback) const {
        // Goes through Number, so "3,7" becomes 3: the cast drops the fraction.
        return static_cast<qint64>(Number(name, static_cast<double>(fallback), -4e18, 4e18));
    }
    bool Flag(QLatin1StringView name, bool fallback) const {
        if (!Has(name)) return fallback;
        // Only "True", in any case, is true; any other value present is false.
        return fAttrs.value(name).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    }
    // Colours are 0x00BBGGRR; negative values are system colours, clNone is "no colour".
    enum class ColorUse { Text, Fill };
    std::optional<QColor> Color(QLatin1StringView name, ColorUse use, std::optional<QColor> fallback) const {
        if (!Has(name)) return fallback;
        qint64 value = Integer(name, 0);
        // No colour is returned as nothing, and each caller decides what that means.
        if (value == kClNone || value == kClDefault) return std::nullopt;
        // System colours are approximated: black for text and lines, white for fills.
        if (value < 0) return use == ColorUse::Text ? QColor(Qt::black) : QColor(Qt::white);
        value &= 0xFFFFFF;
        // The lowest byte is red: 0x0000FF gives red 255 and 0x00FF00 green 255; bits above the
        // third byte are dropped.
        return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
    }

private:
    QXmlStreamAttributes fAttrs;
};

TReportFont ReadFont(const Attributes& a, TReportFont font) {
    // Attributes that are absent keep the inherited font's values.
    font.name = a.Text(QLatin1StringView("Font.Name"), font.name);
    if (a.Has(QLatin1StringView("Font.Height"))) {
        // Font.Height is taken by its magnitude, so -13 and 13 both give 13 px; it wins over
        // Font.Size.
        font.pixelHeight =
            std::abs(a.Number(QLatin1StringView("Font.Height"), -13, -kMaxFontPixels, kMaxFontPixels));
    } else if (a.Has(QLatin1StringView("Font.Size"))) {
        // Points to pixels at 96/72: 10 pt gives about 13.33 px.
        font.pixelHeight = a.Number(QLatin1StringView("Font.Size"), 10, 0, kMaxFontPixels) * 96.0 / 72.0;
    }
    font.pixelHeight = std::max(font.pixelHeight, 1.0);
    // Only the four style bits DrawItem's fonts use are kept.
    font.style = static_cast<int>(a.Integer(QLatin1StringView("Font.Style"), font.style)) & 15;
    // An absent colour keeps the inherited one; "no colour" becomes black.
    font.color =
        a.Color(QLatin1StringView("Font.Color"), Attributes::ColorUse::Text, font.color).value_or(Qt::black);
    return font;
}

TReportFrame ReadFrame(const Attributes& a) {
    TReportFrame frame;
    // Only the four edge bits DrawFrame tests are kept.
    frame.typ = static_cast<int>(a.Integer(QLatin1StringView("Frame.Typ"), 0)) & 15;
    frame.color = a.Color(QLatin1StringView("Frame.Color"), Attributes::ColorUse::Text, frame.color)
                      .value_or(Qt::black);
    // Width defaults to 1 and is clamped to 0..200; an unknown style leaves the default.
    frame.width = a.Number(QLatin1StringView("Frame.Width"), 1, 0, kMaxLineWidth);
    const QString style = a.Text(QLatin1StringView("Frame.Style"));
    if (style == QLatin1String("fsDash"))
        frame.style = TFrameStyle::Dash;
    else if (style == QLatin1String("fsDot"))
        frame.style = TFrameStyle::Dot;
    else if (style == QLatin1String("fsDashDot"))
        frame.style = TFrameStyle::DashDot;
    else if (style == QLatin1String("fsDashDotDot"))
        frame.style = TFrameStyle::DashDotDot;
    else if (style == QLatin1String("fsDouble"))
        frame.style = TFrameStyle::Double;
    return frame;
}

// Missing or unknown values give left and top.
int ReadAlignment(const Attributes& a) {
    const QString h = a.Text(QLatin1StringView("HAlign"));
    const QString v = a.Text(QLatin1StringView("VAlign"));
    int flags = h == QLatin1String("haCenter")  ? Qt::AlignHCenter
                : h == QLatin1String("haRight") ? Qt::AlignRight
                : h == QLatin1String("haBlock") ? Qt::AlignJustify
                                                : Qt::AlignLeft;
    flags |= v == QLatin1String("vaCenter")   ? Qt::AlignVCenter
             : v == QLatin1String("vaBottom") ? Qt::AlignBottom
                                              : Qt::AlignTop;
    return flags;
}

QRectF ReadBox(const Attributes& a) {
    // Width and height may come out negative, since Coordinate allows negative values.
    return QRectF(a.Coordinate(QLatin1StringView("Left")), a.Coordinate(QLatin1StringView("Top")),
                  a.Coordinate(QLatin1StringView("Width")), a.Coordinate(QLatin1StringView("Height")));
}

void ReadMemo(const Attributes& a, const TReportBand& band, const TReportFont& bandFont, TReportObject& o) {
    o.kind = TObjectKind::Memo;
    QString text = a.Text(QLatin1StringView("Text"));
    // Line endings become "\n" whether the file wrote "\r\n" or a lone "\r".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // A memo with no text but a DataField gets a field expression: DataField="Total" in a band
    // bound to Orders gives [Orders."Total"]; DataSetName, then DataSet, then the band's data set
    // name the set.
    if (text.isEmpty() && a.Has(QLatin1StringView("DataField"))) {
        QString dataSet =
            a.Text(QLatin1StringView("DataSetName"), a.Text(QLatin1StringView("DataSet"), band.dataSetName));
        text = QStringLiteral("[%1.\"%2\"]").arg(dataSet, a.Text(QLatin1StringView("DataField")));
    }
    o.text = text;
    // Only notes whether a "[" appears at all.
    o.hasExpressions = text.contains(QLatin1Char('['));
    o.alignment = ReadAlignment(a);
    o.wordWrap = a.Flag(QLatin1StringView("WordWrap"), true);
    o.gapX = a.Number(QLatin1StringView("GapX"), 2, 0, kMaxCoordinate);
    o.gapY = a.Number(QLatin1StringView("GapY"), 1, 0, kMaxCoordinate);
    // With ParentFont the band's font is used unchanged and the memo's own font attributes are
    // ignored.
    o.font = a.Flag(QLatin1StringView("ParentFont"), false) ? bandFont : ReadFont(a, bandFont);
    // Fill.BackColor wins over Color; absent or "no colour" leaves the memo unfilled.
    o.fill = a.Has(QLatin1StringView("Fill.BackColor"))
                 ? a.Color(QLatin1StringView("Fill.BackColor"), Attributes::ColorUse::Fill, std::nullopt)
                 : a.Color(QLatin1StringView("Color"), Attributes::ColorUse::Fill, std::nullopt);
    const QString kind = a.Text(QLatin1StringView("DisplayFormat.Kind"));
    o.displayKind = kind == QLatin1String("fkDateTime")  ? TDisplayKind::DateTime
                    : kind == QLatin1String("fkNumeric") ? TDisplayKind::Numeric
                                                         : TDisplayKind::Text;
    o.formatStr = a.Text(QLatin1StringView("DisplayFormat.FormatStr"));
}

class Reader {
public:
    // Emptiness is judged on the raw bytes so an empty file gets its own message instead of an XML
    // error.
    Reader(const QByteArray& xml, const QString& source)
        : fXml(xml), fSource(source), fEmpty(xml.trimmed().isEmpty()) {}

    TReportTemplate Read() {
        if (fEmpty) Fail(QStringLiteral("o arquivo está vazio"));
        // No start element and no error means the document has no root element.
        if (!fXml.readNextStartElement() && !fXml.hasError()) Fail(QStringLiteral("não há elemento raiz"));
        if (!fXml.hasError() && fXml.name() != QLatin1String("TfrxReport"))
            Fail(QStringLiteral("o elemento raiz é <%1>, não <TfrxReport>").arg(fXml.name().toString()));
        // Reads the root's children until its end tag or the first error.
        while (!fXml.hasError() && fXml.readNextStartElement()) {
            const auto name = fXml.name();
            if (name == QLatin1String("TfrxReportPage"))
                ReadPage();
            else if (name == QLatin1String("Variables"))
                ReadVariables();
            else if (name == QLatin1String("Datasets") || name == QLatin1String("TfrxDataPage"))
                fXml.skipCurrentElement();
            else
                Skip();
        }
        // Nested loops also stop on an error, since readNextStartElement then answers false, so
        // every parse error surfaces here with its position.
        if (fXml.hasError())
            Fail(QStringLiteral("linha %1, coluna %2: %3")
                     .arg(fXml.lineNumber())
                     .arg(fXml.columnNumber())
                     .arg(fXml.errorString()));
        return std::move(fTemplate);
    }

private:
    [[noreturn]] void Fail(const QString& why) {
        throw EReportError(
            QStringLiteral("Modelo de relatório inválido (%1): %2").arg(fSource, why).toStdString());
    }

    void Skip() {
        const QString name = fXml.name().toString();
        // Each unknown element name is recorded once, however often it appears.
        if (!fTemplate.ignored.contains(name)) fTemplate.ignored.append(name);
        fXml.skipCurrentElement();
    }

    void ReadVariables() {
        while (fXml.readNextStartElement()) {
            Attributes a(fXml.attributes());
            // Entries whose name starts with a blank are the designer's categories.
            QString name = a.Text(QLatin1StringView("Name"));
            // Only <item> entries with a name are kept, their Value stored as written.
            if (fXml.name() == QLatin1String("item") && !name.isEmpty() && !name.startsWith(QLatin1Char(' ')))
                fTemplate.variables.emplace_back(name, a.Text(QLatin1StringView("Value")));
            // Skips the rest of each entry, nested children included.
            fXml.skipCurrentElement();
        }
    }

    void ReadPage() {
        Attributes a(fXml.attributes());
        TReportPageTemplate page;
        // Defaults are A4 portrait, 210 by 297 mm, with 10 mm margins.
        double w = a.Number(QLatin1StringView("PaperWidth"), 210, kMinPaperMm, kMaxPaperMm);
        double h = a.Number(QLatin1StringView("PaperHeight"), 297, kMinPaperMm, kMaxPaperMm);
        // Landscape swaps only when the width is the smaller side, so a file that already gives
        // the wide size keeps it.
        if (a.Text(QLatin1StringView("Orientation")) == QLatin1String("poLandscape") && w < h)
            std::swap(w, h);
        page.paperMm = QSizeF(w, h);
        // Margins may take at most a third of the paper each way, so some printable area remains.
        page.leftMm = a.Number(QLatin1StringView("LeftMargin"), 10, 0, w / 3);
        page.rightMm = a.Number(QLatin1StringView("RightMargin"), 10, 0, w / 3);
        page.topMm = a.Number(QLatin1StringView("TopMargin"), 10, 0, h / 3);
        page.bottomMm = a.Number(QLatin1StringView("BottomMargin"), 10, 0, h / 3);
        // The page font is built from the page's own attributes over the default font, and bands
        // inherit it.
        TReportFont pageFont = ReadFont(a, TReportFont{});
        while (fXml.readNextStartElement()) {
            if (auto kind = BandKind(fXml.name()))
                page.bands.push_back(ReadBand(*kind, pageFont));
            else
                Skip();
        }
        fTemplate.pages.push_back(std::move(page));
    }

    // Names not in the table give nothing, and ReadPage skips and records them.
    static std::optional<TBandKind> BandKind(QStringView name) {
        static const std::pair<const char*, TBandKind> kinds[] = {
            {"TfrxReportTitle", TBandKind::ReportTitle}, {"TfrxPageHeader", TBandKind::PageHeader},
            {"TfrxHeader", TBandKind::Header},           {"TfrxMasterData", TBandKind::MasterData},
            {"TfrxFooter", TBandKind::Footer},           {"TfrxReportSummary", TBandKind::ReportSummary},
            {"TfrxPageFooter", TBandKind::PageFooter},   {"TfrxChild", TBandKind::Child},
        };
        for (const auto& [text, kind] : kinds)
            if (name == QLatin1String(text)) return kind;
        return std::nullopt;
    }

    TReportBand ReadBand(TBandKind kind, const TReportFont& pageFont) {
        Attributes a(fXml.attributes());
        TReportBand band;
        band.kind = kind;
        band.name = a.Text(QLatin1StringView("Name"));
        band.left = a.Coordinate(QLatin1StringView("Left"));
        band.top = a.Coordinate(QLatin1StringView("Top"));
        // A negative height becomes 0; RowCount is clamped to 0..2^30.
        band.height = std::max(0.0, a.Coordinate(QLatin1StringView("Height")));
        band.dataSetName = a.Text(QLatin1StringView("DataSetName"), a.Text(QLatin1StringView("DataSet")));
        band.rowCount =
            static_cast<int>(std::clamp<qint64>(a.Integer(QLatin1StringView("RowCount"), 0), 0, 1 << 30));
        band.startNewPage = a.Flag(QLatin1StringView("StartNewPage"), false);
        band.reprintOnNewPage = a.Flag(QLatin1StringView("ReprintOnNewPage"), false);
        band.childName = a.Text(QLatin1StringView("Child"));
        // The band font inherits the page font; objects are read until the band's end tag.
        const TReportFont bandFont = ReadFont(a, pageFont);
        while (fXml.readNextStartElement()) ReadObject(band, bandFont);
        return band;
    }

    void ReadObject(TReportBand& band, const TReportFont& bandFont) {
        const auto name = fXml.name();
        Attributes a(fXml.attributes());
        TReportObject o;
        o.name = a.Text(QLatin1StringView("Name"));
        // Box and frame are read before the kind is known; for unsupported kinds they are dropped.
        o.box = ReadBox(a);
        o.frame = ReadFrame(a);
        if (name == QLatin1String("TfrxMemoView") || name == QLatin1String("TfrxSysMemoView")) {
            ReadMemo(a, band, bandFont, o);
        } else if (name == QLatin1String("TfrxLineView")) {
            o.kind = TObjectKind::Line;
            // The line's colour is its frame colour; older files write it as Color.
            if (!a.Has(QLatin1StringView("Frame.Color")))
                o.frame.color = a.Color(QLatin1StringView("Color"), Attributes::ColorUse::Text, Qt::black)
                                    .value_or(Qt::black);
        } else if (name == QLatin1String("TfrxShapeView")) {
            o.kind = TObjectKind::Shape;
            const QString shape = a.Text(QLatin1StringView("Shape"));
            o.shape = shape == QLatin1String("skRoundRectangle") ? TShapeKind::RoundRectangle
                      : shape == QLatin1String("skEllipse")      ? TShapeKind::Ellipse
                                                                 : TShapeKind::Rectangle;
            o.fill =
                a.Has(QLatin1StringView("Fill.BackColor"))
                    ? a.Color(QLatin1StringView("Fill.BackColor"), Attributes::ColorUse::Fill, std::nullopt)
                    : a.Color(QLatin1StringView("Color"), Attributes::ColorUse::Fill, std::nullopt);
        } else {
            // Pictures are skipped without being recorded as ignored; any other unknown object is
            // recorded.
            if (name != QLatin1String("TfrxPictureView"))
                Skip();
            else
                fXml.skipCurrentElement();
            return;
        }
        // The rest of the element, nested children included, is skipped before the object is kept.
        fXml.skipCurrentElement();
        band.objects.push_back(std::move(o));
    }

    QXmlStreamReader fXml;
    QString fSource;
    bool fEmpty;
    TReportTemplate fTemplate;
};

}  // namespace

TReportTemplate ReadReportTemplate(const QByteArray& xml, const QString& sourceName) {
    // A fresh Reader for each call; failures raise EReportError.
    return Reader(xml, sourceName).Read();
}

}  // namespace nerra::app

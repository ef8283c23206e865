/*
 * Lays a loaded report template out into prepared pages. TReport holds the template as a shared
 * pointer, and Prepare hands it, with the data sets and options, to a one-shot TReportLayout. Its
 * Run walks each template page in this order: title and page header, then each header, master and
 * footer group with one master band per row, then the summary and the page footer. Bands that
 * overflow the printable height start new pages, and total-page markers are filled in once the
 * page count is known. Limits on pages, placed objects and band prints raise EReportError instead
 * of exhausting memory.
 */
#include "app/report/ReportEngine.h"

#include <QFile>
#include <QFileInfo>

#include "app/report/ReportExpressions.h"

namespace nerra::app {

namespace {

// Limits that turn a runaway template (RowCount in the millions, zero-height bands) into a clear
// error instead of exhausting memory.
constexpr int kMaxPages = 100000;
constexpr size_t kMaxItems = 5000000;
constexpr long long kMaxBandPrints = 5000000;

// 96 pixels per inch over 25.4 mm per inch turns millimetre paper sizes and margins into the pixel
// units of band heights and offsets. For example, 10 mm is about 37.8 px.
constexpr double kPixelsPerMm = 96.0 / 25.4;

}  // namespace

// Only memo items carry text, so other objects are skipped and the list follows the page's
// placement order.
QStringList TPreparedReport::PageTexts(int index) const {
    QStringList texts;
    for (const TPreparedItem& item : Page(index).items)
        if (item.object->kind == TObjectKind::Memo) texts.append(item.text);
    return texts;
}

// Places the bands of each template page into prepared pages, in print order.
class TReportLayout {
public:
    // fContext points into this object's own members, and fDataSets and fOptions are references.
    // The layout must therefore stay in place after construction, and its arguments must outlive
    // Run.
    TReportLayout(std::shared_ptr<const TReportTemplate> t,
                  const std::vector<const TReportDataSet*>& dataSets, const TReportOptions& options)
        : fTemplate(std::move(t)), fDataSets(dataSets), fOptions(options) {
        fContext.dataSets = &fDataSets;
        fContext.variables = &fTemplate->variables;
        fContext.options = &fOptions;
    }

    TPreparedReport Run() {
        fReport.fTemplate = fTemplate;
        for (const TReportPageTemplate& page : fTemplate->pages) RunPage(page);
        // A template without pages still yields one page, an A4 sheet of 210 x 297 mm, so Run
        // always returns at least one page.
        if (fReport.fPages.empty()) fReport.fPages.push_back(TPreparedPage{QSizeF(210, 297), {}});
        // This runs after every page exists, because only now is the total known.
        ResolveTotalPages();
        return std::move(fReport);
    }

private:
    struct Group {
        const TReportBand* header = nullptr;
        const TReportBand* master = nullptr;
        const TReportBand* footer = nullptr;
    };

    const TReportBand* Find(const TReportPageTemplate& page, TBandKind kind) const {
        for (const TReportBand& b : page.bands)
            if (b.kind == kind) return &b;
        return nullptr;
    }

    // A header belongs to the master band below it, a footer to the master band above it, by
    // their place in the designer.
    static std::vector<Group> Groups(const TReportPageTemplate& page) {
        std::vector<const TReportBand*> data;
        for (const TReportBand& b : page.bands)
            if (b.kind == TBandKind::Header || b.kind == TBandKind::MasterData || b.kind == TBandKind::Footer)
                data.push_back(&b);
        // stable_sort keeps design order for bands with the same top. For example, a Header at 20,
        // MasterData at 40, Footer at 80 and Footer at 100 form one group with the first footer.
        // The second footer is dropped, as is a header with no master below it; when two headers
        // come in a row, the later one wins.
        std::stable_sort(data.begin(), data.end(), [](auto* a, auto* b) { return a->top < b->top; });
        std::vector<Group> groups;
        const TReportBand* pendingHeader = nullptr;
        for (const TReportBand* b : data) {
            if (b->kind == TBandKind::Header)
                pendingHeader = b;
            else if (b->kind == TBandKind::MasterData)
                groups.push_back(Group{std::exchange(pendingHeader, nullptr), b, nullptr});
            else if (!groups.empty() && !groups.back().footer)
                groups.back().footer = b;
        }
        return groups;
    }

    // Names match without regard to case. A band with no dataSetName, or with no matching set,
    // gets null, and its template rowCount is used instead.
    const TReportDataSet* DataSetOf(const TReportBand& band) const {
        for (const TReportDataSet* d : fDataSets)
            if (d && !band.dataSetName.isEmpty() &&
                d->Name().compare(band.dataSetName, Qt::CaseInsensitive) == 0)
                return d;
        return nullptr;
    }

    void RunPage(const TReportPageTemplate& page) {
        fPage = &page;
        fTitle = Find(page, TBandKind::ReportTitle);
        fPageHeader = Find(page, TBandKind::PageHeader);
        fPageFooter = Find(page, TBandKind::PageFooter);
        fRepeatHeader = nullptr;
        // Printable height in pixels. For example, an A4 height of 297 mm with 10 mm top and
        // bottom margins gives 277 * 96 / 25.4, about 1047 px.
        fPrintableHeight = (page.paperMm.height() - page.topMm - page.bottomMm) * kPixelsPerMm;
        StartPage(true);
        for (const Group& group : Groups(page)) RunGroup(group);
        // The summary goes through PrintBand after all groups, so it may still start one more
        // page.
        if (const TReportBand* summary = Find(page, TBandKind::ReportSummary)) PrintBand(*summary);
        FinishPage();
    }

    void RunGroup(const Group& group) {
        const TReportDataSet* dataSet = DataSetOf(*group.master);
        const int rows = dataSet ? dataSet->RecordCount() : group.master->rowCount;
        if (rows <= 0) return;  // no rows: no header or footer either
        // Refuse at once what could only end at a limit, before filling memory on the way there.
        if (fBandPrints + rows > kMaxBandPrints)
            throw EReportError("O relatório tem faixas demais para imprimir");
        // The same up-front check applies to objects. For example, 1000 rows of a master band
        // holding 12 objects add 12000 to the items already placed.
        if (fItemCount + static_cast<size_t>(rows) * group.master->objects.size() > kMaxItems) TooManyItems();
        fContext.rowDataSet = dataSet;
        fContext.row = 0;
        fContext.line = 0;
        if (group.header) PrintBand(*group.header);
        // This is set only after the header prints, so StartPage does not place it twice on the
        // current page. Pages started during the rows re-place it, and it is cleared before the
        // footer.
        if (group.header && group.header->reprintOnNewPage) fRepeatHeader = group.header;
        for (int row = 0; row < rows; ++row) {
            // Without a data set every row reads record 0, while line still counts from 1 to rows.
            fContext.row = dataSet ? row : 0;
            fContext.line = row + 1;
            PrintBand(*group.master);
        }
        fRepeatHeader = nullptr;
        if (group.footer) PrintBand(*group.footer);
    }

    void StartPage(bool first) {
        if (fReport.fPages.size() >= static_cast<size_t>(kMaxPages))
            throw EReportError("O relatório passa de " + std::to_string(kMaxPages) + " páginas");
        fReport.fPages.push_back(TPreparedPage{fPage->paperMm, {}});
        fContext.page = static_cast<int>(fReport.fPages.size());
        fY = 0;
        // fBottom leaves room for the page footer, which FinishPage places at the foot of the
        // printable area.
        fBottom = fPrintableHeight - (fPageFooter ? fPageFooter->height : 0);
        fHasRows = false;
        if (first && fTitle) PlaceHere(*fTitle);
        if (fPageHeader) PlaceHere(*fPageHeader);
        if (fRepeatHeader) PlaceHere(*fRepeatHeader);
        // After a title the page is not fresh, so a band that does not fit below the title moves
        // to a new page. With only headers placed, the next band goes here regardless of fit.
        fFresh = !(first && fTitle);
    }

    void FinishPage() {
        if (fPageFooter) Place(*fPageFooter, fPrintableHeight - fPageFooter->height);
    }

    void NewPage() {
        FinishPage();
        StartPage(false);
    }

    // A band that does not fit starts a new page; on a page that holds only its headers it is
    // placed anyway (and cut at the paper's edge), so an oversized band cannot loop for ever.
    void PrintBand(const TReportBand& band, int depth = 0) {
        if (++fBandPrints > kMaxBandPrints) throw EReportError("O relatório tem faixas demais para imprimir");
        // startNewPage breaks only after something other than a header has printed, so it does not
        // leave a page holding just its headers.
        if (band.startNewPage && fHasRows) NewPage();
        // For example, with fBottom 1000, fY 950 and a band 80 high, 1030 > 1000 starts a new page
        // unless the page is fresh.
        if (fY + band.height > fBottom && !fFresh) NewPage();
        PlaceHere(band);
        fFresh = false;
        if (band.kind != TBandKind::Header) fHasRows = true;
        // The child band is found by name, and only the first match prints. Depth 32 stops a chain
        // of bands that name each other as children.
        if (!band.childName.isEmpty() && depth < 32)
            for (const TReportBand& child : fPage->bands)
                if (child.kind == TBandKind::Child && child.name == band.childName) {
                    PrintBand(child, depth + 1);
                    break;
                }
    }

    void Place(const TReportBand& band, double y) {
        TPreparedPage& page = fReport.fPages.back();
        // Band left and y are in pixels, and the page margins are converted from mm and added, so
        // items hold positions on the whole page.
        const QPointF origin(fPage->leftMm * kPixelsPerMm + band.left, fPage->topMm * kPixelsPerMm + y);
        fItemCount += band.objects.size();
        if (fItemCount > kMaxItems) TooManyItems();
        for (const TReportObject& object : band.objects) {
            TPreparedItem item{&object, origin, {}};
            if (object.kind == TObjectKind::Memo) {
                item.text = object.hasExpressions ? ExpandText(object, fContext) : object.text;
                // The item is recorded by page and item index, not by pointer, because later
                // push_backs can move the items.
                if (item.text.contains(kTotalPagesMarker))
                    fTotalPagesItems.emplace_back(fReport.fPages.size() - 1, page.items.size());
            }
            page.items.push_back(std::move(item));
        }
    }

    void PlaceHere(const TReportBand& band) {
        Place(band, fY);
        fY += band.height;
    }

    [[noreturn]] static void TooManyItems() {
        throw EReportError("O relatório tem objetos demais para preparar");
    }

    void ResolveTotalPages() {
        const QString total = QString::number(fReport.fPages.size());
        // Each recorded text gets the final page count in place of the marker; for example, a
        // 3-page report writes 3.
        for (const auto& [page, item] : fTotalPagesItems)
            fReport.fPages[page].items[item].text.replace(kTotalPagesMarker, total);
    }

    std::shared_ptr<const TReportTemplate> fTemplate;
    const std::vector<const TReportDataSet*>& fDataSets;
    const TReportOptions& fOptions;
    TExpressionContext fContext;
    TPreparedReport fReport;
    const TReportPageTemplate* fPage = nullptr;
    const TReportBand* fTitle = nullptr;
    const TReportBand* fPageHeader = nullptr;
    const TReportBand* fPageFooter = nullptr;
    const TReportBand* fRepeatHeader = nullptr;
    double fPrintableHeight = 0;
    double fY = 0;
    double fBottom = 0;
    bool fFresh = true;     // only page headers so far: any band goes here
    bool fHasRows = false;  // something besides headers and the title: StartNewPage applies
    size_t fItemCount = 0;
    long long fBandPrints = 0;
    // These are (page index, item index) pairs, filled by Place and read by ResolveTotalPages.
    std::vector<std::pair<size_t, size_t>> fTotalPagesItems;
};

void TReport::Clear() {
    fTemplate = std::make_shared<TReportTemplate>();
}

// Returns false only when the file does not exist, which leaves an empty template. A file that
// exists but cannot be opened throws instead.
bool TReport::LoadFromFile(const QString& path) {
    Clear();
    QFile file(path);
    if (!file.exists()) return false;
    if (!file.open(QIODevice::ReadOnly))
        throw EReportError(QStringLiteral("Não foi possível abrir o modelo de relatório %1: %2")
                               .arg(path, file.errorString())
                               .toStdString());
    LoadFromXml(file.readAll(), QFileInfo(path).fileName());
    return true;
}

void TReport::LoadFromXml(const QByteArray& xml, const QString& sourceName) {
    Clear();
    // Each load replaces the shared pointer instead of changing the template, so a prepared report
    // that still shares the old template, and points at its objects, keeps it.
    fTemplate = std::make_shared<TReportTemplate>(ReadReportTemplate(xml, sourceName));
}

// Each call builds a fresh layout from the shared template, so preparing twice gives two
// independent reports.
TPreparedReport TReport::Prepare(const TReportOptions& options) const {
    return TReportLayout(fTemplate, fDataSets, options).Run();
}

}  // namespace nerra::app

// The template reader and the layout of bands into pages, on small templates of our own.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "QtPrint.h"
#include "app/report/EspelhoPontoJob.h"
#include "app/report/ReportExpressions.h"

using namespace nerra::app;
using nerra::printing::TColaboradorTable;

namespace {

// A4 with 10 mm margins: 1046.9 px of printable height.
QByteArray Report(const QString& bands, const QString& variables = {}) {
    // The single two-argument arg call fills %1 with the variables and %2 with the bands in one
    // pass, so a "%2" carried inside a band's own text (as the numeric DisplayFormat strings do)
    // is not substituted again. The page is 210 x 297 mm with 10 mm on each side, leaving 190 x
    // 277 mm for bands.
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.4.1">
  <Variables>%1</Variables>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" LeftMargin="10" RightMargin="10"
                  TopMargin="10" BottomMargin="10">%2</TfrxReportPage>
</TfrxReport>)")
        .arg(variables, bands)
        .toUtf8();
}

QString Memo(const QString& text, const QString& extra = {}) {
    // Escapes the text for an XML attribute. The ampersand goes first; done later, it would turn
    // the "&lt;" and "&#34;" made here into "&amp;lt;" and "&amp;#34;". Character references
    // passed in, such as "&#13;&#10;", arrive escaped as well, which the expressions test undoes.
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('"'), QLatin1String("&#34;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));
    // Every memo sits at the band's top left in a 200 x 18 box; `extra` is pasted in unescaped, so
    // it must already be well-formed attributes.
    return QStringLiteral(R"(<TfrxMemoView Left="0" Top="0" Width="200" Height="18" %1 Text="%2"/>)")
        .arg(extra, escaped);
}

QString Band(const QString& kind, double top, double height, const QString& content,
             const QString& extra = {}) {
    // The element name is the band kind and its Name is kind plus top, so Band("TfrxChild", 650,
    // ...) is named "TfrxChild_650", the name a master band's Child attribute points to; two bands
    // of one kind need different tops to get different names.
    return QStringLiteral(R"(<%1 Name="%1_%2" Left="0" Top="%2" Width="718" Height="%3" %4>%5</%1>)")
        .arg(kind)
        .arg(top)
        .arg(height)
        .arg(extra, content);
}

// Binds a band to the data set the tests hand to the report; a band without it prints only through
// RowCount, as the RowCount test shows.
const QString kMaster = QStringLiteral(R"(DataSet="frxDBColaborador" DataSetName="frxDBColaborador")");

TColaboradorTable Employees(int count) {
    TColaboradorTable table;
    // Row i is named "Pessoa i" with code 100 + i, so the first row reads "Pessoa 1" / "101" and
    // the sixtieth "160", the values the layout tests look for.
    for (int i = 1; i <= count; ++i) table.Append("Pessoa " + std::to_string(i), std::to_string(100 + i));
    return table;
}

// Options are taken by value so the fixed clock can be set without touching the caller's copy.
TPreparedReport Prepare(const QByteArray& xml, const TColaboradorTable& table, TReportOptions options = {}) {
    // The data set and the report are local; only the prepared report leaves this function, so the
    // tests rely on it keeping its texts and geometry after both are gone.
    TColaboradorDataSet dataSet(table);
    TReport report;
    report.LoadFromXml(xml, QStringLiteral("fixture.fr3"));
    report.SetDataSets({&dataSet});
    // A fixed instant, Saturday 7 March 2026 at 08:05:09, makes [Date], [Time] and date formats
    // give the same text on every run; it overrides any value the caller set.
    options.now = QDateTime(QDate(2026, 3, 7), QTime(8, 5, 9));
    return report.Prepare(options);
}

// Concatenates the texts of all pages in page order, for checks where page breaks do not matter.
QStringList AllTexts(const TPreparedReport& r) {
    QStringList texts;
    for (int i = 0; i < r.PageCount(); ++i) texts += r.PageTexts(i);
    return texts;
}

}  // namespace

// Bands print in print order whatever their order in the file; a child follows its band.
TEST(ReportLayout, PrintsEveryBandKindInPrintOrder) {
    // Bands are listed backwards, with tops descending, so the expected sequence can only come
    // from each kind's print order; the master's Child attribute names "TfrxChild_650", which
    // makes that band print after every row.
    const QByteArray xml = Report(Band("TfrxPageFooter", 900, 20, Memo("rodapé [Page#]/[TotalPages#]")) +
                                  Band("TfrxReportSummary", 800, 20, Memo("resumo")) +
                                  Band("TfrxFooter", 700, 20, Memo("total [frxDBColaborador.\"NOME\"]")) +
                                  Band("TfrxChild", 650, 20, Memo("filho [Line#]")) +
                                  Band("TfrxMasterData", 600, 20, Memo("[Line#] [frxDBColaborador.\"NOME\"]"),
                                       kMaster + " Child=\"TfrxChild_650\"") +
                                  Band("TfrxHeader", 500, 20, Memo("cabeçalho")) +
                                  Band("TfrxPageHeader", 400, 20, Memo("página")) +
                                  Band("TfrxReportTitle", 300, 20, Memo("título")));
    // Two rows: the child prints after each, [Line#] counts 1 and 2, and the footer, printed after
    // the last row, still reads that row's NOME.
    const TPreparedReport r = Prepare(xml, Employees(2));
    ASSERT_EQ(r.PageCount(), 1);
    EXPECT_EQ(r.PageTexts(0),
              QStringList({"título", "página", "cabeçalho", "1 Pessoa 1", "filho 1", "2 Pessoa 2", "filho 2",
                           "total Pessoa 2", "resumo", "rodapé 1/1"}));
    // The title starts the printable area; the page footer sits at its bottom.
    const TPreparedPage& page = r.Page(0);
    // 10 mm at 96 dpi is 10 * 96 / 25.4 ≈ 37.8 px; the page footer's top is the printable bottom,
    // 37.8 + 1046.9, less its own 20 px height.
    const double top = 10 * 96 / 25.4;
    EXPECT_NEAR(page.items.front().origin.y(), top, 1e-6);
    EXPECT_NEAR(page.items.back().origin.y(), top + 277 * 96 / 25.4 - 20, 1e-6);
    // Each band holds one memo, so item 3 is the first master row, after title, page header and
    // header.
    EXPECT_NEAR(page.items[3].origin.y(), top + 60, 1e-6);  // title, page header, header: 3 x 20
}

TEST(ReportLayout, NoRowsPrintNeitherHeaderNorFooter) {
    const QByteArray xml = Report(
        Band("TfrxReportTitle", 0, 20, Memo("título")) + Band("TfrxHeader", 30, 20, Memo("cabeçalho")) +
        Band("TfrxMasterData", 60, 20, Memo("[frxDBColaborador.\"NOME\"]"), kMaster) +
        Band("TfrxFooter", 90, 20, Memo("total")));
    // With no rows neither the header nor the footer around the master prints, but the report
    // title still does and makes a single page.
    const TPreparedReport r = Prepare(xml, Employees(0));
    ASSERT_EQ(r.PageCount(), 1);
    EXPECT_EQ(r.PageTexts(0), QStringList({"título"}));
}

// 60 rows of 100 px with a 50 px title, header and footer: 9 rows on page 1, 9 on the next
// pages; the header comes back on every page, the footer's numbers count the pages.
TEST(ReportLayout, BreaksPagesAndNumbersThem) {
    const QByteArray xml = Report(
        Band("TfrxReportTitle", 0, 50, Memo("título")) + Band("TfrxPageHeader", 60, 50, Memo("cabeçalho")) +
        Band("TfrxMasterData", 120, 100, Memo("[frxDBColaborador.\"CODIGO\"]"), kMaster) +
        Band("TfrxPageFooter", 300, 50, Memo("Página [Page#] de [TotalPages#]")));
    // On page one the title, page header and the footer's reserved 50 px leave 1046.9 - 150 =
    // 896.9 px, room for 8 rows of 100; later pages lose only page header and footer, leaving
    // 946.9 px, room for 9.
    const TPreparedReport r = Prepare(xml, Employees(60));
    ASSERT_EQ(r.PageCount(), 7);  // 8 + 9*5 = 53 on six pages, 7 on the last
    // Page one holds title, page header, 8 rows and footer; its first row is code 101.
    EXPECT_EQ(r.PageTexts(0).size(), 1 + 1 + 8 + 1);
    EXPECT_EQ(r.PageTexts(0).at(2), "101");
    // Pages 2 to 6 hold page header, 9 rows and footer, so row 9, code 109, comes right after the
    // header on page 2.
    for (int p = 1; p < 6; ++p) EXPECT_EQ(r.PageTexts(p).size(), 1 + 9 + 1);
    EXPECT_EQ(r.PageTexts(1).at(1), "109");
    EXPECT_EQ(r.PageTexts(6).back(), "Página 7 de 7");
    // Page 4's footer already reads the final 7, so [TotalPages#] must reflect pages laid out
    // after it, not the count so far.
    EXPECT_EQ(r.PageTexts(3).back(), "Página 4 de 7");
    // The last page holds rows 54 to 60; the text before its footer is row 60, code 160.
    EXPECT_EQ(r.PageTexts(6).at(r.PageTexts(6).size() - 2), "160");
}

TEST(ReportLayout, StartNewPageAndReprintedHeader) {
    const QByteArray xml = Report(Band("TfrxReportTitle", 0, 20, Memo("título")) +
                                  Band("TfrxHeader", 30, 20, Memo("colunas"), "ReprintOnNewPage=\"True\"") +
                                  Band("TfrxMasterData", 60, 20, Memo("[frxDBColaborador.\"NOME\"]"),
                                       kMaster + " StartNewPage=\"True\""));
    // StartNewPage puts every row but the first on a page of its own; ReprintOnNewPage brings the
    // header back on those pages, while the title prints once.
    const TPreparedReport r = Prepare(xml, Employees(3));
    ASSERT_EQ(r.PageCount(), 3);  // the first row shares the page with the title
    EXPECT_EQ(r.PageTexts(0), QStringList({"título", "colunas", "Pessoa 1"}));
    EXPECT_EQ(r.PageTexts(2), QStringList({"colunas", "Pessoa 3"}));
}

TEST(ReportLayout, RowCountPrintsWithoutDataSetAndUnknownDataSetPrintsNothing) {
    const QByteArray xml =
        Report(Band("TfrxMasterData", 0, 20, Memo("linha [Line#]"), "RowCount=\"3\"") +
               Band("TfrxMasterData", 30, 20, Memo("nunca"), "DataSetName=\"OutroDataSet\""));
    // The RowCount band prints three times with [Line#] 1 to 3 although the table has five rows,
    // so RowCount, not the table, sets its count; the band naming a data set the report was never
    // given prints no times.
    EXPECT_EQ(AllTexts(Prepare(xml, Employees(5))), QStringList({"linha 1", "linha 2", "linha 3"}));
}

// A band taller than the page lands alone on a page, cut at the paper's edge, instead of
// pushing itself onto new pages for ever.
TEST(ReportLayout, OversizedBandsAndRunawayTemplates) {
    const QByteArray tall =
        Report(Band("TfrxReportTitle", 0, 20, Memo("título")) +
               Band("TfrxMasterData", 30, 5000, Memo("[frxDBColaborador.\"NOME\"]"), kMaster));
    // Each 5000 px row is taller than the 1046.9 px page, so the title keeps page one to itself
    // and each of the three rows takes one page: four in all, the last holding only Pessoa 3.
    const TPreparedReport r = Prepare(tall, Employees(3));
    EXPECT_EQ(r.PageCount(), 4);
    EXPECT_EQ(r.PageTexts(3), QStringList({"Pessoa 3"}));

    // Runaway templates end in a clear error, quickly and without filling memory first.
    struct Case {
        QString band;
        const char* message;
    } runaway[] = {
        {Band("TfrxMasterData", 0, 0, "", "RowCount=\"1000000000\""),
         "O relatório tem faixas demais para imprimir"},
        {Band("TfrxMasterData", 0, 1, Memo("x") + Memo("y"), "RowCount=\"4000000\""),
         "O relatório tem objetos demais para preparar"},
        {Band("TfrxMasterData", 0, 2000, Memo("x"), "RowCount=\"200000\""),
         "O relatório passa de 100000 páginas"},
    };
    // The cases reach different limits: a zero-height band repeated 1e9 times adds bands without
    // ever filling a page, 4e6 one-pixel rows with two memos each pile up objects, and 200000 rows
    // of 2000 px need a page per row. Employees(0) is enough, since RowCount drives these bands.
    for (const Case& c : runaway) {
        try {
            // Prepare returning at all is a failure; the catch then checks the exact message.
            Prepare(Report(c.band), Employees(0));
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const EReportError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(ReportExpressions, ExpandsFieldsVariablesAndBuiltIns) {
    // The first item has a padded name and no Value; Empresa's value is a quoted string whose
    // doubled apostrophe reads as one; Filial is a bare number. Salario is appended for each case
    // below.
    const QString variables =
        QStringLiteral(R"(<item Name=" Categoria"/><item Name="Empresa" Value="'Loja d''Ana'"/>
        <item Name="Filial" Value="12"/>)");
    struct Case {
        QString memo;
        QString expected;
    } cases[] = {
        {Memo("[frxDBColaborador.\"NOME\"] / [frxDBColaborador.\"CODIGO\"]"), "Pessoa 1 / 101"},
        {Memo("[<frxDBColaborador.\"NOME\">]"), "Pessoa 1"},
        {Memo("[ frxdbcolaborador.nome ]"), "Pessoa 1"},
        {Memo("", R"(DataSetName="frxDBColaborador" DataField="CODIGO")"), "101"},
        {Memo("[Empresa], filial [Filial]"), "Loja d'Ana, filial 12"},
        {Memo("[Date] [Time]"), "07/03/2026 08:05:09"},
        {Memo("[Date]", R"(DisplayFormat.Kind="fkDateTime" DisplayFormat.FormatStr="mmmm 'de' yyyy, dddd")"),
         "março de 2026, sábado"},
        {Memo("[Time]", R"(DisplayFormat.Kind="fkDateTime" DisplayFormat.FormatStr="hh:mm")"), "08:05"},
        {Memo("[Page#]/[TotalPages#] [Line#]"), "1/1 1"},
        // Formulas, unknown names and fields, and unclosed brackets stay visible as written.
        {Memo("[IIF(<frxDBColaborador.\"NOME\"> = '', 'x', [Page#])]"),
         "[IIF(<frxDBColaborador.\"NOME\"> = '', 'x', [Page#])]"},
        {Memo("[SUM(1)] [frxDBColaborador.\"SALARIO\"] [Outro.\"NOME\"]"),
         "[SUM(1)] [frxDBColaborador.\"SALARIO\"] [Outro.\"NOME\"]"},
        {Memo("a [Page# b"), "a [Page# b"},
        {Memo("linha 1&#13;&#10;linha 2"), "linha 1\nlinha 2"},
        // Numbers take the comma decimal separator and the dot between thousands.
        {Memo("R$ [Salario]", R"(DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n")"),
         "R$ 1.234.567,50"},
        {Memo("[Salario]", R"(DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%.1f")"), "1234567,5"},
        {Memo("[Empresa]", R"(DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n")"),
         "Loja d'Ana"},
    };
    // Each case renders one memo in a master band over one row. Field names match regardless of
    // letter case, spaces or the <> wrapper; a memo with empty Text and a DataField prints that
    // field; a numeric format on a non-numeric value leaves the text unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memo.toStdString());
        QString memo = c.memo;
        // Memo escaped the ampersands of "&#13;&#10;"; restoring them lets the XML reader turn
        // them into a carriage return and line feed, which the expected text shows as a single \n.
        memo.replace(QLatin1String("&amp;#13;&amp;#10;"), QLatin1String("&#13;&#10;"));
        const QByteArray xml = Report(Band("TfrxMasterData", 0, 20, memo, kMaster),
                                      variables + R"(<item Name="Salario" Value="1234567.5"/>)");
        // One row means the master band prints once, so the report holds exactly one text.
        EXPECT_EQ(AllTexts(Prepare(xml, Employees(1))), QStringList({c.expected}));
    }
}

TEST(ReportExpressions, NumberAndDateFormats) {
    // The arguments after the value are the decimal and thousands separators. Rounded to two
    // places, -0.001 becomes zero and drops its sign; %d rounds 41.6 up to 42; an empty format
    // gives the shortest text, 2,5.
    EXPECT_EQ(FormatNumberText("%2.2n", -1234.567, ',', '.'), "-1.234,57");
    EXPECT_EQ(FormatNumberText("%2.2n", -0.001, ',', '.'), "0,00");
    EXPECT_EQ(FormatNumberText("%8.2f", 3.5, ',', '.'), "    3,50");
    EXPECT_EQ(FormatNumberText("%d", 41.6, ',', '.'), "42");
    EXPECT_EQ(FormatNumberText("", 2.5, ',', '.'), "2,5");
    // 1e300 prints as 301 integer digits with 100 dots between thousands, then a comma and 2
    // decimals: 404 characters, the same sum as the expression.
    EXPECT_EQ(FormatNumberText("%2.2n", 1e300, ',', '.').size(), 2 + 300 + 99 + 1 + 2);  // no overflow
    const QDateTime t(QDate(2026, 12, 1), QTime(23, 7, 3, 45));
    // nn is minutes and zzz milliseconds padded to three digits, 45 giving 045; ddd and mmm give
    // short Portuguese names, and 1 December 2026 is a Tuesday.
    EXPECT_EQ(FormatDateTimeText("dd/mm/yy hh:nn:ss.zzz", t), "01/12/26 23:07:03.045");
    EXPECT_EQ(FormatDateTimeText("d/m/yyyy ddd mmm", t), "1/12/2026 ter dez");
}

TEST(ReportTemplateReader, ReadsGeometryFontsFramesAndColours) {
    // Left and Frame.Width use a decimal comma. With colours as 0x00BBGGRR, 255 is red, 16711680
    // blue and 65280 green; memo B sets ParentFont, so the band's Tahoma and height replace its
    // own font; the line's Color is read into its frame colour.
    const QByteArray xml = Report(Band("TfrxMasterData", 0, 40, QStringLiteral(R"(
        <TfrxMemoView Name="A" Left="1,5" Top="2.25" Width="100" Height="20" Font.Name="Courier New"
            Font.Height="-16" Font.Style="5" Font.Color="255" Fill.BackColor="16711680" Frame.Typ="9"
            Frame.Width="2,5" Frame.Color="65280" Frame.Style="fsDash" HAlign="haRight" VAlign="vaBottom"
            WordWrap="False" GapX="4" Text="x"/>
        <TfrxMemoView Name="B" ParentFont="True" Font.Name="Ignored" Font.Color="-16777208" Color="-16777211" Text="y"/>
        <TfrxMemoView Name="C" Font.Size="12" Fill.BackColor="536870911" Text="z"/>
        <TfrxLineView Name="L" Left="0" Top="30" Width="100" Height="0" Color="255" Frame.Width="3"/>
        <TfrxShapeView Name="S" Shape="skEllipse" Width="10" Height="10" Color="65535"/>)"),
                                       R"(Font.Name="Tahoma" Font.Height="-11")"));
    TReport report;
    report.LoadFromXml(xml, "fixture.fr3");
    const auto& objects = report.Template().pages.at(0).bands.at(0).objects;
    ASSERT_EQ(objects.size(), 5u);
    const TReportObject& a = objects[0];
    EXPECT_EQ(a.box, QRectF(1.5, 2.25, 100, 20));
    EXPECT_EQ(a.font.name, "Courier New");
    // A negative Font.Height gives its absolute value as the pixel height.
    EXPECT_EQ(a.font.pixelHeight, 16);
    EXPECT_EQ(a.font.style, 5);
    EXPECT_EQ(a.font.color, QColor(255, 0, 0));  // 0x00BBGGRR
    EXPECT_EQ(a.fill.value(), QColor(0, 0, 255));
    EXPECT_EQ(a.frame.typ, 9);
    EXPECT_EQ(a.frame.width, 2.5);
    EXPECT_EQ(a.frame.color, QColor(0, 255, 0));
    EXPECT_EQ(a.frame.style, TFrameStyle::Dash);
    EXPECT_EQ(a.alignment, int(Qt::AlignRight | Qt::AlignBottom));
    EXPECT_FALSE(a.wordWrap);
    EXPECT_EQ(a.gapX, 4);
    const TReportObject& b = objects[1];  // the band's font; system colours: white fill
    EXPECT_EQ(b.font.name, "Tahoma");
    EXPECT_EQ(b.font.pixelHeight, 11);
    EXPECT_EQ(b.fill.value(), QColor(Qt::white));
    // 12 pt at 96 dpi is 12 * 96 / 72 = 16 px.
    EXPECT_NEAR(objects[2].font.pixelHeight, 16, 1e-9);  // 12 pt
    EXPECT_FALSE(objects[2].fill.has_value());           // clNone
    EXPECT_EQ(objects[3].kind, TObjectKind::Line);
    EXPECT_EQ(objects[3].frame.color, QColor(255, 0, 0));
    EXPECT_EQ(objects[4].shape, TShapeKind::Ellipse);
    // 65535 is 0x00FFFF, full red and green, hence yellow.
    EXPECT_EQ(objects[4].fill.value(), QColor(255, 255, 0));
}

// Broken files fail with a message that names the file and the place; files with parts outside
// the subset render what they can.
TEST(ReportTemplateReader, BadTemplates) {
    struct Case {
        QByteArray xml;
        const char* message;
    } failing[] = {
        {" \n", "Modelo de relatório inválido (t.fr3): o arquivo está vazio"},
        {"isto não é XML", "Modelo de relatório inválido (t.fr3): linha 1, coluna 1"},
        {Report(Memo("x")).left(150), "Modelo de relatório inválido (t.fr3): linha 4"},
        {"<?xml version=\"1.0\"?><html><body/></html>",
         "Modelo de relatório inválido (t.fr3): o elemento raiz é <html>, não <TfrxReport>"},
    };
    // Each case must throw; starts_with lets the message carry details past the expected prefix,
    // such as a column. The 150-byte cut ends inside the long fourth line, the page element's
    // start tag.
    for (const Case& c : failing) {
        TReport report;
        try {
            report.LoadFromXml(c.xml, "t.fr3");
            ADD_FAILURE() << "no error for " << c.xml.toStdString();
        } catch (const EReportError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << e.what();
        }
    }

    // Mixes an unsupported band type with content, a 1e12 px band, a barcode with a child element,
    // and a memo whose geometry holds huge values and NaN, with an enormous font and frame; the
    // variable without a Value must be accepted too.
    const QByteArray partly = Report(
        "<TfrxDetailData Name=\"D\"><TfrxMemoView Text=\"detalhe\"/></TfrxDetailData>" +
            Band(
                "TfrxMasterData", 0, 1e12,
                Memo("[frxDBColaborador.\"NOME\"]") +
                    "<TfrxPictureView Name=\"P\"/><TfrxBarCodeView Name=\"B\"><Extra/></TfrxBarCodeView>" +
                    R"(<TfrxMemoView Left="-1e300" Top="nan" Width="1e308" Height="99999999" Font.Height="-100000000" Frame.Typ="15" Frame.Width="1e9" Text="enorme"/>)",
                kMaster),
        "<item Name=\"Sem valor\"/>");
    TReport report;
    report.LoadFromXml(partly, "t.fr3");
    // Unsupported elements are listed by tag; neither the barcode's <Extra/> child nor the picture
    // view appears in the list.
    EXPECT_EQ(report.Template().ignored, QStringList({"TfrxDetailData", "TfrxBarCodeView"}));
    // Each row's band is taller than any page, so the two rows take a page each, their memos
    // printing NOME and then "enorme".
    const TPreparedReport r = Prepare(partly, Employees(2));
    EXPECT_EQ(AllTexts(r), QStringList({"Pessoa 1", "enorme", "Pessoa 2", "enorme"}));
    EXPECT_EQ(r.PageCount(), 2);
    QTemporaryDir folder;
    WritePdf(r, folder.filePath("enorme.pdf"));  // clamped sizes draw without trouble
    // A non-empty file shows that WritePdf got through the oversized objects.
    EXPECT_GT(QFileInfo(folder.filePath("enorme.pdf")).size(), 0);
}

// Our template cut anywhere is a clear error, never a crash or a partial form.
TEST(ReportTemplateReader, TruncatedTemplateAlwaysFails) {
    QFile file(NERRA_REPORT_TEMPLATE);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    // Takes every 61st prefix, from one byte up to the trimmed length; stopping there keeps out
    // prefixes that lose only trailing whitespace and are still whole documents. Each must throw
    // EReportError.
    for (qsizetype n = 1; n < whole.trimmed().size(); n += 61) {
        TReport report;
        EXPECT_THROW(report.LoadFromXml(whole.left(n), "t.fr3"), EReportError) << n;
    }
}

TEST(ReportTemplateReader, MissingFileIsAnEmptyReport) {
    TReport report;
    // A missing file returns false instead of throwing; preparing anyway gives one empty A4 page.
    EXPECT_FALSE(report.LoadFromFile("/nonexistent/Relatorios/EspelhoPontoColaboradores.fr3"));
    const TPreparedReport r = report.Prepare();
    ASSERT_EQ(r.PageCount(), 1);
    EXPECT_TRUE(r.Page(0).items.empty());
    EXPECT_EQ(r.Page(0).paperMm, QSizeF(210, 297));
}

// Our template: one form per employee, in order, on A4; 10,000 employees are 10,000 pages.
TEST(ReportLayout, OurTemplateGivesOnePagePerEmployee) {
    TReport report;
    ASSERT_TRUE(report.LoadFromFile(NERRA_REPORT_TEMPLATE));
    // An empty ignored list means the shipped template uses only supported elements.
    EXPECT_TRUE(report.Template().ignored.isEmpty());
    const TColaboradorTable table = Employees(10000);
    TColaboradorDataSet dataSet(table);
    report.SetDataSets({&dataSet});
    const TPreparedReport r = report.Prepare();
    ASSERT_EQ(r.PageCount(), 10000);
    EXPECT_EQ(r.Page(0).paperMm, QSizeF(210, 297));
    EXPECT_TRUE(r.PageTexts(0).contains("Colaborador: Pessoa 1"));
    // The last employee, number 10000, has code 100 + 10000 = 10100.
    EXPECT_TRUE(r.PageTexts(9999).contains("Código: 10100"));
    EXPECT_TRUE(r.PageTexts(9999).contains("Página 10000 de 10000"));
}

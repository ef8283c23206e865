/*
 * Expands the bracketed expressions in a memo's text and applies the memo's date or number format.
 * ExpandText finds each balanced "[...]" with ClosingBracket and passes the inner text to
 * Evaluate, which tries the built-in words (Date, Time, Now, Page, TotalPages, Line), then a data
 * set field through FieldValue, then a template variable. Displayed then reformats the result
 * through FormatDateTimeText or FormatNumberText when the memo has a DisplayFormat. An expression
 * that nothing resolves is copied back unchanged, brackets included. The context supplies the data
 * sets, variables, options and the current row, line and page number.
 */
#include "app/report/ReportExpressions.h"

#include <QRegularExpression>
#include <cmath>
#include <optional>

namespace nerra::app {

namespace {

// Indexed by month - 1 for the "mmm" (first three letters) and "mmmm" forms.
const char* const kMonths[] = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                               "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
// Indexed by dayOfWeek() % 7, so Qt's Sunday (7) lands on index 0 and Monday (1) on index 1.
const char* const kDays[] = {"domingo",      "segunda-feira", "terça-feira", "quarta-feira",
                             "quinta-feira", "sexta-feira",   "sábado"};

// An evaluated expression. dateTime is set only for Date, Time and Now, so a DateTime display
// format can reformat the value without parsing its text back.
struct Value {
    QString text;
    std::optional<QDateTime> dateTime;
};

// Index just past the "]" that closes the "[" at `open`, skipping quoted text and nested brackets;
// -1 when it is never closed.
qsizetype ClosingBracket(const QString& text, qsizetype open) {
    // The "[" at `open` raises depth to 1. For "[a[b]c]" depth goes 1, 2, back to 1, and reaches 0
    // only at the last "]", which is where the scan returns.
    int depth = 0;
    QChar quote;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside a quote only the same quote character ends it, so brackets and the other kind of
        // quote are plain text: [X."a]b"] closes at its final "]".
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            ++depth;
        } else if (c == QLatin1Char(']') && --depth == 0) {
            return i + 1;
        }
    }
    return -1;
}

// The first data set whose name matches, ignoring case, wins; null entries in the list are
// skipped.
const TReportDataSet* FindDataSet(const TExpressionContext& c, const QString& name) {
    if (!c.dataSets) return nullptr;
    for (const TReportDataSet* d : *c.dataSets)
        if (d && d->Name().compare(name, Qt::CaseInsensitive) == 0) return d;
    return nullptr;
}

std::optional<Value> FieldValue(const TExpressionContext& c, const QString& expression) {
    // Group 1 is the data set name (spaces allowed inside, trailing blanks left out by the lazy
    // match). The field is either double-quoted (group 2) or a bare identifier (group 3):
    // `Orders."Unit Price"` and `Orders.Total` both match.
    static const QRegularExpression field(
        QStringLiteral(R"re(^\s*([A-Za-z_][\w ]*?)\s*\.\s*(?:"([^"]*)"|([A-Za-z_]\w*))\s*$)re"));
    const auto match = field.match(expression);
    if (!match.hasMatch()) return std::nullopt;
    const TReportDataSet* dataSet = FindDataSet(c, match.captured(1));
    if (!dataSet) return std::nullopt;
    const int row = dataSet == c.rowDataSet ? c.row : 0;  // other data sets stand on their first row
    if (row >= dataSet->RecordCount()) return Value{};    // an empty data set gives empty fields
    // captured(2) is null, not just empty, when the quoted form was not used, so `Orders.""` still
    // asks for an empty field name instead of falling to group 3.
    const QString name = match.captured(2).isNull() ? match.captured(3) : match.captured(2);
    // A field the data set lacks gives no value, so ExpandText leaves the bracket as written.
    if (auto text = dataSet->Value(row, name)) return Value{*text, std::nullopt};
    return std::nullopt;
}

// A variable's value: a quoted string loses its quotes ('' stands for one quote); anything else
// (a number, a formula) is shown as written.
QString VariableText(const QString& value) {
    // Trimming first lets " 'it''s' " match as quoted and come out as it's.
    const QString v = value.trimmed();
    static const QRegularExpression quoted(QStringLiteral(R"(^'((?:[^']|'')*)'$)"));
    const auto match = quoted.match(v);
    if (match.hasMatch()) return match.captured(1).replace(QLatin1String("''"), QLatin1String("'"));
    return v;
}

std::optional<Value> Evaluate(const TExpressionContext& c, QString expression) {
    // "<Date>" inside the brackets is evaluated like "Date".
    expression = expression.trimmed();
    if (expression.size() >= 2 && expression.startsWith(QLatin1Char('<')) &&
        expression.endsWith(QLatin1Char('>')))
        expression = expression.mid(1, expression.size() - 2).trimmed();
    auto is = [&](const char* word) {
        return expression.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    // Without options the clock is read again at every evaluation.
    const QDateTime now = c.options ? c.options->now : QDateTime::currentDateTime();
    if (is("Date")) return Value{FormatDateTimeText(QStringLiteral("dd/mm/yyyy"), now), now};
    if (is("Time")) return Value{FormatDateTimeText(QStringLiteral("hh:nn:ss"), now), now};
    if (is("Now")) return Value{FormatDateTimeText(QStringLiteral("dd/mm/yyyy hh:nn:ss"), now), now};
    if (is("Page#") || is("Page")) return Value{QString::number(c.page), std::nullopt};
    // The page count is not known while pages are being laid out, so only the marker is produced
    // here.
    if (is("TotalPages#") || is("TotalPages")) return Value{QString(kTotalPagesMarker), std::nullopt};
    if (is("Line#") || is("Line")) return Value{QString::number(c.line), std::nullopt};
    // Built-in words win over fields and variables; field syntax needs a dot, and variables match
    // the whole expression ignoring case, first match first.
    if (auto value = FieldValue(c, expression)) return value;
    if (c.variables)
        for (const auto& [name, value] : *c.variables)
            if (name.compare(expression, Qt::CaseInsensitive) == 0)
                return Value{VariableText(value), std::nullopt};
    return std::nullopt;
}

// "1234,5" becomes "1234.5" and parses; "1.234,5" becomes "1.234.5" and fails, so text with
// thousands separators is not treated as a number. Infinities and NaN are rejected as well.
std::optional<double> AsNumber(QString text) {
    text = text.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A DateTime format applies only to values carrying a date-time (Date, Time, Now); a date read
// from a field keeps its text. The Numeric branch skips text holding the TotalPages marker so the
// marker survives, and text that is not a number is shown unchanged.
QString Displayed(const TReportObject& memo, const TExpressionContext& c, const Value& value) {
    if (memo.formatStr.isEmpty()) return value.text;
    if (memo.displayKind == TDisplayKind::DateTime && value.dateTime)
        return FormatDateTimeText(memo.formatStr, *value.dateTime);
    if (memo.displayKind == TDisplayKind::Numeric && !value.text.contains(kTotalPagesMarker)) {
        if (auto number = AsNumber(value.text)) {
            const QChar dec = c.options ? c.options->decimalSeparator : QLatin1Char(',');
            const QChar thou = c.options ? c.options->thousandSeparator : QLatin1Char('.');
            return FormatNumberText(memo.formatStr, *number, dec, thou);
        }
    }
    return value.text;
}

// A separator goes before each digit whose remaining digit count is a multiple of three: "1234567"
// with '.' gives "1.234.567"; three digits or fewer pass through unchanged.
QString GroupThousands(const QString& digits, QChar separator) {
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
        out += digits[i];
    }
    return out;
}

}  // namespace

// An unclosed "[" stops the loop and everything from the current position is copied as is.
QString ExpandText(const TReportObject& memo, const TExpressionContext& context) {
    const QString& text = memo.text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('['), i);
        if (open < 0) break;
        const qsizetype close = ClosingBracket(text, open);
        if (close < 0) break;
        out += QStringView(text).mid(i, open - i);
        // close is one past the "]", so two characters are dropped: "[Page]" at 0 gives close 6
        // and the expression "Page".
        const QString expression = text.mid(open + 1, close - open - 2);
        if (auto value = Evaluate(context, expression))
            out += Displayed(memo, context, *value);
        else
            out += QStringView(text).mid(open, close - open);  // unsupported: shown as written
        // Scanning resumes after the closing bracket, so text produced by an expansion is never
        // expanded again.
        i = close;
    }
    out += QStringView(text).mid(i);
    return out;
}

// The format is read in runs of one letter ignoring case, and each run's length picks the form:
// with day 5, "d" gives "5", "dd" "05", "ddd" the first three letters of the weekday name and
// "dddd" the whole name.
QString FormatDateTimeText(const QString& format, const QDateTime& value) {
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    // Reset after every letter run and true only after an "h" run, so "hh:mm" gives minutes while
    // "mm/yyyy" gives the month; ":" does not reset it, and "mmm" after an hour is still a month
    // name.
    bool afterHour = false;  // "mm" right after an hour means minutes, as in Delphi
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i].toLower();
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run].toLower() == c) ++run;
        auto pad = [](int n, int width) {
            return QString::number(n).rightJustified(width, QLatin1Char('0'));
        };
        // Quoted text is copied without its quotes; a quote with no partner takes the rest of the
        // format.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = format.indexOf(format[i], i + 1);
            out += format.mid(i + 1, (end < 0 ? format.size() : end) - i - 1);
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        // One or two y's give the year modulo 100 in two digits, three or more the full year in
        // four.
        if (c == QLatin1Char('y'))
            out += run <= 2 ? pad(d.year() % 100, 2) : pad(d.year(), 4);
        else if (c == QLatin1Char('m') && afterHour && run <= 2)
            out += run == 1 ? QString::number(t.minute()) : pad(t.minute(), 2);
        else if (c == QLatin1Char('m'))
            out += run == 1   ? QString::number(d.month())
                   : run == 2 ? pad(d.month(), 2)
                   : run == 3 ? QString::fromUtf8(kMonths[d.month() - 1]).left(3)
                              : QString::fromUtf8(kMonths[d.month() - 1]);
        else if (c == QLatin1Char('d'))
            out += run == 1   ? QString::number(d.day())
                   : run == 2 ? pad(d.day(), 2)
                   : run == 3 ? QString::fromUtf8(kDays[d.dayOfWeek() % 7]).left(3)
                              : QString::fromUtf8(kDays[d.dayOfWeek() % 7]);
        else if (c == QLatin1Char('h'))
            out += run == 1 ? QString::number(t.hour()) : pad(t.hour(), 2);
        else if (c == QLatin1Char('n'))
            out += run == 1 ? QString::number(t.minute()) : pad(t.minute(), 2);
        else if (c == QLatin1Char('s'))
            out += run == 1 ? QString::number(t.second()) : pad(t.second(), 2);
        else if (c == QLatin1Char('z'))
            out += run >= 3 ? pad(t.msec(), 3) : QString::number(t.msec());
        else
            out += format.mid(i, run);
        // Only letter runs change afterHour, so separators between "hh" and "mm" keep it set.
        if (c.isLetter()) afterHour = c == QLatin1Char('h');
        i += run;
    }
    return out;
}

// Only the first %-directive is replaced, so surrounding text such as "R$ " stays. With "%2.2n",
// 1234.5, ',' and '.' the result is "1.234,50".
QString FormatNumberText(const QString& format, double value, QChar decimalSeparator,
                         QChar thousandSeparator) {
    static const QRegularExpression directive(QStringLiteral(R"(%(-?)(\d*)(?:\.(\d+))?([dfnmeg]))"),
                                              QRegularExpression::CaseInsensitiveOption);
    const auto match = directive.match(format);
    // Without a directive the value uses up to 15 significant digits: 2.5 gives "2,5" with a comma
    // separator.
    if (!match.hasMatch()) return QString::number(value, 'g', 15).replace(QLatin1Char('.'), decimalSeparator);
    const QChar type = match.captured(4).at(0).toLower();
    // Width is capped at 64 and precision at 18; precision defaults to 2 when the directive gives
    // none.
    const int width = std::min(match.captured(2).toInt(), 64);
    const bool hasPrecision = !match.captured(3).isEmpty();
    const int precision = std::min(hasPrecision ? match.captured(3).toInt() : 2, 18);
    QString number;
    if (type == QLatin1Char('d')) {
        // The clamp keeps the value within long long range before llround.
        number = QString::number(std::llround(std::clamp(value, -9e18, 9e18)));
    } else if (type == QLatin1Char('e') || type == QLatin1Char('g')) {
        // 'e' and 'g' use the precision only when one is written, otherwise 15, and get no
        // thousands grouping.
        number = QString::number(value, type.toLatin1(), hasPrecision ? precision : 15)
                     .replace(QLatin1Char('.'), decimalSeparator);
    } else {
        // 'f', 'n' and 'm' are built from the absolute value; 'n' and 'm' group thousands and 'f'
        // does not.
        const QString fixed = QString::number(std::fabs(value), 'f', precision);
        QString whole = fixed.section(QLatin1Char('.'), 0, 0);
        const QString fraction = fixed.section(QLatin1Char('.'), 1, 1);
        if (type != QLatin1Char('f')) whole = GroupThousands(whole, thousandSeparator);
        number =
            (value < 0 && fixed.contains(QRegularExpression(QStringLiteral("[1-9]"))) ? QStringLiteral("-")
                                                                                      : QString()) +
            whole;
        if (!fraction.isEmpty()) number += decimalSeparator + fraction;
    }
    // Without "-" the number is padded on the left to the width; with "-" on the right. A longer
    // number is not cut.
    number = match.captured(1).isEmpty() ? number.rightJustified(width) : number.leftJustified(width);
    return QString(format).replace(match.capturedStart(), match.capturedLength(), number);
}

}  // namespace nerra::app

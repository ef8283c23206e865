// libFuzzer target: the input as a report template, read and then laid out against a small
// table, which expands every memo's expressions and display formats. A template that cannot be
// read or laid out raises EReportError; anything else is a fault.
#include <cstdint>

#include "app/report/ReportEngine.h"

using namespace nerra::app;

namespace {

// Three rows; every field has a text, some of them numbers and dates.
class TTabela final : public TReportDataSet {
public:
    QString Name() const override { return QStringLiteral("frxDBColaborador"); }
    int RecordCount() const override { return 3; }
    std::optional<QString> Value(int row, const QString& field) const override {
        if (field.compare(QStringLiteral("NOME"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Ana %1").arg(row);
        if (field.compare(QStringLiteral("DATA"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("2024-03-0%1").arg(row + 1);
        return QString::number(row * 1234.5);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TTabela tabela;
    TReportOptions opcoes;
    opcoes.now = QDateTime(QDate(2024, 3, 1), QTime(8, 30));
    TReport relatorio;
    try {
        relatorio.LoadFromXml(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
                              QStringLiteral("fuzz.fr3"));
        relatorio.SetDataSets({&tabela});
        const TPreparedReport preparado = relatorio.Prepare(opcoes);
        for (int i = 0; i < preparado.PageCount(); ++i) (void)preparado.PageTexts(i);
    } catch (const EReportError&) {
    }
    return 0;
}

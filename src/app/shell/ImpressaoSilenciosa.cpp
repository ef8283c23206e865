/*
 * Reads and writes the [IMPRESSAO] section through TIniSection and GravarSecao, decides which
 * queue a document goes to without a dialog, and prints a report straight to a queue.
 * TImpressoraDoTrabalho swaps the process's selected printer for one print routine: when it is
 * given a queue, it saves the previous selection on construction and restores it on destruction,
 * and Escolher hands out either the printer dialog or a selector of that queue. The direct viewer
 * renders the report to a temporary PDF and sends that file as one job.
 */
#include "app/shell/ImpressaoSilenciosa.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>

#include "app/report/ReportViewer.h"
#include "app/shell/IniFile.h"
#include "app/shell/PrinterChooser.h"
#include "device/NerraPrintSystem.h"

namespace nerra::app {

// Each queue name is trimmed, and a missing key gives an empty name. Perguntar uses
// TIniSection::Booleano, so "0" is false, any other integer is true, and a missing or non-integer
// value keeps the default, true.
TConfiguracaoImpressao TConfiguracaoImpressao::Ler(const QString& arquivo) {
    const TIniSection ini = TIniSection::Ler(arquivo, QString::fromLatin1(kSecaoImpressao));
    TConfiguracaoImpressao c;
    c.Etiquetas = ini.Texto(QStringLiteral("Etiquetas"), QString()).trimmed();
    c.Cupons = ini.Texto(QStringLiteral("Cupons"), QString()).trimmed();
    c.Relatorios = ini.Texto(QStringLiteral("Relatorios"), QString()).trimmed();
    c.Perguntar = ini.Booleano(QStringLiteral("Perguntar"), true);
    return c;
}

// Perguntar is written as "1" or "0" so that Ler's Booleano reads back the same value.
void TConfiguracaoImpressao::Gravar(const QString& arquivo) const {
    GravarSecao(arquivo, QString::fromLatin1(kSecaoImpressao),
                {{QStringLiteral("Etiquetas"), Etiquetas},
                 {QStringLiteral("Cupons"), Cupons},
                 {QStringLiteral("Relatorios"), Relatorios},
                 {QStringLiteral("Perguntar"), Perguntar ? QStringLiteral("1") : QStringLiteral("0")}});
}

// Relatorio, and any value outside the three enumerators, falls through to Relatorios.
const QString& TConfiguracaoImpressao::Fila(TTipoDocumento tipo) const {
    switch (tipo) {
        case TTipoDocumento::Etiqueta:
            return Etiquetas;
        case TTipoDocumento::Cupom:
            return Cupons;
        case TTipoDocumento::Relatorio:
            break;
    }
    return Relatorios;
}

// Example: a command with IMPRESSORA "X" goes to "X" whatever the settings say. With an empty or
// absent member, Perguntar=0 and Cupons="Q", a coupon goes to "Q". With Perguntar=1, nullopt is
// returned, which means the dialog. The UTF-16 name comes out as UTF-8.
std::optional<std::string> TConfiguracaoImpressao::FilaSemDialogo(
    TTipoDocumento tipo, const std::optional<std::u16string>& doComando) const {
    if (doComando && !doComando->empty()) return QString::fromStdU16String(*doComando).toStdString();
    if (!Perguntar && !Fila(tipo).isEmpty()) return Fila(tipo).toStdString();
    return std::nullopt;
}

TImpressoraDoTrabalho::TImpressoraDoTrabalho(QWidget* janela, std::optional<std::string> fila,
                                             QString naoImpresso)
    : fJanela(janela), fFila(std::move(fila)), fNaoImpresso(std::move(naoImpresso)) {
    // The current selection is saved only when a queue is given, which is the only case in which
    // the destructor changes the selection back.
    if (fFila) fAnterior = device::TPrintSystem::Instance().SelectedPrinter();
}

TImpressoraDoTrabalho::~TImpressoraDoTrabalho() {
    if (fFila) device::TPrintSystem::Instance().SelectPrinter(fAnterior);
}

// Each lambda captures copies of what it needs. The queue variant selects the queue and always
// reports success; the other variant returns what the dialog returns.
TEscolherImpressora TImpressoraDoTrabalho::Escolher() const {
    if (!fFila) return [janela = fJanela, texto = fNaoImpresso] { return EscolherImpressora(janela, texto); };
    return [fila = *fFila] {
        device::TPrintSystem::Instance().SelectPrinter(fila);
        return true;
    };
}

namespace {

class TImpressaoDiretaViewer final : public TReportViewer {
public:
    explicit TImpressaoDiretaViewer(std::string fila) : fFila(std::move(fila)) {}
    void Show(const TPreparedReport& report) override {
        // The temporary folder and its PDF are removed when Show returns, which is after PrintFile
        // has been called.
        QTemporaryDir pasta;
        if (!pasta.isValid()) throw std::runtime_error("sem pasta temporária para o espelho de ponto");
        const QString arquivo = pasta.filePath(QStringLiteral("EspelhoPonto.pdf"));
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(arquivo);
            // The first page's paper size is used exactly, with no snapping to a standard size,
            // and with zero margins on a full page.
            const QSizeF papel = report.Page(0).paperMm;
            printer.setPageLayout(
                QPageLayout(QPageSize(papel, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                            QPageLayout::Portrait, QMarginsF()));
            printer.setFullPage(true);
            printer.setDocName(QStringLiteral("Espelho de Ponto"));
            PrintReport(report, printer);
        }
        device::PrintFile(fFila, "Espelho de Ponto", arquivo.toStdString());
    }

private:
    std::string fFila;
};

}  // namespace

std::unique_ptr<TReportViewer> MakeImpressaoDiretaViewer(const std::string& fila) {
    return std::make_unique<TImpressaoDiretaViewer>(fila);
}

}  // namespace nerra::app

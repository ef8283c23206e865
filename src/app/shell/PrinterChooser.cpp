#include "app/shell/PrinterChooser.h"

#include <QPrintDialog>
#include <QPrinter>
#include <exception>

#include "app/report/ReportViewer.h"
#include "app/shell/ShellEnvironment.h"
#include "device/NerraPrintSystem.h"
#include "printing/PrinterChooser.h"

namespace nerra::app {

using nerra::device::TPrintSystem;

namespace {

std::string ImpressoraAtual() {
    try {
        return TPrintSystem::Instance().CurrentPrinter();
    } catch (const std::exception& erro) {
        LogAplicacao(QStringLiteral("Impressoras indisponíveis: ") + QString::fromStdString(erro.what()));
        return {};
    }
}

}  // namespace

bool EscolherImpressora(QWidget* janela, const QString& naoImpresso) {
    return EscolherImpressora(
        janela, TEscolhaImpressora{naoImpresso, QStringLiteral("Configurar impressora"), IsHeadless()});
}

bool EscolherImpressora(QWidget* janela, const TEscolhaImpressora& escolha) {
    const std::string atual = ImpressoraAtual();
    if (escolha.semTela) {
        if (printing::THeadlessPrinterChooser().Execute()) return true;
        LogAplicacao(escolha.naoImpresso + QStringLiteral(": nenhuma impressora disponível no CUPS em %1")
                                               .arg(QString::fromStdString(TPrintSystem::ServerName())));
        return false;
    }
    QPrinter printer;
    if (!atual.empty()) printer.setPrinterName(QString::fromStdString(atual));
    QPrintDialog dialog(&printer, janela);
    dialog.setWindowTitle(escolha.titulo);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    // Modal from the moment it shows (exec() would only set it later), so a busy reply finds it as
    // the application's modal window and brings it forward.
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    if (dialog.exec() != QDialog::Accepted) return false;
    // Raw jobs need a real queue; a file or PDF target cannot take them.
    if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName().isEmpty()) return false;
    TPrintSystem::Instance().SelectPrinter(printer.printerName().toStdString());
    return true;
}

}  // namespace nerra::app

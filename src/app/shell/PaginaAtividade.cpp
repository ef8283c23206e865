/*
 * Fills a read-only four-column table from a vector of activity records. Mostrar resizes the table
 * to the vector and writes each record into one row, in the vector's order. The time is shown as
 * HH:mm:ss, with the full date in the tooltip.
 */
#include "app/shell/PaginaAtividade.h"

#include <QDateTime>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace nerra::app {

TPaginaAtividade::TPaginaAtividade(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    tabela = new QTableWidget(0, 4);
    tabela->setObjectName(QStringLiteral("tabelaAtividade"));
    tabela->setHorizontalHeaderLabels({QStringLiteral("Hora"), QStringLiteral("Site ou endereço"),
                                       QStringLiteral("Método"), QStringLiteral("Resultado")});
    tabela->verticalHeader()->setVisible(false);
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabela->setWordWrap(false);
    tabela->horizontalHeader()->setStretchLastSection(true);
    tabela->verticalHeader()->setDefaultSectionSize(20);
    tabela->setColumnWidth(0, 62);
    tabela->setColumnWidth(1, 140);
    tabela->setColumnWidth(2, 110);
    layout->addWidget(tabela);
}

void TPaginaAtividade::Mostrar(const std::vector<rest::TAtividade>& atividades) {
    // Painting is suspended while every row is rewritten, so the table redraws once.
    tabela->setUpdatesEnabled(false);
    // The row count follows the vector, and setItem replaces any earlier item in a cell, so old
    // rows vanish.
    tabela->setRowCount(static_cast<int>(atividades.size()));
    int linha = 0;
    for (const rest::TAtividade& a : atividades) {
        // The time point becomes milliseconds since the epoch, and QDateTime shows it in local
        // time.
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(a.quando.time_since_epoch()).count();
        const QDateTime quando = QDateTime::fromMSecsSinceEpoch(ms);
        const QString colunas[] = {quando.toString(QStringLiteral("HH:mm:ss")),
                                   QString::fromStdString(a.solicitante), QString::fromStdString(a.metodo),
                                   QString::fromStdString(a.resultado)};
        // Four cells per row, matching the four headers set in the constructor.
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(colunas[c]);
            // The narrow columns show the rest on hover: the date, a long reason.
            item->setToolTip(c == 0 ? quando.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : colunas[c]);
            tabela->setItem(linha, c, item);
        }
        ++linha;
    }
    tabela->setUpdatesEnabled(true);
}

}  // namespace nerra::app

/*
 * Keeps one printer queue per document kind, plus the ask-before-printing flag, in sync with the
 * settings file. The constructor asks the print system for queue names; on failure it logs and
 * offers empty lists. It loads the saved settings, or defaults when no file is given, and only
 * then connects the controls. Any later change writes the whole configuration through Gravar,
 * while Mostrar raises fMostrando so its own updates are not written back.
 */
#include "app/shell/QuadroImpressao.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <exception>

#include "app/shell/ShellEnvironment.h"
#include "device/NerraPrintSystem.h"

namespace nerra::app {

namespace {

// Editable: a queue that is not installed yet (or whose server is down now) can still be typed.
QComboBox* CaixaDeFila(const QStringList& filas) {
    auto* caixa = new QComboBox;
    caixa->setEditable(true);
    // A blank first entry lets the user choose no queue.
    caixa->addItem(QString());
    caixa->addItems(filas);
    caixa->lineEdit()->setPlaceholderText(QStringLiteral("(nenhuma)"));
    return caixa;
}

void Escolher(QComboBox* caixa, const QString& fila) {
    // A queue missing from the list, such as one not installed, is shown as typed text instead.
    const int indice = caixa->findText(fila);
    if (indice >= 0)
        caixa->setCurrentIndex(indice);
    else
        caixa->setEditText(fila);
}

}  // namespace

TQuadroImpressao::TQuadroImpressao(QString arquivoConfiguracao, QWidget* parent)
    : QGroupBox(QStringLiteral("Impressão"), parent), fArquivo(std::move(arquivoConfiguracao)) {
    QStringList filas;
    try {
        for (const std::string& nome : device::TPrintSystem::Instance().PrinterNames())
            filas << QString::fromStdString(nome);
    } catch (const std::exception& erro) {
        LogAplicacao(QStringLiteral("Impressoras indisponíveis: ") + QString::fromStdString(erro.what()));
    }
    cmbEtiquetas = CaixaDeFila(filas);
    cmbCupons = CaixaDeFila(filas);
    cmbRelatorios = CaixaDeFila(filas);
    chbPerguntar = new QCheckBox(QStringLiteral("Perguntar antes de imprimir"));
    cmbEtiquetas->setObjectName(QStringLiteral("cmbEtiquetas"));
    cmbCupons->setObjectName(QStringLiteral("cmbCupons"));
    cmbRelatorios->setObjectName(QStringLiteral("cmbRelatorios"));
    chbPerguntar->setObjectName(QStringLiteral("chbPerguntar"));

    auto* grade = new QGridLayout(this);
    grade->setContentsMargins(6, 2, 6, 2);
    grade->setVerticalSpacing(2);
    grade->addWidget(new QLabel(QStringLiteral("Etiquetas")), 0, 0);
    grade->addWidget(cmbEtiquetas, 0, 1);
    grade->addWidget(new QLabel(QStringLiteral("Cupons")), 0, 2);
    grade->addWidget(cmbCupons, 0, 3);
    grade->addWidget(new QLabel(QStringLiteral("Relatórios")), 1, 0);
    grade->addWidget(cmbRelatorios, 1, 1);
    grade->addWidget(chbPerguntar, 1, 2, 1, 2);

    // Loaded before the signals are connected, so filling the controls does not rewrite the file.
    Mostrar(fArquivo.isEmpty() ? TConfiguracaoImpressao{} : TConfiguracaoImpressao::Ler(fArquivo));
    for (QComboBox* caixa : {cmbEtiquetas, cmbCupons, cmbRelatorios})
        connect(caixa, &QComboBox::currentTextChanged, this, [this] { Gravar(); });
    connect(chbPerguntar, &QCheckBox::toggled, this, [this] { Gravar(); });
}

TConfiguracaoImpressao TQuadroImpressao::Configuracao() const {
    TConfiguracaoImpressao c;
    // Trimmed so stray spaces typed in the editable box are not saved.
    c.Etiquetas = cmbEtiquetas->currentText().trimmed();
    c.Cupons = cmbCupons->currentText().trimmed();
    c.Relatorios = cmbRelatorios->currentText().trimmed();
    c.Perguntar = chbPerguntar->isChecked();
    return c;
}

void TQuadroImpressao::Mostrar(const TConfiguracaoImpressao& c) {
    fMostrando = true;
    Escolher(cmbEtiquetas, c.Etiquetas);
    Escolher(cmbCupons, c.Cupons);
    Escolher(cmbRelatorios, c.Relatorios);
    chbPerguntar->setChecked(c.Perguntar);
    fMostrando = false;
}

void TQuadroImpressao::Gravar() {
    // Without a file path, changes are kept only in the controls.
    if (fMostrando || fArquivo.isEmpty()) return;
    try {
        Configuracao().Gravar(fArquivo);
    } catch (const std::exception& erro) {
        LogAplicacao(QStringLiteral("Configuração [IMPRESSAO]: ") + QString::fromStdString(erro.what()));
    }
}

}  // namespace nerra::app

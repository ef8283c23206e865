/*
 * The client-print window. It loads one of the two URLs from its argument into a web view and
 * prints the text box's lines as labels. The constructor builds the controls, reads or creates the
 * settings, shows itself, then starts navigating with a single-shot load time-out. Printing stops
 * that timer, may save the text as a log, swaps ":)" for byte 2, cuts the labels, and hides the
 * window in favour of the printer dialog. It closes the window and only then sends the labels.
 * closeEvent emits Fechada at most once, which ends the program.
 */
#include "app/clientprint/Form2.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>

#include "app/clientprint/ClientPrintTexto.h"
#include "app/shell/PrinterChooser.h"
#include "app/shell/ShellEnvironment.h"
#include "device/NerraPrintSystem.h"
#include "printing/Etiqueta.h"
#include "printing/PrinterChooser.h"

namespace nerra::app {

// Points to the live window. Set in the constructor and cleared in the destructor only while it
// still points there.
TForm2* Form2 = nullptr;

namespace {

const QColor kCorTeal(0, 128, 128);
// Used when TipoPrint is 2 (remote). kCorTeal is used otherwise.
const QColor kCorRemota(185, 209, 234);  // the gradient of an active title bar
const QString kTitulo = QStringLiteral("NerraWebDevices");

// The parent takes ownership through Qt's parent–child deletion.
QToolButton* BotaoPequeno(const QString& texto, const QString& dica, QWidget* pai) {
    auto* b = new QToolButton(pai);
    b->setText(texto);
    b->setToolTip(dica);
    return b;
}

// When the print system throws, this logs the reason and returns an empty name, so the failure
// line about labels is still written.
QString ImpressoraAtual() {
    try {
        return QString::fromStdString(device::TPrintSystem::Instance().CurrentPrinter());
    } catch (const std::exception& e) {
        LogAplicacao(QStringLiteral("Impressoras indisponíveis: ") + QString::fromUtf8(e.what()));
        return {};
    }
}

// Each line in code page 1252 followed by CR LF, no byte-order mark; replaces the file.
void SalvarLog(const QString& arquivo, const QStringList& linhas) {
    QFile f(arquivo);
    // Truncate makes each save replace an earlier log of the same name.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(QStringLiteral("não foi possível gravar o log de impressão %1: %2")
                                     .arg(arquivo, f.errorString())
                                     .toStdString());
    std::string bytes;
    for (const QString& linha : linhas) bytes += printing::TextoParaAnsi(linha.toStdU16String()) + "\r\n";
    // A short write or failed flush throws like a failed open. ImprimirComAviso turns the
    // exception into a warning box before anything is printed.
    if (f.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !f.flush())
        throw std::runtime_error(QStringLiteral("não foi possível gravar o log de impressão %1: %2")
                                     .arg(arquivo, f.errorString())
                                     .toStdString());
}

}  // namespace

TForm2::TForm2(TOpcoesForm2 opcoes, QWidget* parent) : QWidget(parent), fOpcoes(std::move(opcoes)) {
    Form2 = this;
    setWindowTitle(QStringLiteral("Carregando..."));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setAutoFillBackground(true);
    // The timer must exist before IniciarPelaLinhaDeComando starts it. LerOuCriarConfiguracao
    // needs CheckBox1, so the controls come first.
    fTempoLimite = new QTimer(this);
    fTempoLimite->setSingleShot(true);
    connect(fTempoLimite, &QTimer::timeout, this, &TForm2::TempoLimiteCargaEsgotado);
    CriarControles();
    CriarNavegador();
    CriarIconeBandeja();
    // At 260 by 65 only the progress bar, Button2, Button1 and the check box are fully in view.
    // The text box starts at y 60.
    Redimensionar(260, 65);
    // Centres the window on the primary screen's free area; without a screen it stays where Qt put
    // it.
    if (QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());
    LerOuCriarConfiguracao();
    show();
    IniciarPelaLinhaDeComando();
}

TForm2::~TForm2() {
    // The page answers its pending scripts as it goes; let it do so while this window is whole.
    fFechando = true;
    // The view is deleted here, before the base destructor runs, and the pointer is cleared so it
    // does not refer to freed memory.
    delete WebBrowser1;
    WebBrowser1 = nullptr;
    if (Form2 == this) Form2 = nullptr;
}

QColor TForm2::Cor() const {
    // The colour AplicarCor last set: teal, or the remote colour.
    return palette().color(QPalette::Window);
}

void TForm2::CriarControles() {
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(8, 8, 160, 17);
    // A full bar: the range is 0 to 10 and the value is 10.
    ProgressBar1->setRange(0, 10);
    ProgressBar1->setValue(10);
    ProgressBar1->setTextVisible(false);
    Button2 = new QPushButton(this);
    Button2->setGeometry(172, 8, 17, 17);
    Button1 = new QPushButton(QStringLiteral("Esconder"), this);
    Button1->setGeometry(194, 6, 60, 22);
    CheckBox1 = new QCheckBox(QStringLiteral("Impressão Remota"), this);
    CheckBox1->setGeometry(8, 34, 160, 20);
    // No word wrap: label lines are printer commands, and breaking them at the box's width
    // would break the commands.
    Memo1 = new QPlainTextEdit(QStringLiteral("Memo1"), this);
    Memo1->setGeometry(8, 60, 328, 289);
    // QPlainTextEdit wraps by default, hence the explicit NoWrap.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(344, 60, 250, 22);
    SpeedButton1 = BotaoPequeno(QStringLiteral("L"), QStringLiteral("Load"), this);
    SpeedButton1->setGeometry(598, 60, 23, 22);
    SpeedButton2 = BotaoPequeno(QStringLiteral("P"), QStringLiteral("Imprimir"), this);
    SpeedButton2->setGeometry(624, 60, 23, 22);
    Edit2 = new QLineEdit(this);
    Edit2->setGeometry(344, 86, 250, 22);
    SpeedButton3 = BotaoPequeno(QStringLiteral("L"), QStringLiteral("Load"), this);
    SpeedButton3->setGeometry(598, 86, 23, 22);
    SpeedButton4 = BotaoPequeno(QStringLiteral("P"), QStringLiteral("Imprimir"), this);
    SpeedButton4->setGeometry(624, 86, 23, 22);

    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    connect(CheckBox1, &QCheckBox::clicked, this, &TForm2::CheckBox1Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm2::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm2::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm2::SpeedButton3Click);
    // Both "P" buttons print the same text box, whichever URL row they sit on.
    connect(SpeedButton4, &QToolButton::clicked, this, &TForm2::SpeedButton2Click);
}

void TForm2::CriarIconeBandeja() {
    TrayIcon1 = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_DialogOkButton), this);
    TrayIcon1->setToolTip(kTitulo);
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("Mostrar conteudo"), this, &TForm2::MostrarConteudoClick);
    menu->addAction(QStringLiteral("Fechar"), this, &TForm2::FecharClick);
    TrayIcon1->setContextMenu(menu);
    // Only a double click brings the window back; a single click does nothing.
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason motivo) {
        if (motivo == QSystemTrayIcon::DoubleClick) show();
    });
    // On desktops without a notification area the icon stays hidden. Button1Click then minimizes
    // instead of hiding.
    if (QSystemTrayIcon::isSystemTrayAvailable()) TrayIcon1->show();
}

void TForm2::LerOuCriarConfiguracao() {
    // Start from the defaults, so a read that throws leaves them in place.
    fConfiguracao = {};
    try {
        // A first start writes the defaults, creating the file for later runs.
        if (QFile::exists(fOpcoes.ArquivoConfiguracao))
            fConfiguracao = LerConfiguracaoClientPrint(fOpcoes.ArquivoConfiguracao);
        else
            GravarConfiguracaoClientPrint(fOpcoes.ArquivoConfiguracao, fConfiguracao);
    } catch (const std::exception& e) {
        // The defaults hold; the window works without its file.
        LogAplicacao(QStringLiteral("clientprint: configuração %1: %2")
                         .arg(fOpcoes.ArquivoConfiguracao, QString::fromUtf8(e.what())));
    }
    // setChecked does not emit clicked, so the click handler is called by hand for the remote
    // case.
    CheckBox1->setChecked(fConfiguracao.TipoPrint == 2);
    if (fConfiguracao.TipoPrint == 2)
        CheckBox1Click();  // ticking the box writes the keys back, as a click does
    else
        AplicarCor();
}

// A failed write is only logged; the in-memory settings still apply.
void TForm2::GravarConfiguracao() {
    try {
        GravarConfiguracaoClientPrint(fOpcoes.ArquivoConfiguracao, fConfiguracao);
    } catch (const std::exception& e) {
        LogAplicacao(QStringLiteral("clientprint: configuração %1: %2")
                         .arg(fOpcoes.ArquivoConfiguracao, QString::fromUtf8(e.what())));
    }
}

void TForm2::AplicarCor() {
    QPalette p = palette();
    p.setColor(QPalette::Window, fConfiguracao.TipoPrint == 2 ? kCorRemota : kCorTeal);
    setPalette(p);
}

void TForm2::Redimensionar(int largura, int altura) {
    // A fixed size keeps the user from resizing between the two layouts.
    setFixedSize(largura, altura);
}

void TForm2::IniciarPelaLinhaDeComando() {
    // The text box first holds the raw argument; Imprimir later reads it as label lines.
    Memo1->setPlainText(fOpcoes.Parametro);
    const QStringList partes = SepararPartes(fOpcoes.Parametro);
    // value() gives an empty string for a missing part. "a?b" fills both fields, "a" leaves the
    // second empty.
    Edit1->setText(partes.value(0));
    Edit2->setText(partes.value(1));
    // With fewer than two parts, no timer starts and nothing loads.
    if (partes.size() < 2) {
        LogAplicacao(QStringLiteral("clientprint: o argumento não tem dois URLs separados por \"?\": ") +
                     fOpcoes.Parametro);
        // Without a display nobody could type a URL: end instead of waiting for ever.
        if (fOpcoes.SemTela) QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    fExecutado = 0;
    // At least one second, whatever the option holds.
    fTempoLimite->start(std::chrono::seconds(std::max(1, fOpcoes.TempoLimiteCargaS)));
    // TipoPrint 2 loads URL 1 (remote printing); otherwise URL 2.
    Navegar(fConfiguracao.TipoPrint == 2 ? Edit1->text() : Edit2->text());
}

void TForm2::SpeedButton1Click() {
    Navegar(Edit1->text());
}
void TForm2::SpeedButton3Click() {
    Navegar(Edit2->text());
}
void TForm2::SpeedButton2Click() {
    ImprimirComAviso();
}

void TForm2::Button1Click() {
    // Back to the small layout first, so a restore shows only the top row.
    Redimensionar(260, 65);
    // Without a notification area a hidden window could not be found again.
    if (QSystemTrayIcon::isSystemTrayAvailable() || fOpcoes.SemTela)
        hide();
    else
        showMinimized();
}

void TForm2::Button2Click() {
    // 660 by 370 brings the text box and both URL rows into view.
    Redimensionar(660, 370);
    show();
}

void TForm2::CheckBox1Click() {
    // The box decides the setting directly: ticked is 2, unticked is 1. The colour and the file
    // follow at once.
    fConfiguracao.TipoPrint = CheckBox1->isChecked() ? 2 : 1;
    AplicarCor();
    GravarConfiguracao();
}

void TForm2::MostrarConteudoClick() {
    // Nearly the same as Button2's layout, only 10 pixels shorter.
    Redimensionar(660, 360);
    show();
}

void TForm2::FecharClick() {
    close();
}

void TForm2::closeEvent(QCloseEvent* event) {
    // Stops the load time-out so it cannot fire on a closed window.
    fTempoLimite->stop();
    event->accept();
    // Once fFechando is set, the signal is not sent again, even if close runs twice.
    if (fFechando) return;
    fFechando = true;
    emit Fechada();
}

QStringList TForm2::LinhasDoMemo() const {
    QStringList linhas;
    // Each QTextBlock is one line without its break, so a trailing break yields an empty last
    // block.
    for (QTextBlock b = Memo1->document()->begin(); b.isValid(); b = b.next()) linhas << b.text();
    if (!linhas.isEmpty() && linhas.back().isEmpty()) linhas.removeLast();  // the final line break
    return linhas;
}

bool TForm2::EscolherImpressora() {
    // An injected chooser decides instead of the dialog.
    if (fOpcoes.Escolher) return fOpcoes.Escolher->Execute();
    // The window is hidden while the dialog stands in for it: the dialog has no parent.
    return app::EscolherImpressora(nullptr, {QStringLiteral("clientprint: etiquetas não impressas"),
                                             QStringLiteral("Imprimir"), fOpcoes.SemTela});
}

void TForm2::Imprimir() {
    // The time-out stops first, so a slow printer choice cannot trigger it.
    fTempoLimite->stop();  // "P" before the page loaded: the user is here, no time-out during the dialog
    const QString pasta = fOpcoes.PastaLogImpressao;
    const QString nome = NomeLogImpressao(Edit1->text(), QDateTime::currentDateTime());
    QDir().mkdir(pasta);  // one level only, as the folder's parent must exist
    QStringList linhas = LinhasDoMemo();
    // SalvarLog may throw here, before the window hides or closes, so nothing is printed and the
    // window stays open.
    if (fConfiguracao.SalveLog == 1) SalvarLog(QDir(pasta).filePath(nome), linhas);

    // For example, "A:)B" becomes "A", byte 2, "B". The text box then shows the swapped text.
    for (QString& linha : linhas) linha.replace(QStringLiteral(":)"), QString(QChar(2)));
    Memo1->setPlainText(linhas.join(u'\n'));
    int cortadas = 0;
    // Lines over kMaxCaracteresLinha are truncated before the labels are cut.
    const auto etiquetas = printing::CortarEtiquetas(LinhasEtiqueta(linhas, &cortadas));
    if (cortadas > 0)
        LogAplicacao(QStringLiteral("clientprint: %1 linhas com mais de %2 caracteres foram cortadas")
                         .arg(cortadas)
                         .arg(kMaxCaracteresLinha));

    // The dialog stands in for the window; when it closes, so does the program.
    hide();
    const bool escolheu = EscolherImpressora();
    // The window closes even on cancel. Fechada is queued, so the rest of this method still runs
    // before the program quits.
    close();
    if (!escolheu) {
        LogAplicacao(QStringLiteral("clientprint: impressão cancelada; nada foi impresso"));
        return;
    }
    // The count of labels that failed, logged together with the printer's name.
    const int falhas = printing::ImprimirEtiquetas(etiquetas);
    if (falhas > 0)
        LogAplicacao(QStringLiteral("clientprint: %1 de %2 etiquetas não impressas em [%3]")
                         .arg(falhas)
                         .arg(etiquetas.size())
                         .arg(ImpressoraAtual()));
    // A non-error notice that does not block.
    Avisar(QStringLiteral("fim"), false, false);
}

void TForm2::ImprimirComAviso() {
    try {
        // Any std::exception from printing becomes a warning box that blocks until dismissed.
        Imprimir();
    } catch (const std::exception& e) {
        Avisar(QStringLiteral("Nada foi impresso: ") + QString::fromUtf8(e.what()), true, true);
    }
}

void TForm2::Avisar(const QString& texto, bool erro, bool esperar) {
    // Always logs and emits Mensagem, even when headless.
    LogAplicacao(QStringLiteral("clientprint: ") + texto);
    emit Mensagem(texto);
    // Headless there is nobody to click, so no box is shown.
    if (fOpcoes.SemTela) return;
    auto* caixa = new QMessageBox(erro ? QMessageBox::Warning : QMessageBox::Information, kTitulo, texto,
                                  QMessageBox::Ok, isVisible() ? this : nullptr);
    // WA_DeleteOnClose frees the box once it closes, for both the exec and show paths.
    caixa->setAttribute(Qt::WA_DeleteOnClose);
    // After the print dialog the program is already ending; the box goes with it.
    if (esperar)
        caixa->exec();
    else
        caixa->show();
}

}  // namespace nerra::app

/*
 * The server's main window: a fixed-size frameless tool window with tabs for the server and
 * receipt printer, the serial scale's settings and test, access and activity. The constructor
 * builds the scale driver, the printing adapter and the controls, loads or writes the settings
 * file, then creates the HTTP host over the window adapter and starts it. An idle hook keeps
 * buttons and the status label in step with the host. REST routines reach the scale and the label,
 * receipt and timesheet printing through the methods at the end, on the main thread. Closing runs
 * FormClose once.
 */
#include "app/shell/Form1.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <atomic>
#include <cmath>
#include <thread>

#include "app/report/EspelhoPontoJob.h"
#include "app/report/ReportViewer.h"
#include "app/shell/AcessoSettings.h"
#include "app/shell/PaginaAcesso.h"
#include "app/shell/PaginaAtividade.h"
#include "app/shell/PrinterChooser.h"
#include "app/shell/QtNerraTimer.h"
#include "app/shell/QuadroImpressao.h"
#include "app/shell/ServerWindowAdapter.h"
#include "app/shell/ShellEnvironment.h"
#include "device/NerraDevice.h"
#include "posprinter/NerraPosPaginaCodigo.h"
#include "posprinter/NerraPosTypes.h"
#include "rest/NerraHttpHost.h"
#include "rest/NerraServerMethods.h"
#include "rest/NerraTextUtf.h"
#include "scale/NerraBAL.h"
#include "scale/NerraBALTexto.h"

namespace nerra::app {

using namespace nerra::scale;
using nerra::device::TNerraHandShake;
using nerra::device::TNerraSerialParity;
using nerra::device::TNerraSerialStop;

namespace {

// The window, its background panel and the tab area are all sized from these two values.
constexpr int kLargura = 460;
constexpr int kAltura = 400;

QString Texto16(const std::u16string& texto) {
    // The length is passed explicitly, so the text needs no terminator and embedded zeros survive.
    return QString::fromUtf16(texto.data(), static_cast<qsizetype>(texto.size()));
}

// StrToInt: the whole text a decimal integer, or the conversion error the user sees.
int InteiroDoTexto(const QString& texto) {
    bool ok = false;
    // Leading and trailing blanks are ignored: " 9600 " gives 9600, while "96a" or "" raise
    // EConvertError quoting the text as typed.
    const int valor = texto.trimmed().toInt(&ok, 10);
    if (!ok || texto.trimmed().isEmpty())
        throw rest::EConvertError("'" + texto.toStdString() + "' is not a valid integer value");
    return valor;
}

// A list index that is no value of the enumeration (no selection, a hand-edited settings file)
// takes the first value.
template <typename E>
E IndiceComo(int indice, int quantidade) {
    // For example, index -1 with 4 values gives value 0, and index 2 gives value 2.
    return static_cast<E>(indice >= 0 && indice < quantidade ? indice : 0);
}

void SelecionarIndice(QComboBox* lista, int indice) {
    // An index outside the list clears the selection instead of keeping the old one.
    lista->setCurrentIndex(indice >= 0 && indice < lista->count() ? indice : -1);
}

// Drop-down lists take only their own entries: any other text leaves them empty.
void SelecionarTexto(QComboBox* lista, const QString& texto) {
    // An editable list such as the serial port takes any text. Elsewhere, findText returns -1 for
    // an unknown text, and the list ends up with nothing selected.
    if (lista->isEditable())
        lista->setEditText(texto);
    else
        lista->setCurrentIndex(lista->findText(texto, Qt::MatchExactly));
}

QIcon IconeDoPrograma() {
    // The 32×32 icon is drawn at run time: a rounded sky-blue square with a bold centred "N".
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x87, 0xCE, 0xEB));
    painter.setPen(QColor(0x1E, 0x5A, 0x78));
    painter.drawRoundedRect(1, 1, 30, 30, 6, 6);
    QFont fonte = painter.font();
    fonte.setBold(true);
    fonte.setPixelSize(20);
    painter.setFont(fonte);
    painter.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("N"));
    return QIcon(pixmap);
}

// Runs `tarefa` on a helper thread while the main thread keeps serving queued calls, so that
// stopping the host never waits for a request that itself waits for the main thread.
void ExecutarServindoFilaPrincipal(const std::function<void()>& tarefa) {
    // Without an application, or off the main thread, there is no queue to serve, so the task runs
    // in place.
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        tarefa();
        return;
    }
    // The helper writes the flag and the exception; the loop reads the flag. Join happens before
    // the exception is read.
    std::atomic<bool> pronta{false};
    std::exception_ptr erro;
    std::thread ajudante([&] {
        try {
            tarefa();
        } catch (...) {
            erro = std::current_exception();
        }
        pronta = true;
    });
    while (!pronta) {
        // User input is left queued, so clicks cannot start new actions while the task runs.
        // Queued calls from request threads still run every 2 ms.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ajudante.join();
    // The helper's exception reaches the caller as if the task had run here.
    if (erro) std::rethrow_exception(erro);
}

}  // namespace

QString Converte(const QString& texto) {
    QString resultado;
    for (const QChar c : texto) {
        const ushort codigo = c.unicode();
        // Printable ASCII stays visible, except the double quote, the apostrophe and the
        // backquote. Every character is followed by a space, and others become "#code": "A", char
        // 2, "B" gives "A #2 B ".
        const bool legivel = codigo == 32 || codigo == 33 || (codigo >= 35 && codigo <= 38) ||
                             (codigo >= 40 && codigo <= 95) || (codigo >= 97 && codigo <= 126);
        if (legivel)
            resultado += c + QStringLiteral(" ");
        else
            resultado += QStringLiteral("#%1 ").arg(codigo);
    }
    return resultado;
}

QString FormatarPeso(double peso) {
    QString texto = QString::number(peso, 'f', 3);
    // A tiny negative weight such as -0.0004 rounds to "-0.000" and is shown as zero.
    if (texto == QStringLiteral("-0.000")) texto = QStringLiteral("0.000");
    // Always three decimals, with the point swapped for DecimalSeparator(): 1.5 becomes "1.500"
    // with that separator.
    texto.replace(u'.', QChar::fromLatin1(DecimalSeparator()));
    return texto;
}

QString MensagemDaLeitura(double peso, double ultimoPesoLido) {
    // Any positive reading is OK whatever the last read value holds. Otherwise the last value is
    // truncated toward zero: -1.7 gives -1 and the unstable message, and -5 gives an empty text
    // that leaves the message box unchanged.
    if (peso > 0) return QStringLiteral("Leitura OK !");
    switch (static_cast<long long>(std::trunc(ultimoPesoLido))) {
        case -10:
            return QStringLiteral("Sobrepeso !");
        case -2:
            return QStringLiteral("Peso Negativo !");
        case -1:
            return QStringLiteral("Peso Instavel ! \r\nTente Nova Leitura");
        case 0:
            return QStringLiteral("TimeOut !\r\nColoque o produto sobre a Balança!");
        default:
            return QString();
    }
}

TForm1::TForm1(TOpcoesForm1 opcoes, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), fOpcoes(std::move(opcoes)) {
    // The window adapter comes first because the HTTP host is built on it below.
    fJanela = std::make_unique<TJanelaServidor>(*this);
    NerraBAL1 = std::make_unique<TNerraBAL>(std::make_unique<TQtNerraTimer>());
    NerraBAL1->SetPorta("COM1");
    // The scale reports readings through this callback, possibly from another thread;
    // NerraBAL1LePeso handles that.
    NerraBAL1->SetOnLePeso([this](double peso, Bytes resposta) { NerraBAL1LePeso(peso, resposta); });
    fImpressao = CriarImpressaoDocumentos();

    setWindowTitle(QString::fromLatin1(kTituloServidor));
    setWindowIcon(IconeDoPrograma());
    // The controls exist before the settings are applied to them and before the idle hook reads
    // them.
    CriarControles();
    resize(kLargura, kAltura);
    setFixedSize(kLargura, kAltura);
    if (QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());

    LerOuCriarConfiguracao();
    CriarIconeBandeja();
    // aboutToBlock fires each time the event loop is about to wait, which keeps the server buttons
    // current. Until FServer exists the handler returns at once.
    if (auto* dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TForm1::ApplicationEvents1Idle);

    FServer = std::make_unique<rest::THttpHost>(*fJanela);
    // Access rules are read before the first start, so the host listens on the configured
    // addresses.
    LerAcessoNaCriacao();
    IniciarServidorNaCriacao();
    // Called directly so the status label is right before the event loop first idles.
    ApplicationEvents1Idle();

    // Without a notification area the window is the only way in, so it stays open (headless,
    // nobody could see it).
    if (QSystemTrayIcon::isSystemTrayAvailable() || IsHeadless())
        hide();
    else
        show();
}

TForm1::~TForm1() {
    // FormClose is a no-op if closeEvent already ran it.
    FormClose();
    if (TrayIcon1) TrayIcon1->hide();
}

rest::TServerWindow& TForm1::JanelaServidor() const {
    return *fJanela;
}
int TForm1::Imprimindo() const {
    // The printing counter is atomic and read without a lock.
    return fJanela->Imprimindo.load();
}

void TForm1::CriarControles() {
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, kLargura, kAltura);
    Panel1->setAutoFillBackground(true);
    QPalette paleta = Panel1->palette();
    paleta.setColor(QPalette::Window, QColor(0x87, 0xCE, 0xEB));  // sky blue
    Panel1->setPalette(paleta);
    // The filter catches left-button presses on the panel to drag the borderless window.
    Panel1->installEventFilter(this);

    lblTitulo = new QLabel(QStringLiteral("NerraWeb Devices -2021.01.27"), Panel1);
    QFont negrito = lblTitulo->font();
    negrito.setBold(true);
    negrito.setPointSize(negrito.pointSize() + 2);
    lblTitulo->setFont(negrito);
    lblTitulo->setGeometry(10, 6, 330, 24);
    lblTitulo->setAttribute(Qt::WA_TransparentForMouseEvents);  // the drag works on the title too

    btnOcultar = new QToolButton(Panel1);
    btnOcultar->setObjectName(QStringLiteral("btnOcultar"));
    btnOcultar->setIcon(style()->standardIcon(QStyle::SP_TitleBarMinButton));
    btnOcultar->setToolTip(QStringLiteral("Ocultar"));
    btnOcultar->setGeometry(kLargura - 56, 6, 22, 22);
    // Hiding leaves the server running. Close goes through closeEvent, which stops everything and
    // emits Fechada.
    connect(btnOcultar, &QToolButton::clicked, this, &QWidget::hide);
    btnFechar = new QToolButton(Panel1);
    btnFechar->setObjectName(QStringLiteral("btnFechar"));
    btnFechar->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    btnFechar->setToolTip(QStringLiteral("Fechar"));
    btnFechar->setGeometry(kLargura - 30, 6, 22, 22);
    connect(btnFechar, &QToolButton::clicked, this, &QWidget::close);

    PageControl1 = new QTabWidget(Panel1);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(8, 34, kLargura - 16, kAltura - 42);
    PageControl1->addTab(CriarPaginaServidor(), QStringLiteral("Servidor"));
    PageControl1->addTab(CriarPaginaBalanca(), QStringLiteral("Balança"));
    // An empty tab page.
    PageControl1->addTab(new QWidget, QStringLiteral("TabSheet3"));
    PageControl1->addTab(PaginaAcesso = new TPaginaAcesso, QStringLiteral("Acesso"));
    PageControl1->addTab(PaginaAtividade = new TPaginaAtividade, QStringLiteral("Atividade"));
    // Edits on the access page go to AlterarAcesso.
    connect(PaginaAcesso, &TPaginaAcesso::Alterado, this, &TForm1::AlterarAcesso);
    PageControl1->setCurrentIndex(0);
}

QWidget* TForm1::CriarPaginaServidor() {
    auto* pagina = new QWidget;
    ButtonStart = new QPushButton(QStringLiteral("Iniciar"), pagina);
    ButtonStart->setGeometry(16, 16, 130, 30);
    ButtonStop = new QPushButton(QStringLiteral("Parar"), pagina);
    ButtonStop->setGeometry(156, 16, 130, 30);
    ButtonOpenBrowser = new QPushButton(QStringLiteral("Abrir no navegador"), pagina);
    ButtonOpenBrowser->setGeometry(16, 54, 270, 30);
    // Hidden, but still the port source for StartServer and the browser button. It holds 8081
    // unless NERRA_HTTP_PORT gives another text.
    EditPort = new QLineEdit(QStringLiteral("8081"), pagina);
    EditPort->setVisible(false);
    const QString porta = qEnvironmentVariable("NERRA_HTTP_PORT");
    if (!porta.isEmpty()) EditPort->setText(porta);

    auto* lblModelo = new QLabel(QStringLiteral("Modelo"), pagina);
    lblModelo->setGeometry(16, 104, 180, 18);
    cbxModelo = new QComboBox(pagina);
    cbxModelo->setGeometry(16, 124, 190, 26);
    // One entry per enumeration value from 0, so a list index is the value itself. The list starts
    // with nothing selected (-1).
    for (int i = 0; i <= posprinter::ModeloUltimo; ++i)
        cbxModelo->addItem(
            QString::fromLatin1(posprinter::EnumName(static_cast<posprinter::TNerraPosPrinterModelo>(i))));
    cbxModelo->setCurrentIndex(-1);
    auto* lblPagina = new QLabel(QStringLiteral("Pag.codigo"), pagina);
    lblPagina->setGeometry(220, 104, 180, 18);
    cbxPagCodigo = new QComboBox(pagina);
    cbxPagCodigo->setGeometry(220, 124, 150, 26);
    // Same layout for code pages: index equals the enumeration value, starting unselected.
    for (int i = 0; i <= posprinter::PaginaCodigoUltima; ++i)
        cbxPagCodigo->addItem(
            QString::fromLatin1(posprinter::EnumName(static_cast<posprinter::TNerraPosPaginaCodigo>(i))));
    cbxPagCodigo->setCurrentIndex(-1);

    // The label job's staging area, kept out of sight as in the original layout.
    MemoCod = new QPlainTextEdit(pagina);
    MemoCod->setFont(QFont(QStringLiteral("Courier New")));
    MemoCod->setGeometry(-1000, -1000, 200, 100);

    lblEstadoServidor = new QLabel(pagina);
    lblEstadoServidor->setObjectName(QStringLiteral("lblEstadoServidor"));
    lblEstadoServidor->setGeometry(16, 160, 410, 44);
    lblEstadoServidor->setWordWrap(true);
    lblEstadoServidor->setTextInteractionFlags(Qt::TextSelectableByMouse);
    CriarControlesHttps(pagina);
    QuadroImpressao = new TQuadroImpressao(fOpcoes.ArquivoConfiguracao, pagina);
    QuadroImpressao->setGeometry(16, 228, 410, 84);

    connect(ButtonStart, &QPushButton::clicked, this, [this] {
        // A failed start shows the stored reason in a box. Both buttons then refresh the status at
        // once instead of waiting for the next idle.
        if (!IniciarServidorMostrandoErro()) MostrarErro(fErroServidor);
        ApplicationEvents1Idle();
    });
    connect(ButtonStop, &QPushButton::clicked, this, [this] {
        StopServer();
        ApplicationEvents1Idle();
    });
    connect(ButtonOpenBrowser, &QPushButton::clicked, this, [this] {
        // The browser opens only when the start call succeeds, always over http on localhost at
        // the port text.
        if (IniciarServidorMostrandoErro())
            QDesktopServices::openUrl(QUrl(QStringLiteral("http://localhost:") + EditPort->text()));
        else
            MostrarErro(fErroServidor);
        ApplicationEvents1Idle();
    });
    return pagina;
}

QWidget* TForm1::CriarPaginaBalanca() {
    auto* pagina = new QWidget;
    auto* colunas = new QHBoxLayout(pagina);
    colunas->setContentsMargins(8, 8, 8, 8);

    pnlConfigBalanca = new QFrame;
    pnlConfigBalanca->setFrameShape(QFrame::StyledPanel);
    auto* form = new QFormLayout(pnlConfigBalanca);
    form->setContentsMargins(6, 6, 6, 6);
    form->setVerticalSpacing(5);
    cmbBalanca = new QComboBox;
    // Index equals the scale model value; Ativar casts it back.
    for (int i = 0; i < NumModelosBAL; ++i)
        cmbBalanca->addItem(QString::fromLatin1(NomeModelo(static_cast<TNerraBALModelo>(i))));
    cmbBalanca->setCurrentIndex(0);
    cmbBalanca->setMaxVisibleItems(16);
    cmbPortaSerial = new QComboBox;
    cmbPortaSerial->setEditable(true);
    // COM1 to COM20 are offered, but the list is editable so any device name can be typed.
    for (int i = 1; i <= 20; ++i) cmbPortaSerial->addItem(QStringLiteral("COM%1").arg(i));
    cmbPortaSerial->setEditText(QStringLiteral("COM1"));
    cmbBaudRate = new QComboBox;
    cmbBaudRate->addItems(
        {"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000", "57600"});
    cmbBaudRate->setCurrentText(QStringLiteral("9600"));
    cmbDataBits = new QComboBox;
    cmbDataBits->addItems({"5", "6", "7", "8"});
    cmbDataBits->setCurrentText(QStringLiteral("8"));
    cmbParity = new QComboBox;
    cmbParity->addItems({"none", "odd", "even", "mark", "space"});
    cmbStopBits = new QComboBox;
    cmbStopBits->addItems({"s1", "s1,5", "s2", ""});  // the empty entry gives one stop bit
    cmbHandShaking = new QComboBox;
    cmbHandShaking->addItems({"Nenhum", "XON/XOFF", "RTS/CTS", "DTR/DSR"});
    SpeedButton1 = new QToolButton;
    SpeedButton1->setText(QStringLiteral("Salvar"));
    form->addRow(QStringLiteral("Balanca"), cmbBalanca);
    form->addRow(QStringLiteral("Porta Serial"), cmbPortaSerial);
    form->addRow(QStringLiteral("Baud rate"), cmbBaudRate);
    form->addRow(QStringLiteral("Data Bits"), cmbDataBits);
    form->addRow(QStringLiteral("Parity"), cmbParity);
    form->addRow(QStringLiteral("Stop Bits"), cmbStopBits);
    form->addRow(QStringLiteral("Handshaking"), cmbHandShaking);
    form->addRow(QString(), SpeedButton1);
    pnlConfigBalanca->setFixedWidth(205);
    colunas->addWidget(pnlConfigBalanca);

    auto* teste = new QVBoxLayout;
    teste->setSpacing(3);
    auto* botoes = new QGridLayout;
    btnConectar = new QPushButton(QStringLiteral("Ativar"));
    btnDesconectar = new QPushButton(QStringLiteral("Desativar"));
    btnLerPeso = new QPushButton(QStringLiteral("Ler Peso"));
    botoes->addWidget(btnConectar, 0, 0);
    botoes->addWidget(btnDesconectar, 0, 1);
    botoes->addWidget(btnLerPeso, 1, 0, 1, 2);
    teste->addLayout(botoes);
    teste->addWidget(new QLabel(QStringLiteral("Ultimo Peso Lido:")));
    sttPeso = new QLabel;
    QFont negrito = sttPeso->font();
    negrito.setBold(true);
    negrito.setPointSize(negrito.pointSize() + 4);
    sttPeso->setFont(negrito);
    sttPeso->setFrameShape(QFrame::Panel);
    sttPeso->setFrameShadow(QFrame::Sunken);
    sttPeso->setMinimumHeight(30);
    teste->addWidget(sttPeso);
    teste->addWidget(new QLabel(QStringLiteral("Ultima Resposta")));
    sttResposta = new QLabel;
    sttResposta->setFrameShape(QFrame::Panel);
    sttResposta->setFrameShadow(QFrame::Sunken);
    sttResposta->setMinimumHeight(22);
    sttResposta->setTextInteractionFlags(Qt::TextSelectableByMouse);
    teste->addWidget(sttResposta);
    teste->addWidget(new QLabel(QStringLiteral("Mensagem")));
    Memo1 = new QPlainTextEdit;
    Memo1->setReadOnly(true);
    Memo1->setMaximumHeight(48);
    teste->addWidget(Memo1);
    chbMonitorar = new QCheckBox(QStringLiteral("Monitorar a Balança"));
    teste->addWidget(chbMonitorar);
    auto* linhaTimeOut = new QHBoxLayout;
    linhaTimeOut->addWidget(new QLabel(QStringLiteral("TimeOut")));
    edtTimeOut = new QLineEdit(QStringLiteral("2000"));
    // Keys in the timeout field go through eventFilter, which lets only digits and editing keys
    // in.
    edtTimeOut->installEventFilter(this);
    linhaTimeOut->addWidget(edtTimeOut);
    teste->addLayout(linhaTimeOut);
    auto* linhaLog = new QHBoxLayout;
    linhaLog->addWidget(new QLabel(QStringLiteral("Arq.Log:")));
    edLog = new QLineEdit(QStringLiteral("BalLog.txt"));
    linhaLog->addWidget(edLog);
    SbArqLog = new QToolButton;
    SbArqLog->setText(QStringLiteral("..."));
    linhaLog->addWidget(SbArqLog);
    teste->addLayout(linhaLog);
    teste->addStretch();
    colunas->addLayout(teste, 1);
    // Inactive until Ativar succeeds: connect and settings enabled, disconnect and read disabled.
    EstadoBotoesBalanca(false);

    connect(btnConectar, &QPushButton::clicked, this, &TForm1::btnConectarClick);
    connect(btnDesconectar, &QPushButton::clicked, this, &TForm1::btnDesconectarClick);
    connect(btnLerPeso, &QPushButton::clicked, this, &TForm1::btnLerPesoClick);
    connect(chbMonitorar, &QCheckBox::clicked, this, &TForm1::chbMonitorarClick);
    connect(SbArqLog, &QToolButton::clicked, this, &TForm1::SbArqLogClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    return pagina;
}

void TForm1::CriarIconeBandeja() {
    // Always created; shown only where a notification area exists. Double-click or "Abrir" brings
    // the window back.
    TrayIcon1 = new QSystemTrayIcon(windowIcon(), this);
    TrayIcon1->setToolTip(QString::fromLatin1(kTituloServidor));
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("Abrir"), this, &TForm1::MostrarJanela);
    menu->addAction(QStringLiteral("Fechar"), this, &QWidget::close);
    TrayIcon1->setContextMenu(menu);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason motivo) {
        if (motivo == QSystemTrayIcon::DoubleClick) MostrarJanela();
    });
    if (QSystemTrayIcon::isSystemTrayAvailable()) TrayIcon1->show();
}

void TForm1::LerOuCriarConfiguracao() {
    // Settings problems never stop the server: the controls keep what they have.
    try {
        const QString arquivo = fOpcoes.ArquivoConfiguracao;
        // With no settings path, nothing is read or written.
        if (arquivo.isEmpty()) return;
        if (QFileInfo::exists(arquivo)) {
            AplicarConfiguracao(TConfiguracaoServidor::Ler(arquivo));
        } else {
            // A first run creates the folder and writes the controls' current values as the new
            // file.
            QDir().mkpath(QFileInfo(arquivo).absolutePath());
            ConfiguracaoDosControles().Gravar(arquivo);
        }
    } catch (const std::exception& erro) {
        LogAplicacao(QStringLiteral("Configuração: ") + QString::fromStdString(erro.what()));
    }
}

TConfiguracaoServidor TForm1::ConfiguracaoDosControles() const {
    TConfiguracaoServidor c;
    // Lists are stored by index (-1 when nothing is selected); data bits, baud rate and port by
    // text.
    c.Balanca = cmbBalanca->currentIndex();
    c.HandShaking = cmbHandShaking->currentIndex();
    c.Parity = cmbParity->currentIndex();
    c.StopBits = cmbStopBits->currentIndex();
    c.DataBits = cmbDataBits->currentText();
    c.BaudRate = cmbBaudRate->currentText();
    c.PortaSerial = cmbPortaSerial->currentText();
    c.Log = edLog->text();
    c.TimeOut = edtTimeOut->text();
    c.Monitorar = chbMonitorar->isChecked();
    c.DrivePrint = cbxModelo->currentIndex();
    c.PageCodPrint = cbxPagCodigo->currentIndex();
    return c;
}

void TForm1::AplicarConfiguracao(const TConfiguracaoServidor& c) {
    // Out-of-range indexes from the file clear the list instead of failing.
    SelecionarIndice(cmbBalanca, c.Balanca);
    SelecionarIndice(cmbHandShaking, c.HandShaking);
    SelecionarIndice(cmbParity, c.Parity);
    SelecionarIndice(cmbStopBits, c.StopBits);
    SelecionarTexto(cmbDataBits, c.DataBits);
    SelecionarTexto(cmbBaudRate, c.BaudRate);
    SelecionarTexto(cmbPortaSerial, c.PortaSerial);
    edLog->setText(c.Log);
    edtTimeOut->setText(c.TimeOut);
    chbMonitorar->setChecked(c.Monitorar);
    SelecionarIndice(cbxModelo, c.DrivePrint);
    SelecionarIndice(cbxPagCodigo, c.PageCodPrint);
}

void TForm1::StartServer() {
    // The port text must be a port number; anything else is a start error like a port in use.
    const QString texto = EditPort->text();
    bool ok = false;
    const int porta = texto.toInt(&ok, 10);
    // Checked only while inactive: "80a", "0" or "70000" raise EConvertError, which the caller
    // reports like a port already in use.
    if (!FServer->Active() && (!ok || porta < 1 || porta > 65535))
        throw rest::EConvertError("'" + texto.toStdString() + "' não é uma porta válida (1 a 65535)");
    // HTTPS is prepared only before a real start, not when the host is already listening.
    if (!FServer->Active()) PrepararHttps();
    rest::StartServer(*FServer, texto.toStdString(), FServer->Guarda().Regras().enderecos);
    ConferirHttps();
}

void TForm1::StopServer() {
    // Stopping runs on a helper thread while this thread serves queued calls.
    ExecutarServindoFilaPrincipal([this] { rest::StopServer(*FServer); });
}

bool TForm1::IniciarServidorMostrandoErro() {
    try {
        StartServer();
        // A success clears the last reason. A failure stores it for the status label and
        // EstadoDoServidor.
        fErroServidor.clear();
        return true;
    } catch (const std::exception& erro) {
        fErroServidor = QStringLiteral("não foi possível ouvir na porta %1: %2")
                            .arg(EditPort->text(), QString::fromStdString(erro.what()));
        LogAplicacao(QStringLiteral("Servidor HTTP não iniciado: ") + fErroServidor);
        return false;
    }
}

void TForm1::IniciarServidorNaCriacao() {
    // With a display the program keeps running with the host inactive and says why; "Iniciar"
    // can try again. Headless, the caller ends the program with the reason.
    if (!IniciarServidorMostrandoErro() && !IsHeadless()) {
        const QString mensagem = fErroServidor;
        // singleShot(0) delays the box until the event loop runs, after the constructor has
        // finished. The message is copied in because fErroServidor may change before then.
        QTimer::singleShot(0, this, [this, mensagem] {
            MostrarJanela();
            MostrarErro(mensagem);
        });
    }
}

QString TForm1::EstadoDoServidor() const {
    // For example "porta=8081" when listening, else "parado=" with the last reason or "servidor
    // parado".
    if (FServer && FServer->Active()) return QStringLiteral("porta=%1").arg(FServer->ListeningPort());
    return QStringLiteral("parado=") +
           (fErroServidor.isEmpty() ? QStringLiteral("servidor parado") : fErroServidor);
}

void TForm1::ApplicationEvents1Idle() {
    if (!FServer) return;
    const bool ativo = FServer->Active();
    ButtonStart->setEnabled(!ativo);
    EditPort->setEnabled(!ativo);
    ButtonStop->setEnabled(ativo);
    // While listening, the port can't be edited. The label shows every URL and then the HTTPS
    // part.
    if (ativo)
        lblEstadoServidor->setText(QStringLiteral("Ouvindo em ") +
                                   UrlsDeEscuta(FServer->Bindings(), FServer->ListeningPort()) +
                                   TextoHttps());
    else if (!fErroServidor.isEmpty())
        lblEstadoServidor->setText(QStringLiteral("Parado: ") + fErroServidor);
    else
        lblEstadoServidor->setText(QStringLiteral("Parado"));
}

void TForm1::MostrarJanela() {
    show();
    if (IsHeadless()) return;  // nothing to bring forward on a screen nobody sees
    raise();
    activateWindow();
}

void TForm1::MostrarErro(const QString& mensagem) {
    // Always logged. The box is parentless while the window is hidden, so it still appears on
    // screen.
    LogAplicacao(mensagem);
    if (IsHeadless()) return;
    QMessageBox::critical(isVisible() ? this : nullptr, QString::fromLatin1(kTituloServidor), mensagem);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel1 && event->type() == QEvent::MouseButtonPress) {
        // The borderless window moves by its panel.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && windowHandle()) {
            windowHandle()->startSystemMove();
            return true;
        }
    }
    if (watched == edtTimeOut && event->type() == QEvent::KeyPress) {
        // Digits, backspace and return only; keys without text (arrows, tab) pass.
        const auto* tecla = static_cast<QKeyEvent*>(event);
        const QString texto = tecla->text();
        // Keys with no text, such as arrows and Tab, pass through.
        if (texto.isEmpty()) return false;
        const QChar c = texto.front();
        const bool aceita = (c >= u'0' && c <= u'9') || c == u'\b' || c == u'\r' ||
                            tecla->key() == Qt::Key_Backspace || tecla->key() == Qt::Key_Return ||
                            tecla->key() == Qt::Key_Enter;
        // true swallows the key: "a" is dropped, "7" and Backspace reach the field.
        return !aceita;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    // The close is always accepted; Fechada is emitted only after the server and scale are
    // stopped.
    event->accept();
    emit Fechada();
}

void TForm1::FormClose() {
    // The flag makes the shutdown run once, whether closeEvent or the destructor comes first.
    if (fFechada) return;
    fFechada = true;
    // The window adapter is told to end first; the host stops next, then the scale.
    fJanela->Encerrar();
    try {
        if (FServer) StopServer();
    } catch (const std::exception& erro) {
        LogAplicacao(QStringLiteral("Parar o servidor: ") + QString::fromStdString(erro.what()));
    }
    try {
        NerraBAL1->Desativar();
    } catch (const std::exception& erro) {
        LogAplicacao(QStringLiteral("Desativar a balança: ") + QString::fromStdString(erro.what()));
    }
}

// ---- Scale page ----

QString TForm1::CaminhoLog(const QString& nome) const {
    // Relative names are placed in the settings folder: "BalLog.txt" becomes "<pasta>/BalLog.txt".
    // Empty or absolute names, or no settings folder, leave the name unchanged.
    if (nome.isEmpty() || QDir::isAbsolutePath(nome) || fOpcoes.PastaConfiguracao.isEmpty()) return nome;
    return QDir(fOpcoes.PastaConfiguracao).filePath(nome);
}

void TForm1::EstadoBotoesBalanca(bool ativa) {
    btnConectar->setEnabled(!ativa);
    // The settings panel is locked while the scale is active, so the line settings can't drift
    // from what was applied.
    pnlConfigBalanca->setEnabled(!ativa);
    btnDesconectar->setEnabled(ativa);
    btnLerPeso->setEnabled(ativa);
}

void TForm1::Ativar() {
    // An active scale is closed first, so new settings are applied to a closed port.
    if (NerraBAL1->Ativo()) NerraBAL1->Desativar();
    // The model first: choosing one resets the line settings.
    NerraBAL1->SetModelo(static_cast<TNerraBALModelo>(static_cast<uint8_t>(cmbBalanca->currentIndex())));
    auto& device = NerraBAL1->Device();
    // The counts 4, 5 and 3 match the handshake, parity and stop-bit lists built in
    // CriarPaginaBalanca.
    device.SetHandShake(IndiceComo<TNerraHandShake>(cmbHandShaking->currentIndex(), 4));
    device.SetParity(IndiceComo<TNerraSerialParity>(cmbParity->currentIndex(), 5));
    device.SetStop(IndiceComo<TNerraSerialStop>(cmbStopBits->currentIndex(), 3));
    // A bad data-bits or baud text throws here. The scale stays inactive and the buttons keep
    // their state.
    device.SetData(InteiroDoTexto(cmbDataBits->currentText()));
    device.SetBaud(InteiroDoTexto(cmbBaudRate->currentText()));
    device.SetPorta(cmbPortaSerial->currentText().toStdString());
    NerraBAL1->SetArqLOG(CaminhoLog(edLog->text()).toStdString());
    NerraBAL1->SetMonitorarBalanca(chbMonitorar->isChecked());
    NerraBAL1->Ativar();
    // The buttons switch only once activation has returned.
    EstadoBotoesBalanca(true);
}

void TForm1::Desativar() {
    NerraBAL1->Desativar();
    EstadoBotoesBalanca(false);
}

void TForm1::btnConectarClick() {
    try {
        Ativar();
    } catch (const std::exception& erro) {
        MostrarErro(QString::fromStdString(erro.what()));
    }
}

void TForm1::btnDesconectarClick() {
    try {
        Desativar();
    } catch (const std::exception& erro) {
        MostrarErro(QString::fromStdString(erro.what()));
    }
}

void TForm1::btnLerPesoClick() {
    bool ok = false;
    int timeOut = edtTimeOut->text().toInt(&ok, 10);
    // A timeout text that is not an integer, empty for example, falls back to 2000 ms.
    if (!ok) timeOut = 2000;
    try {
        NerraBAL1->LePeso(timeOut);
    } catch (const std::exception& erro) {
        MostrarErro(QString::fromStdString(erro.what()));
    }
}

void TForm1::chbMonitorarClick() {
    try {
        NerraBAL1->SetMonitorarBalanca(chbMonitorar->isChecked());
    } catch (const std::exception& erro) {
        MostrarErro(QString::fromStdString(erro.what()));
    }
}

void TForm1::SbArqLogClick() {
    // Opens the log file with the desktop's default handler for local files.
    QDesktopServices::openUrl(QUrl::fromLocalFile(CaminhoLog(edLog->text().trimmed())));
}

void TForm1::SpeedButton1Click() {
    try {
        // An empty settings path goes to Gravar as it is. Any failure shows in a box.
        ConfiguracaoDosControles().Gravar(fOpcoes.ArquivoConfiguracao);
    } catch (const std::exception& erro) {
        MostrarErro(QString::fromStdString(erro.what()));
    }
}

void TForm1::NerraBAL1LePeso(double peso, const Bytes& resposta) {
    // Readings from another thread are re-posted to the window's thread with copies of the weight
    // and bytes, since labels may only change there.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, peso, resposta] { NerraBAL1LePeso(peso, resposta); });
        return;
    }
    fUltimaLeitura = std::chrono::system_clock::now();
    fUltimoPeso = peso;
    fUltimaResposta = resposta;
    sttPeso->setText(FormatarPeso(peso));
    // The reply bytes are converted from ANSI to UTF-8 and shown with Converte, so control bytes
    // appear as codes.
    sttResposta->setText(Converte(QString::fromStdString(posprinter::AnsiParaUtf8(resposta))));
    const QString mensagem = MensagemDaLeitura(peso, NerraBAL1->UltimoPesoLido());
    if (!mensagem.isEmpty())
        Memo1->setPlainText(QString(mensagem).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// ---- Window routines of the REST service (main thread) ----

std::u16string TForm1::ligarBalanca(const rest::TJsonObject*) {
    // A failure is logged and answered with the error reply instead of an exception reaching the
    // REST caller.
    try {
        Ativar();
        return rest::kReplyOK;
    } catch (const std::exception& erro) {
        LogAplicacao(QStringLiteral("ligarBalanca: ") + QString::fromStdString(erro.what()));
        return rest::kReplyErroLigar;
    }
}

std::u16string TForm1::desligarBalanca(const rest::TJsonObject*) {
    // Same pattern as ligarBalanca, with its own error reply.
    try {
        Desativar();
        return rest::kReplyOK;
    } catch (const std::exception& erro) {
        LogAplicacao(QStringLiteral("desligarBalanca: ") + QString::fromStdString(erro.what()));
        return rest::kReplyErroDesligar;
    }
}

void TForm1::appToTopStart() {
    // What the user must see comes forward: an open dialog, else the window when it is shown;
    // a hidden window stays hidden (the print routine's dialog raises itself).
    if (IsHeadless()) return;
    // An open modal dialog comes forward in place of the window, so the user sees what waits for
    // an answer.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->show();
        modal->raise();
        modal->activateWindow();
    } else if (isVisible()) {
        raise();
        activateWindow();
    }
}

void TForm1::appToTopEnd() {
    // Let the dialog that just closed go away before the job goes on.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

std::u16string TForm1::imprimirEtiqueta(const rest::TJsonObject& object) {
    const std::u16string texto = object.Value("CODIGO");
    // A queue given without a dialog prints directly, so nothing is brought forward. Otherwise the
    // dialog is raised before the job and events are flushed after it.
    const std::optional<std::string> fila = FilaSemDialogo(TTipoDocumento::Etiqueta, object);
    if (!fila) appToTopStart();
    excPrintEtiqueta(texto, fila);
    if (!fila) appToTopEnd();
    // Always answers OK. Printing errors are not caught here and reach the caller as exceptions.
    return rest::kReplyOK;
}

std::u16string TForm1::imprimirCupom(const rest::TJsonObject& object) {
    const std::u16string texto = object.Value("CODIGO");
    const std::optional<std::string> fila = FilaSemDialogo(TTipoDocumento::Cupom, object);
    if (!fila) appToTopStart();
    excPrintCupom(texto, fila);
    if (!fila) appToTopEnd();
    return rest::kReplyOK;
}

std::u16string TForm1::imprimirEspelhoPonto(const rest::TJsonObject& object) {
    std::vector<printing::ColaboradorElemento> colaboradores;
    // Each collaborator keeps only the NOME and CODIGO members present in the request. A missing
    // member is left out, not stored empty.
    for (const rest::TJsonObject& elemento : object.Objects("COLABORADORES")) {
        printing::MembrosTexto membros;
        for (const char* nome : {"NOME", "CODIGO"})
            if (auto valor = elemento.Text(nome)) membros.emplace_back(nome, Texto16(*valor).toStdString());
        colaboradores.emplace_back(std::move(membros));
    }
    // A queue without a dialog sends the timesheet straight to the printer, no preview.
    const std::optional<std::string> fila = FilaSemDialogo(TTipoDocumento::Relatorio, object);
    if (!fila) appToTopStart();
    // Report output goes to the settings folder, or, without one, to a writable folder derived
    // from the program folder.
    const QString pasta = fOpcoes.PastaConfiguracao.isEmpty() ? WritableFolder(fOpcoes.PastaPrograma)
                                                              : fOpcoes.PastaConfiguracao;
    // With a queue, the report prints directly to it. Otherwise MakeReportViewer gives the
    // preview, or the PDF file when headless, logging the saved path.
    auto viewer = fila ? MakeImpressaoDiretaViewer(*fila)
                       : MakeReportViewer(pasta, [](const QString& linha) { LogAplicacao(linha); });
    ImprimirEspelhoPonto(colaboradores, EspelhoPontoTemplatePath(fOpcoes.PastaPrograma), *viewer);
    if (!fila) appToTopEnd();
    return rest::kReplyOK;
}

void TForm1::excPrintEtiqueta(const std::u16string& texto, const std::optional<std::string>& fila) {
    // The label routine splits the text as the staging editor MemoCod would; the hidden editor
    // itself is not filled, so a batch of thousands of labels costs no layout work.
    const TImpressoraDoTrabalho impressora(this, fila, QStringLiteral("Etiqueta não impressa"));
    fImpressao->excPrintEtiqueta(texto, impressora.Escolher());
}

void TForm1::excPrintCupom(const std::u16string& texto, const std::optional<std::string>& fila) {
    const TImpressoraDoTrabalho impressora(this, fila, QStringLiteral("Cupom não impresso"));
    // The printer's model and code page are the lists' current indexes, -1 when nothing is
    // selected.
    fImpressao->excPrintCupom(texto, cbxModelo->currentIndex(), cbxPagCodigo->currentIndex(),
                              impressora.Escolher());
}

}  // namespace nerra::app

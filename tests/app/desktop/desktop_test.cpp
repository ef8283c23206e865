// The desktop path on a real X server (Xvfb, xcb platform), with Qt's Portuguese catalogues
// loaded as the program loads them. The tests play the person in front of the dialogs; printers
// are the private CUPS daemon's capturing queues, the scale is nerra-scale-sim on a
// pseudo-terminal, the notification area is a real tray host.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#ifdef NERRA_HAS_CLIENTPRINT
#include <QWebEnginePage>

#include "app/clientprint/PaginasTeste.h"
#endif

#include "DesktopSupport.h"
#include "TelaX.h"
#include "app/shell/Form1.h"
#include "app/shell/JanelaTeste.h"
#include "app/shell/ShellEnvironment.h"
#include "device/NerraPrintSystem.h"
#include "rest/NerraServerMethods.h"
#include "scale/NerraBAL.h"
#include "scale/NerraBALTexto.h"
#include "scale/SimuladorProcesso.h"

using namespace nerra::app;
using namespace nerra::app::test;

namespace {

// The reply an accepted print request must give: a JSON array whose one element is itself a JSON
// string carrying RESULT OK, which is why the quotes are escaped twice.
const std::string kOk = "{\"result\":[\"{\\\"RESULT\\\" : \\\"OK\\\"}\"]}";
// The label request body, passed through Percentual; its CODIGO is "A", CR LF, "B", and the label
// test expects exactly "A\r\nB\r\n" in the Etiqueta queue, with one line end added after B.
const std::string kEtiqueta = Percentual("{\"CODIGO\":\"A\\r\\nB\"}");

// Captions Qt would show in English without its catalogues; none may remain.
const QStringList kIngles = {"Print",       "Cancel",
                             "Printer",     "Properties",
                             "Name:",       "Options >>",
                             "<< Options",  "Close",
                             "Page setup",  "Save",
                             "File name:",  "Files of type:",
                             "Look in:",    "Copies:",
                             "Collate",     "Reverse",
                             "Print range", "Print all",
                             "Pages from",  "Current Page",
                             "Selection",   "Output Settings",
                             "Color Mode",  "Color",
                             "Grayscale",   "Duplex Printing",
                             "None",        "Long side",
                             "Short side",  "Page",
                             "Advanced",    "Paper",
                             "Orientation", "Portrait",
                             "Landscape"};

// Keeps the captions of textos that are in kIngles, in textos' order and with repeats. Every check
// wants this list empty, and prints the list when it is not.
QStringList Ingleses(const QStringList& textos) {
    QStringList achados;
    for (const QString& t : textos)
        if (kIngles.contains(t)) achados << t;
    return achados;
}

// Joins captions with " | " into one std::string, so a failed expectation can show every text it
// searched.
std::string Juntar(const QStringList& textos) {
    return textos.join(QStringLiteral(" | ")).toStdString();
}

// Jobs of a capture queue of the private CUPS daemon.
QStringList Jobs(const QString& fila) {
    // Returns file names only, not paths, matching job-*.bin under NERRA_TESTBED_CAPTURE plus the
    // queue name. Tests take this list before they act and compare it afterwards.
    return QDir(qEnvironmentVariable("NERRA_TESTBED_CAPTURE") + "/" + fila)
        .entryList({"job-*.bin"}, QDir::Files);
}
// The result of open is not checked, so a missing or unreadable file gives an empty QByteArray and
// no error.
QByteArray LerArquivo(const QString& caminho) {
    QFile f(caminho);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
// The job that came after `antes`, once it is complete.
QByteArray NovoJob(const QString& fila, const QStringList& antes) {
    // Polls through Esperar. The first name in the listing that is absent from antes is read, with
    // its full path rebuilt. The bytes stay empty unless such a name turns up, so the caller's
    // comparison then fails.
    QByteArray bytes;
    Esperar([&] {
        for (const QString& n : Jobs(fila))
            if (!antes.contains(n)) {
                bytes = LerArquivo(qEnvironmentVariable("NERRA_TESTBED_CAPTURE") + "/" + fila + "/" + n);
                return true;
            }
        return false;
    });
    return bytes;
}

// Every test here runs on a JanelaTeste built with desktop_bal.ini.
class Desktop : public JanelaTeste {
protected:
    Desktop() : JanelaTeste("desktop_bal.ini") {}
    void SetUp() override {
        // The separator is set before the base SetUp runs. The scale test's expected weight
        // "2.500" depends on '.' being in force.
        nerra::scale::SetDecimalSeparator('.');
        JanelaTeste::SetUp();
    }
};

// ---- The printer dialog of a label job ----------------------------------------------------------

TEST_F(Desktop, EtiquetaNoDialogoEmPortuguesVaiParaASegundaFila) {
    TForm1& f = Criar();
    // The dialog opens on the current printer, the first of its list; the person takes the second.
    nerra::device::TPrintSystem::Instance().SelectPrinter("Cupom");
    // Snapshots of both queues: the new Etiqueta job is told apart by name, and Cupom must end
    // unchanged.
    const QStringList etiquetaAntes = Jobs("Etiqueta"), cupomAntes = Jobs("Cupom");
    bool escolhido = false;
    // This handler plays the person at the print dialog that the imprimirEtiqueta request below
    // opens. Its checks run while that request's job is still in progress.
    QuandoAbrir<QPrintDialog>([&](QPrintDialog* dialogo) {
        const QStringList textos = Textos(dialogo);
        EXPECT_EQ(dialogo->windowTitle(), "Configurar impressora");
        for (const char* esperado : {"Imprimir", "Cancelar", "Impressora", "Propriedades"})
            EXPECT_TRUE(textos.contains(QString::fromUtf8(esperado))) << esperado << " in " << Juntar(textos);
        EXPECT_TRUE(Ingleses(textos).isEmpty()) << Juntar(Ingleses(textos));
        // While the dialog is open, exactly one print job counts as in progress.
        EXPECT_EQ(f.Imprimindo(), 1);

        // «Opções >>» shows copies, range, colour and duplex; «Propriedades» the page and the
        // queue's own options: all in Portuguese.
        QAbstractButton* opcoes = Botao(dialogo, "Opções >>");
        // An ASSERT here returns only from the lambda. escolhido then stays false and the outer
        // wait on it fails the test.
        ASSERT_NE(opcoes, nullptr) << Juntar(textos);
        QTest::mouseClick(opcoes, Qt::LeftButton);
        Pausa(200);
        const QStringList comOpcoes = Textos(dialogo);
        // Expanding the options must add more than five captions to those of the collapsed dialog.
        EXPECT_GT(comOpcoes.size(), textos.size() + 5) << Juntar(comOpcoes);
        EXPECT_TRUE(comOpcoes.contains("Cópias:")) << Juntar(comOpcoes);
        EXPECT_TRUE(Ingleses(comOpcoes).isEmpty()) << Juntar(Ingleses(comOpcoes));
        QStringList textosPropriedades;
        // The predicate keeps the handler off the print dialog that is already open, so it catches
        // only the Propriedades dialog. The handler records that dialog's captions and rejects it.
        QuandoAbrir<QDialog>(
            [&](QDialog* propriedades) {
                textosPropriedades = Textos(propriedades);
                propriedades->reject();
            },
            [dialogo](QDialog* d) { return d != dialogo; });
        QTest::mouseClick(Botao(dialogo, "Propriedades"), Qt::LeftButton);
        EXPECT_TRUE(Esperar([&] { return !textosPropriedades.isEmpty(); }, 5000));
        EXPECT_TRUE(textosPropriedades.contains("Cancelar")) << Juntar(textosPropriedades);
        EXPECT_TRUE(Ingleses(textosPropriedades).isEmpty()) << Juntar(Ingleses(textosPropriedades));

        // The person opens the printer list and takes the second queue.
        auto* impressoras = dialogo->findChild<QComboBox*>(QStringLiteral("printers"));
        // Found by the object name "printers", not by caption.
        ASSERT_NE(impressoras, nullptr);
        ASSERT_EQ(impressoras->count(), 2);
        EXPECT_EQ(impressoras->itemText(0), "Cupom");
        EXPECT_EQ(impressoras->itemText(1), "Etiqueta");
        // SelectPrinter("Cupom") made index 0 current. One Down key then moves to index 1, which
        // is Etiqueta.
        EXPECT_EQ(impressoras->currentIndex(), 0);
        impressoras->setFocus();
        QTest::keyClick(impressoras, Qt::Key_Down);
        EXPECT_EQ(impressoras->currentText(), "Etiqueta");
        QAbstractButton* imprimir = Botao(dialogo, "Imprimir");
        ASSERT_NE(imprimir, nullptr);
        // Set just before the click that accepts the dialog. It tells the outer wait that the
        // handler got past every ASSERT.
        escolhido = true;
        QTest::mouseClick(imprimir, Qt::LeftButton);
    });
    Pedido pedido(porta, "imprimirEtiqueta", kEtiqueta);
    EXPECT_EQ(pedido.Resposta(), kOk);  // answered before anyone chose a printer
    // Both conditions must hold: the handler reached its end, and the in-progress count is back to
    // zero.
    ASSERT_TRUE(Esperar([&] { return escolhido && f.Imprimindo() == 0; }));
    EXPECT_EQ(NovoJob("Etiqueta", etiquetaAntes), QByteArray("A\r\nB\r\n"));
    // Gives a stray job on Cupom time to land before the listing is compared with its snapshot.
    Pausa(300);
    EXPECT_EQ(Jobs("Cupom"), cupomAntes);
}

TEST_F(Desktop, OcupadoTrazODialogoECancelarNaoImprime) {
    TForm1& f = Criar();
    f.MostrarJanela();
    // The browser the person works in, over everything.
    QWidget navegador;
    navegador.setWindowTitle(QStringLiteral("Navegador"));
    navegador.setGeometry(0, 0, 1280, 1024);
    const QStringList etiquetaAntes = Jobs("Etiqueta"), cupomAntes = Jobs("Cupom");
    std::string ocupado;
    bool cancelado = false;
    QuandoAbrir<QPrintDialog>([&](QPrintDialog* dialogo) {
        // The centre is taken before the browser covers it. topLevelAt at that point then tells
        // which window is in front there.
        const QPoint centro = dialogo->frameGeometry().center();
        navegador.show();
        navegador.raise();
        navegador.activateWindow();
        // If the browser never gets on top, the lambda returns early. cancelado stays false and
        // the outer wait fails.
        ASSERT_TRUE(Esperar([&] { return QApplication::topLevelAt(centro) == &navegador; }));

        // A second print while the dialog is open: the busy reply, and the dialog comes forward.
        Pedido segundo(porta, "imprimirEtiqueta", kEtiqueta);
        // Sent from inside the handler, so the reply comes while the first job still holds the
        // dialog open.
        ocupado = segundo.Resposta();
        EXPECT_TRUE(Esperar([&] { return QApplication::topLevelAt(centro) == dialogo; }, 5000));
        EXPECT_TRUE(Esperar([&] { return QApplication::activeWindow() == dialogo; }, 5000));

        QAbstractButton* cancelar = Botao(dialogo, "Cancelar");
        ASSERT_NE(cancelar, nullptr);
        cancelado = true;
        QTest::mouseClick(cancelar, Qt::LeftButton);
    });
    Pedido primeiro(porta, "imprimirEtiqueta", kEtiqueta);
    EXPECT_EQ(primeiro.Resposta(), kOk);
    ASSERT_TRUE(Esperar([&] { return cancelado && f.Imprimindo() == 0; }));
    EXPECT_NE(ocupado.find("Impress\\u00E3o em andamento."), std::string::npos) << ocupado;
    // A longer pause, so a job sent in spite of the cancel would have time to appear in either
    // queue.
    Pausa(500);
    EXPECT_EQ(Jobs("Etiqueta"), etiquetaAntes);
    EXPECT_EQ(Jobs("Cupom"), cupomAntes);

    // The flag is free: the next label is accepted and asks again; Escape cancels it too.
    bool denovo = false;
    // The same flow with the keyboard: Escape on the dialog must end the job without printing,
    // just as Cancelar does.
    QuandoAbrir<QPrintDialog>([&](QPrintDialog* dialogo) {
        denovo = true;
        QTest::keyClick(dialogo, Qt::Key_Escape);
    });
    Pedido terceiro(porta, "imprimirEtiqueta", kEtiqueta);
    EXPECT_EQ(terceiro.Resposta(), kOk);
    ASSERT_TRUE(Esperar([&] { return denovo && f.Imprimindo() == 0; }));
    Pausa(300);
    EXPECT_EQ(Jobs("Etiqueta"), etiquetaAntes);
}

// ---- The timesheet preview ---------------------------------------------------------------------

TEST_F(Desktop, EspelhoDePontoNaPreviaExportaPdfEFecha) {
    TForm1& f = Criar();
    // Target of the export. Its directory is created here, before the file dialog is asked to save
    // into it.
    const QString pdf = pasta.filePath("exportado/espelho.pdf");
    QDir().mkpath(pasta.filePath("exportado"));
    bool fechada = false;
    QuandoAbrir<QPrintPreviewDialog>([&](QPrintPreviewDialog* previa) {
        EXPECT_EQ(previa->windowTitle(), "Espelho de Ponto");
        EXPECT_EQ(f.Imprimindo(), 1);
        const QStringList textos = Textos(previa);
        for (const char* esperado : {"Imprimir", "Exportar PDF"})
            EXPECT_TRUE(textos.contains(QString::fromUtf8(esperado))) << esperado << " in " << Juntar(textos);
        EXPECT_TRUE(Ingleses(textos).isEmpty()) << Juntar(Ingleses(textos));

        // Page set-up, from the preview's tool bar, speaks Portuguese as well.
        const QString configurar = QCoreApplication::translate("QPrintPreviewDialog", "Page setup");
        EXPECT_NE(configurar, "Page setup");
        QAction* acaoConfigurar = nullptr;
        // If several actions share the caption, the last one found is used.
        for (QAction* a : previa->findChildren<QAction*>())
            if (a->text() == configurar) acaoConfigurar = a;
        ASSERT_NE(acaoConfigurar, nullptr) << Juntar(textos);
        bool configurada = false;
        QuandoAbrir<QPageSetupDialog>([&](QPageSetupDialog* pagina) {
            const QStringList textosPagina = Textos(pagina);
            EXPECT_TRUE(textosPagina.contains("Cancelar")) << Juntar(textosPagina);
            // Checked directly, because "Margins" and "Width:" are not in kIngles.
            for (const char* ingles :
                 {"Paper", "Orientation", "Margins", "Portrait", "Landscape", "Width:", "Cancel"})
                EXPECT_FALSE(textosPagina.contains(QString::fromLatin1(ingles)))
                    << ingles << " in " << Juntar(textosPagina);
            configurada = true;
            pagina->reject();
        });
        acaoConfigurar->trigger();
        EXPECT_TRUE(Esperar([&] { return configurada; }));

        bool salvo = false;
        QuandoAbrir<QFileDialog>([&](QFileDialog* arquivo) {
            const QStringList textosArquivo = Textos(arquivo);
            EXPECT_EQ(arquivo->windowTitle(), "Exportar PDF");
            EXPECT_TRUE(textosArquivo.contains("Salvar")) << Juntar(textosArquivo);
            EXPECT_TRUE(textosArquivo.contains("Cancelar")) << Juntar(textosArquivo);
            EXPECT_TRUE(Ingleses(textosArquivo).isEmpty()) << Juntar(Ingleses(textosArquivo));
            // The name field is reached by its object name "fileNameEdit".
            auto* nome = arquivo->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(nome, nullptr);
            nome->selectAll();
            // chopped(4) drops ".pdf", so ".../exportado/espelho" is typed. The file then checked
            // is the full path ending in .pdf.
            QTest::keyClicks(nome, pdf.chopped(4));  // the dialog adds ".pdf"
            salvo = true;
            QTest::keyClick(nome, Qt::Key_Return);
        });
        // The export button is found through the objectName of its default action,
        // actionExportarPdf, not through its caption.
        QToolButton* exportar = nullptr;
        for (auto* b : previa->findChildren<QToolButton*>())
            if (b->defaultAction() && b->defaultAction()->objectName() == "actionExportarPdf") exportar = b;
        ASSERT_NE(exportar, nullptr);
        QTest::mouseClick(exportar, Qt::LeftButton);
        // The handler stays in the preview until the file exists on disk. Only then does it close
        // the preview.
        EXPECT_TRUE(Esperar([&] { return salvo && QFile::exists(pdf); }));
        EXPECT_EQ(f.Imprimindo(), 1);  // the job lasts while the preview is open
        fechada = true;
        previa->close();
    });
    // Two employees, in a fixed order. The text read back from the PDF must keep that order.
    Pedido pedido(porta, "imprimirEspelhoPonto",
                  Percentual("{\"COLABORADORES\":[{\"NOME\":\"Ana Souza\",\"CODIGO\":\"101\"},"
                             "{\"NOME\":\"Bruno Lima\",\"CODIGO\":\"202\"}]}"));
    EXPECT_EQ(pedido.Resposta(), kOk);
    // A longer limit than the other waits, since the wait covers the preview, the page set-up, the
    // export and the close.
    ASSERT_TRUE(Esperar([&] { return fechada && f.Imprimindo() == 0; }, 30000));

    // The exported file is the report, as another program reads it.
    QProcess texto;
    // With "-" as output, pdftotext writes the extracted text to standard output, and it is read
    // from there.
    texto.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(texto.waitForFinished(15000));
    const QString conteudo = QString::fromUtf8(texto.readAllStandardOutput());
    EXPECT_TRUE(conteudo.contains("Ana Souza")) << conteudo.toStdString();
    EXPECT_TRUE(conteudo.contains("Bruno Lima")) << conteudo.toStdString();
    // Ana Souza must come before Bruno Lima, the order of COLABORADORES in the request.
    EXPECT_LT(conteudo.indexOf("Ana Souza"), conteudo.indexOf("Bruno Lima"));
}

// ---- The notification area ----------------------------------------------------------------------

TEST_F(Desktop, IconeDaBandejaMenuMostraEOcultaAJanela) {
    BandejaX bandeja;
    // The test goes on only once Qt reports a tray, so the form is created with one present.
    ASSERT_TRUE(Esperar([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    TForm1& f = Criar();
    Pausa(300);
    // After the pause the form itself is still hidden; only its tray icon is shown.
    EXPECT_FALSE(f.isVisible());  // it lives in the notification area
    ASSERT_TRUE(f.TrayIcon1->isVisible());
    QRect icone;
    // Polled, because the icon's geometry is valid only after the host has docked it.
    ASSERT_TRUE(Esperar([&] {
        icone = f.TrayIcon1->geometry();
        return icone.isValid() && icone.width() > 0;
    }));
    // Docked by the host at the bottom right corner of the screen.
    EXPECT_GT(icone.center().x(), 1280 - 130);
    EXPECT_GT(icone.center().y(), 1024 - 40);

    // Right click: its menu.
    ClicarEm(icone.center(), 3);
    QMenu* menu = f.TrayIcon1->contextMenu();
    ASSERT_TRUE(Esperar([&] { return menu->isVisible(); }));
    QStringList itens;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) itens << a->text();
    EXPECT_EQ(itens, (QStringList{"Abrir", "Fechar"}));
    // front() takes the first of all actions, separators included.
    QAction* abrir = menu->actions().front();
    ClicarEm(menu->mapToGlobal(menu->actionGeometry(abrir).center()));
    ASSERT_TRUE(Esperar([&] { return f.isVisible() && !menu->isVisible(); }));

    // The hide button at the top right.
    ClicarEm(f.btnOcultar->mapToGlobal(f.btnOcultar->rect().center()));
    // Hiding with btnOcultar must unmap the form; the double click below then has to bring it
    // back.
    ASSERT_TRUE(Esperar([&] { return !f.isVisible(); }));

    // A double click on the icon brings it back, in front and with the focus.
    ClicarEm(icone.center(), 1, 2);
    ASSERT_TRUE(Esperar([&] { return f.isVisible() && QApplication::activeWindow() == &f; }));
    // Being the active window is not enough: the form must also be the top window at its own
    // centre.
    EXPECT_EQ(QApplication::topLevelAt(f.frameGeometry().center()), &f);
}

TEST_F(Desktop, SemBandejaAJanelaFicaAberta) {
    // Passes only if no tray host is running at that moment; this is the reverse of the tray
    // test's precondition.
    ASSERT_TRUE(Esperar([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }));
    TForm1& f = Criar();
    // Exposed means the window is actually mapped and drawn, not only marked visible in Qt.
    ASSERT_TRUE(Esperar([&] { return f.isVisible() && f.windowHandle() && f.windowHandle()->isExposed(); }));
    EXPECT_EQ(QApplication::topLevelAt(f.frameGeometry().center()), &f);
    // Mapped on the X server, where any other program sees it.
    const QString achadas =
        Xdotool({"search", "--onlyvisible", "--name", QString::fromLatin1(kTituloServidor)});
    EXPECT_FALSE(achadas.isEmpty());
}

// ---- The scale page -----------------------------------------------------------------------------

TEST_F(Desktop, BalancaAtivaELePesoNoSimulador) {
    // The simulator runs as a separate process. An empty Porta() stops the test before the form is
    // made.
    nerra::test::SimuladorProcesso simulador(NERRA_SCALE_SIM_BIN, "--modelo balToledo --peso 2.5");
    ASSERT_FALSE(simulador.Porta().empty());
    TForm1& f = Criar();
    f.MostrarJanela();
    ASSERT_TRUE(Esperar([&] { return f.windowHandle() && f.windowHandle()->isExposed(); }));

    QTabBar* abas = f.PageControl1->tabBar();
    // Looks up the tab index by its caption, called at once; the result is -1 when no tab has that
    // caption.
    const int balanca = [&] {
        for (int i = 0; i < abas->count(); ++i)
            if (abas->tabText(i) == QString::fromUtf8("Balança")) return i;
        return -1;
    }();
    ASSERT_GE(balanca, 0);
    // Clicks the centre of the tab, so the tab bar's own mouse handling switches the page.
    QTest::mouseClick(abas, Qt::LeftButton, {}, abas->tabRect(balanca).center());
    ASSERT_EQ(f.PageControl1->currentIndex(), balanca);

    // The combo index is set from the enum value balToledo, the same model given to the simulator
    // with --modelo.
    f.cmbBalanca->setCurrentIndex(nerra::scale::balToledo);
    QLineEdit* porta = f.cmbPortaSerial->lineEdit();
    // Select all, then type: the simulator's port replaces whatever text the field held.
    porta->selectAll();
    QTest::keyClicks(porta, QString::fromStdString(simulador.Porta()));
    QTest::mouseClick(f.btnConectar, Qt::LeftButton);
    // On failure the log in Memo1 is printed, since it holds the connection's message.
    ASSERT_TRUE(f.btnLerPeso->isEnabled()) << f.Memo1->toPlainText().toStdString();
    EXPECT_FALSE(f.btnConectar->isEnabled());
    EXPECT_FALSE(f.pnlConfigBalanca->isEnabled());

    QTest::mouseClick(f.btnLerPeso, Qt::LeftButton);
    ASSERT_TRUE(Esperar([&] { return !f.sttPeso->text().isEmpty(); }));
    // The simulator's --peso 2.5, shown with three decimals and the '.' separator set in SetUp.
    EXPECT_EQ(f.sttPeso->text(), "2.500");
    EXPECT_EQ(f.Memo1->toPlainText(), "Leitura OK !");
    EXPECT_EQ(f.sttResposta->text(), "#2 0 2 5 0 0 #3 ");

    QTest::mouseClick(f.btnDesconectar, Qt::LeftButton);
    EXPECT_TRUE(f.btnConectar->isEnabled());
    EXPECT_FALSE(f.btnLerPeso->isEnabled());

    // A serial port this machine does not have (COM20 is /dev/ttyS19): the error in a message
    // box, and the page stays as it was.
    if (QFile::exists("/dev/ttyS19")) GTEST_SKIP() << "this machine has a /dev/ttyS19";
    porta->selectAll();
    QTest::keyClicks(porta, "COM20");
    QString mensagem;
    QStringList textos;
    QuandoAbrir<QMessageBox>([&](QMessageBox* caixa) {
        mensagem = caixa->text();
        textos = Textos(caixa);
        // Return dismisses the box, so the click on btnConectar can return and the checks after it
        // can run.
        QTest::keyClick(caixa, Qt::Key_Return);
    });
    QTest::mouseClick(f.btnConectar, Qt::LeftButton);
    EXPECT_TRUE(Esperar([&] { return !mensagem.isEmpty(); }, 5000));
    // Besides its message, the box must show the server's title among its texts.
    EXPECT_TRUE(textos.contains(QString::fromLatin1(kTituloServidor))) << Juntar(textos);
    EXPECT_EQ(mensagem, QString::fromUtf8("Porta COM20 não encontrada"));
    EXPECT_TRUE(Ingleses(textos).isEmpty()) << Juntar(Ingleses(textos));
    EXPECT_TRUE(f.btnConectar->isEnabled());
    EXPECT_FALSE(f.btnLerPeso->isEnabled());
}

}  // namespace

// ---- The web engine of the client-print window ---------------------------------------------------

#ifdef NERRA_HAS_CLIENTPRINT
// Its page menu (right click on the page) speaks Portuguese though Qt ships no catalogue for it.
TEST(MotorWeb, MenuDaPaginaEmPortugues) {
    QWebEnginePage pagina;
    // Each web action paired with the Portuguese caption its menu entry must carry.
    const struct {
        QWebEnginePage::WebAction acao;
        const char* texto;
    } casos[] = {{QWebEnginePage::Back, "Voltar"},
                 {QWebEnginePage::Reload, "Recarregar"},
                 {QWebEnginePage::Copy, "Copiar"},
                 {QWebEnginePage::SelectAll, "Selecionar tudo"},
                 {QWebEnginePage::CopyLinkToClipboard, "Copiar endereço do link"},
                 {QWebEnginePage::ViewSource, "Exibir código-fonte da página"}};
    for (const auto& c : casos)
        EXPECT_EQ(pagina.action(c.acao)->text(), QString::fromUtf8(c.texto)) << c.texto;
}
#endif

// ---- The program itself, as a user starts it on a desktop --------------------------------------

class ProgramaNaTela : public Desktop {
protected:
    void SetUp() override {
        Desktop::SetUp();
        // bin/Relatorios is created beside the copied program, in the fresh folder of each test.
        QDir(pasta.path()).mkpath("bin/Relatorios");  // portable: settings beside the program
        QDir(pasta.path()).mkpath("run");
        // Owner-only permissions (0700) on the folder used below as XDG_RUNTIME_DIR, which is what
        // Qt expects of that directory.
        QFile::setPermissions(pasta.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        programa = pasta.filePath("bin/NerraWebDevices");
        // QFile::copy does not overwrite, so this relies on a fresh pasta for each test.
        ASSERT_TRUE(QFile::copy(NERRA_PROGRAMA, programa));
        // This process's environment, already changed by main: LANG=C, and no D-Bus or Wayland
        // variables.
        ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.remove("QT_QPA_PLATFORM");  // a desktop: DISPLAY is set
        ambiente.insert("XDG_RUNTIME_DIR", pasta.filePath("run"));
        // The program listens on the fixture's port, so Pedido and HttpGet reach it.
        ambiente.insert("NERRA_HTTP_PORT", QString::number(porta));
    }
    void TearDown() override {
        // Stops whichever of the two processes still runs: terminate, kill after five seconds
        // without exit, then a short wait. No program is left running past the test.
        for (QProcess* p : {&servidor, &segunda}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(5000)) p->kill();
            p->waitForFinished(2000);
        }
        Desktop::TearDown();
    }
    // Each start uses the prepared environment and runs from pasta, next to bin, run and home.
    void Iniciar(QProcess& p) {
        p.setProcessEnvironment(ambiente);
        p.setWorkingDirectory(pasta.path());
        p.start(programa, {});
        ASSERT_TRUE(p.waitForStarted(5000));
    }
    bool Ouvindo() {
        // Ends the wait as soon as "/" answers with anything or the process has died. The result
        // is true only if the process still runs, so an early exit returns false at once.
        return Esperar([this] {
                   return !HttpGet(porta, "/").empty() || servidor.state() == QProcess::NotRunning;
               }) &&
               servidor.state() == QProcess::Running;
    }
    // Mapped windows of any program with this title, as X reports them.
    QStringList Janelas(const QString& titulo) {
        // The title is escaped and anchored, so only exact matches count. The output is split into
        // one window id per line.
        return Xdotool({"search", "--onlyvisible", "--name", "^" + QRegularExpression::escape(titulo) + "$"})
            .split('\n', Qt::SkipEmptyParts);
    }
    // The text of an X window as tesseract reads it from the screen (enlarged: dialog fonts are small).
    QString LerJanela(const QString& id) {
        QRect g;
        // With --shell, xdotool prints KEY=value lines; only X, Y, WIDTH and HEIGHT are used, and
        // other lines are ignored.
        for (const QString& linha : Xdotool({"getwindowgeometry", "--shell", id}).split('\n')) {
            const QStringList kv = linha.split('=');
            if (kv.size() != 2) continue;
            if (kv[0] == "X") g.moveLeft(kv[1].toInt());
            if (kv[0] == "Y") g.moveTop(kv[1].toInt());
            if (kv[0] == "WIDTH") g.setWidth(kv[1].toInt());
            if (kv[0] == "HEIGHT") g.setHeight(kv[1].toInt());
        }
        // Window 0 grabs from the whole screen, so the shot is whatever is shown in that
        // rectangle.
        const QPixmap tela =
            QGuiApplication::primaryScreen()->grabWindow(0, g.x(), g.y(), g.width(), g.height());
        const QString png = pasta.filePath("janela.png");
        // Enlarged three times in each direction; a 400x300 window becomes 1200x900 before OCR.
        tela.scaled(tela.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(png);
        QProcess ocr;
        ocr.start("tesseract", {png, "stdout", "-l", "por"});
        // On timeout the text is empty, so every "contains" check on it fails.
        if (!ocr.waitForFinished(60000)) return {};
        return QString::fromUtf8(ocr.readAllStandardOutput());
    }

    // A key pressed on the keyboard while that window has the focus.
    void Tecla(const QString& id, const QString& tecla) {
        // --sync waits until the window really has the focus before the key is sent.
        Xdotool({"windowfocus", "--sync", id});
        Xdotool({"key", tecla});
    }

    QString programa;
    QProcessEnvironment ambiente;
    // servidor is the program under test; segunda is a second start of the same program.
    QProcess servidor, segunda;
};

TEST_F(ProgramaNaTela, SemBandejaMostraAJanelaEODialogoFalaPortugues) {
    const QStringList etiquetaAntes = Jobs("Etiqueta"), cupomAntes = Jobs("Cupom");
    // Only the child process gets an English LANG; the dialog must still read Portuguese.
    ambiente.insert("LANG", "en_US.UTF-8");  // the system's language does not matter
    Iniciar(servidor);
    ASSERT_TRUE(Ouvindo()) << servidor.readAllStandardError().toStdString();
    EXPECT_TRUE(Esperar([&] { return !Janelas(kTituloServidor).isEmpty(); }));

    Pedido pedido(porta, "imprimirEtiqueta", kEtiqueta);
    EXPECT_EQ(pedido.Resposta(), kOk);
    QStringList dialogo;
    // The lambda stores the latest list of ids, so its first id is the dialog's window.
    ASSERT_TRUE(Esperar([&] { return !(dialogo = Janelas("Configurar impressora")).isEmpty(); }));
    Pausa(500);
    const QString lido = LerJanela(dialogo.front());
    for (const char* palavra : {"Impressora", "Propriedades", "Localização", "Opções", "Cancelar"})
        EXPECT_TRUE(lido.contains(QString::fromUtf8(palavra), Qt::CaseInsensitive)) << palavra << " in:\n"
                                                                                    << lido.toStdString();
    // "Cancel" carries a line end because it is a prefix of "Cancelar", which must be present.
    for (const char* ingles : {"Name:", "Location:", "Type:", "Properties", "Options", "Cancel\n"})
        EXPECT_FALSE(lido.contains(QString::fromLatin1(ingles))) << ingles << " in:\n" << lido.toStdString();

    // A second request while it is open is refused; Escape cancels; nothing is printed and the
    // next request is accepted.
    Pedido ocupado(porta, "imprimirEtiqueta", kEtiqueta);
    EXPECT_NE(ocupado.Resposta().find("Impress\\u00E3o em andamento."), std::string::npos);
    Tecla(dialogo.front(), "Escape");
    ASSERT_TRUE(Esperar([&] { return Janelas("Configurar impressora").isEmpty(); }));
    // The job ends a moment after its dialog is gone; then the flag is free again.
    std::string depois;
    // Up to 50 tries, 100 apart, about five seconds in all; the loop stops at the first kOk. The
    // accepted request opens a new dialog.
    for (int tentativa = 0; tentativa < 50 && depois != kOk; ++tentativa) {
        if (tentativa > 0) Pausa(100);
        depois = Pedido(porta, "imprimirEtiqueta", kEtiqueta).Resposta();
    }
    EXPECT_EQ(depois, kOk);
    ASSERT_TRUE(Esperar([&] { return !(dialogo = Janelas("Configurar impressora")).isEmpty(); }));
    Tecla(dialogo.front(), "Escape");
    ASSERT_TRUE(Esperar([&] { return Janelas("Configurar impressora").isEmpty(); }));
    Pausa(500);
    EXPECT_EQ(Jobs("Etiqueta"), etiquetaAntes);
    EXPECT_EQ(Jobs("Cupom"), cupomAntes);
}

// With a tray, the program stays hidden in it, and a second start must show the first one's
// window.
TEST_F(ProgramaNaTela, ComBandejaFicaOcultoESegundaPartidaMostra) {
    BandejaX bandeja;
    ASSERT_TRUE(Esperar([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    Iniciar(servidor);
    ASSERT_TRUE(Ouvindo()) << servidor.readAllStandardError().toStdString();
    Pausa(500);
    // With a tray present, no window with the server's title is mapped.
    EXPECT_TRUE(Janelas(kTituloServidor).isEmpty());
    // Its icon is docked in the host's panel: a window of the program inside the tray's.
    const QStringList painel = Janelas("panel");
    ASSERT_EQ(painel.size(), 1);
    QString arvore;
    EXPECT_TRUE(Esperar(
        [&] {
            QProcess xwininfo;
            // xwininfo -tree lists the panel's child windows with their class names. The program's
            // class pair among them shows that its icon is docked.
            xwininfo.start("xwininfo", {"-tree", "-id", painel.front()});
            xwininfo.waitForFinished(5000);
            arvore = QString::fromUtf8(xwininfo.readAllStandardOutput());
            return arvore.contains("(\"NerraWebDevices\" \"NerraWebDevices\")");
        },
        5000))
        << arvore.toStdString();

    // The second start must end by itself with code 0 within ten seconds, and the first instance's
    // window must then appear.
    Iniciar(segunda);
    ASSERT_TRUE(segunda.waitForFinished(10000));
    EXPECT_EQ(segunda.exitCode(), 0);
    EXPECT_TRUE(Esperar([&] { return !Janelas(kTituloServidor).isEmpty(); }));
}

#ifdef NERRA_HAS_CLIENTPRINT
// A clientprint: link: the page loads in the program's browser window, and its printer dialog
// asks in Portuguese; Enter takes the current queue.
TEST_F(ProgramaNaTela, ClientPrintPerguntaAImpressoraEmPortugues) {
    TServidorPaginas paginas;
    paginas.Html("/a", "<html><body><pre>A</pre></body></html>");
    paginas.Html("/b", "<html><body><pre>Etiqueta B</pre></body></html>");
    QDir(pasta.path()).mkpath("home/Nerra");
    // HOME is moved into pasta, with home/Nerra already made.
    ambiente.insert("HOME", pasta.filePath("home"));
    ambiente.insert("LANG", "en_US.UTF-8");
    const QStringList etiquetaAntes = Jobs("Etiqueta");
    servidor.setProcessEnvironment(ambiente);
    servidor.setWorkingDirectory(pasta.path());
    // The single argument is the clientprint link built from both page URLs. The job captured
    // later holds the text of /b.
    servidor.start(programa, {"clientprint:URL2=" + paginas.Url("/a") + "?" + paginas.Url("/b")});
    ASSERT_TRUE(servidor.waitForStarted(5000));

    QStringList dialogo;
    // A long limit, because the web engine loads the page before the print dialog appears.
    ASSERT_TRUE(Esperar([&] { return !(dialogo = Janelas("Imprimir")).isEmpty(); }, 60000))
        << servidor.readAllStandardError().toStdString();
    Pausa(500);
    const QString lido = LerJanela(dialogo.front());
    for (const char* palavra : {"Impressora", "Propriedades", "Localização", "Opções", "Cancelar"})
        EXPECT_TRUE(lido.contains(QString::fromUtf8(palavra), Qt::CaseInsensitive)) << palavra << " in:\n"
                                                                                    << lido.toStdString();
    for (const char* ingles : {"Name:", "Location:", "Type:", "Properties", "Options", "Cancel\n"})
        EXPECT_FALSE(lido.contains(QString::fromLatin1(ingles))) << ingles << " in:\n" << lido.toStdString();

    // Return accepts the dialog with the current queue. The captured job is /b's <pre> text with a
    // CR LF added.
    Tecla(dialogo.front(), "Return");
    EXPECT_EQ(NovoJob("Etiqueta", etiquetaAntes), QByteArray("Etiqueta B\r\n"));
    // After printing, the program exits by itself with code 0.
    EXPECT_TRUE(Esperar([&] { return servidor.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(servidor.exitCode(), 0);
}
#endif

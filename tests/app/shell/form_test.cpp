/*
 * These tests cover the server window and the helpers it shows. They check the display conversions
 * and messages, the [PATH] settings file on first start and on later reads and saves, and the HTTP
 * listener's buttons and its errors when the port is taken or invalid. They also drive the scale
 * page against a pseudo-terminal scale, turn the scale on and off and print through REST calls,
 * check that a second start reaches the first instance, and make print calls while a modal dialog
 * holds the main thread. The JanelaServidor fixture fixes the decimal separator before the base
 * fixture picks the port and log. Its helpers fill in the scale page and send REST GETs while the
 * main thread serves events.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "AppTestSupport.h"
#include "JanelaTeste.h"
#include "app/shell/Form1.h"
#include "app/shell/ShellEnvironment.h"
#include "app/shell/SingleInstance.h"
#include "rest/NerraHttpHost.h"
#include "rest/NerraPrintJobs.h"
#include "scale/BalancaPty.h"
#include "scale/NerraBAL.h"
#include "scale/NerraBALTexto.h"

using namespace nerra::app;
using namespace nerra::app::test;
using nerra::test::BalancaPty;

namespace {

// These are the framing bytes the pseudo-terminal scale puts around each weight reply.
const std::string STX = "\x02", ETX = "\x03";

// Runs the event loop for a while; the loop goes idle in between, as a running program does.
void Rodar(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class JanelaServidor : public JanelaTeste {
protected:
    void SetUp() override {
        App();
        // The decimal separator is global, and the expected texts such as "0.100" use a dot.
        nerra::scale::SetDecimalSeparator('.');
        JanelaTeste::SetUp();
    }
    void EscreverConfiguracao(const QByteArray& conteudo) {
        QFile f(Arquivo());
        f.open(QIODevice::WriteOnly);
        f.write(conteudo);
    }
    QByteArray LerArquivo(const QString& nome) const {
        QFile f(nome);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // The scale page set for a pseudo-terminal scale of the given model.
    void PrepararBalanca(nerra::scale::TNerraBALModelo modelo, const std::string& portaSerial) {
        // The combo index is taken from the model value, so the combo's items must stay in the
        // order of the model enum.
        form->cmbBalanca->setCurrentIndex(modelo);
        form->cmbPortaSerial->setEditText(QString::fromStdString(portaSerial));
        // A 400 ms timeout keeps reads from a silent scale short.
        form->edtTimeOut->setText("400");
    }
    // The default argument is "{}" percent-encoded. Only the body of the reply is returned.
    std::string Rest(const std::string& metodo, const std::string& argumento = "%7B%7D") {
        const int p = porta;
        return Corpo(EnquantoServe([p, metodo, argumento] {
            return HttpGet(p, "/datasnap/rest/TServerMethods1/" + metodo + "/" + argumento);
        }));
    }
};

}  // namespace

TEST(Exibicao, ConverteFormataEMensagens) {
    // Control bytes become "#" plus their decimal code, and each unit is followed by a blank: STX
    // "1." ETX gives "#2 1 . #3 ".
    EXPECT_EQ(Converte(QString::fromLatin1("\x02"
                                           "1."
                                           "\x03")),
              "#2 1 . #3 ");
    EXPECT_EQ(Converte("AB\r"), "A B #13 ");
    // Quote marks and the backtick become codes (#34, #39, #96), and so do DEL (#127) and ç
    // (#231). A blank stays a blank with its own blank after it, hence the three spaces after "~".
    EXPECT_EQ(Converte(QString::fromUtf8("\"'`~ !#&(_a\x7F\xC3\xA7")),
              "#34 #39 #96 ~   ! # & ( _ a #127 #231 ");

    nerra::scale::SetDecimalSeparator('.');
    EXPECT_EQ(FormatarPeso(0.1), "0.100");
    EXPECT_EQ(FormatarPeso(0), "0.000");
    EXPECT_EQ(FormatarPeso(-2), "-2.000");
    // Three decimals, rounded: 1234.5678 gives "1234.568".
    EXPECT_EQ(FormatarPeso(1234.5678), "1234.568");
    // The separator is set back to '.' afterwards because it is shared by the tests that follow.
    nerra::scale::SetDecimalSeparator(',');
    EXPECT_EQ(FormatarPeso(12.25), "12,250");
    nerra::scale::SetDecimalSeparator('.');

    struct Caso {
        double peso, ultimo;
        const char* texto;
    };
    // Zero and negative weights select messages. -0.5 is cut to 0 and so gives the same TimeOut
    // text as 0.
    const Caso casos[] = {
        {0.1, 0.1, "Leitura OK !"},
        {0, 0, "TimeOut !\r\nColoque o produto sobre a Balança!"},
        {-1, -1, "Peso Instavel ! \r\nTente Nova Leitura"},
        {-2, -2, "Peso Negativo !"},
        {-10, -10, "Sobrepeso !"},
        {-9, -9, ""},  // a failed read leaves Memo1 as it was
        {-0.5, -0.5, "TimeOut !\r\nColoque o produto sobre a Balança!"},  // cut towards zero
    };
    for (const Caso& c : casos)
        EXPECT_EQ(MensagemDaLeitura(c.peso, c.ultimo), QString::fromUtf8(c.texto)) << c.peso;
}

TEST_F(JanelaServidor, PrimeiraPartidaGravaConfiguracaoEEscuta) {
    TForm1& f = Criar();
    // The first start writes thirteen [PATH] keys with their defaults and "\r\n" line ends.
    EXPECT_EQ(
        LerArquivo(Arquivo()),
        "[PATH]\r\nBalanca=0\r\nHandShaking=0\r\nParity=0\r\nStopBits=0\r\nDataBits=8\r\nBaudRate=9600\r\n"
        "PortaSerial=COM1\r\nLog=BalLog.txt\r\nMonitorar=0\r\nTimeOut=2000\r\nDrivePrint=-1\r\n"
        "PageCodPrint=-1\r\n");
    EXPECT_TRUE(f.Servidor().Active());
    EXPECT_NE(Corpo(HttpGet(porta, "/")).find("NerraWeb"), std::string::npos);

    EXPECT_EQ(f.windowTitle(), "NerraWebDevices APP-SERVER");
    EXPECT_EQ(f.size(), QSize(460, 400));
    EXPECT_TRUE(f.windowFlags() & Qt::FramelessWindowHint);
    ASSERT_EQ(f.PageControl1->count(), 5);
    EXPECT_EQ(f.PageControl1->tabText(0), "Servidor");
    EXPECT_EQ(f.PageControl1->tabText(1), QString::fromUtf8("Balança"));
    EXPECT_EQ(f.PageControl1->tabText(2), "TabSheet3");
    EXPECT_EQ(f.PageControl1->tabText(3), "Acesso");
    EXPECT_EQ(f.PageControl1->tabText(4), "Atividade");
    EXPECT_EQ(f.PageControl1->currentIndex(), 0);
    EXPECT_EQ(f.cbxModelo->count(), 13);
    EXPECT_EQ(f.cbxModelo->itemText(12), "ppExterno");
    EXPECT_EQ(f.cbxPagCodigo->count(), 7);
    EXPECT_EQ(f.cbxPagCodigo->itemText(6), "pc1252");
    EXPECT_EQ(f.cmbBalanca->count(), 31);
    EXPECT_EQ(f.cmbBalanca->itemText(30), "balWeightechWT27R_ETH");
    EXPECT_EQ(f.cmbStopBits->count(), 4);
    // The port field shows the port that the fixture put in NERRA_HTTP_PORT.
    EXPECT_EQ(f.EditPort->text().toInt(), porta);
    EXPECT_FALSE(f.btnDesconectar->isEnabled());
    EXPECT_FALSE(f.btnLerPeso->isEnabled());

    // Both pages, for a look by eye.
    for (int pagina : {0, 1}) {
        f.PageControl1->setCurrentIndex(pagina);
        f.grab().save(QStringLiteral("/tmp/nerra-form1-pagina%1.png").arg(pagina));
    }
}

TEST_F(JanelaServidor, LeConfiguracaoExistente) {
    // Balanca=99 is out of the combo's range and leaves it with no selection. "\n" and "\r\n"
    // lines read the same. DrivePrint=1 and PageCodPrint=2 select ppEscPosEpson and pc850.
    EscreverConfiguracao(
        "[PATH]\r\nBalanca=99\r\nParity=2\nDataBits=7\nPortaSerial=/dev/ttyUSB0\n"
        "Monitorar=1\nDrivePrint=1\nPageCodPrint=2\n");
    TForm1& f = Criar();
    EXPECT_EQ(f.cmbBalanca->currentIndex(), -1);
    EXPECT_EQ(f.cmbParity->currentText(), "even");
    EXPECT_EQ(f.cmbDataBits->currentText(), "7");
    EXPECT_EQ(f.cmbBaudRate->currentText(), "");  // missing key: empty box
    EXPECT_EQ(f.cmbPortaSerial->currentText(), "/dev/ttyUSB0");
    EXPECT_EQ(f.edtTimeOut->text(), "2000");
    EXPECT_TRUE(f.chbMonitorar->isChecked());
    EXPECT_EQ(f.cbxModelo->currentText(), "ppEscPosEpson");
    EXPECT_EQ(f.cbxPagCodigo->currentText(), "pc850");

    // "Ativar" without a baud rate fails on the integer conversion; the buttons stay.
    f.btnConectar->click();
    EXPECT_TRUE(f.btnConectar->isEnabled());
    EXPECT_FALSE(f.Balanca().Ativo());

    // "Salvar" writes what the controls hold.
    f.cmbBaudRate->setCurrentText("4800");
    f.edtTimeOut->setText("900");
    // Saving writes the combo's index, so the unselected scale model is stored as -1.
    f.SpeedButton1->click();
    const auto lida = TConfiguracaoServidor::Ler(Arquivo());
    EXPECT_EQ(lida.Balanca, -1);
    EXPECT_EQ(lida.BaudRate, "4800");
    EXPECT_EQ(lida.TimeOut, "900");
    EXPECT_TRUE(lida.Monitorar);
}

TEST_F(JanelaServidor, BotoesDoServidorAcompanhamOEstado) {
    TForm1& f = Criar();
    // The buttons follow the server state only once the loop has run.
    Rodar(20);
    EXPECT_FALSE(f.ButtonStart->isEnabled());
    EXPECT_TRUE(f.ButtonStop->isEnabled());

    f.ButtonStop->click();
    Rodar(20);
    EXPECT_FALSE(f.Servidor().Active());
    EXPECT_TRUE(f.ButtonStart->isEnabled());
    EXPECT_TRUE(f.EditPort->isEnabled());
    EXPECT_FALSE(f.ButtonStop->isEnabled());
    // With nothing listening, HttpGet returns an empty string.
    EXPECT_EQ(HttpGet(porta, "/"), "");

    f.ButtonStart->click();
    Rodar(20);
    EXPECT_TRUE(f.Servidor().Active());
    EXPECT_FALSE(f.ButtonStart->isEnabled());
    EXPECT_NE(HttpGet(porta, "/").find("200 OK"), std::string::npos);
}

TEST_F(JanelaServidor, PortaOcupadaOuInvalidaDeixaServidorParado) {
    // Another program holds the port.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(porta));
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 1);
    {
        TForm1& f = Criar();
        EXPECT_FALSE(f.Servidor().Active());
        Rodar(10);
        EXPECT_TRUE(f.ButtonStart->isEnabled());
        // The window says why, naming the port; so does the answer to a later start.
        const QString motivo = QStringLiteral("não foi possível ouvir na porta %1: ").arg(porta);
        EXPECT_TRUE(f.lblEstadoServidor->text().contains(motivo))
            << f.lblEstadoServidor->text().toStdString();
        EXPECT_TRUE(f.EstadoDoServidor().startsWith(QStringLiteral("parado=") + motivo));
        ::close(fd);
        // Once the socket is closed, the same button succeeds on the same port.
        f.ButtonStart->click();  // "Iniciar" tries again
        EXPECT_TRUE(f.Servidor().Active());
        Rodar(10);
        // No Enderecos are set, so the listener binds 0.0.0.0.
        EXPECT_EQ(f.lblEstadoServidor->text().section(u'\n', 0, 0),
                  QStringLiteral("Ouvindo em http://0.0.0.0:%1").arg(porta));
        EXPECT_EQ(f.EstadoDoServidor(), QStringLiteral("porta=%1").arg(porta));
    }
    form.reset();
    // An out-of-range, zero, non-numeric or negative port each leaves the server stopped. Only
    // "70000" is checked in the log.
    for (const char* texto : {"70000", "0", "abc", "-5"}) {
        qputenv("NERRA_HTTP_PORT", texto);
        EXPECT_FALSE(Criar().Servidor().Active()) << texto;
        form.reset();
    }
    EXPECT_NE(LerArquivo(pasta.filePath("NerraWebDevices.log")).indexOf("70000"), -1);
}

TEST_F(JanelaServidor, TimeOutAceitaSoDigitos) {
    TForm1& f = Criar();
    f.edtTimeOut->clear();
    // Only the digits of "1a2-b 3." get in, giving "123".
    QTest::keyClicks(f.edtTimeOut, "1a2-b 3.");
    EXPECT_EQ(f.edtTimeOut->text(), "123");
    QTest::keyClick(f.edtTimeOut, Qt::Key_Backspace);
    EXPECT_EQ(f.edtTimeOut->text(), "12");
}

TEST_F(JanelaServidor, PaginaBalancaComBalancaNoPseudoTerminal) {
    TForm1& f = Criar();
    // The scale answers each read with the next reply in turn: a weight, silence, then an unstable
    // frame.
    BalancaPty balanca{{STX + "00.100" + ETX, "", STX + "IIIII" + ETX}};
    PrepararBalanca(nerra::scale::balFilizola, balanca.Porta());
    f.btnConectar->click();
    ASSERT_TRUE(f.Balanca().Ativo());
    EXPECT_FALSE(f.btnConectar->isEnabled());
    EXPECT_FALSE(f.pnlConfigBalanca->isEnabled());
    EXPECT_TRUE(f.btnDesconectar->isEnabled());
    EXPECT_TRUE(f.btnLerPeso->isEnabled());
    EXPECT_EQ(f.Balanca().Device().Porta(), balanca.Porta());

    f.btnLerPeso->click();
    EXPECT_EQ(f.sttPeso->text(), "0.100");
    // The raw reply is shown through Converte, one unit per code.
    EXPECT_EQ(f.sttResposta->text(), "#2 0 0 . 1 0 0 #3 ");
    EXPECT_EQ(f.Memo1->toPlainText(), "Leitura OK !");

    f.btnLerPeso->click();  // silent scale: a failed read leaves the message
    EXPECT_EQ(f.Balanca().UltimoPesoLido(), -9);
    EXPECT_EQ(f.Memo1->toPlainText(), "Leitura OK !");

    f.btnLerPeso->click();
    // The memo holds "\n" where the message has "\r\n".
    EXPECT_EQ(f.Memo1->toPlainText(), "Peso Instavel ! \nTente Nova Leitura");

    // "Ativar" while active activates again with the current settings.
    f.btnConectar->setEnabled(true);
    f.btnConectar->click();
    EXPECT_TRUE(f.Balanca().Ativo());

    f.btnDesconectar->click();
    EXPECT_FALSE(f.Balanca().Ativo());
    EXPECT_TRUE(f.btnConectar->isEnabled());
    EXPECT_TRUE(f.pnlConfigBalanca->isEnabled());
    EXPECT_FALSE(f.btnLerPeso->isEnabled());
    // A relative log name is resolved in the settings folder.
    EXPECT_TRUE(QFile::exists(pasta.filePath("BalLog.txt")));  // relative log name: settings folder
}

TEST_F(JanelaServidor, ModeloGenericoSemPosicoesLeZero) {
    TForm1& f = Criar();
    // The generic model is left with no positions set, so even a reply with a weight reads as zero
    // and gives the TimeOut message.
    BalancaPty balanca{{"ST,GS,+0001.250kg\r\n"}};
    PrepararBalanca(nerra::scale::balGenerica, balanca.Porta());
    f.btnConectar->click();
    ASSERT_TRUE(f.Balanca().Ativo());
    f.btnLerPeso->click();
    EXPECT_EQ(f.sttPeso->text(), "0.000");
    EXPECT_EQ(f.Memo1->toPlainText(), QString::fromUtf8("TimeOut !\nColoque o produto sobre a Balança!"));
}

TEST_F(JanelaServidor, PortaDaBalancaInexistente) {
    TForm1& f = Criar();
    PrepararBalanca(nerra::scale::balFilizola, "COM99");
    f.btnConectar->click();
    EXPECT_FALSE(f.Balanca().Ativo());
    EXPECT_TRUE(f.btnConectar->isEnabled());
    EXPECT_FALSE(f.btnLerPeso->isEnabled());
}

TEST_F(JanelaServidor, MonitoramentoPeloTimerDaJanela) {
    TForm1& f = Criar();
    BalancaPty balanca;
    PrepararBalanca(nerra::scale::balFilizola, balanca.Porta());
    f.chbMonitorar->click();
    ASSERT_TRUE(f.chbMonitorar->isChecked());
    f.btnConectar->click();
    ASSERT_TRUE(f.Balanca().Ativo());
    // The loop sends the weight and runs 50 ms at most 40 times, about 2 s in all.
    for (int i = 0; i < 40 && f.sttPeso->text() != "0.250"; ++i) {
        balanca.Enviar(STX + "00.250" + ETX);
        Rodar(50);
    }
    EXPECT_EQ(f.sttPeso->text(), "0.250");
    EXPECT_EQ(f.Memo1->toPlainText(), "Leitura OK !");
    f.chbMonitorar->click();  // monitoring off while active
    EXPECT_FALSE(f.Balanca().MonitorarBalanca());
}

TEST_F(JanelaServidor, LigarEDesligarBalancaPorRest) {
    TForm1& f = Criar();
    BalancaPty balanca{{STX + "00.100" + ETX}};
    PrepararBalanca(nerra::scale::balFilizola, balanca.Porta());

    // The REST call takes the settings from the page, and the page's buttons follow as if "Ativar"
    // had been clicked.
    EXPECT_NE(Rest("ligarBalanca").find("RESULT"), std::string::npos);
    EXPECT_TRUE(f.Balanca().Ativo());
    EXPECT_FALSE(f.btnConectar->isEnabled());
    EXPECT_TRUE(f.btnLerPeso->isEnabled());
    EXPECT_EQ(f.Imprimindo(), 0);

    EXPECT_NE(Rest("desligarBalanca").find("RESULT"), std::string::npos);
    EXPECT_FALSE(f.Balanca().Ativo());
    EXPECT_TRUE(f.btnConectar->isEnabled());

    // A port that cannot be opened: the error reply, the buttons as they were.
    f.cmbPortaSerial->setEditText("COM99");
    // The match stops before the accented letter, so it holds whatever encoding the reply uses for
    // it.
    EXPECT_NE(Rest("ligarBalanca").find("Erro ao iniciar balan"), std::string::npos);
    EXPECT_FALSE(f.Balanca().Ativo());
    EXPECT_TRUE(f.btnConectar->isEnabled());
    EXPECT_EQ(f.Imprimindo(), 0);
}

TEST_F(JanelaServidor, EspelhoDePontoSemTelaViraPdf) {
    Criar();
    // The percent-encoded JSON has one employee, "Ana" with code "01".
    const std::string json =
        "%7B%22COLABORADORES%22%3A%5B%7B%22NOME%22%3A%22Ana%22%2C%22CODIGO%22%3A%2201%22%7D%5D%7D";
    EXPECT_NE(Rest("imprimirEspelhoPonto", json).find("RESULT"), std::string::npos);
    // The job waits for the main thread; keep serving until it is done.
    EnquantoServe([] { return nerra::rest::WaitForPrintJobs(std::chrono::seconds(20)); });
    // The PDF may land in any subfolder of the settings folder, so the search descends.
    QDirIterator pdfs(pasta.path(), {"*.pdf"}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(pdfs.hasNext()) << LerArquivo(pasta.filePath("NerraWebDevices.log")).toStdString();
    EXPECT_EQ(form->Imprimindo(), 0);
}

TEST_F(JanelaServidor, ImpressaoOcupadaRespondeOcupadoSemTravar) {
    TForm1& f = Criar();
    // Imprimindo is shared with the print methods and is set back to 0 afterwards.
    f.JanelaServidor().Imprimindo = 1;  // a label dialog open
    for (const char* metodo : {"imprimirEtiqueta", "imprimirEspelhoPonto"})
        EXPECT_NE(Rest(metodo).find("andamento"), std::string::npos) << metodo;
    f.JanelaServidor().Imprimindo = 0;
}

TEST(InstanciaUnica, SegundaPartidaPedeAJanelaDaPrimeira) {
    App();
    QTemporaryDir pasta;
    const QString caminho = pasta.filePath("servidor");
    // With no first instance listening, the request fails within its 500 ms.
    EXPECT_FALSE(PedirParaMostrarServidor(caminho, 500));  // nobody there yet

    TInstanciaUnica primeira(caminho);
    ASSERT_TRUE(primeira.Escutar());
    int pedidos = 0;
    primeira.SetAoPedirJanela([&] { ++pedidos; });
    // The first instance answers through the event loop of this same thread, so the request must
    // run while events are served.
    EXPECT_TRUE(EnquantoServe([&] { return PedirParaMostrarServidor(caminho); }));
    EXPECT_EQ(pedidos, 1);
    // The answer carries the running server's state, which the later start reports.
    primeira.SetEstado([] { return QStringLiteral("porta=8081"); });
    QString estado;
    EXPECT_TRUE(EnquantoServe([&] { return PedirParaMostrarServidor(caminho, 2000, &estado); }));
    EXPECT_EQ(estado, QStringLiteral("porta=8081"));
    EXPECT_EQ(pedidos, 2);

    TInstanciaUnica segunda(caminho);
    EXPECT_FALSE(segunda.Escutar());  // the name is taken while the first runs
}

namespace {

// A printer dialog the user keeps open: a nested event loop on the main thread, as a modal
// dialog runs, until the test lets it close.
class TDialogoAberto : public TImpressaoDocumentos {
public:
    // The nested loop checks fechar every 5 ms, and aberto is true while the main thread is inside
    // it.
    void excPrintEtiqueta(const std::u16string& texto, const TEscolherImpressora&) override {
        textos.push_back(texto);
        QEventLoop loop;
        QTimer verificar;
        QObject::connect(&verificar, &QTimer::timeout, &loop, [&] {
            if (fechar) loop.quit();
        });
        verificar.start(5);
        aberto = true;
        loop.exec();
        aberto = false;
    }
    // A receipt only records its text and does not block.
    void excPrintCupom(const std::u16string& texto, int, int, const TEscolherImpressora&) override {
        textos.push_back(texto);
    }

    // The flags are atomic because the client thread reads aberto and sets fechar while the main
    // thread runs the loop.
    std::atomic<bool> aberto{false}, fechar{false};
    std::vector<std::u16string> textos;
};

}  // namespace

TEST_F(JanelaServidor, ChamadasDuranteDialogoAbertoNaoTravam) {
    TForm1& f = Criar();
    auto dialogo = std::make_unique<TDialogoAberto>();
    TDialogoAberto& d = *dialogo;
    f.SetImpressaoDocumentos(std::move(dialogo));
    BalancaPty balanca;
    PrepararBalanca(nerra::scale::balFilizola, balanca.Porta());

    // The client side runs on its own thread; the main thread serves, and spends most of the
    // time inside the dialog's loop, as the program does.
    struct Resultado {
        std::vector<std::string> respostas;
        std::string ligar;
        int ocupadoComDialogo = -1, ocupadoDepois = -1;
    };
    const int p = porta;
    const std::string etiqueta = "%7B%22CODIGO%22%3A%22A%22%7D";
    auto chamar = [p, etiqueta](const std::string& metodo) {
        return Corpo(HttpGet(p, "/datasnap/rest/TServerMethods1/" + metodo + "/" + etiqueta));
    };
    std::atomic<int>* ocupado = &f.JanelaServidor().Imprimindo;
    const Resultado r = EnquantoServe([&d, chamar, ocupado] {
        Resultado r;
        // The first label is answered with RESULT while its dialog is still open. The client then
        // waits until the dialog's loop has started.
        r.respostas.push_back("primeira " + chamar("imprimirEtiqueta"));
        while (!d.aberto) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        r.ocupadoComDialogo = ocupado->load();
        std::vector<std::future<std::string>> chamadas;
        // Thirty-two concurrent calls are made, eight of each of four methods, all while the
        // dialog is open.
        for (int i = 0; i < 8; ++i)
            for (const std::string metodo :
                 {"imprimirEtiqueta", "imprimirEspelhoPonto", "imprimirCupom", "EchoString"})
                chamadas.push_back(std::async(std::launch::async,
                                              [chamar, metodo] { return metodo + " " + chamar(metodo); }));
        for (auto& c : chamadas) r.respostas.push_back(c.get());
        r.ligar = chamar("ligarBalanca");  // runs on the main thread, inside the dialog's loop
        // The dialog closes only after every answer has arrived, then the print jobs are allowed
        // to finish.
        d.fechar = true;
        nerra::rest::WaitForPrintJobs(std::chrono::seconds(20));
        r.ocupadoDepois = ocupado->load();
        return r;
    });

    EXPECT_NE(r.respostas.front().find("RESULT"), std::string::npos);
    EXPECT_EQ(r.ocupadoComDialogo, 1);
    for (const std::string& resposta : r.respostas) {
        if (resposta.rfind("imprimir", 0) == 0)  // every print command waits for the dialog
            EXPECT_NE(resposta.find("andamento"), std::string::npos) << resposta;
        else
            EXPECT_EQ(resposta.find("andamento"), std::string::npos) << resposta;
    }
    EXPECT_NE(r.ligar.find("RESULT"), std::string::npos);
    EXPECT_TRUE(f.Balanca().Ativo());
    EXPECT_EQ(r.ocupadoDepois, 0);
    // Only the first label reached the printer. The print calls refused during the dialog left no
    // text, the receipt's included.
    EXPECT_EQ(d.textos, std::vector<std::u16string>{u"A"});
}

// nerra-capturas DIR: pictures of the server window's pages, the access question, the printer
// dialog and the timesheet preview, as a shop sees them (Portuguese, a real X server), written
// as PNG files to DIR. scripts/screenshots runs it with a private CUPS daemon.
#include <sys/socket.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "DesktopSupport.h"
#include "TelaX.h"
#include "app/shell/Form1.h"
#include "app/shell/ShellEnvironment.h"
#include "app/shell/TraducoesQt.h"
#include "scale/NerraBAL.h"
#include "scale/NerraBALTexto.h"
#include "scale/SimuladorProcesso.h"

using namespace nerra::app;
using namespace nerra::app::test;

namespace {

QString gPasta;
int gFalhas = 0;

// What the screen shows of the window, frame and all.
void Gravar(QWidget* janela, const QString& nome) {
    Pausa(400);  // painted
    const QRect g = janela->frameGeometry();
    const QPixmap imagem = janela->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height());
    const QString arquivo = QDir(gPasta).filePath(nome + QStringLiteral(".png"));
    if (imagem.isNull() || !imagem.save(arquivo)) {
        std::fprintf(stderr, "nerra-capturas: não foi possível gravar %s\n", qPrintable(arquivo));
        ++gFalhas;
        return;
    }
    std::printf("%s\n", qPrintable(arquivo));
}

// A guarded request from a web page of another site, as a browser sends it; waits while the
// person looks at the question.
std::string PedidoDeSite(int porta, const std::string& origem) {
    return nerra::test::HttpGet(porta, "/datasnap/rest/TServerMethods1/pesoBalanca/%7B%7D",
                                "Origin: " + origem + "\r\n", {.timeoutSeconds = 90})
        .raw;
}

// The site asks; the person answers with `botao` after the picture (when `nome` is given).
void Perguntar(int porta, const std::string& origem, const QString& botao, const QString& nome) {
    bool respondida = false;
    QuandoAbrir<QDialog>([&](QDialog* pergunta) {
        if (!nome.isEmpty()) Gravar(pergunta, nome);
        if (QAbstractButton* b = Botao(pergunta, botao)) QTest::mouseClick(b, Qt::LeftButton);
        respondida = true;
    });
    auto pedido = std::async(std::launch::async, [porta, origem] { return PedidoDeSite(porta, origem); });
    if (!Esperar(
            [&] {
                return respondida && pedido.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            },
            30000)) {
        std::fprintf(stderr, "nerra-capturas: a pergunta de acesso de %s não apareceu\n", origem.c_str());
        ++gFalhas;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: nerra-capturas PASTA\n");
        return 2;
    }
    gPasta = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(gPasta);
    TelaX tela(1280, 1024);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    CarregarTraducoesQt();
    nerra::scale::SetDecimalSeparator(',');

    QTemporaryDir pasta;
    // The port a shop sees, when nothing else holds it.
    int porta = 8081;
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(8081);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) porta = PortaLivre();
        ::close(fd);
    }
    qputenv("NERRA_HTTP_PORT", QByteArray::number(porta));
    DefinirLogAplicacao(pasta.filePath("NerraWebDevices.log"));
    nerra::test::SimuladorProcesso balanca(NERRA_SCALE_SIM_BIN, "--modelo balToledo --peso 1.235");
    {
        TForm1 form({pasta.filePath("NerraWebDevices_bal.ini"), pasta.path(),
                     QCoreApplication::applicationDirPath()});
        form.cbxModelo->setCurrentIndex(1);     // ppEscPosEpson
        form.cbxPagCodigo->setCurrentIndex(2);  // pc850
        form.MostrarJanela();
        Pausa(500);

        // Two sites ask: one is allowed, one blocked; both land on the Acesso and Atividade pages.
        Perguntar(porta, "https://erp.exemplo.com.br", QStringLiteral("Permitir"),
                  QStringLiteral("pergunta-acesso"));
        Perguntar(porta, "https://anuncios.exemplo.net", QStringLiteral("Bloquear"), QString());

        bool dialogo = false;
        QuandoAbrir<QPrintDialog>([&](QPrintDialog* d) {
            Gravar(d, QStringLiteral("dialogo-impressora"));
            d->reject();
            dialogo = true;
        });
        Pedido etiqueta(porta, "imprimirEtiqueta", Percentual("{\"CODIGO\":\"A\"}"));
        if (!Esperar([&] { return dialogo && form.Imprimindo() == 0; })) ++gFalhas;

        bool previa = false;
        QuandoAbrir<QPrintPreviewDialog>([&](QPrintPreviewDialog* d) {
            d->resize(900, 700);
            d->move(40, 40);
            if (auto* p = d->findChild<QPrintPreviewWidget*>()) p->fitToWidth();
            Gravar(d, QStringLiteral("previa-espelho"));
            d->close();
            previa = true;
        });
        Pedido espelho(porta, "imprimirEspelhoPonto",
                       Percentual("{\"COLABORADORES\":[{\"NOME\":\"Ana Souza\",\"CODIGO\":\"101\"},"
                                  "{\"NOME\":\"Bruno Lima\",\"CODIGO\":\"202\"},{\"NOME\":\"Carla "
                                  "Dias\",\"CODIGO\":\"303\"}]}"));
        if (!Esperar([&] { return previa && form.Imprimindo() == 0; }, 30000)) ++gFalhas;

        // The scale page after a reading from the simulator.
        form.cmbBalanca->setCurrentIndex(nerra::scale::balToledo);
        form.cmbPortaSerial->setEditText(QString::fromStdString(balanca.Porta()));
        QTest::mouseClick(form.btnConectar, Qt::LeftButton);
        QTest::mouseClick(form.btnLerPeso, Qt::LeftButton);
        Esperar([&] { return !form.sttPeso->text().isEmpty(); }, 5000);

        const struct {
            const char* aba;
            const char* nome;
        } paginas[] = {{"Servidor", "janela-servidor"},
                       {"Balança", "janela-balanca"},
                       {"Acesso", "janela-acesso"},
                       {"Atividade", "janela-atividade"}};
        for (const auto& p : paginas) {
            const QString aba = QString::fromUtf8(p.aba);
            int indice = -1;
            for (int i = 0; i < form.PageControl1->count(); ++i)
                if (form.PageControl1->tabText(i) == aba) indice = i;
            if (indice < 0) {
                std::fprintf(stderr, "nerra-capturas: a janela não tem a página %s\n", p.aba);
                ++gFalhas;
                continue;
            }
            form.PageControl1->setCurrentIndex(indice);
            form.raise();
            Gravar(&form, QString::fromLatin1(p.nome));
        }
        form.btnDesconectar->click();
    }
    return gFalhas == 0 ? 0 : 1;
}

// NerraWebDevices: the device server (no argument) or the client-print window ("clientprint:"
// URL). One server per user; a second start shows the running server's window and ends.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#ifdef NERRA_HAS_CLIENTPRINT
#include "app/clientprint/ClientPrint.h"
#endif
#include "NerraVersao.h"
#include "app/report/ReportViewer.h"
#include "app/shell/CertificadoConfianca.h"
#include "app/shell/Form1.h"
#include "app/shell/ShellArgs.h"
#include "app/shell/ShellEnvironment.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/TraducoesQt.h"
#include "device/NerraPrintSystem.h"
#include "preview/NerraPreview.h"
#include "printing/AppLog.h"
#include "rest/NerraHttpHost.h"
#include "rest/NerraPrintJobs.h"

using namespace nerra::app;

namespace {

int gSinalFd[2] = {-1, -1};

// The session ending (SIGTERM) or Ctrl+C closes the window like the close button, so the scale
// is released and the host stopped.
void FecharAoReceberSinal(TForm1& form) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSinalFd) != 0) return;
    auto* notificador = new QSocketNotifier(gSinalFd[1], QSocketNotifier::Read, &form);
    QObject::connect(notificador, &QSocketNotifier::activated, &form, [&form, notificador] {
        char c;
        if (::read(gSinalFd[1], &c, 1) > 0) {
            notificador->setEnabled(false);
            form.close();
        }
    });
    struct sigaction acao {};
    acao.sa_handler = [](int) {
        const char c = 1;
        [[maybe_unused]] auto n = ::write(gSinalFd[0], &c, 1);
    };
    sigemptyset(&acao.sa_mask);
    acao.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &acao, nullptr);
    ::sigaction(SIGINT, &acao, nullptr);
}

constexpr int kSaidaOk = 0;
constexpr int kSaidaNaoOuve = 1;  // the host cannot listen, or the running server does not
constexpr int kSaidaOpcaoInvalida = 2;

const char kUso[] =
    "Uso: NerraWebDevices                 servidor de dispositivos (porta 8081)\n"
    "     NerraWebDevices clientprint:URL2=<url 1>?<url 2>\n"
    "                                     imprime o texto da página como etiquetas\n"
    "     NerraWebDevices --instalar-certificado | --remover-certificado\n"
    "                                     faz os navegadores deste usuário (e, como root, o sistema)\n"
    "                                     confiarem no HTTPS deste servidor, ou desfaz isso\n"
    "     NerraWebDevices --help | -h | --version\n"
    "\n"
    "O servidor atende em http://<este computador>:8081/datasnap/rest/TServerMethods1/<método>/<argumento>.\n"
    "Só um servidor por usuário: uma segunda partida mostra a janela do que já está rodando e termina.\n"
    "Sem tela (sem DISPLAY nem WAYLAND_DISPLAY) não há diálogos: imprime na impressora atual do CUPS\n"
    "e grava os espelhos de ponto em PDF.\n"
    "\n"
    "Variáveis de ambiente:\n"
    "  NERRA_HTTP_PORT        outra porta (1 a 65535) no lugar de 8081\n"
    "  NERRA_HTTPS_PORT       outra porta HTTPS no lugar de 8443 (0 desliga o HTTPS)\n"
    "  CUPS_SERVER            servidor CUPS das impressões\n"
    "  NERRA_LOAD_TIMEOUT_S   tempo de carga da página no modo clientprint (padrão 60)\n"
    "\n"
    "Configurações: NerraWebDevices_bal.ini; log: NerraWebDevices.log; ambos ao lado do programa\n"
    "quando há uma pasta Relatorios/ junto dele, senão em ~/.config/nerrawebdevices/.\n"
    "\n"
    "Saída: 0 encerrado normalmente (ou entregue ao servidor que já roda); 1 a porta não pôde ser\n"
    "aberta, ou o servidor que já roda não está ouvindo; 2 opção desconhecida.\n";

// Options are read before the clientprint rule: no URL starts with "-". -1: not an option.
int OpcaoDaLinhaDeComando(int argc, char* argv[]) {
    if (argc < 2 || argv[1][0] != '-') return -1;
    const std::string opcao = argv[1];
    if (opcao == "--help" || opcao == "-h") {
        std::fputs(kUso, stdout);
        return kSaidaOk;
    }
    if (opcao == "--instalar-certificado" || opcao == "--remover-certificado") {
        QCoreApplication app(argc, argv);  // the settings folder is found from the executable
        const QString pasta = PastasDoPrograma(QCoreApplication::applicationFilePath()).Configuracao;
        return opcao == "--instalar-certificado" ? InstalarCertificado(pasta, stdout)
                                                 : RemoverCertificado(pasta, stdout);
    }
    if (opcao == "--version") {
        std::printf("NerraWebDevices %s\n", nerra::kVersao);
        return kSaidaOk;
    }
    std::fprintf(stderr, "NerraWebDevices: opção desconhecida: %s\nUse --help para ver as opções.\n",
                 opcao.c_str());
    return kSaidaOpcaoInvalida;
}

// A second start says to whom it handed over: the running server's port, or why it does not
// listen (then the start failed, and says so in its exit status).
int EntregueAoServidorEmExecucao(const QString& estado) {
    if (estado.startsWith(QStringLiteral("parado="))) {
        std::fprintf(stderr, "NerraWebDevices: já há um servidor em execução, mas ele não está ouvindo: %s\n",
                     qPrintable(estado.mid(7)));
        return kSaidaNaoOuve;
    }
    if (estado.startsWith(QStringLiteral("porta=")))
        std::fprintf(stderr,
                     "NerraWebDevices: já há um servidor em execução, ouvindo em http://0.0.0.0:%s; "
                     "a janela dele foi mostrada.\n",
                     qPrintable(estado.mid(6)));
    else
        std::fprintf(stderr, "NerraWebDevices: já há um servidor em execução; a janela dele foi mostrada.\n");
    return kSaidaOk;
}

int ModoServidor(QApplication& app) {
    nerra::preview::RegistrarPortaPNG();  // "PNG:<file>" ports draw receipts instead of printing them
    const QString caminho = CaminhoInstanciaUnica();
    QString estado;
    if (PedirParaMostrarServidor(caminho, 2000, &estado)) return EntregueAoServidorEmExecucao(estado);
    TInstanciaUnica instancia(caminho);
    if (!instancia.Escutar()) {
        // Another server started in the same moment and took the name.
        if (PedirParaMostrarServidor(caminho, 2000, &estado)) return EntregueAoServidorEmExecucao(estado);
        std::fprintf(stderr, "NerraWebDevices: não foi possível registrar a instância em %s\n",
                     qPrintable(caminho));
        return 1;
    }

    const TPastasPrograma pastas = PastasDoPrograma(QCoreApplication::applicationFilePath());
    QDir().mkpath(pastas.Configuracao);
    DefinirLogAplicacao(pastas.LogAplicacao);
    nerra::device::SetPrintSystemLog(
        [](const std::string& linha) { nerra::printing::AppLog("impressão", linha); });
    nerra::device::InitPrintSystem();

    // Message boxes and dialogs close while the window is hidden; only closing the window ends
    // the program.
    app.setQuitOnLastWindowClosed(false);
    int resultado = 0;
    {
        TForm1 Form1({pastas.ArquivoConfiguracao, pastas.Configuracao, pastas.Programa});
        instancia.SetAoPedirJanela([&Form1] { Form1.MostrarJanela(); });
        instancia.SetEstado([&Form1] { return Form1.EstadoDoServidor(); });
        if (!Form1.Servidor().Active()) {
            std::fprintf(stderr, "NerraWebDevices %s: %s\n", nerra::kVersao,
                         qPrintable(Form1.ErroDoServidor()));
            // With a display the window shows the reason and "Iniciar" can try again.
            if (IsHeadless()) return kSaidaNaoOuve;
        } else if (IsHeadless()) {
            std::fprintf(stderr,
                         "NerraWebDevices %s: ouvindo em http://0.0.0.0:%d (log: %s, configurações: %s)\n",
                         nerra::kVersao, Form1.Servidor().ListeningPort(), qPrintable(pastas.LogAplicacao),
                         qPrintable(pastas.ArquivoConfiguracao));
        }
        QObject::connect(&Form1, &TForm1::Fechada, &app, &QCoreApplication::quit);
        FecharAoReceberSinal(Form1);
        resultado = app.exec();
    }
    // Print jobs are never waited for; a job still running (a dialog open) ends with the process.
    if (nerra::rest::RunningPrintJobs() > 0) std::quick_exit(resultado);
    return resultado;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (const int saida = OpcaoDaLinhaDeComando(argc, argv); saida >= 0) return saida;
    // The mode is decided before Qt starts: the client-print window needs settings of its own.
    QStringList argumentos;
    for (int i = 0; i < argc; ++i) argumentos << QString::fromLocal8Bit(argv[i]);
    const QString parametro = ParametroDaLinhaDeComando(argumentos);
    const bool servidor = ModoDoPrograma(parametro) == TModoPrograma::Servidor;
#ifdef NERRA_HAS_CLIENTPRINT
    if (!servidor) PrepararClientPrint();
#endif
    PrepararPlataformaQt();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NerraWebDevices"));
    CarregarTraducoesQt();  // before any window: Qt's dialogs speak Portuguese too
    if (servidor) return ModoServidor(app);
#ifdef NERRA_HAS_CLIENTPRINT
    return RunClientPrint(parametro);
#else
    std::fprintf(stderr,
                 "NerraWebDevices: o modo de impressão pelo navegador (clientprint) não faz parte desta "
                 "compilação.\n");
    return 1;
#endif
}

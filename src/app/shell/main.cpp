// NerraWebDevices: the device server (no argument) or the client-print window ("clientprint:"
// URL). One server per user; a second start shows the running server's window and ends.
#include <QApplication>
#include <QDir>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

#ifdef NERRA_HAS_CLIENTPRINT
#include "app/clientprint/ClientPrint.h"
#endif
#include "app/shell/Form1.h"
#include "app/shell/ShellArgs.h"
#include "app/shell/ShellEnvironment.h"
#include "app/shell/SingleInstance.h"
#include "device/NerraPrintSystem.h"
#include "printing/AppLog.h"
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

int ModoServidor(QApplication& app) {
    const QString caminho = CaminhoInstanciaUnica();
    if (PedirParaMostrarServidor(caminho)) return 0;
    TInstanciaUnica instancia(caminho);
    if (!instancia.Escutar()) {
        // Another server started in the same moment and took the name.
        if (PedirParaMostrarServidor(caminho)) return 0;
        std::fprintf(stderr, "NerraWebDevices: não foi possível registrar a instância em %s\n", qPrintable(caminho));
        return 1;
    }

    const TPastasPrograma pastas = PastasDoPrograma(QCoreApplication::applicationFilePath());
    QDir().mkpath(pastas.Configuracao);
    DefinirLogAplicacao(pastas.LogAplicacao);
    nerra::device::SetPrintSystemLog([](const std::string& linha) { nerra::printing::AppLog("impressão", linha); });
    nerra::device::InitPrintSystem();

    // Message boxes and dialogs close while the window is hidden; only closing the window ends
    // the program.
    app.setQuitOnLastWindowClosed(false);
    int resultado = 0;
    {
        TForm1 Form1({pastas.ArquivoConfiguracao, pastas.Configuracao, pastas.Programa});
        instancia.SetAoPedirJanela([&Form1] { Form1.MostrarJanela(); });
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
    if (servidor) return ModoServidor(app);
#ifdef NERRA_HAS_CLIENTPRINT
    return RunClientPrint(parametro);
#else
    std::fprintf(stderr, "NerraWebDevices: o modo de impressão pelo navegador (clientprint) não faz parte desta "
                         "compilação.\n");
    return 1;
#endif
}

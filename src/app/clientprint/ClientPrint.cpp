/*
 * Sets up and runs client-print mode: the web engine's environment, one log file shared by the
 * application, the printing code and the print system, then the TForm2 window. PrepararClientPrint
 * must run before QApplication is constructed, because Qt reads AA_ShareOpenGLContexts only at
 * that point; RunClientPrint needs the QApplication. TempoLimiteCargaS and PastaLogImpressao fill
 * the window's options. The event loop ends when the window emits Fechada.
 */
#include "app/clientprint/ClientPrint.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "app/clientprint/Form2.h"
#include "app/report/EspelhoPontoJob.h"
#include "app/report/ReportViewer.h"
#include "app/shell/ShellEnvironment.h"
#include "device/NerraPrintSystem.h"
#include "printing/AppLog.h"

namespace nerra::app {

void PrepararClientPrint() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// toInt sets ok to false for an empty or non-numeric value. So "30" gives 30, while "0", "-5" or
// "abc" fall back to the default constant.
int TempoLimiteCargaS() {
    bool ok = false;
    const int segundos = qEnvironmentVariable("NERRA_LOAD_TIMEOUT_S").trimmed().toInt(&ok);
    return ok && segundos > 0 ? segundos : kTempoLimiteCargaPadraoS;
}

QString PastaLogImpressao() {
    return QDir(QDir::homePath()).filePath(QStringLiteral("Nerra/PrintLog"));
}

namespace {

// Acts only for an effective uid of 0. A non-empty value the user already set is kept. An unset or
// empty one becomes "1".
void PrepararMotorWeb() {
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// mkpath creates missing parents. The application log, the printing log and the print system's
// messages all go to the same NerraWebDevices.log. The print system's lines pass through
// LogAplicacao.
void PrepararLog(const QString& pasta) {
    QDir().mkpath(pasta);
    const QString log = QDir(pasta).filePath(QStringLiteral("NerraWebDevices.log"));
    DefinirLogAplicacao(log);
    printing::SetAppLogFile(log.toStdString());
    device::SetPrintSystemLog([](const std::string& linha) { LogAplicacao(QString::fromStdString(linha)); });
}

}  // namespace

// The log is set up before InitPrintSystem, so the print system's first messages already reach the
// file.
int RunClientPrint(const QString& parametro) {
    PrepararMotorWeb();
    const QString executavel = QCoreApplication::applicationFilePath();
    PrepararLog(WritableFolder(QFileInfo(executavel).absolutePath()));
    device::InitPrintSystem();

    // Dialogs and message boxes come and go while the window is hidden; only closing the window
    // ends the program.
    qApp->setQuitOnLastWindowClosed(false);
    TOpcoesForm2 opcoes;
    opcoes.Parametro = parametro;
    opcoes.ArquivoConfiguracao = ArquivoConfiguracaoClientPrint(executavel);
    opcoes.PastaLogImpressao = PastaLogImpressao();
    opcoes.TempoLimiteCargaS = TempoLimiteCargaS();
    opcoes.SemTela = IsHeadless();
    // The constructor shows the window and starts loading the first URL, so the loop below already
    // has work to do.
    TForm2 form(opcoes);
    // Queued: the print routine that closes the window finishes before the loop ends.
    QObject::connect(&form, &TForm2::Fechada, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // Returns 0 once Fechada's queued quit reaches the loop.
    return QApplication::exec();
}

}  // namespace nerra::app

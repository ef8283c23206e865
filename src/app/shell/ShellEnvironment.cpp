#include "app/shell/ShellEnvironment.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "app/report/EspelhoPontoJob.h"
#include "device/NerraUtils.h"
#include "printing/AppLog.h"

namespace nerra::app {

void PrepararPlataformaQt() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

TPastasPrograma PastasDoPrograma(const QString& executavel) {
    const QFileInfo info(executavel);
    TPastasPrograma p;
    p.Programa = info.absolutePath();
    p.Configuracao = WritableFolder(p.Programa);
    // The executable's name without its extension ("NerraWebDevices" on Linux has none).
    p.ArquivoConfiguracao =
        QDir(p.Configuracao).filePath(info.completeBaseName() + QStringLiteral("_bal.ini"));
    p.LogAplicacao = QDir(p.Configuracao).filePath(QStringLiteral("NerraWebDevices.log"));
    return p;
}

namespace {

// systemd names the journal stream it gave us as standard error in JOURNAL_STREAM ("dev:inode");
// a descriptor inherited from elsewhere would not match.
bool ErroPadraoNoJournal() {
    const QByteArray valor = qgetenv("JOURNAL_STREAM");
    struct stat st {};
    if (valor.isEmpty() || ::fstat(2, &st) != 0) return false;
    return valor == QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
}

}  // namespace

// Run as a service, the log's lines go to the journal as well, so "journalctl --user" shows them.
void DefinirLogAplicacao(const QString& arquivo) {
    const std::string nome = arquivo.toStdString();
    if (nome.empty() || !ErroPadraoNoJournal()) return printing::SetAppLogFile(nome);
    printing::SetAppLog([nome](const std::string& linha) {
        std::fprintf(stderr, "%s\n", linha.c_str());
        try {
            WriteToTXT(nome, linha + "\n", true, false, false);
        } catch (const std::exception&) {
            // the line is in the journal already
        }
    });
}

void LogAplicacao(const QString& texto) {
    printing::AppLog("NerraWebDevices", texto.toStdString());
}

}  // namespace nerra::app

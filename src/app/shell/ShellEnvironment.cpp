#include "app/shell/ShellEnvironment.h"

#include <QDir>
#include <QFileInfo>

#include "app/report/EspelhoPontoJob.h"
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
    p.ArquivoConfiguracao = QDir(p.Configuracao).filePath(info.completeBaseName() + QStringLiteral("_bal.ini"));
    p.LogAplicacao = QDir(p.Configuracao).filePath(QStringLiteral("NerraWebDevices.log"));
    return p;
}

void DefinirLogAplicacao(const QString& arquivo) { printing::SetAppLogFile(arquivo.toStdString()); }

void LogAplicacao(const QString& texto) { printing::AppLog("NerraWebDevices", texto.toStdString()); }

}  // namespace nerra::app

/*
 * Finds, reads and writes the client-print settings file. Reading and writing share the section
 * kSecao, so they agree on where the keys live. Reading goes through TIniSection with defaults
 * that match the struct's own. Writing goes through GravarSecao.
 */
#include "app/clientprint/ClientPrintSettings.h"

#include <QDir>
#include <QFileInfo>

#include "app/report/EspelhoPontoJob.h"
#include "app/shell/IniFile.h"

namespace nerra::app {

namespace {
const QString kSecao = QStringLiteral("PATH");
}

// completeBaseName drops only the last suffix. For example, ".../app.bin" gives "app.ini" and
// ".../app.x.bin" gives "app.x.ini". The file lands in WritableFolder of the executable's folder.
QString ArquivoConfiguracaoClientPrint(const QString& executavel) {
    const QFileInfo info(executavel);
    return QDir(WritableFolder(info.absolutePath()))
        .filePath(info.completeBaseName() + QStringLiteral(".ini"));
}

// The defaults 1, 1, 0 repeat those of TConfiguracaoClientPrint, so a missing key reads the same
// as a fresh struct.
TConfiguracaoClientPrint LerConfiguracaoClientPrint(const QString& arquivo) {
    const TIniSection secao = TIniSection::Ler(arquivo, kSecao);
    TConfiguracaoClientPrint c;
    c.TipoPrint = secao.Inteiro(QStringLiteral("TipoPrint"), 1);
    c.AutoPrint = secao.Inteiro(QStringLiteral("AutoPrint"), 1);
    c.SalveLog = secao.Inteiro(QStringLiteral("SalveLog"), 0);
    return c;
}

// GravarSecao rewrites only these three keys. Its failure propagates to the caller as an
// exception.
void GravarConfiguracaoClientPrint(const QString& arquivo, const TConfiguracaoClientPrint& c) {
    QDir().mkpath(QFileInfo(arquivo).absolutePath());  // the XDG folder of a first start
    GravarSecao(arquivo, kSecao,
                {{QStringLiteral("TipoPrint"), QString::number(c.TipoPrint)},
                 {QStringLiteral("AutoPrint"), QString::number(c.AutoPrint)},
                 {QStringLiteral("SalveLog"), QString::number(c.SalveLog)}});
}

}  // namespace nerra::app

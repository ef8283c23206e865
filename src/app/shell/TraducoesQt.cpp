#include "app/shell/TraducoesQt.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/shell/ShellEnvironment.h"
#include "app/shell/TraducoesMotorWeb.h"

namespace nerra::app {

namespace {

// qtbase carries the widgets' and print support's texts. The web engine's catalogue is tried
// too: Debian ships none for pt_BR yet, so our own translator of its captions stands in, and a
// catalogue that arrives later takes its place.
constexpr const char* kCatalogos[] = {"qtbase", "qtwebengine"};
constexpr const char* kObrigatorio = "qtbase";
constexpr const char* kMotorWeb = "qtwebengine";

}  // namespace

QStringList PastasTraducoesQt() {
    QStringList pastas;
    const QString extra = qEnvironmentVariable("NERRA_QT_TRANSLATIONS");
    if (!extra.isEmpty()) pastas << extra;
    pastas << QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    return pastas;
}

QStringList CarregarTraducoesQt() {
    const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
    QLocale::setDefault(ptBR);
    QStringList carregados;
    auto* app = QCoreApplication::instance();
    if (!app) return carregados;
    for (const char* catalogo : kCatalogos) {
        // Owned by the application, so the texts stay for the program's whole life.
        auto* tradutor = new QTranslator(app);
        bool ok = false;
        for (const QString& pasta : PastasTraducoesQt()) {
            if (tradutor->load(ptBR, QString::fromLatin1(catalogo), QStringLiteral("_"), pasta)) {
                ok = true;
                break;
            }
        }
        if (ok && QCoreApplication::installTranslator(tradutor)) {
            carregados << QString::fromLatin1(catalogo) + QStringLiteral("_pt_BR");
            continue;
        }
        delete tradutor;
        if (qstrcmp(catalogo, kMotorWeb) == 0 &&
            QCoreApplication::installTranslator(new TTradutorMotorWeb(app))) {
            carregados << QStringLiteral("nerra_qtwebengine_pt_BR");  // our own, until Qt ships one
            continue;
        }
        if (qstrcmp(catalogo, kObrigatorio) == 0)
            LogAplicacao(
                QStringLiteral("Traduções do Qt (%1_pt_BR) não encontradas em %2: os diálogos do sistema "
                               "aparecem em inglês (instale o pacote qt6-translations-l10n)")
                    .arg(QString::fromLatin1(catalogo), PastasTraducoesQt().join(QStringLiteral(", "))));
    }
    return carregados;
}

}  // namespace nerra::app

/*
 * Makes the program's local certificate authority trusted, or stops trusting it. Install first
 * prepares the certificates. It then creates the user's NSS database if needed and uses certutil
 * to add the authority under one nickname to that database and to every browser profile database
 * found. As root, it also copies the authority into the system certificate folder and runs
 * update-ca-certificates. Removal deletes the nickname from each database and the system copy.
 * Rodar runs each tool and captures one line of its output, and Linha prints every step as an "ok"
 * or "erro" line.
 */
#include "app/shell/CertificadoConfianca.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "rest/NerraAcesso.h"
#include "rest/NerraCertificados.h"

namespace nerra::app {

namespace {

QString NomeDaMaquina() {
    // The machine name goes into the nickname and the system file name, so each machine's
    // authority is told apart.
    return QString::fromLocal8Bit(rest::NomeDaMaquina());
}

// The name the authority goes by in the NSS databases and the system store.
QString Apelido() {
    // Install and remove both use this nickname, so removal finds exactly what installation added.
    return QStringLiteral("NerraWebDevices CA local (%1)").arg(NomeDaMaquina());
}
QString ArquivoDoSistema() {
    return QStringLiteral("/usr/local/share/ca-certificates/nerrawebdevices-%1.crt").arg(NomeDaMaquina());
}

struct TResultado {
    bool ok;
    QString texto;
};

// Runs a tool with stdout and stderr merged. It waits up to 10 s for the start and 60 s for the
// end.
TResultado Rodar(const QString& programa, const QStringList& argumentos) {
    QProcess processo;
    processo.setProcessChannelMode(QProcess::MergedChannels);
    processo.start(programa, argumentos);
    // A tool that never starts gives the "não encontrado" message instead of output.
    if (!processo.waitForStarted(10000)) return {false, programa + QStringLiteral(": não encontrado")};
    processo.waitForFinished(60000);
    // Success needs a normal exit with code 0.
    const bool ok = processo.exitStatus() == QProcess::NormalExit && processo.exitCode() == 0;
    // The tools' last line says what they did ("1 added, 0 removed; done." is in the middle).
    QString ultima;
    // The first non-empty line is kept unless a line containing "added" appears; then the last
    // such line wins.
    for (const QString& linha : QString::fromLocal8Bit(processo.readAll()).split(u'\n'))
        if (!linha.trimmed().isEmpty() && (ultima.isEmpty() || linha.contains(QStringLiteral("added"))))
            ultima = linha.trimmed();
    return {ok, ultima};
}

// ~/.pki/nssdb, then every Firefox profile (the Debian package's and the snap's).
QStringList BancosNss(bool criarDoUsuario) {
    QStringList bancos;
    const QString home = QDir::homePath();
    const QString doUsuario = home + QStringLiteral("/.pki/nssdb");
    // The user's database is listed when its cert9.db exists, or when the caller wants it created.
    if (QFileInfo::exists(doUsuario + QStringLiteral("/cert9.db")) || criarDoUsuario) bancos << doUsuario;
    for (const QString& raiz : {home + QStringLiteral("/.mozilla/firefox"),
                                home + QStringLiteral("/snap/firefox/common/.mozilla/firefox")}) {
        // Only profile folders that already hold a cert9.db are used; others are skipped silently.
        for (const QFileInfo& perfil : QDir(raiz).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (QFileInfo::exists(perfil.filePath() + QStringLiteral("/cert9.db")))
                bancos << perfil.filePath();
    }
    return bancos;
}

bool Linha(std::FILE* saida, bool ok, const QString& texto) {
    // Both prefixes are five characters wide, lining up with the six-space continuation lines.
    // Returning ok lets callers print and record the result in one expression.
    std::fprintf(saida, "%s %s\n", ok ? "ok:  " : "erro:", qPrintable(texto));
    return ok;
}

}  // namespace

int InstalarCertificado(const QString& pastaConfiguracao, std::FILE* saida) {
    rest::TCertificados c;
    try {
        // Prepared as the server would, for this machine's names and the current time.
        c = rest::PrepararCertificados(pastaConfiguracao.toStdString(), rest::NomesDestaMaquina(),
                                       std::chrono::system_clock::now());
    } catch (const std::exception& erro) {
        Linha(
            saida, false,
            QStringLiteral("certificados em %1: %2").arg(pastaConfiguracao, QString::fromUtf8(erro.what())));
        // Without the certificates no step can run, so this single error line is the whole output.
        return 1;
    }
    const QString ca = QString::fromStdString(c.ca);
    Linha(saida, true, QStringLiteral("autoridade certificadora: %1").arg(ca));
    if (c.proprio)
        std::fprintf(saida, "      o servidor usa um certificado próprio (%s), válido até %s\n",
                     c.servidor.c_str(), rest::DataDoInstante(c.validoAte).c_str());
    bool tudoOk = true;
    for (const QString& banco : BancosNss(true)) {
        if (!QFileInfo::exists(banco + QStringLiteral("/cert9.db"))) {
            // The folder is made owner-only before certutil creates a database with an empty
            // password in it.
            QDir().mkpath(banco);
            QFile::setPermissions(banco, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            const TResultado criado =
                Rodar(QStringLiteral("certutil"),
                      {QStringLiteral("-N"), QStringLiteral("-d"), QStringLiteral("sql:") + banco,
                       QStringLiteral("--empty-password")});
            // A database that cannot be created skips its add step, and the loop goes on with the
            // others.
            if (!Linha(saida, criado.ok,
                       QStringLiteral("banco NSS criado em %1 %2").arg(banco, criado.texto))) {
                tudoOk = false;
                continue;
            }
        }
        const TResultado r = Rodar(
            QStringLiteral("certutil"),
            {QStringLiteral("-A"), QStringLiteral("-d"), QStringLiteral("sql:") + banco, QStringLiteral("-n"),
             Apelido(), QStringLiteral("-t"), QStringLiteral("C,,"), QStringLiteral("-i"), ca});
        // Linha comes before && so its line is printed even after an earlier step failed.
        tudoOk = Linha(saida, r.ok, QStringLiteral("adicionada a %1 %2").arg(banco, r.texto)) && tudoOk;
    }
    // Only an effective root can write the system store; others get a hint line instead.
    if (::geteuid() == 0) {
        const QString destino = ArquivoDoSistema();
        QDir().mkpath(QFileInfo(destino).path());
        // QFile::copy does not overwrite, so an earlier copy is removed first.
        QFile::remove(destino);
        const bool copiado = QFile::copy(ca, destino);
        tudoOk = Linha(saida, copiado, QStringLiteral("copiada para %1").arg(destino)) && tudoOk;
        if (copiado) {
            // The system bundle is rebuilt only when the copy succeeded.
            const TResultado r = Rodar(QStringLiteral("update-ca-certificates"), {});
            tudoOk = Linha(saida, r.ok, QStringLiteral("update-ca-certificates: %1").arg(r.texto)) && tudoOk;
        }
    } else {
        std::fprintf(saida, "      para o repositório do sistema, rode como root (sudo)\n");
    }
    return tudoOk ? 0 : 1;
}

int RemoverCertificado(const QString& pastaConfiguracao, std::FILE* saida) {
    (void)pastaConfiguracao;
    bool tudoOk = true;
    for (const QString& banco : BancosNss(false)) {
        const QStringList base = {QStringLiteral("-d"), QStringLiteral("sql:") + banco, QStringLiteral("-n"),
                                  Apelido()};
        // A failed listing is taken as "not installed here", and no line is printed for that
        // database.
        if (!Rodar(QStringLiteral("certutil"), QStringList{QStringLiteral("-L")} + base).ok)
            continue;  // not there
        const TResultado r = Rodar(QStringLiteral("certutil"), QStringList{QStringLiteral("-D")} + base);
        tudoOk = Linha(saida, r.ok, QStringLiteral("removida de %1 %2").arg(banco, r.texto)) && tudoOk;
    }
    if (::geteuid() == 0 && QFileInfo::exists(ArquivoDoSistema())) {
        const bool removido = QFile::remove(ArquivoDoSistema());
        tudoOk = Linha(saida, removido, QStringLiteral("apagada %1").arg(ArquivoDoSistema())) && tudoOk;
        // The bundle is rebuilt even when removing the file failed.
        const TResultado r = Rodar(QStringLiteral("update-ca-certificates"), {});
        tudoOk = Linha(saida, r.ok, QStringLiteral("update-ca-certificates: %1").arg(r.texto)) && tudoOk;
    }
    // This note is printed every time, even when some steps failed.
    std::fprintf(saida, "      a autoridade %s não está mais instalada por este programa\n",
                 qPrintable(Apelido()));
    return tudoOk ? 0 : 1;
}

}  // namespace nerra::app

/*
 * Joins the employee rows to the report engine. The rows fill a table, a data set exposes that
 * table to the template by name, and the template is loaded, prepared and shown. Whether a
 * Relatorios folder sits beside the program picks the install layout, and that same test decides
 * both the template path and the writable folder.
 */
#include "app/report/EspelhoPontoJob.h"

#include <QDir>
#include <QFileInfo>

namespace nerra::app {

QString TColaboradorDataSet::Name() const {
    return QString::fromUtf8(printing::kColaboradorDataSetName);
}

// An unknown field gives nullopt instead of an empty string, so a missing column can be told apart
// from an empty value.
std::optional<QString> TColaboradorDataSet::Value(int row, const QString& field) const {
    const std::string name = field.toStdString();
    if (!printing::TColaboradorTable::HasField(name)) return std::nullopt;
    return QString::fromStdString(fTable.FieldValue(static_cast<size_t>(row), name));
}

bool IsPortableInstall(const QString& programFolder) {
    return QFileInfo(QDir(programFolder).filePath(QStringLiteral("Relatorios"))).isDir();
}

QString EspelhoPontoTemplatePath(const QString& programFolder) {
    const QString relative = QStringLiteral("Relatorios/EspelhoPontoColaboradores.fr3");
    if (IsPortableInstall(programFolder)) return QDir(programFolder).filePath(relative);
    // Installed layout, for example: a program folder /usr/bin gives
    // /usr/share/nerrawebdevices/Relatorios/EspelhoPontoColaboradores.fr3 once cleanPath removes
    // the "..".
    return QDir::cleanPath(
        QDir(programFolder).filePath(QStringLiteral("../share/nerrawebdevices/") + relative));
}

QString WritableFolder(const QString& programFolder) {
    if (IsPortableInstall(programFolder)) return QDir::cleanPath(programFolder);
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset or empty XDG_CONFIG_HOME falls back to ~/.config.
    if (config.isEmpty()) config = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(config).filePath(QStringLiteral("nerrawebdevices"));
}

void ImprimirEspelhoPonto(const std::vector<printing::ColaboradorElemento>& colaboradores,
                          const QString& templatePath, TReportViewer& viewer, const TReportOptions& options) {
    printing::TColaboradorTable cdsColaborador;
    cdsColaborador.Load(colaboradores);
    // The data set keeps a reference to cdsColaborador, so both stay locals of this call and
    // outlive Prepare and Show below.
    TColaboradorDataSet frxDBColaborador(cdsColaborador);

    TReport frxReport1;
    // A missing file is only logged. LoadFromFile has already cleared the template, so preparation
    // goes on with an empty template.
    if (!frxReport1.LoadFromFile(templatePath) && options.log)
        options.log(QStringLiteral("Modelo de relatório não encontrado: %1").arg(templatePath));
    if (!frxReport1.Template().ignored.isEmpty() && options.log)
        options.log(QStringLiteral("Modelo de relatório: ignorados %1")
                        .arg(frxReport1.Template().ignored.join(QLatin1String(", "))));
    frxReport1.SetDataSets({&frxDBColaborador});
    const TPreparedReport prepared = frxReport1.Prepare(options);
    viewer.Show(prepared);
}

}  // namespace nerra::app

#pragma once
// The timesheet report job: the employees into the table "frxDBColaborador", the template
// loaded and prepared, the result handed to a viewer.
#include <QString>
#include <vector>

#include "app/report/ReportEngine.h"
#include "app/report/ReportViewer.h"
#include "printing/Timesheet.h"

namespace nerra::app {

// The employee table as the data set templates read.
class TColaboradorDataSet : public TReportDataSet {
public:
    explicit TColaboradorDataSet(const printing::TColaboradorTable& table) : fTable(table) {}
    QString Name() const override;
    int RecordCount() const override { return static_cast<int>(fTable.RecordCount()); }
    std::optional<QString> Value(int row, const QString& field) const override;

private:
    const printing::TColaboradorTable& fTable;
};

// True in portable mode: the program folder holds Relatorios/, as a build or a copied install does.
bool IsPortableInstall(const QString& programFolder);
// Relatorios/EspelhoPontoColaboradores.fr3 beside the program (portable) or in
// <program folder>/../share/nerrawebdevices/ (installed); never the current folder.
QString EspelhoPontoTemplatePath(const QString& programFolder);
// Where the program may write: the program folder when portable, else
// ${XDG_CONFIG_HOME:-$HOME/.config}/nerrawebdevices.
QString WritableFolder(const QString& programFolder);

// Fills the table from the rows (raising printing::EColaboradores for a row of the wrong shape),
// loads the template (a missing file gives the empty report, noted in the log), prepares it and
// shows it; returns when the viewer is done. Errors leave as exceptions for the caller to log.
void ImprimirEspelhoPonto(const std::vector<printing::ColaboradorElemento>& colaboradores,
                          const QString& templatePath, TReportViewer& viewer,
                          const TReportOptions& options = {});

}  // namespace nerra::app

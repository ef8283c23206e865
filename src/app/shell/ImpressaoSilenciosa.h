#pragma once
// Section "[IMPRESSAO]" of the server settings file: printing without the printer dialog. Each
// kind of document may have its CUPS queue; with "Perguntar=0" a document whose kind has a queue
// goes there with no dialog (a timesheet straight to the printer, no preview).
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/DocumentPrinting.h"

class QWidget;

namespace nerra::app {

inline constexpr char kSecaoImpressao[] = "IMPRESSAO";

enum class TTipoDocumento { Etiqueta, Cupom, Relatorio };

struct TConfiguracaoImpressao {
    QString Etiquetas;  // CUPS queue names; empty: none chosen
    QString Cupons;
    QString Relatorios;
    bool Perguntar = true;  // the dialogs, as without this section

    // A missing file or key gives the defaults above.
    static TConfiguracaoImpressao Ler(const QString& arquivo);
    // Writes the four keys; other keys and sections stay. Raises std::runtime_error.
    void Gravar(const QString& arquivo) const;

    const QString& Fila(TTipoDocumento tipo) const;
    // Where a document goes without a dialog: the command's own queue (its "IMPRESSORA" member)
    // whatever the settings say, else the kind's queue when the settings do not ask; none means
    // the dialog.
    std::optional<std::string> FilaSemDialogo(TTipoDocumento tipo,
                                              const std::optional<std::u16string>& doComando) const;
};

// The printer of one print routine: the given queue without a dialog, else the printer dialog.
// The queue is the process's current printer only while the routine runs, so the next document
// that asks is offered the printer it was offered before.
class TImpressoraDoTrabalho {
public:
    TImpressoraDoTrabalho(QWidget* janela, std::optional<std::string> fila, QString naoImpresso);
    ~TImpressoraDoTrabalho();
    TImpressoraDoTrabalho(const TImpressoraDoTrabalho&) = delete;
    TImpressoraDoTrabalho& operator=(const TImpressoraDoTrabalho&) = delete;
    TEscolherImpressora Escolher() const;

private:
    QWidget* fJanela;
    std::optional<std::string> fFila;
    QString fNaoImpresso;
    std::string fAnterior;
};

class TReportViewer;
// A timesheet straight to a queue: the report as PDF, printed as one job through the queue's
// filters, with no preview.
std::unique_ptr<TReportViewer> MakeImpressaoDiretaViewer(const std::string& fila);

}  // namespace nerra::app

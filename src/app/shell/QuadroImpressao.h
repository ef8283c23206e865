#pragma once
// The «Servidor» page's printing box: the queue of each kind of document and «Perguntar antes de
// imprimir», kept in the settings file's "[IMPRESSAO]" section as soon as they change.
#include <QGroupBox>

#include "app/shell/ImpressaoSilenciosa.h"

class QCheckBox;
class QComboBox;

namespace nerra::app {

class TQuadroImpressao : public QGroupBox {
public:
    TQuadroImpressao(QString arquivoConfiguracao, QWidget* parent = nullptr);

    TConfiguracaoImpressao Configuracao() const;
    void Mostrar(const TConfiguracaoImpressao& c);

    QComboBox* cmbEtiquetas = nullptr;
    QComboBox* cmbCupons = nullptr;
    QComboBox* cmbRelatorios = nullptr;
    QCheckBox* chbPerguntar = nullptr;

private:
    void Gravar();
    QString fArquivo;
    bool fMostrando = false;
};

}  // namespace nerra::app

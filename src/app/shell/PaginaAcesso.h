#pragma once
// The server window's «Acesso» page: who may use the devices. It shows the "[ACESSO]" texts as
// the user wrote them (malformed items marked, with the reason) and reports each edit as new
// texts; the window saves them and puts them in force.
#include <QWidget>
#include <string>
#include <vector>

#include "rest/NerraAcesso.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace nerra::app {

// A comma-separated key as a list: the items, «Remover» for the selected one, and a line to add.
class TListaAcesso : public QWidget {
    Q_OBJECT
public:
    TListaAcesso(std::string rest::TAcessoTextos::*campo, const QString& dica, QWidget* parent = nullptr);

    void Mostrar(const std::string& texto);
    std::string Texto() const;
    // Adds the line's text; a malformed one is not added and its reason is answered.
    QString Adicionar();

    QListWidget* lista = nullptr;
    QLineEdit* edtNovo = nullptr;
    QPushButton* btnAdicionar = nullptr;
    QPushButton* btnRemover = nullptr;

signals:
    void Alterada();
    void Recusada(const QString& motivo);

private:
    std::string rest::TAcessoTextos::*fCampo;
};

class TPaginaAcesso : public QWidget {
    Q_OBJECT
public:
    explicit TPaginaAcesso(QWidget* parent = nullptr);

    // Shows the texts and the malformed-setting reasons (no Alterado for this).
    void Mostrar(const rest::TAcessoTextos& textos, const std::vector<std::string>& erros);
    const rest::TAcessoTextos& Textos() const { return fTextos; }

    QComboBox* cmbPolitica = nullptr;
    TListaAcesso* lstSites = nullptr;
    TListaAcesso* lstBloqueados = nullptr;
    TListaAcesso* lstRedes = nullptr;
    QLineEdit* edtToken = nullptr;
    QPushButton* btnGerarToken = nullptr;
    QLineEdit* edtEnderecos = nullptr;
    QComboBox* cmbSemTela = nullptr;
    QLineEdit* edtNomes = nullptr;
    QLabel* lblErros = nullptr;

signals:
    void Alterado(const nerra::rest::TAcessoTextos& textos);

private:
    // One key changed: the others keep their texts as they are.
    void Mudar(std::string rest::TAcessoTextos::*campo, const std::string& texto);

    rest::TAcessoTextos fTextos;
    std::vector<std::string> fErros;
    bool fMostrando = false;
    QString fAviso;  // why the last item was not added
};

}  // namespace nerra::app

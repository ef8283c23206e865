#pragma once
// The server window's «Atividade» page: the latest guarded requests and failed print jobs,
// newest first.
#include <QWidget>
#include <vector>

#include "rest/NerraAtividade.h"

class QTableWidget;

namespace nerra::app {

class TPaginaAtividade : public QWidget {
    Q_OBJECT
public:
    explicit TPaginaAtividade(QWidget* parent = nullptr);

    void Mostrar(const std::vector<rest::TAtividade>& atividades);

    QTableWidget* tabela = nullptr;  // Hora, Quem, Método, Resultado
};

}  // namespace nerra::app

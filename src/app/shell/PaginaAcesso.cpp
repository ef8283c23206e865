/*
 * Edits the access texts through a copy: Mostrar loads the texts and error reasons into the
 * controls with fMostrando set, so the change signals those controls fire report nothing. Each
 * user edit goes through Mudar, which copies fTextos, replaces that one field and emits Alterado
 * with the whole set, leaving fTextos itself untouched until the next Mostrar. TListaAcesso shows
 * one comma-separated field as a list. It signals Alterada after an add or remove, and Recusada
 * with a reason when an item is turned down. The page answers Recusada by storing the reason in
 * fAviso and redrawing through Mostrar.
 */
#include "app/shell/PaginaAcesso.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/shell/AcessoSettings.h"
#include "device/NerraUtils.h"

namespace nerra::app {

using rest::TAcessoTextos;

namespace {

QString Q(const std::string& texto) {
    return QString::fromStdString(texto);
}

void SelecionarValor(QComboBox* lista, const std::string& valor, const QString& padrao) {
    // findText matches exactly and case-sensitively, so the stored value is trimmed and lowercased
    // first: " Lista " selects "lista". An unknown value such as "x" falls back to the default
    // item.
    const int i = lista->findText(Q(valor).trimmed().toLower());
    lista->setCurrentIndex(i >= 0 ? i : lista->findText(padrao));
}

}  // namespace

TListaAcesso::TListaAcesso(std::string TAcessoTextos::*campo, const QString& dica, QWidget* parent)
    : QWidget(parent), fCampo(campo) {
    auto* grade = new QGridLayout(this);
    grade->setContentsMargins(0, 0, 0, 0);
    grade->setSpacing(3);
    lista = new QListWidget;
    lista->setMaximumHeight(64);
    edtNovo = new QLineEdit;
    edtNovo->setPlaceholderText(dica);
    btnAdicionar = new QPushButton(QStringLiteral("Adicionar"));
    btnRemover = new QPushButton(QStringLiteral("Remover"));
    btnRemover->setEnabled(false);
    grade->addWidget(lista, 0, 0, 1, 1);
    grade->addWidget(btnRemover, 0, 1, Qt::AlignTop);
    grade->addWidget(edtNovo, 1, 0);
    grade->addWidget(btnAdicionar, 1, 1);

    // currentRow is -1 when nothing is selected, as after clear(), so «Remover» is disabled then.
    connect(lista, &QListWidget::currentRowChanged, this,
            [this](int linha) { btnRemover->setEnabled(linha >= 0); });
    connect(btnRemover, &QPushButton::clicked, this, [this] {
        if (lista->currentRow() < 0) return;
        // takeItem only detaches the item from the list, so it is deleted here.
        delete lista->takeItem(lista->currentRow());
        emit Alterada();
    });
    // Shared by the button and the Return key. An empty reason means the item was added, was a
    // duplicate, or the line was empty, so no Recusada is sent.
    auto adicionar = [this] {
        const QString motivo = Adicionar();
        if (!motivo.isEmpty()) emit Recusada(motivo);
    };
    connect(btnAdicionar, &QPushButton::clicked, this, adicionar);
    connect(edtNovo, &QLineEdit::returnPressed, this, adicionar);
}

void TListaAcesso::Mostrar(const std::string& texto) {
    // Clearing drops the selection, so the remove button is disabled again.
    lista->clear();
    for (const std::string& item : CommaItems(texto)) {
        auto* linha = new QListWidgetItem(Q(item), lista);
        // A malformed item is still listed, so that Texto writes it back unchanged.
        const std::string erro = ErroDoItem(fCampo, item);
        if (!erro.empty()) {
            // Kept in the file for the user to fix or remove; it allows nothing.
            linha->setForeground(Qt::red);
            linha->setToolTip(Q(erro));
        }
    }
    btnRemover->setEnabled(false);
}

// Rebuilds the field from the items in list order, including any marked in red.
std::string TListaAcesso::Texto() const {
    std::vector<std::string> itens;
    for (int i = 0; i < lista->count(); ++i) itens.push_back(lista->item(i)->text().toStdString());
    return JoinCommas(itens);
}

QString TListaAcesso::Adicionar() {
    const QString novo = edtNovo->text().trimmed();
    // An empty line is ignored silently, with no reason and no change.
    if (novo.isEmpty()) return QString();
    // A comma would make two items of one.
    if (novo.contains(u',')) return QStringLiteral("Adicione um item por vez, sem vírgula: «%1»").arg(novo);
    const std::string erro = ErroDoItem(fCampo, novo.toStdString());
    if (!erro.empty()) return Q(erro);
    // MatchFixedString compares case-insensitively, so "ERP.com" counts as a duplicate of
    // "erp.com". The line is cleared and nothing is emitted.
    if (!lista->findItems(novo, Qt::MatchFixedString).isEmpty()) {
        edtNovo->clear();
        return QString();
    }
    lista->addItem(novo);
    edtNovo->clear();
    emit Alterada();
    return QString();
}

TPaginaAcesso::TPaginaAcesso(QWidget* parent) : QWidget(parent) {
    auto* externo = new QVBoxLayout(this);
    externo->setContentsMargins(0, 0, 0, 0);
    // The form sits in a scroll area, so the page still fits when the window is short.
    auto* rolagem = new QScrollArea;
    rolagem->setWidgetResizable(true);
    rolagem->setFrameShape(QFrame::NoFrame);
    externo->addWidget(rolagem);
    auto* conteudo = new QWidget;
    rolagem->setWidget(conteudo);
    auto* form = new QFormLayout(conteudo);
    form->setContentsMargins(6, 6, 6, 6);
    form->setVerticalSpacing(6);

    lblErros = new QLabel;
    lblErros->setObjectName(QStringLiteral("lblErrosAcesso"));
    lblErros->setWordWrap(true);
    lblErros->setStyleSheet(QStringLiteral("color: #b00000"));
    lblErros->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Shown only when Mostrar has a notice or errors to list.
    lblErros->setVisible(false);
    form->addRow(lblErros);

    cmbPolitica = new QComboBox;
    cmbPolitica->addItems({QStringLiteral("perguntar"), QStringLiteral("lista"), QStringLiteral("aberta")});
    cmbPolitica->setToolTip(
        QStringLiteral("perguntar: pergunta sobre sites e computadores desconhecidos\n"
                       "lista: só os sites e redes permitidos\n"
                       "aberta: qualquer um pode imprimir e usar a balança"));
    form->addRow(QStringLiteral("Política"), cmbPolitica);

    lstSites = new TListaAcesso(&TAcessoTextos::sites, QStringLiteral("https://erp.exemplo.com.br"));
    form->addRow(QStringLiteral("Sites permitidos"), lstSites);
    lstBloqueados = new TListaAcesso(&TAcessoTextos::bloqueados, QStringLiteral("site ou endereço"));
    form->addRow(QStringLiteral("Bloqueados"), lstBloqueados);
    lstRedes = new TListaAcesso(&TAcessoTextos::redes, QStringLiteral("192.168.0.0/24"));
    form->addRow(QStringLiteral("Redes permitidas"), lstRedes);

    auto* linhaToken = new QHBoxLayout;
    edtToken = new QLineEdit;
    edtToken->setPlaceholderText(QStringLiteral("sem token"));
    btnGerarToken = new QPushButton(QStringLiteral("Gerar"));
    linhaToken->addWidget(edtToken);
    linhaToken->addWidget(btnGerarToken);
    form->addRow(QStringLiteral("Token"), linhaToken);

    edtEnderecos = new QLineEdit;
    edtEnderecos->setPlaceholderText(QStringLiteral("todos os endereços"));
    edtEnderecos->setToolTip(
        QStringLiteral("Endereços em que o servidor ouve, separados por vírgula "
                       "(127.0.0.1,::1: só este computador)"));
    form->addRow(QStringLiteral("Endereços"), edtEnderecos);

    cmbSemTela = new QComboBox;
    cmbSemTela->addItems({QStringLiteral("bloquear"), QStringLiteral("permitir")});
    cmbSemTela->setToolTip(QStringLiteral("A resposta quando não há tela para perguntar"));
    form->addRow(QStringLiteral("Sem tela"), cmbSemTela);

    edtNomes = new QLineEdit;
    edtNomes->setToolTip(
        QStringLiteral("Outros nomes pelos quais este servidor é chamado, separados por vírgula"));
    form->addRow(QStringLiteral("Nomes"), edtNomes);

    // Mostrar's own setCurrentIndex also fires currentTextChanged here; Mudar ignores it while
    // fMostrando is set.
    connect(cmbPolitica, &QComboBox::currentTextChanged, this,
            [this](const QString& texto) { Mudar(&TAcessoTextos::politica, texto.toStdString()); });
    connect(cmbSemTela, &QComboBox::currentTextChanged, this,
            [this](const QString& texto) { Mudar(&TAcessoTextos::semTela, texto.toStdString()); });
    const std::pair<TListaAcesso*, std::string TAcessoTextos::*> listas[] = {
        {lstSites, &TAcessoTextos::sites},
        {lstBloqueados, &TAcessoTextos::bloqueados},
        {lstRedes, &TAcessoTextos::redes}};
    // Each list is tied to its own field. Both are captured by value because the array is local to
    // the constructor.
    for (const auto& [lista, campo] : listas) {
        connect(lista, &TListaAcesso::Alterada, this, [this, lista = lista, campo = campo] {
            // A successful change clears the last rejection notice. The label loses it at the next
            // Mostrar.
            fAviso.clear();
            Mudar(campo, lista->Texto());
        });
        connect(lista, &TListaAcesso::Recusada, this, [this](const QString& motivo) {
            fAviso = motivo;
            // Passed as a copy so the argument is not the member that Mostrar assigns. Only fAviso
            // differs, so the label gains the rejection reason.
            Mostrar(fTextos, std::vector<std::string>(fErros));
        });
    }
    const std::pair<QLineEdit*, std::string TAcessoTextos::*> linhas[] = {
        {edtToken, &TAcessoTextos::token},
        {edtEnderecos, &TAcessoTextos::enderecos},
        {edtNomes, &TAcessoTextos::nomes}};
    // editingFinished fires on Return or loss of focus. The trimmed text equal to the stored one
    // emits nothing.
    for (const auto& [linha, campo] : linhas)
        connect(linha, &QLineEdit::editingFinished, this, [this, linha = linha, campo = campo] {
            Mudar(campo, linha->text().trimmed().toStdString());
        });
    connect(btnGerarToken, &QPushButton::clicked, this, [this] {
        // setText does not fire editingFinished, so the new token is reported explicitly.
        edtToken->setText(GerarToken());
        Mudar(&TAcessoTextos::token, edtToken->text().toStdString());
    });
}

void TPaginaAcesso::Mudar(std::string TAcessoTextos::*campo, const std::string& texto) {
    // Skips updates made by Mostrar itself, and values equal to the current one, so redrawing
    // never echoes Alterado.
    if (fMostrando || fTextos.*campo == texto) return;
    // fTextos stays as last shown; the caller is expected to call Mostrar with the texts it
    // accepted.
    TAcessoTextos novos = fTextos;
    novos.*campo = texto;
    emit Alterado(novos);
}

void TPaginaAcesso::Mostrar(const TAcessoTextos& textos, const std::vector<std::string>& erros) {
    fMostrando = true;
    fTextos = textos;
    fErros = erros;
    SelecionarValor(cmbPolitica, textos.politica, QStringLiteral("perguntar"));
    SelecionarValor(cmbSemTela, textos.semTela, QStringLiteral("bloquear"));
    lstSites->Mostrar(textos.sites);
    lstBloqueados->Mostrar(textos.bloqueados);
    lstRedes->Mostrar(textos.redes);
    edtToken->setText(Q(textos.token));
    edtEnderecos->setText(Q(textos.enderecos));
    edtNomes->setText(Q(textos.nomes));
    // Label lines in order: the rejection notice, then a heading and one bullet per error. For
    // example, a notice plus two errors gives four lines; none hides the label.
    QStringList linhas;
    if (!fAviso.isEmpty()) linhas << fAviso;
    if (!erros.empty()) linhas << QStringLiteral("Configurações com erro (não valem):");
    for (const std::string& erro : erros) linhas << QStringLiteral("• ") + Q(erro);
    lblErros->setText(linhas.join(u'\n'));
    lblErros->setVisible(!linhas.isEmpty());
    fMostrando = false;
}

}  // namespace nerra::app

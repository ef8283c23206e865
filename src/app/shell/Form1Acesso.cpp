// TForm1: who may use the devices (the "[ACESSO]" section, the Acesso and Atividade pages) and
// the notifications of failed print jobs.
#include <QSystemTrayIcon>

#include "app/shell/AcessoSettings.h"
#include "app/shell/Form1.h"
#include "app/shell/PaginaAcesso.h"
#include "app/shell/PaginaAtividade.h"
#include "app/shell/ServerWindowAdapter.h"
#include "app/shell/ShellEnvironment.h"
#include "rest/NerraHttpHost.h"

namespace nerra::app {

void TForm1::LerAcessoNaCriacao() {
    // A file that cannot be read gives the defaults, which ask before anyone uses the devices.
    fAcessoTextos = fOpcoes.ArquivoConfiguracao.isEmpty() ? rest::TAcessoTextos{}
                                                          : LerAcesso(fOpcoes.ArquivoConfiguracao);
    AplicarAcesso(fAcessoTextos);
}

rest::TAcessoRegras TForm1::AplicarAcesso(const rest::TAcessoTextos& textos) {
    rest::TAcessoRegras regras = rest::CompilarAcesso(textos);
    for (const std::string& erro : regras.erros)
        LogAplicacao(QStringLiteral("Configuração [ACESSO]: ") + QString::fromStdString(erro));
    FServer->Guarda().SetRegras(regras);
    if (PaginaAcesso) PaginaAcesso->Mostrar(textos, regras.erros);
    return regras;
}

void TForm1::AlterarAcesso(const rest::TAcessoTextos& textos) {
    const std::vector<std::string> enderecosAntes = FServer->Guarda().Regras().enderecos;
    fAcessoTextos = textos;
    try {
        GravarAcesso(fOpcoes.ArquivoConfiguracao, textos);
    } catch (const std::exception& erro) {
        // The change still holds until the program ends; the user learns it was not kept.
        MostrarErro(QString::fromStdString(erro.what()));
    }
    const rest::TAcessoRegras regras = AplicarAcesso(textos);
    if (regras.enderecos == enderecosAntes || !FServer->Active()) return;
    StopServer();
    if (!IniciarServidorMostrandoErro()) MostrarErro(fErroServidor);
    ApplicationEvents1Idle();
}

void TForm1::AcessoAlterado(const rest::TAcessoRegras& regras) {
    fAcessoTextos = MesclarAcesso(fAcessoTextos, regras);
    try {
        GravarAcesso(fOpcoes.ArquivoConfiguracao, fAcessoTextos);
    } catch (const std::exception& erro) {
        LogAplicacao(QStringLiteral("Configuração [ACESSO]: ") + QString::fromStdString(erro.what()));
    }
    if (PaginaAcesso) PaginaAcesso->Mostrar(fAcessoTextos, rest::CompilarAcesso(fAcessoTextos).erros);
}

void TForm1::AtualizarAtividade() {
    if (PaginaAtividade) PaginaAtividade->Mostrar(fJanela->Atividade().Ultimas());
}

void TForm1::NotificarFalha(const QString& mensagem) {
    if (!TrayIcon1 || !TrayIcon1->isVisible()) return;
    TrayIcon1->showMessage(QString::fromLatin1(kTituloServidor), mensagem, QSystemTrayIcon::Warning);
}

}  // namespace nerra::app

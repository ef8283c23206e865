// The server page's HTTPS part: the certificates made or renewed before each start, the HTTPS
// address and the certificate's end date under the HTTP one, and «Instalar certificado».
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>

#include "app/report/ReportViewer.h"
#include "app/shell/AcessoSettings.h"
#include "app/shell/CertificadoConfianca.h"
#include "app/shell/Form1.h"
#include "app/shell/ShellEnvironment.h"
#include "rest/NerraCertificados.h"
#include "rest/NerraHttpHost.h"

namespace nerra::app {

void TForm1::CriarControlesHttps(QWidget* pagina) {
    ButtonInstalarCertificado = new QPushButton(QStringLiteral("Instalar certificado"), pagina);
    ButtonInstalarCertificado->setObjectName(QStringLiteral("ButtonInstalarCertificado"));
    ButtonInstalarCertificado->setToolTip(
        QStringLiteral("Faz os navegadores deste usuário confiarem no endereço HTTPS deste servidor"));
    ButtonInstalarCertificado->setGeometry(296, 16, 130, 30);
    lblEstadoServidor->setGeometry(16, 160, 410, 64);  // room for the HTTPS line
    connect(ButtonInstalarCertificado, &QPushButton::clicked, this, [this] {
        char* texto = nullptr;
        size_t tamanho = 0;
        std::FILE* saida = open_memstream(&texto, &tamanho);
        const int resultado = InstalarCertificado(fOpcoes.PastaConfiguracao, saida);
        std::fclose(saida);
        const QString relatorio = QString::fromUtf8(texto, static_cast<qsizetype>(tamanho));
        std::free(texto);
        LogAplicacao(QStringLiteral("Instalar certificado:\n") + relatorio);
        if (IsHeadless()) return;
        const QString titulo = QStringLiteral("Instalar certificado");
        const QString mensagem =
            relatorio + QStringLiteral("\nFeche e abra o navegador para que ele leia o certificado.");
        if (resultado == 0)
            QMessageBox::information(this, titulo, mensagem);
        else
            QMessageBox::warning(this, titulo, mensagem);
    });
}

void TForm1::PrepararHttps() {
    fErroHttps.clear();
    fValidadeCertificado.clear();
    const int porta = LerPortaHttps(fOpcoes.ArquivoConfiguracao);
    if (porta == 0) {
        FServer->SetHttps({});
        return;
    }
    rest::THttpsOptions https{true, porta, {}, {}};
    try {
        const rest::TCertificados c =
            rest::PrepararCertificados(fOpcoes.PastaConfiguracao.toStdString(), rest::NomesDestaMaquina(),
                                       std::chrono::system_clock::now());
        https.certificate = c.servidor;
        https.key = c.servidorChave;
        fValidadeCertificado = QString::fromStdString(rest::DataDoInstante(c.validoAte));
        if (c.proprio)
            LogAplicacao(QStringLiteral("HTTPS com o certificado próprio %1, válido até %2")
                             .arg(QString::fromStdString(c.servidor), fValidadeCertificado));
        else if (c.emitido)
            LogAplicacao(QStringLiteral("Certificado HTTPS emitido (%1), válido até %2")
                             .arg(QString::fromStdString(c.motivo), fValidadeCertificado));
    } catch (const std::exception& erro) {
        fErroHttps = QString::fromUtf8(erro.what());  // the listener then names the missing files
    }
    if (porta < 0) fErroHttps = QStringLiteral("PortaHttps / NERRA_HTTPS_PORT não é uma porta (0 a 65535)");
    FServer->SetHttps(https);
}

void TForm1::ConferirHttps() {
    if (!FServer->Active() || !FServer->Https().enabled) return;
    const std::string erro = FServer->HttpsError();
    if (erro.empty()) {
        fErroHttps.clear();
        return;
    }
    if (fErroHttps.isEmpty())
        fErroHttps = QStringLiteral("não foi possível ouvir na porta %1: %2")
                         .arg(FServer->Https().port)
                         .arg(QString::fromStdString(erro));
    LogAplicacao(QStringLiteral("Servidor HTTPS não iniciado: ") + fErroHttps);
}

QString TForm1::TextoHttps() const {
    if (!FServer || !FServer->Active() || !FServer->Https().enabled) return {};
    if (FServer->HttpsPort() == 0) return QStringLiteral("\nHTTPS parado: ") + fErroHttps;
    return QStringLiteral("\nHTTPS em https://localhost:%1 (certificado válido até %2)")
        .arg(FServer->HttpsPort())
        .arg(fValidadeCertificado);
}

}  // namespace nerra::app

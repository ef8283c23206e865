#pragma once
// TForm1: the server window. Borderless, hidden in the notification area; owns the HTTP host,
// the scale component, the receipt/label printing and the settings file. Its widgets and
// components live on the main thread; the REST service reaches it through TJanelaServidor,
// which hands every call to the main thread.
#include <QString>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/DocumentPrinting.h"
#include "app/shell/ImpressaoSilenciosa.h"
#include "app/shell/ServerSettings.h"
#include "device/NerraUtils.h"
#include "rest/NerraServerWindow.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSystemTrayIcon;
class QTabWidget;
class QToolButton;

namespace nerra::rest {
class THttpHost;
}
namespace nerra::scale {
class TNerraBAL;
}

namespace nerra::app {

class TJanelaServidor;
class TPaginaAcesso;
class TQuadroImpressao;
class TPaginaAtividade;

inline constexpr char kTituloServidor[] = "NerraWebDevices APP-SERVER";

struct TOpcoesForm1 {
    QString ArquivoConfiguracao;  // "<executable name>_bal.ini"
    QString PastaConfiguracao;    // relative log names resolve here
    QString PastaPrograma;        // Relatorios/ is looked for from here
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(TOpcoesForm1 opcoes, QWidget* parent = nullptr);
    ~TForm1() override;

    // The busy flag the REST service claims and releases (0 idle, 1 busy).
    int Imprimindo() const;
    rest::THttpHost& Servidor() const { return *FServer; }
    scale::TNerraBAL& Balanca() const { return *NerraBAL1; }
    rest::TServerWindow& JanelaServidor() const;
    const TOpcoesForm1& Opcoes() const { return fOpcoes; }

    // Starts the host on the port in EditPort (raises on a bad port text or a port in use).
    void StartServer();
    void StopServer();
    // Why the host is not listening ("não foi possível ouvir na porta 8081: ..."); empty while
    // it listens or before any start failed.
    QString ErroDoServidor() const { return fErroServidor; }
    // The host's state in one line for a later start: "porta=8081" or "parado=<reason>".
    QString EstadoDoServidor() const;
    // Enables start and stop by the host's state; runs whenever the application goes idle.
    void ApplicationEvents1Idle();
    // Shows the window in front (notification-area double-click, a second start).
    void MostrarJanela();

    // Replaces the label and receipt printing (other front-ends, tests).
    void SetImpressaoDocumentos(std::unique_ptr<TImpressaoDocumentos> impressao) {
        fImpressao = std::move(impressao);
    }

    // The settings file from and to the controls.
    TConfiguracaoServidor ConfiguracaoDosControles() const;
    void AplicarConfiguracao(const TConfiguracaoServidor& c);

    // Window routines of the REST service. Main thread only; TJanelaServidor hands them over.
    std::u16string ligarBalanca(const rest::TJsonObject* object);
    std::u16string desligarBalanca(const rest::TJsonObject* object);
    std::u16string imprimirEtiqueta(const rest::TJsonObject& object);
    std::u16string imprimirCupom(const rest::TJsonObject& object);
    std::u16string imprimirEspelhoPonto(const rest::TJsonObject& object);
    void appToTopStart();
    void appToTopEnd();
    // lerPeso: reads the scale with the window's settings and leaves it as it was; while it
    // monitors, the last reading with its age. Never raises: errors are the reading's situation.
    rest::TLeituraPeso LerPeso();
    // `fila`: print there with no dialog (silent printing); none: the printer dialog.
    void excPrintEtiqueta(const std::u16string& texto, const std::optional<std::string>& fila = std::nullopt);
    void excPrintCupom(const std::u16string& texto, const std::optional<std::string>& fila = std::nullopt);
    // The queue a command's document goes to without a dialog: its "IMPRESSORA" member, else the
    // "[IMPRESSAO]" settings' queue for its kind when they do not ask (ImpressaoSilenciosa.h).
    std::optional<std::string> FilaSemDialogo(TTipoDocumento tipo, const rest::TJsonObject& comando) const;

    // Scale page actions; the throwing forms are what "Ativar"/"Desativar" and REST share.
    void Ativar();
    void Desativar();
    void btnConectarClick();
    void btnDesconectarClick();
    void btnLerPesoClick();
    void chbMonitorarClick();
    void SbArqLogClick();
    void SpeedButton1Click();
    void NerraBAL1LePeso(double peso, const Bytes& resposta);

    // An error a user would see: a message box, or the application log when headless.
    void MostrarErro(const QString& mensagem);

    // Who may use the devices (the "[ACESSO]" section), main thread only. The texts as the user
    // wrote them; the guard holds the rules compiled from them.
    const rest::TAcessoTextos& AcessoTextos() const { return fAcessoTextos; }
    // An edit of the Acesso page: saved, in force at once; the listener restarts only when its
    // addresses changed.
    void AlterarAcesso(const rest::TAcessoTextos& textos);
    // An answer to the access question changed the guard's rules: saved and shown.
    void AcessoAlterado(const rest::TAcessoRegras& regras);
    // The Atividade page shows the adapter's record again.
    void AtualizarAtividade();
    // A print job failed: a notification-area message, when there is a notification area.
    void NotificarFalha(const QString& mensagem);

    // Controls, named as the window's design names them.
    QFrame* Panel1 = nullptr;
    QLabel* lblTitulo = nullptr;
    QToolButton* btnOcultar = nullptr;
    QToolButton* btnFechar = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QPushButton* ButtonStart = nullptr;
    QPushButton* ButtonStop = nullptr;
    QPushButton* ButtonOpenBrowser = nullptr;
    QLineEdit* EditPort = nullptr;
    QLabel* lblEstadoServidor = nullptr;  // listening, or why not
    QComboBox* cbxModelo = nullptr;
    QComboBox* cbxPagCodigo = nullptr;
    QPlainTextEdit* MemoCod = nullptr;
    QFrame* pnlConfigBalanca = nullptr;
    QComboBox* cmbBalanca = nullptr;
    QComboBox* cmbPortaSerial = nullptr;
    QComboBox* cmbBaudRate = nullptr;
    QComboBox* cmbDataBits = nullptr;
    QComboBox* cmbParity = nullptr;
    QComboBox* cmbStopBits = nullptr;
    QComboBox* cmbHandShaking = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QPushButton* btnConectar = nullptr;
    QPushButton* btnDesconectar = nullptr;
    QPushButton* btnLerPeso = nullptr;
    QLabel* sttPeso = nullptr;
    QLabel* sttResposta = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QCheckBox* chbMonitorar = nullptr;
    QLineEdit* edtTimeOut = nullptr;
    QLineEdit* edLog = nullptr;
    QToolButton* SbArqLog = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;
    TPaginaAcesso* PaginaAcesso = nullptr;
    TQuadroImpressao* QuadroImpressao = nullptr;  // silent printing, on the Servidor page
    TPaginaAtividade* PaginaAtividade = nullptr;

signals:
    // The user closed the window: the program ends.
    void Fechada();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CriarControles();
    QWidget* CriarPaginaServidor();
    QWidget* CriarPaginaBalanca();
    void CriarIconeBandeja();
    void LerOuCriarConfiguracao();
    void LerAcessoNaCriacao();
    // Compiles the texts, reports malformed entries, puts the rules in force and shows them.
    rest::TAcessoRegras AplicarAcesso(const rest::TAcessoTextos& textos);
    void IniciarServidorNaCriacao();
    // HTTPS (Form1Https.cpp): its button, the certificates before each start, the failure to
    // listen kept for the window and the log, and its line under the HTTP state.
    void CriarControlesHttps(QWidget* pagina);
    void PrepararHttps();
    void ConferirHttps();
    QString TextoHttps() const;
    // StartServer for the buttons and creation: a failure is kept and shown, not raised.
    bool IniciarServidorMostrandoErro();
    void EstadoBotoesBalanca(bool ativa);
    QString CaminhoLog(const QString& nome) const;
    void FormClose();

    TOpcoesForm1 fOpcoes;
    std::unique_ptr<TJanelaServidor> fJanela;
    std::unique_ptr<scale::TNerraBAL> NerraBAL1;
    std::unique_ptr<TImpressaoDocumentos> fImpressao;
    std::unique_ptr<rest::THttpHost> FServer;
    bool fFechada = false;
    QString fErroServidor;
    QPushButton* ButtonInstalarCertificado = nullptr;
    QString fErroHttps, fValidadeCertificado;
    rest::TAcessoTextos fAcessoTextos;
    // The scale's last reading (OnLePeso), for lerPeso while monitoring.
    std::chrono::system_clock::time_point fUltimaLeitura{};
    double fUltimoPeso = 0;
    Bytes fUltimaResposta;
};

// Each character followed by a blank; quotes, the grave accent, control characters, 127 and
// everything above shown as "#" + decimal code: "AB\r" gives "A B #13 ".
QString Converte(const QString& texto);
// "##0.000" with the locale's decimal separator.
QString FormatarPeso(double peso);
// The Memo1 text for a reading; empty when Memo1 keeps what it has.
QString MensagemDaLeitura(double peso, double ultimoPesoLido);

}  // namespace nerra::app

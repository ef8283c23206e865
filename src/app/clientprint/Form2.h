#pragma once
// TForm2: the client-print window. Loads one of the two URLs of a "clientprint:" link in an
// embedded web engine, takes the page's rendered text and prints it as labels, one raw job
// "Etq" per label, on the printer the user picks. Closing the print dialog ends the program.
// Without a display nobody can answer anything, so the current printer is used and the window
// closes after the first page, printed or not.
#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/clientprint/ClientPrintSettings.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;
class QTimer;
class QToolButton;
class QVariant;
class QWebEngineView;

namespace nerra::printing {
class TPrinterChooser;
}

namespace nerra::app {

inline constexpr int kTempoLimiteCargaPadraoS = 60;

struct TOpcoesForm2 {
    QString Parametro;            // the argument without "clientprint:" and "URL2="
    QString ArquivoConfiguracao;  // "<executable name>.ini"
    QString PastaLogImpressao;    // $HOME/Nerra/PrintLog
    // Who picks the printer; null: the print dialog, or the current printer without a display.
    printing::TPrinterChooser* Escolher = nullptr;
    int TempoLimiteCargaS = kTempoLimiteCargaPadraoS;  // first page, from start to its text
    bool SemTela = false;  // headless: no dialog, no message box, close after the first page
};

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(TOpcoesForm2 opcoes, QWidget* parent = nullptr);
    ~TForm2() override;

    const TConfiguracaoClientPrint& Configuracao() const { return fConfiguracao; }
    int executado() const { return fExecutado; }
    QColor Cor() const;

    // User actions, named as the window's design names them.
    void SpeedButton1Click();  // "L": load URL 1
    void SpeedButton2Click();  // "P": print
    void SpeedButton3Click();  // "L": load URL 2
    void Button1Click();       // "Esconder"
    void Button2Click();       // show at 660 x 370
    void CheckBox1Click();     // "Impressão Remota"
    void MostrarConteudoClick();
    void FecharClick();

    // The print routine: log file (when SalveLog is 1), ":)" to STX, labels, the print dialog
    // (closing it closes the window), one raw job per label, "fim". Raises std::runtime_error
    // when the log cannot be saved; nothing is printed then.
    void Imprimir();

    // Controls.
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QWebEngineView* WebBrowser1 = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;

signals:
    // The window closed: the program ends.
    void Fechada();
    // A message for the user ("fim", or why nothing was printed); also in the application log.
    void Mensagem(const QString& texto);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Window (Form2.cpp).
    void CriarControles();
    void CriarIconeBandeja();
    void LerOuCriarConfiguracao();
    void GravarConfiguracao();
    void AplicarCor();
    void Redimensionar(int largura, int altura);
    void IniciarPelaLinhaDeComando();
    void ImprimirComAviso();
    // Logs the text and tells the user: a message box with a display (waited for when `esperar`).
    void Avisar(const QString& texto, bool erro, bool esperar);
    QStringList LinhasDoMemo() const;
    bool EscolherImpressora();

    // Web engine (Form2Navegador.cpp).
    void CriarNavegador();
    void Navegar(const QString& url);
    void WebBrowser1ProgressChange(int progresso, int maximo);
    void WebBrowser1DocumentComplete(bool carregou, const QString& motivo);
    void LerTextoDaPagina(int carga, int tentativa);
    void TextoDaPagina(int carga, int tentativa, const QVariant& resultado);
    void LerDeNovo(int carga, int tentativa);
    void TextoLido(const QString& texto);
    void PrimeiraCargaConcluida();
    void DesistirDaPrimeiraCarga(const QString& motivo);
    void TempoLimiteCargaEsgotado();

    TOpcoesForm2 fOpcoes;
    TConfiguracaoClientPrint fConfiguracao;
    QTimer* fTempoLimite = nullptr;
    int fExecutado = 0;  // `executado`: 0 until the first page has loaded
    int fCarga = 0;      // counts navigations, so a late answer of an older one is ignored
    bool fFechando = false;
    bool fDesistiu = false;  // the first page failed; the window is closing
};

// The one client-print window of the process, or null.
extern TForm2* Form2;

}  // namespace nerra::app

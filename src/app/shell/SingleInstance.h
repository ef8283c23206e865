#pragma once
// One server per user: the running server listens on a local socket named after the window
// title and the user id; a second start asks it to show its window and ends.
#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

namespace nerra::app {

// "$XDG_RUNTIME_DIR/NerraWebDevices-APP-SERVER-<uid>" (the temporary folder without
// XDG_RUNTIME_DIR).
QString CaminhoInstanciaUnica();

// Asks a running server to show its window. True when one answered (the caller then ends); a
// socket nobody answers is stale and removed. `estado` receives what the running server says of
// its HTTP host ("porta=8081", "parado=<reason>"; empty from a server too busy to say).
bool PedirParaMostrarServidor(const QString& caminho, int esperaMs = 2000, QString* estado = nullptr);

class TInstanciaUnica : public QObject {
    Q_OBJECT
public:
    explicit TInstanciaUnica(QString caminho, QObject* parent = nullptr);
    ~TInstanciaUnica() override;
    // Starts listening. False when another server took the name first.
    bool Escutar();
    // Called on the main thread when a later start asks for the window.
    void SetAoPedirJanela(std::function<void()> acao) { fAoPedirJanela = std::move(acao); }
    // What a later start is told of the HTTP host, one line; read on the main thread.
    void SetEstado(std::function<QString()> estado) { fEstado = std::move(estado); }

private:
    void AtenderConexao();

    QString fCaminho;
    QLocalServer* fServidor = nullptr;
    std::function<void()> fAoPedirJanela;
    std::function<QString()> fEstado;
};

}  // namespace nerra::app

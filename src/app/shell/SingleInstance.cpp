#include "app/shell/SingleInstance.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

namespace nerra::app {

namespace {
// The answer is "ok" and, after a blank, the host's state; a start that only waits for "ok"
// still understands it.
constexpr char kPedido[] = "mostrar\n";
constexpr char kResposta[] = "ok";
}  // namespace

QString CaminhoInstanciaUnica() {
    QString pasta = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (pasta.isEmpty() || !QDir(pasta).exists()) pasta = QDir::tempPath();
    return QDir(pasta).filePath(QStringLiteral("NerraWebDevices-APP-SERVER-%1").arg(::getuid()));
}

bool PedirParaMostrarServidor(const QString& caminho, int esperaMs, QString* estado) {
    QLocalSocket socket;
    socket.connectToServer(caminho);
    if (!socket.waitForConnected(esperaMs)) {
        if (socket.error() == QLocalSocket::ConnectionRefusedError) QLocalServer::removeServer(caminho);
        return false;
    }
    socket.write(kPedido);
    socket.waitForBytesWritten(esperaMs);
    // The answer only confirms; a server busy with a modal dialog still got the request.
    QByteArray resposta;
    while (!resposta.endsWith('\n') && socket.waitForReadyRead(esperaMs)) resposta += socket.readAll();
    resposta += socket.readAll();
    if (estado) {
        resposta = resposta.trimmed();
        *estado = resposta.startsWith("ok ") ? QString::fromUtf8(resposta.mid(3)) : QString();
    }
    return true;
}

TInstanciaUnica::TInstanciaUnica(QString caminho, QObject* parent)
    : QObject(parent), fCaminho(std::move(caminho)) {}

TInstanciaUnica::~TInstanciaUnica() {
    if (fServidor) fServidor->close();
}

bool TInstanciaUnica::Escutar() {
    fServidor = new QLocalServer(this);
    // No socket options: with them Qt binds elsewhere and renames over the name, which would
    // take it from a server that is running.
    if (!fServidor->listen(fCaminho)) return false;
    connect(fServidor, &QLocalServer::newConnection, this, &TInstanciaUnica::AtenderConexao);
    return true;
}

void TInstanciaUnica::AtenderConexao() {
    while (QLocalSocket* socket = fServidor->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) return;
            const QByteArray pedido = socket->readLine();
            if (pedido == kPedido && fAoPedirJanela) fAoPedirJanela();
            QByteArray resposta = kResposta;
            if (fEstado) resposta += ' ' + fEstado().simplified().toUtf8();
            socket->write(resposta + '\n');
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

}  // namespace nerra::app

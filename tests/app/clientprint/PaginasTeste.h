#pragma once
// A loopback HTTP server for the client-print tests, on the test's Qt event loop: fixed pages by
// path, a page that never finishes, and a record of the paths asked for.
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <vector>

namespace nerra::app::test {

struct TPagina {
    int Status = 200;
    QByteArray Tipo = "text/html; charset=utf-8";
    QByteArray Corpo;
    bool Interminavel = false;  // sends the head and part of the body, then nothing more
};

class TServidorPaginas : public QObject {
public:
    TServidorPaginas() {
        fServidor.listen(QHostAddress::LocalHost, 0);
        connect(&fServidor, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = fServidor.nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { Ler(s); });
            }
        });
    }

    int Porta() const { return fServidor.serverPort(); }
    QString Url(const QString& caminho) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(Porta()).arg(caminho);
    }
    void Pagina(const QString& caminho, TPagina pagina) { fPaginas.insert(caminho, std::move(pagina)); }
    void Html(const QString& caminho, const QByteArray& corpo) {
        Pagina(caminho, {200, "text/html; charset=utf-8", corpo});
    }
    const QStringList& Pedidos() const { return fPedidos; }

private:
    void Ler(QTcpSocket* s) {
        QByteArray& pedido = fRecebido[s];
        pedido += s->readAll();
        if (!pedido.contains("\r\n\r\n")) return;
        const QString caminho = QString::fromLatin1(pedido.split(' ').value(1));
        pedido.clear();
        fPedidos << caminho;
        const auto it = fPaginas.constFind(caminho);
        const TPagina pagina =
            it != fPaginas.constEnd() ? *it : TPagina{404, "text/html", "<h1>Not found</h1>"};
        QByteArray cabeca = "HTTP/1.1 " + QByteArray::number(pagina.Status) +
                            " X\r\nContent-Type: " + pagina.Tipo +
                            "\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: ";
        if (pagina.Interminavel) {
            s->write(cabeca + QByteArray::number(pagina.Corpo.size() + 1000) + "\r\n\r\n" + pagina.Corpo);
            return;  // the rest never comes
        }
        s->write(cabeca + QByteArray::number(pagina.Corpo.size()) + "\r\n\r\n" + pagina.Corpo);
        s->disconnectFromHost();
    }

    QTcpServer fServidor;
    QHash<QString, TPagina> fPaginas;
    QHash<QTcpSocket*, QByteArray> fRecebido;
    QStringList fPedidos;
};

}  // namespace nerra::app::test

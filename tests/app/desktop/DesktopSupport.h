#pragma once
// What the desktop tests and the screenshots share: waiting while the main thread serves events,
// a person's actions on the dialogs that open in their own event loops, REST requests from a
// worker thread, the texts a dialog shows, and real X input through xdotool.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QTabBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "app/shell/AppTestSupport.h"

namespace nerra::app::test {

// Serves events until `pronto` holds or `ms` pass; answers whether it holds.
inline bool Esperar(const std::function<bool()>& pronto, int ms = 15000) {
    QElapsedTimer relogio;
    relogio.start();
    while (!pronto()) {
        if (relogio.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

inline void Pausa(int ms) {
    Esperar([] { return false; }, ms);
}

// The visible top-level window of type T, the newest modal one first. (A dialog shown before its
// exec() is not registered as modal, so the active modal widget alone would miss it.)
template <typename T>
T* Visivel(const std::function<bool(T*)>& aceita = {}) {
    auto serve = [&aceita](T* t) { return t && t->isVisible() && (!aceita || aceita(t)); };
    if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget()); serve(modal)) return modal;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); serve(t)) return t;
    return nullptr;
}

// A modal dialog runs its own event loop, so the person acts from inside it: once a visible
// window of type T (that `aceita` takes, when given) is open, `acao` runs with it (once).
template <typename T>
void QuandoAbrir(std::function<void(T*)> acao, std::function<bool(T*)> aceita = {}) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, acao, aceita] {
        T* dialogo = Visivel<T>(aceita);
        if (!dialogo) return;
        timer->stop();
        timer->deleteLater();
        Pausa(200);  // mapped and painted, as a person sees it
        QPointer<T> vivo(dialogo);
        acao(dialogo);
        // A failed check left the dialog open: close it, so the test ends and reports.
        QTimer::singleShot(3000, qApp, [vivo] {
            if (vivo && vivo->isVisible()) vivo->reject();
        });
    });
    timer->start();
}

// A REST request sent from a worker thread, as a web page would; the main thread keeps serving.
class Pedido {
public:
    Pedido(int porta, const std::string& metodo, const std::string& argumento)
        : fFuturo(std::async(std::launch::async, [porta, metodo, argumento] {
              return Corpo(HttpGet(porta, "/datasnap/rest/TServerMethods1/" + metodo + "/" + argumento));
          })) {}
    bool Respondido() const { return fFuturo.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    // The reply body once it came (serving events meanwhile); empty after the time-out.
    std::string Resposta(int ms = 20000) {
        if (!Esperar([this] { return Respondido(); }, ms)) return {};
        if (fResposta.empty()) fResposta = fFuturo.get();
        return fResposta;
    }

private:
    std::future<std::string> fFuturo;
    std::string fResposta;
};

inline std::string Percentual(const std::string& texto) {
    return QUrl::toPercentEncoding(QString::fromStdString(texto)).toStdString();
}

// Every caption a person reads on a window: its title, buttons, labels, group titles, tabs and
// tool buttons (with their tool tips), without the "&" of shortcuts.
inline QStringList Textos(QWidget* janela) {
    QStringList textos{janela->windowTitle()};
    auto juntar = [&textos](QString t) {
        t.remove(QLatin1Char('&'));
        t = t.trimmed();
        if (!t.isEmpty()) textos << t;
    };
    for (auto* b : janela->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(janela)) continue;
        juntar(b->text());
        juntar(b->toolTip());
    }
    for (auto* l : janela->findChildren<QLabel*>())
        if (l->isVisibleTo(janela)) juntar(l->text());
    for (auto* g : janela->findChildren<QGroupBox*>())
        if (g->isVisibleTo(janela)) juntar(g->title());
    for (auto* t : janela->findChildren<QTabBar*>())
        for (int i = 0; i < t->count(); ++i) juntar(t->tabText(i));
    for (auto* a : janela->findChildren<QAction*>()) {
        juntar(a->text());
        juntar(a->toolTip());
    }
    textos.removeDuplicates();
    return textos;
}

// The button of a window whose caption (without "&") is `texto`.
inline QAbstractButton* Botao(QWidget* janela, const QString& texto) {
    for (auto* b : janela->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text().remove(QLatin1Char('&')) == texto) return b;
    return nullptr;
}

// xdotool: real pointer and keyboard input through the X server (XTEST). The main thread keeps
// serving while it runs, so the program under test sees the input as it arrives.
inline QString Xdotool(const QStringList& argumentos, int ms = 10000) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), argumentos);
    if (!p.waitForStarted(5000)) return {};
    Esperar([&p] { return p.state() == QProcess::NotRunning; }, ms);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

inline void ClicarEm(QPoint global, int botao = 1, int vezes = 1) {
    Xdotool({"mousemove", QString::number(global.x()), QString::number(global.y())});
    Pausa(50);
    Xdotool({"click", "--repeat", QString::number(vezes), "--delay", "80", QString::number(botao)});
}

}  // namespace nerra::app::test

#include "app/shell/QtNerraTimer.h"

#include <QMetaObject>
#include <QThread>

namespace nerra::app {

TQtNerraTimer::TQtNerraTimer() {
    fTimer.setInterval(1000);  // a fresh timer's default, until the scale sets its own
    QObject::connect(&fTimer, &QTimer::timeout, [this] {
        if (fHandler) fHandler();
    });
}

void TQtNerraTimer::SetEnabled(bool AValue) {
    // A QTimer is started and stopped on its own thread; the scale may be switched from another.
    auto aplicar = [this, AValue] { AValue ? fTimer.start() : fTimer.stop(); };
    if (QThread::currentThread() == fTimer.thread())
        aplicar();
    else
        QMetaObject::invokeMethod(&fTimer, aplicar, Qt::BlockingQueuedConnection);
}

}  // namespace nerra::app

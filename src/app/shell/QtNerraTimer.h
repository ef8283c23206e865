#pragma once
// The scale's monitoring timer on a QTimer: ticks arrive through the event loop of the thread
// that owns it (the main thread), so a tick never overlaps a read started from the window.
#include <QTimer>
#include <functional>

#include "scale/NerraTimer.h"

namespace nerra::app {

class TQtNerraTimer final : public nerra::scale::TNerraTimer {
public:
    TQtNerraTimer();
    void SetInterval(int AMilissegundos) override { fTimer.setInterval(AMilissegundos); }
    int Interval() const override { return fTimer.interval(); }
    void SetEnabled(bool AValue) override;
    bool Enabled() const override { return fTimer.isActive(); }
    void SetOnTimer(std::function<void()> AHandler) override { fHandler = std::move(AHandler); }

private:
    QTimer fTimer;
    std::function<void()> fHandler;
};

}  // namespace nerra::app

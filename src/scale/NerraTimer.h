#pragma once
// The periodic timer the scale component monitors with. The owner hands one in: a QTimer-backed
// timer in the application (ticks arrive through the owning thread's event loop, so a tick never
// overlaps a read started on that thread), a manual timer in tests and command-line tools.
#include <functional>

namespace nerra::scale {

class TNerraTimer {
public:
    virtual ~TNerraTimer() = default;
    // Milliseconds between ticks; the value read back is what the timer really holds.
    virtual void SetInterval(int AMilissegundos) = 0;
    virtual int Interval() const = 0;
    virtual void SetEnabled(bool AValue) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetOnTimer(std::function<void()> AHandler) = 0;
};

// Fires only when told to (Disparar), and only while enabled, like a real timer whose interval
// has elapsed. The interval is kept as given.
class TNerraManualTimer : public TNerraTimer {
public:
    void SetInterval(int AMilissegundos) override { fInterval = AMilissegundos; }
    int Interval() const override { return fInterval; }
    void SetEnabled(bool AValue) override { fEnabled = AValue; }
    bool Enabled() const override { return fEnabled; }
    void SetOnTimer(std::function<void()> AHandler) override { fHandler = std::move(AHandler); }

    // One tick; answers whether the handler ran.
    bool Disparar() {
        if (!fEnabled || !fHandler) return false;
        fHandler();
        return true;
    }

private:
    int fInterval = 1000;  // a fresh timer's own default, until the owner sets one
    bool fEnabled = false;
    std::function<void()> fHandler;
};

}  // namespace nerra::scale

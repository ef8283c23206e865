#pragma once
// Print-job threads: a print command is answered at once and printed on a thread of its own,
// one step below normal priority, that nobody waits for and that frees itself.
#include <atomic>
#include <chrono>
#include <string>

#include "rest/NerraServerWindow.h"

namespace nerra::rest {

class TPrintJobThread {
public:
    virtual ~TPrintJobThread() = default;
    int Status() const { return FStatus.load(); }  // 1 once the job has ended
    const std::u16string& VLJson() const { return FVLJson; }

protected:
    // holdsBusyFlag: the creator claimed the window's busy flag for this job; the job releases
    // it when it ends, by any path.
    TPrintJobThread(TServerWindow& window, std::u16string json, bool holdsBusyFlag)
        : FVLJson(std::move(json)), fWindow(window), fHoldsBusyFlag(holdsBusyFlag) {}
    // Starts the thread, which owns the job from then on. On failure the job is freed (and
    // its busy claim released) and the error raised.
    static void Start(TPrintJobThread* job);

    virtual const char* ClassName() const = 0;
    virtual std::u16string RunRoutine(TServerWindow& window, const TJsonObject& object) = 0;

private:
    void Execute();
    void Sync() {}
    void Finish();

    std::atomic<int> FStatus{0};
    std::u16string FVLJson;
    TServerWindow& fWindow;
    bool fHoldsBusyFlag;
};

// Label job; its creator holds the busy flag.
class TEtiquetaTread final : public TPrintJobThread {
public:
    static void Create(TServerWindow& window, std::u16string json);

private:
    using TPrintJobThread::TPrintJobThread;
    const char* ClassName() const override { return "TEtiquetaTread"; }
    std::u16string RunRoutine(TServerWindow& window, const TJsonObject& object) override {
        return window.imprimirEtiqueta(object);
    }
};

// Receipt job; receipts never touch the busy flag.
class TCupomTread final : public TPrintJobThread {
public:
    static void Create(TServerWindow& window, std::u16string json);

private:
    using TPrintJobThread::TPrintJobThread;
    const char* ClassName() const override { return "TCupomTread"; }
    std::u16string RunRoutine(TServerWindow& window, const TJsonObject& object) override {
        return window.imprimirCupom(object);
    }
};

// Timesheet job; its creator holds the busy flag.
class TEspelhoPontoTread final : public TPrintJobThread {
public:
    static void Create(TServerWindow& window, std::u16string json);

private:
    using TPrintJobThread::TPrintJobThread;
    const char* ClassName() const override { return "TEspelhoPontoTread"; }
    std::u16string RunRoutine(TServerWindow& window, const TJsonObject& object) override {
        return window.imprimirEspelhoPonto(object);
    }
};

// Jobs still running. Nothing in the service waits for them; tests and an orderly shutdown may.
int RunningPrintJobs();
bool WaitForPrintJobs(std::chrono::milliseconds timeout);

}  // namespace nerra::rest

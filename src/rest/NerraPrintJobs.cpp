#include "rest/NerraPrintJobs.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace nerra::rest {

namespace {

std::mutex gJobsMutex;
std::condition_variable gJobsDone;
int gRunningJobs = 0;

void JobStarted() {
    std::lock_guard lock(gJobsMutex);
    ++gRunningJobs;
}

void JobEnded() {
    std::lock_guard lock(gJobsMutex);
    if (--gRunningJobs == 0) gJobsDone.notify_all();
}

// One step below normal priority: one nice level up for this thread only (Linux threads have
// their own nice value). Where it is refused the job simply runs at normal priority.
void LowerThisThreadsPriority() {
    const pid_t tid = gettid();
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, tid);
    if (errno == 0) setpriority(PRIO_PROCESS, tid, nice + 1);
}

}  // namespace

void TPrintJobThread::Start(TPrintJobThread* job) {
    std::unique_ptr<TPrintJobThread> owned(job);
    JobStarted();
    try {
        std::thread([job = owned.get()] { job->Execute(); }).detach();
        owned.release();
    } catch (...) {
        owned->Finish();
        JobEnded();
        throw;
    }
}

void TPrintJobThread::Execute() {
    LowerThisThreadsPriority();
    try {
        fWindow.RunOnMainThread([this] { Sync(); });
        // A text that does not parse gives no object: the routine would fail on its first
        // member read, so the job ends here with the same outcome.
        if (auto object = ParseCommandText(FVLJson)) RunRoutine(fWindow, *object);
    } catch (const std::exception& error) {
        fWindow.JobFailed(ClassName(), error.what());
    } catch (...) {
        fWindow.JobFailed(ClassName(), "erro desconhecido");
    }
    Finish();
    delete this;
    JobEnded();
}

void TPrintJobThread::Finish() {
    if (fHoldsBusyFlag) fWindow.Imprimindo.store(0);
    FStatus.store(1);
}

void TEtiquetaTread::Create(TServerWindow& window, std::u16string json) {
    Start(new TEtiquetaTread(window, std::move(json), true));
}

void TCupomTread::Create(TServerWindow& window, std::u16string json) {
    Start(new TCupomTread(window, std::move(json), false));
}

void TEspelhoPontoTread::Create(TServerWindow& window, std::u16string json) {
    Start(new TEspelhoPontoTread(window, std::move(json), true));
}

int RunningPrintJobs() {
    std::lock_guard lock(gJobsMutex);
    return gRunningJobs;
}

bool WaitForPrintJobs(std::chrono::milliseconds timeout) {
    std::unique_lock lock(gJobsMutex);
    return gJobsDone.wait_for(lock, timeout, [] { return gRunningJobs == 0; });
}

}  // namespace nerra::rest

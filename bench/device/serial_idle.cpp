// How much CPU a read that waits costs: a 2-second LeString on a silent pseudo-terminal must sleep
// in poll, not spin. Prints wall time, CPU time and their ratio (the target is under 1%).
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "device/NerraDevice.h"

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
    int master = -1, slave = -1;
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    nerra::device::TNerraDevice dev;
    dev.SetPorta(name);
    dev.Ativar();
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    try {
        dev.LeString(2000, 0, "");
    } catch (const nerra::Exception& e) {
        std::printf("%s\n", e.Message());
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    std::printf("idle LeString: wall %.3f s, cpu %.6f s, %.3f%% of wall\n", wall, cpu, 100.0 * cpu / wall);
    dev.Desativar();
    close(master);
    close(slave);
    return cpu / wall < 0.01 ? 0 : 2;
}

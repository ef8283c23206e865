#pragma once
// A pseudo-terminal pair for tests that need a serial device. The test owns the master side and
// plays the device: what it writes arrives at the port, what the port sends it reads. The slave
// side is the port the code under test opens by path (SlavePath()). Closing the master is an
// unplug. Header-only so any test program can use it.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

namespace nerra::test {

class PtyPair {
public:
    PtyPair() {
        termios raw{};
        ::cfmakeraw(&raw);  // no echo, no line editing, until the port sets its own line
        char name[256] = {};
        if (::openpty(&fMaster, &fSlave, name, &raw, nullptr) != 0)
            throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
        fSlavePath = name;
        ::fcntl(fMaster, F_SETFD, FD_CLOEXEC);
        ::fcntl(fSlave, F_SETFD, FD_CLOEXEC);
    }
    ~PtyPair() {
        CloseMaster();
        if (fSlave >= 0) ::close(fSlave);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const { return fSlavePath; }
    int MasterFd() const { return fMaster; }
    // The helper keeps one slave descriptor open so the pair lives while the port is closed and
    // reopened, and so tests can read the port's line settings with tcgetattr.
    int SlaveFd() const { return fSlave; }

    termios SlaveSettings() const {
        termios t{};
        if (::tcgetattr(fSlave, &t) != 0)
            throw std::runtime_error(std::string("tcgetattr: ") + std::strerror(errno));
        return t;
    }

    // The device sends.
    void Write(const std::string& data) const {
        size_t done = 0;
        while (done < data.size()) {
            ssize_t n = ::write(fMaster, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw std::runtime_error(std::string("pty write: ") + std::strerror(errno));
            done += static_cast<size_t>(n);
        }
    }

    // The device reads what has come, waiting up to timeOutMs for the first byte and then taking
    // more while it keeps coming within quietMs.
    std::string Read(int timeOutMs, int quietMs = 50) const {
        std::string out;
        int wait = timeOutMs;
        for (;;) {
            pollfd p{fMaster, POLLIN, 0};
            int r = ::poll(&p, 1, wait);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0 || !(p.revents & POLLIN)) return out;
            char buf[4096];
            ssize_t n = ::read(fMaster, buf, sizeof buf);
            if (n <= 0) return out;
            out.append(buf, static_cast<size_t>(n));
            wait = quietMs;
        }
    }

    // The device reads exactly n bytes, or what came before timeOutMs ran out.
    std::string ReadExact(size_t n, int timeOutMs) const {
        std::string out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeOutMs);
        while (out.size() < n) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fMaster, POLLIN, 0};
            int r = ::poll(&p, 1, static_cast<int>(left.count()));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0 || !(p.revents & POLLIN)) break;
            char buf[4096];
            ssize_t got = ::read(fMaster, buf, std::min(sizeof buf, n - out.size()));
            if (got <= 0) break;
            out.append(buf, static_cast<size_t>(got));
        }
        return out;
    }

    // Unplug: the port side sees a hang-up.
    void CloseMaster() {
        if (fMaster >= 0) ::close(fMaster);
        fMaster = -1;
    }

private:
    int fMaster = -1;
    int fSlave = -1;
    std::string fSlavePath;
};

}  // namespace nerra::test

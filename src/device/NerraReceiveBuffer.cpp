#include "device/NerraReceiveBuffer.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace nerra::device {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t ReadChunk = 4096;

[[noreturn]] void Fail(TNerraIOFailure::TMotivo motivo, int err = 0) {
    throw TNerraIOFailure{motivo, err};
}

int MsUntil(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the events until the deadline; answers the revents, 0 on time-out.
short PollUntil(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, MsUntil(deadline));
        if (r > 0) return p.revents;
        if (r == 0) {
            if (Clock::now() >= deadline) return 0;
            continue;  // poll rounds down; wait out the last fraction
        }
        if (errno != EINTR) Fail(TNerraIOFailure::SystemError, errno);
    }
}

}  // namespace

void TNerraReceiveBuffer::Attach(int fd) {
    fFd = fd;
    fDados.clear();
}

std::string TNerraReceiveBuffer::Take(size_t n, size_t skip) {
    std::string out = fDados.substr(0, n);
    fDados.erase(0, std::min(fDados.size(), n + skip));
    return out;
}

bool TNerraReceiveBuffer::FillNow() {
    if (fFd < 0) Fail(TNerraIOFailure::SystemError, EBADF);
    char chunk[ReadChunk];
    for (;;) {
        ssize_t n = ::read(fFd, chunk, sizeof chunk);
        if (n > 0) {
            fDados.append(chunk, static_cast<size_t>(n));
            return true;
        }
        if (n == 0) Fail(TNerraIOFailure::Closed);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
        // A tty whose other side is gone answers EIO; a socket the peer reset, ECONNRESET.
        if (errno == EIO || errno == ECONNRESET) Fail(TNerraIOFailure::Closed, errno);
        Fail(TNerraIOFailure::SystemError, errno);
    }
}

void TNerraReceiveBuffer::Fill(int timeOutMs) {
    if (fFd < 0) Fail(TNerraIOFailure::SystemError, EBADF);
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeOutMs, 0));
    for (;;) {
        short ev = PollUntil(fFd, POLLIN, deadline);
        if (ev == 0) Fail(TNerraIOFailure::TimeOut);
        if (ev & POLLNVAL) Fail(TNerraIOFailure::SystemError, EBADF);
        // POLLHUP or POLLERR alone still go through read, which answers the precise reason.
        if (FillNow()) return;
        if (ev & (POLLHUP | POLLERR)) Fail(TNerraIOFailure::Closed, EIO);
    }
}

std::string TNerraReceiveBuffer::ReadExact(size_t n, int timeOutMs) {
    while (fDados.size() < n) Fill(timeOutMs);
    return Take(n);
}

std::string TNerraReceiveBuffer::ReadUntil(const std::string& terminador, int timeOutMs) {
    if (terminador.empty()) return ReadPacket(timeOutMs);
    size_t searchFrom = 0;
    for (;;) {
        size_t at = fDados.find(terminador, searchFrom);
        if (at != std::string::npos) return Take(at, terminador.size());
        // A terminator may straddle the old and the new bytes.
        if (fDados.size() >= terminador.size()) searchFrom = fDados.size() - terminador.size() + 1;
        Fill(timeOutMs);
    }
}

void TNerraReceiveBuffer::FillQueued() {
    const size_t before = fDados.size();
    try {
        while (FillNow()) {
        }
    } catch (const TNerraIOFailure&) {
        // Bytes that came before the end are delivered first; the next read meets the end again.
        if (fDados.size() == before) throw;
    }
}

std::string TNerraReceiveBuffer::ReadPacket(int timeOutMs) {
    if (fDados.empty()) ReadPacketInto(timeOutMs);
    return Take(fDados.size());
}

unsigned char TNerraReceiveBuffer::ReadByte(int timeOutMs) {
    if (fDados.empty()) ReadPacketInto(timeOutMs);
    return static_cast<unsigned char>(Take(1)[0]);
}

void TNerraReceiveBuffer::ReadPacketInto(int timeOutMs) {
    FillQueued();
    if (fDados.empty()) Fill(timeOutMs);
}

int TNerraReceiveBuffer::Waiting() const {
    int queued = 0;
    if (fFd >= 0 && ::ioctl(fFd, FIONREAD, &queued) != 0) {
        // A tty whose device is gone (unplugged) answers EIO: that is the end of the line, not
        // "nothing yet", or a caller polling the count would wait for the device for ever. Bytes
        // taken in before still come first.
        if (errno == EIO && fDados.empty()) Fail(TNerraIOFailure::Closed, errno);
        queued = 0;
    }
    return static_cast<int>(fDados.size()) + queued;
}

size_t TNerraReceiveBuffer::DiscardQueued() {
    size_t before = fDados.size();
    try {
        while (FillNow()) {
        }
    } catch (const TNerraIOFailure&) {
        // Nothing more to discard; the next read or write reports the end.
    }
    size_t count = fDados.size() - before;
    fDados.resize(before);
    return count;
}

size_t WriteWithTimeOut(int fd, const char* data, size_t size, int timeOutMs, int maxBytesPerSecond,
                        bool isSocket, TNerraSendPace* pace) {
    if (fd < 0) Fail(TNerraIOFailure::SystemError, EBADF);
    const auto wait = std::chrono::milliseconds(std::max(timeOutMs, 0));
    TNerraSendPace local;
    if (!pace) pace = &local;
    // Under a rate limit, small writes keep the pauses short and the rate even.
    const size_t step = maxBytesPerSecond > 0 ? std::max<size_t>(1, maxBytesPerSecond / 10) : size;
    size_t sent = 0;
    auto deadline = Clock::now() + wait;
    while (sent < size) {
        if (maxBytesPerSecond > 0 && pace->Livre > Clock::now()) {
            std::this_thread::sleep_until(pace->Livre);
            deadline = Clock::now() + wait;
        }
        size_t want = std::min(step, size - sent);
        ssize_t n = isSocket ? ::send(fd, data + sent, want, MSG_NOSIGNAL) : ::write(fd, data + sent, want);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            deadline = Clock::now() + wait;
            if (maxBytesPerSecond > 0)
                pace->Livre =
                    std::max(pace->Livre, Clock::now()) +
                    std::chrono::microseconds(static_cast<int64_t>(n) * 1000000 / maxBytesPerSecond);
            continue;
        }
        if (n == 0) return sent;  // the caller counts a write that took nothing
        if (errno == EINTR) continue;
        if (errno == EIO || errno == EPIPE || errno == ECONNRESET) Fail(TNerraIOFailure::Closed, errno);
        if (errno != EAGAIN && errno != EWOULDBLOCK) Fail(TNerraIOFailure::SystemError, errno);
        short ev = PollUntil(fd, POLLOUT, deadline);
        if (ev == 0) Fail(TNerraIOFailure::TimeOut);
        if (ev & POLLNVAL) Fail(TNerraIOFailure::SystemError, EBADF);
        if ((ev & (POLLHUP | POLLERR)) && !(ev & POLLOUT)) Fail(TNerraIOFailure::Closed, EIO);
    }
    return sent;
}

}  // namespace nerra::device

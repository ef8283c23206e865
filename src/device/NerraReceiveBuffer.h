#pragma once
// Timed reads and writes over a non-blocking file descriptor (a serial port or a socket), with a
// receive buffer in front of the descriptor so bytes read past a terminator are kept for the next
// read. Both the serial and the TCP transports read through this one class; each turns the
// failures below into its own error type.
//
// Time-outs count between pieces of data: a read keeps going while data keeps arriving, and each
// wait for more lasts at most the time-out. Waits sleep in poll, so an idle read costs no CPU.
#include <chrono>
#include <string>

namespace nerra::device {

// Why a read or write stopped. The buffer keeps whatever had arrived; nothing is dropped.
struct TNerraIOFailure {
    enum TMotivo {
        TimeOut,      // no data (or no room to write) within the time-out
        Closed,       // the other end went away (end of file, hang-up)
        SystemError,  // a call failed; Errno tells which
    };
    TMotivo Motivo;
    int Errno;  // the system's code for SystemError (and for Closed when the system gave one)
};

class TNerraReceiveBuffer {
public:
    TNerraReceiveBuffer() = default;

    // The descriptor to read from; -1 detaches. The buffer is emptied either way.
    void Attach(int fd);
    int Fd() const { return fFd; }

    // Exactly n bytes, or throws TNerraIOFailure (the bytes that did come stay buffered).
    std::string ReadExact(size_t n, int timeOutMs);
    // The bytes before the terminator; the terminator is dropped, what follows it is kept.
    std::string ReadUntil(const std::string& terminador, int timeOutMs);
    // The buffer if it holds anything, else what the system has queued, else the first bytes
    // that arrive within the time-out.
    std::string ReadPacket(int timeOutMs);
    // The first byte of the buffer, filling it with a packet when it is empty.
    unsigned char ReadByte(int timeOutMs);

    // Bytes received and not yet read: the buffer plus the system's input queue. Throws
    // TNerraIOFailure (Closed) when the buffer is empty and the device is gone.
    int Waiting() const;
    // Forgets the buffered bytes.
    void Clear() { fDados.clear(); }
    // Reads and forgets whatever the system has queued now, without waiting. Answers the count.
    size_t DiscardQueued();
    size_t Buffered() const { return fDados.size(); }

private:
    // Waits up to timeOutMs for data and appends what a read gives; throws on time-out or failure.
    void Fill(int timeOutMs);
    // Appends what is queued now, without waiting; answers false when nothing was there.
    bool FillNow();
    // Appends everything queued now; an end met after some bytes waits for the next read.
    void FillQueued();
    void ReadPacketInto(int timeOutMs);
    std::string Take(size_t n, size_t skip = 0);

    int fFd = -1;
    std::string fDados;
};

// When the next byte may go out under a bandwidth limit. Kept by the transport from one send to
// the next, so many small sends stay under the rate as well as one large one.
struct TNerraSendPace {
    std::chrono::steady_clock::time_point Livre{};
};

// Writes all of data within timeOutMs of the last progress (a peer that stops taking bytes is a
// time-out, not a hang). maxBytesPerSecond above 0 paces the writes to stay under that rate
// (across calls when a pace is given). Sockets are written with MSG_NOSIGNAL so a closed peer is
// an error, not a signal. Answers the count written; throws TNerraIOFailure.
size_t WriteWithTimeOut(int fd, const char* data, size_t size, int timeOutMs, int maxBytesPerSecond,
                        bool isSocket, TNerraSendPace* pace = nullptr);

}  // namespace nerra::device

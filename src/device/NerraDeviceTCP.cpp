/*
 * Implements the TCP client transport. Conectar splits the "TCP:host[:port]" text, closes any
 * earlier socket, then resolves the host and tries each address with a non-blocking connect, all
 * under one shared deadline. The connected descriptor lives in State together with a receive
 * buffer attached to it. Reads go through that buffer, and writes go through WriteWithTimeOut with
 * the send pacing state. Both turn a TNerraIOFailure into an ESocketError through RaiseIOFailure.
 * Desconectar stops sending and drains the peer's last bytes before closing, while the destructor
 * closes without draining.
 */
#include "device/NerraDeviceTCP.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "device/NerraDevice.h"
#include "device/NerraReceiveBuffer.h"

namespace nerra::device {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int DefaultTimeOutMs = 3000;  // when no activation time-out was given
constexpr int DrainStepMs = 200;        // closing: how long to wait for the peer's last bytes
constexpr int DrainTotalMs = 1000;      // ... and at most this in all
// SepararPorta keeps at most 255 characters after the "TCP:" prefix, and at most 5 for the port,
// enough for 65535.
constexpr size_t MaxPortaTexto = 255;
constexpr size_t MaxPortaTCP = 5;

// The code is both the exception's code and part of its text, followed by a newline and the
// description.
ESocketError SocketError(int code, const std::string& text) {
    return ESocketError(code, "Socket Error # " + std::to_string(code) + "\n" + text);
}

[[noreturn]] void RaiseSocket(int code) {
    throw SocketError(code, std::strerror(code));
}

// A read or write that stopped: a time-out is ETIMEDOUT, a peer that went away ECONNRESET.
[[noreturn]] void RaiseIOFailure(const TNerraIOFailure& f) {
    // The order matters here. A time-out maps to ETIMEDOUT whatever Errno holds. A close with no
    // errno or with EIO maps to ECONNRESET. Anything else keeps its errno, or becomes EIO when
    // there is none.
    if (f.Motivo == TNerraIOFailure::TimeOut) RaiseSocket(ETIMEDOUT);
    if (f.Motivo == TNerraIOFailure::Closed && (f.Errno == 0 || f.Errno == EIO)) RaiseSocket(ECONNRESET);
    RaiseSocket(f.Errno != 0 ? f.Errno : EIO);
}

// Clamped at 0 so that poll gets a zero wait once the deadline has passed; a negative time-out
// would make poll wait without limit.
int MsUntil(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for a non-blocking connect; answers 0 or the errno of the attempt.
int EsperaConexao(int fd, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        int r = ::poll(&p, 1, MsUntil(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return errno;
        // poll counts in whole milliseconds, so it can time out a little before the deadline; the
        // loop polls again until the deadline has really passed.
        if (r == 0) {
            if (Clock::now() < deadline) continue;
            return ETIMEDOUT;
        }
        int err = 0;
        socklen_t len = sizeof err;
        // Once the socket is writable, SO_ERROR holds the result of the connect: 0 means
        // connected.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
        return err;
    }
}

}  // namespace

// An fd of -1 means not connected. The buffer is attached to fd while a connection is open and
// detached after Fechar.
struct TNerraDeviceTCP::State {
    int fd = -1;
    TNerraReceiveBuffer buffer;
    std::string fsIP;
    std::string fsPorta = DefaultPorta;
    int timeOutMs = DefaultTimeOutMs;
    int maxBandwidth = 0;
    TNerraSendPace pace;

    // A stored time-out of 0 or less, as when Conectar is given 0, becomes 3000 ms wherever this
    // is used.
    int TimeOutMs() const { return timeOutMs > 0 ? timeOutMs : DefaultTimeOutMs; }

    // Orderly close: no more sending, take what the peer still sends, then close. Answers 0 or
    // the first errno met. A socket with an error pending is simply closed.
    int Fechar(bool drenar) {
        if (fd < 0) return 0;
        int err = 0;
        socklen_t len = sizeof err;
        // Only a socket with no pending error is shut down and drained; if getsockopt fails, the
        // socket goes straight to close with that errno left out.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) {
            if (::shutdown(fd, SHUT_WR) != 0) {
                err = errno;
            } else if (drenar) {
                // Each poll waits at most 200 ms and the whole drain at most 1000 ms. The drain
                // stops on a quiet step, end of stream, an error or the end of the time, and the
                // bytes read are thrown away.
                const auto fim = Clock::now() + std::chrono::milliseconds(DrainTotalMs);
                char lixo[4096];
                for (;;) {
                    pollfd p{fd, POLLIN, 0};
                    int r = ::poll(&p, 1, std::min(DrainStepMs, MsUntil(fim)));
                    if (r < 0 && errno == EINTR) continue;
                    if (r <= 0) break;
                    ssize_t n = ::recv(fd, lixo, sizeof lixo, 0);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0 || Clock::now() >= fim) break;
                }
            }
        }
        // An error from close is reported only when no earlier error was met. The descriptor is
        // cleared and the buffer detached even when close fails.
        if (::close(fd) != 0 && err == 0) err = errno;
        fd = -1;
        buffer.Attach(-1);
        return err;
    }
};

TNerraDeviceTCP::TNerraDeviceTCP(TNerraDevice& AOwner)
    : TNerraDeviceClass(AOwner), fs(std::make_unique<State>()) {}

TNerraDeviceTCP::~TNerraDeviceTCP() {
    fs->Fechar(false);
}

int TNerraDeviceTCP::GetMaxSendBandwidth() {
    return fs->maxBandwidth;
}
void TNerraDeviceTCP::SetMaxSendBandwidth(int Value) {
    // A negative limit is stored as 0.
    fs->maxBandwidth = std::max(Value, 0);
}
int TNerraDeviceTCP::GetTimeOutMilissegundos() {
    return fs->timeOutMs;
}
void TNerraDeviceTCP::SetTimeOutMilissegundos(int Value) {
    fs->timeOutMs = Value;
}

const std::string& TNerraDeviceTCP::IP() const {
    return fs->fsIP;
}
const std::string& TNerraDeviceTCP::PortaTCP() const {
    return fs->fsPorta;
}
bool TNerraDeviceTCP::Conectado() const {
    return fs->fd >= 0;
}

void TNerraDeviceTCP::SepararPorta(const std::string& APorta, std::string& AIP, std::string& APortaTCP) {
    std::string resto = APorta.size() > 4 ? APorta.substr(4, MaxPortaTexto) : "";
    size_t doisPontos = resto.find(':');
    // An IPv6 address goes in brackets, so its own colons do not end the host.
    if (!resto.empty() && resto[0] == '[') {
        size_t fecha = resto.find(']');
        if (fecha != std::string::npos) doisPontos = resto.find(':', fecha);
    }
    AIP = resto.substr(0, doisPontos);
    if (AIP.size() >= 2 && AIP.front() == '[' && AIP.back() == ']') AIP = AIP.substr(1, AIP.size() - 2);
    APortaTCP = doisPontos == std::string::npos ? "" : resto.substr(doisPontos + 1, MaxPortaTCP);
    if (APortaTCP.empty()) APortaTCP = DefaultPorta;
}

void TNerraDeviceTCP::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
    TNerraDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
    SepararPorta(APorta, fs->fsIP, fs->fsPorta);
    // The host and port are already replaced when the old socket is closed, without draining.
    fs->Fechar(false);
    GravaLog("  IP:" + fs->fsIP + ", Porta:" + fs->fsPorta + ")");
    // Stored before Conecta, which takes its deadline from this value.
    fs->timeOutMs = ATimeOutMilissegundos;
    Conecta();
    // Discards anything the peer sent on connecting, so the first read sees only replies.
    Limpar();
}

void TNerraDeviceTCP::Conecta() {
    // One deadline covers resolving and all the connect attempts, so a slow address shortens the
    // time left for later ones.
    const auto deadline = Clock::now() + std::chrono::milliseconds(fs->TimeOutMs());
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* lista = nullptr;
    // An empty host fails as EAI_NONAME without asking the resolver.
    int rc =
        fs->fsIP.empty() ? EAI_NONAME : ::getaddrinfo(fs->fsIP.c_str(), fs->fsPorta.c_str(), &hints, &lista);
    if (rc != 0) {
        // Resolver failures have no errno of their own; they carry the resolver's code.
        int code = rc == EAI_SYSTEM ? errno : rc;
        throw SocketError(code, rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc));
    }
    // This is raised if no attempt records an error of its own.
    int ultimoErro = ECONNREFUSED;
    // The loop ends at the first address that connects, because fs->fd is then set.
    for (addrinfo* a = lista; a != nullptr && fs->fd < 0; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            ultimoErro = errno;
            continue;
        }
        int err = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (err == EINPROGRESS) err = EsperaConexao(fd, deadline);
        if (err != 0) {
            ::close(fd);
            ultimoErro = err;
            if (err == ETIMEDOUT) break;  // no time left for the other addresses
            continue;
        }
        int um = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);  // short commands go out at once
        fs->fd = fd;
        fs->buffer.Attach(fd);
    }
    ::freeaddrinfo(lista);
    if (fs->fd < 0) RaiseSocket(ultimoErro);
}

void TNerraDeviceTCP::Desconectar(bool IgnorarErros) {
    TNerraDeviceClass::Desconectar(IgnorarErros);
    // The socket is closed even when an error is ignored, and the base class's Desconectar has
    // already run.
    int err = fs->Fechar(true);
    if (err != 0 && !IgnorarErros) RaiseSocket(err);
}

int TNerraDeviceTCP::BytesParaLer() {
    // Answers 0 rather than raising when there is no connection.
    if (!Conectado()) return 0;
    try {
        return fs->buffer.Waiting();
    } catch (const TNerraIOFailure& f) {
        RaiseIOFailure(f);
    }
}

void TNerraDeviceTCP::Envia(const char* data, size_t size) {
    if (!Conectado()) RaiseSocket(ENOTCONN);
    try {
        // The pacing state lives in State, so pacing carries over from one call to the next.
        WriteWithTimeOut(fs->fd, data, size, fs->TimeOutMs(), fs->maxBandwidth, true, &fs->pace);
    } catch (const TNerraIOFailure& f) {
        RaiseIOFailure(f);
    }
}

void TNerraDeviceTCP::EnviaString(const Bytes& AString) {
    GravaLog("  TNerraDeviceTCP.EnviaString");
    int count = Owner().SendBytesCount();
    // For example, 10 bytes with SendBytesCount 4 go as 4, 4 and 2, with a pause after each piece,
    // the last included. The log shows the piece size, 4, also for the last piece. An empty string
    // sends nothing.
    const size_t tamanho = count > 0 ? static_cast<size_t>(count) : AString.size();
    for (size_t pos = 0; pos < AString.size(); pos += tamanho) {
        GravaLog("  BytesToSend:" + std::to_string(tamanho));
        Envia(AString.data() + pos, std::min(tamanho, AString.size() - pos));
        int intervalo = Owner().SendBytesInterval();
        if (intervalo > 0) {
            GravaLog("  Sleep(" + std::to_string(intervalo) + ")");
            std::this_thread::sleep_for(std::chrono::milliseconds(intervalo));
        }
    }
}

void TNerraDeviceTCP::EnviaByte(uint8_t AByte) {
    char c = static_cast<char>(AByte);
    Envia(&c, 1);
}

Bytes TNerraDeviceTCP::LeString(int ATimeOutMilissegundos, int NumBytes, const Bytes& Terminador) {
    if (!Conectado()) RaiseSocket(ENOTCONN);
    // A time-out of 0 or less falls back to the device's time-out, which itself falls back to 3000
    // ms.
    const int t = ATimeOutMilissegundos > 0 ? ATimeOutMilissegundos : fs->TimeOutMs();
    try {
        // A byte count wins over a terminator, and a terminator over a single packet read.
        if (NumBytes >= 1) return fs->buffer.ReadExact(static_cast<size_t>(NumBytes), t);
        if (!Terminador.empty()) return fs->buffer.ReadUntil(Terminador, t);
        return fs->buffer.ReadPacket(t);
    } catch (const TNerraIOFailure& f) {
        RaiseIOFailure(f);
    }
}

uint8_t TNerraDeviceTCP::LeByte(int ATimeOutMilissegundos) {
    if (!Conectado()) RaiseSocket(ENOTCONN);
    const int t = ATimeOutMilissegundos > 0 ? ATimeOutMilissegundos : fs->TimeOutMs();
    try {
        return fs->buffer.ReadByte(t);
    } catch (const TNerraIOFailure& f) {
        RaiseIOFailure(f);
    }
}

void TNerraDeviceTCP::Limpar() {
    if (!Conectado()) return;
    // Buffered bytes are dropped first, then whatever DiscardQueued removes; a failure there is
    // left for the next read or write to report.
    fs->buffer.Clear();
    try {
        fs->buffer.DiscardQueued();
    } catch (const TNerraIOFailure&) {
        // A peer that already left is found by the next read or write.
    }
}

}  // namespace nerra::device

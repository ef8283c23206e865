/*
 * Drives a POSIX serial line for the device layer. The settings live in the State behind fs, and
 * ConfigurarSerial applies them to the open port each time one changes. Conectar closes any
 * earlier port, then opens the node named by the port text under an advisory lock and TIOCEXCL,
 * configures it and flushes both directions. Sends go through EnviaBuffer, which writes with a
 * time-out and optional pacing, and reads go through the receive buffer attached to the same
 * descriptor. Failures surface as ESerialError carrying the layer's own codes or the system's
 * errno.
 */
#include "device/NerraDeviceSerial.h"

#include <fcntl.h>
#include <glob.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "device/NerraDevice.h"
#include "device/NerraReceiveBuffer.h"
#include "device/NerraSerialLine.h"

namespace nerra::device {

// Rates beyond the termios table, through termios2 where the kernel takes them (own file, since
// the kernel's termios2 header cannot live beside <termios.h>). Answers 0 or an errno.
int AplicarBaudLivre(int fd, int baud);

namespace {

constexpr int DefaultDeadlockMs = 3000;  // used when no activation time-out was given
// This is the number of zero-byte writes in a row that EnviaString tolerates before raising.
constexpr int MaxSendFailures = 10;
// This is the poll step, in milliseconds, used while waiting for output to drain or for a modem
// line.
constexpr int OnLinePollMs = 10;

// The serial layer's own codes, numbered as the callers already know them.
constexpr int ErrTimeOut = 9997;
constexpr int ErrNotConnected = 9994;
constexpr int ErrWrongParameter = 9993;

std::string FormatPorta(const char* modelo, const std::string& porta) {
    std::string s = modelo;
    // Replaces the first "%s" with the port text: "Porta %s não encontrada" with "COM3" gives
    // "Porta COM3 não encontrada".
    s.replace(s.find("%s"), 2, porta);
    return s;
}

std::string SerialErrorText(int code) {
    switch (code) {
        case 0:
            return "OK";
        case 9991:
            return "Port owned by other process";
        case 9992:
            return "Instance already in use";
        case 9993:
            return "Wrong parameter at call";
        case 9994:
            return "Instance not yet connected";
        case 9995:
            return "No device answer detected";
        case 9996:
            return "Maximal buffer length exceeded";
        case 9997:
            return "Timeout during operation";
        case 9998:
            return "Reading of data failed";
        case 9999:
            return "Receive framing error";
        case 10000:
            return "Receive Overrun Error";
        case 10001:
            return "Receive Queue overflow";
        case 10002:
            return "Receive Parity Error";
        case 10003:
            return "Tranceive Queue is full";
        default:
            // Any other code is taken as an errno and described by the C library.
            return std::strerror(code);
    }
}

ESerialError SerialError(int code) {
    // For example, code 9997 gives "Communication error 9997: Timeout during operation".
    return ESerialError(code, "Communication error " + std::to_string(code) + ": " + SerialErrorText(code));
}

[[noreturn]] void RaiseSerial(int code) {
    throw SerialError(code);
}

// What open answers for a port that is not there: no node, or (an on-board port without a chip
// behind it) a node that cannot reach any hardware.
bool PortaInexistente(int code) {
    return code == ENOENT || code == ENXIO || code == ENODEV || code == EIO;
}

// ENOIOCTLCMD is kernel-internal, yet some drivers let it reach user space.
constexpr int ErrNoIoctlCmd = 515;

// Pseudo-terminals and some adapters have no modem lines; that is "not supported", not a failure.
bool LinhaNaoSuportada(int err) {
    return err == ENOTTY || err == EINVAL || err == ErrNoIoctlCmd;
}

const char* HandShakeTexto(TNerraHandShake hs) {
    switch (hs) {
        case hsXON_XOFF:
            return "XON/XOFF";
        case hsRTS_CTS:
            return "RTS/CTS";
        case hsDTR_DSR:
            return "DTR/DSR";
        default:
            return "";
    }
}

// Reads the code SetStop stores: 1 is one and a half stop bits, 2 is two, and anything else is
// one.
const char* StopTexto(int code) {
    switch (code) {
        case 1:
            return "1,5";
        case 2:
            return "2";
        default:
            return "1";
    }
}

}  // namespace

// All the transport's mutable state is kept here. fd is -1 while closed, and when open it is the
// same descriptor the receive buffer reads from.
struct TNerraDeviceSerial::State {
    int fd = -1;
    TNerraReceiveBuffer buffer;
    bool fsHardFlow = false;
    bool fsSoftFlow = false;
    TNerraHandShake fsHandShake = hsNenhum;
    char fsParity = 'N';
    int fsData = DefaultData;
    int fsBaud = DefaultBaud;
    int fsStop = 0;
    int deadlockMs = DefaultDeadlockMs;
    int maxBandwidth = 0;
    TNerraSendPace pace;
    THookSerialStatus onStatus;
    bool portaAusente = false;  // the last open failed because the port is not there

    // A time-out of zero or less, as when activation passed none, falls back to 3000 ms.
    int DeadlockMs() const { return deadlockMs > 0 ? deadlockMs : DefaultDeadlockMs; }
    void Status(THookSerialReason reason, const std::string& value) const {
        if (onStatus) onStatus(reason, value);
    }
    // Sets or clears a modem line; lines the port does not have are skipped.
    void Linha(int bit, bool on) const {
        // TIOCMBIS raises the given bits and TIOCMBIC drops them; other errors raise as serial
        // errors.
        if (::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bit) != 0 && !LinhaNaoSuportada(errno)) RaiseSerial(errno);
    }
    // Waits, within the deadlock time-out, for the bytes already sent to leave the driver, so a
    // receipt sent just before closing is not cut short. tcdrain has no time-out of its own.
    // Answers true when bytes are still waiting after the time-out.
    bool DrenarSaida() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DeadlockMs());
        int pendentes = 0;
        // A failing TIOCOUTQ ends the wait as if the queue were empty.
        while (::ioctl(fd, TIOCOUTQ, &pendentes) == 0 && pendentes > 0) {
            if (std::chrono::steady_clock::now() >= deadline) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(OnLinePollMs));
        }
        return false;
    }
    // Closes the port: only what could not leave is purged (close would otherwise wait for it, up
    // to half a minute; and on a pty an output purge also empties what the other side has not
    // read yet), exclusivity given back, modem lines dropped.
    int Fechar(bool avisar = true) {
        if (fd < 0) return 0;
        ::tcflush(fd, DrenarSaida() ? TCIOFLUSH : TCIFLUSH);
        ::ioctl(fd, TIOCNXCL);
        int bits = TIOCM_RTS | TIOCM_DTR;
        ::ioctl(fd, TIOCMBIC, &bits);
        // Only the close result is answered; the flush and ioctl results before it are not
        // checked.
        int rc = ::close(fd) == 0 ? 0 : errno;
        fd = -1;
        // The buffer is detached so it cannot read a descriptor number the system may hand out
        // again.
        buffer.Attach(-1);
        if (avisar) Status(HR_SerialClose, "");
        return rc;
    }
};

TNerraDeviceSerial::TNerraDeviceSerial(TNerraDevice& AOwner)
    : TNerraDeviceClass(AOwner), fs(std::make_unique<State>()) {}

// No status event here: whoever set it may already be gone.
TNerraDeviceSerial::~TNerraDeviceSerial() {
    fs->Fechar(false);
}

// Settings -----------------------------------------------------------------------------------

void TNerraDeviceSerial::ValoresPadroes() {
    fs->fsBaud = DefaultBaud;
    fs->fsData = DefaultData;
    fs->fsParity = 'N';
    fs->fsStop = 0;
    fs->fsHandShake = hsNenhum;
    fs->fsHardFlow = false;
    fs->fsSoftFlow = false;
}

int TNerraDeviceSerial::Baud() const {
    return fs->fsBaud;
}

void TNerraDeviceSerial::SetBaud(int AValue) {
    if (AValue == fs->fsBaud) return;
    GravaLog("SetBaud(" + std::to_string(AValue) + ")");
    // The valid range is 50 to 4000000; rates missing from the termios table are set later through
    // AplicarBaudLivre.
    if (AValue < 50 || AValue > 4000000)
        DoException(
            Exception("Valor deve estar na faixa de 50 a 4000000.\nNormalmente os equipamentos Seriais "
                      "utilizam: 9600"));
    fs->fsBaud = AValue;
    // ConfigurarSerial does nothing while the port is closed, so setters may run before Conectar
    // and their values take effect at activation.
    ConfigurarSerial();
}

int TNerraDeviceSerial::Data() const {
    return fs->fsData;
}

void TNerraDeviceSerial::SetData(int AValue) {
    if (AValue == fs->fsData) return;
    GravaLog("SetData(" + std::to_string(AValue) + ")");
    if (AValue < 5 || AValue > 8)
        DoException(Exception(
            "Valor deve estar na faixa de 5 a 8.\nNormalmente os equipamentos Seriais utilizam: 7 ou 8"));
    fs->fsData = AValue;
    ConfigurarSerial();
}

TNerraSerialParity TNerraDeviceSerial::Parity() const {
    switch (fs->fsParity) {
        case 'E':
            return pEven;
        case 'M':
            return pMark;
        case 'O':
            return pOdd;
        case 'S':
            return pSpace;
        default:
            return pNone;
    }
}

char TNerraDeviceSerial::ParityLetter() const {
    return fs->fsParity;
}

// Stored as given, without a check or a reconfiguration; Parity() maps an unknown letter to pNone.
void TNerraDeviceSerial::SetParityLetter(char AValue) {
    fs->fsParity = AValue;
}

void TNerraDeviceSerial::SetParity(TNerraSerialParity AValue) {
    if (AValue == Parity()) return;
    GravaLog(std::string("SetParity(") + EnumName(AValue) + ")");
    static constexpr char Letras[] = {'N', 'O', 'E', 'M', 'S'};
    // Letras is indexed by the enum value, and a value outside pNone to pSpace becomes 'N'.
    fs->fsParity = (AValue >= pNone && AValue <= pSpace) ? Letras[AValue] : 'N';
    ConfigurarSerial();
}

TNerraSerialStop TNerraDeviceSerial::Stop() const {
    switch (fs->fsStop) {
        case 1:
            return s1eMeio;
        case 2:
            return s2;
        default:
            return s1;
    }
}

void TNerraDeviceSerial::SetStop(TNerraSerialStop AValue) {
    if (AValue == Stop()) return;
    GravaLog(std::string("SetStop(") + EnumName(AValue) + ")");
    // Stored as the code Stop() and StopTexto read: 0 is one bit, 1 is one and a half, 2 is two.
    fs->fsStop = AValue == s1eMeio ? 1 : AValue == s2 ? 2 : 0;
    ConfigurarSerial();
}

TNerraHandShake TNerraDeviceSerial::HandShake() const {
    return fs->fsHandShake;
}

// There is no equality check, so every call logs and reconfigures. Only RTS/CTS and XON/XOFF set a
// flow flag; DTR/DSR works through raising DTR in ConfigurarSerial and waiting for DSR in EmLinha.
void TNerraDeviceSerial::SetHandShake(TNerraHandShake AValue) {
    GravaLog(std::string("SetHandShake(") + EnumName(AValue) + ")");
    fs->fsHandShake = AValue;
    fs->fsHardFlow = AValue == hsRTS_CTS;
    fs->fsSoftFlow = AValue == hsXON_XOFF;
    ConfigurarSerial();
}

bool TNerraDeviceSerial::SoftFlow() const {
    return fs->fsSoftFlow;
}

void TNerraDeviceSerial::SetSoftFlow(bool AValue) {
    GravaLog(std::string("SetSoftFlow(") + (AValue ? "True" : "False") + ")");
    // Clearing soft flow drops the handshake only when it was XON/XOFF, so RTS/CTS or DTR/DSR stay
    // as they are.
    if (AValue)
        SetHandShake(hsXON_XOFF);
    else if (fs->fsHandShake == hsXON_XOFF)
        SetHandShake(hsNenhum);
}

bool TNerraDeviceSerial::HardFlow() const {
    return fs->fsHardFlow;
}

void TNerraDeviceSerial::SetHardFlow(bool AValue) {
    GravaLog(std::string("SetHardFlow(") + (AValue ? "True" : "False") + ")");
    if (AValue)
        SetHandShake(hsRTS_CTS);
    else if (fs->fsHandShake == hsRTS_CTS)
        SetHandShake(hsNenhum);
}

THookSerialStatus TNerraDeviceSerial::OnStatus() const {
    return fs->onStatus;
}

void TNerraDeviceSerial::SetOnStatus(THookSerialStatus AValue) {
    fs->onStatus = std::move(AValue);
}

int TNerraDeviceSerial::GetMaxSendBandwidth() {
    return fs->maxBandwidth;
}
void TNerraDeviceSerial::SetMaxSendBandwidth(int Value) {
    // Negative values are stored as 0.
    fs->maxBandwidth = std::max(Value, 0);
}
int TNerraDeviceSerial::GetTimeOutMilissegundos() {
    return fs->deadlockMs;
}
void TNerraDeviceSerial::SetTimeOutMilissegundos(int Value) {
    // Stored as given; DeadlockMs() replaces zero or less with the default when it is used.
    fs->deadlockMs = Value;
}

std::string TNerraDeviceSerial::DeviceToString(bool OnlyException) {
    std::string s;
    auto item = [&s](const std::string& text) { s += " " + text; };
    // With OnlyException true, only values off their defaults are listed. For example, 19200 baud
    // with everything else default gives "BAUD=19200". HARDFLOW and SOFTFLOW appear whenever they
    // are set. The bandwidth and send pacing are read from the owner, not from State.
    if (!OnlyException || fs->fsBaud != DefaultBaud) item("BAUD=" + std::to_string(fs->fsBaud));
    if (!OnlyException || fs->fsData != DefaultData) item("DATA=" + std::to_string(fs->fsData));
    if (!OnlyException || fs->fsParity != 'N') item(std::string("PARITY=") + fs->fsParity);
    if (!OnlyException || Stop() != s1) item(std::string("STOP=") + StopTexto(fs->fsStop));
    if (!OnlyException || fs->fsHandShake != hsNenhum)
        item(std::string("HANDSHAKE=") + HandShakeTexto(fs->fsHandShake));
    if (fs->fsHardFlow) item("HARDFLOW");
    if (fs->fsSoftFlow) item("SOFTFLOW");
    int maxBandwidth = Owner().MaxBandwidth();
    if (!OnlyException || maxBandwidth > 0) item("MAXBANDWIDTH=" + std::to_string(maxBandwidth));
    if (!OnlyException || Owner().SendBytesCount() > 0)
        item("SENDBYTESCOUNT=" + std::to_string(Owner().SendBytesCount()));
    if (!OnlyException || Owner().SendBytesInterval() > 0)
        item("SENDBYTESINTERVAL=" + std::to_string(Owner().SendBytesInterval()));
    // Trim drops the leading space that each item adds.
    s = Trim(s);
    GravaLog("  DeviceToString: " + s);
    return s;
}

// Port ---------------------------------------------------------------------------------------

bool TNerraDeviceSerial::Aberta() const {
    return fs->fd >= 0;
}

std::string TNerraDeviceSerial::NomeDispositivo(const std::string& APorta) {
    std::string nome = APorta;
    // A leading "\\.\" is dropped, and "COMn" with n from 1 to 9999 maps to /dev/ttyS(n-1), so
    // "COM3" gives /dev/ttyS2. Any other text is returned unchanged, including its prefix.
    if (nome.rfind("\\\\.\\", 0) == 0) nome = nome.substr(4);
    if (nome.size() > 3 && UpperCase(nome.substr(0, 3)) == "COM" && StrIsNumber(nome.substr(3))) {
        long n = std::strtol(nome.c_str() + 3, nullptr, 10);
        if (n >= 1 && n <= 9999) return "/dev/ttyS" + std::to_string(n - 1);
    }
    return APorta;
}

void TNerraDeviceSerial::ConfigurarSerial() {
    if (!Aberta()) return;
    GravaLog("  ConfigurarSerial");
    termios t{};
    if (::tcgetattr(fs->fd, &t) != 0) RaiseSerial(errno);
    // MontarTermios answers false when the rate is not in the termios table. The other settings
    // are applied first, and then the rate alone goes through termios2.
    const bool tabelada =
        MontarTermios({fs->fsBaud, fs->fsData, fs->fsParity, fs->fsStop, fs->fsSoftFlow, fs->fsHardFlow}, t);
    if (::tcsetattr(fs->fd, TCSANOW, &t) != 0) RaiseSerial(errno);
    if (!tabelada) {
        int err = AplicarBaudLivre(fs->fd, fs->fsBaud);
        // A driver that rejects the termios2 call reports ErrWrongParameter rather than a system
        // error.
        if (err != 0) RaiseSerial(LinhaNaoSuportada(err) ? ErrWrongParameter : err);
    }
    // Only the handshake's own line is raised here. AbrirPorta raised both RTS and DTR at open,
    // and nothing here drops them.
    if (fs->fsHandShake == hsRTS_CTS) {
        GravaLog("  Serial.RTS");
        fs->Linha(TIOCM_RTS, true);
    } else if (fs->fsHandShake == hsDTR_DSR) {
        GravaLog("  Serial.DTR");
        fs->Linha(TIOCM_DTR, true);
    }
}

void TNerraDeviceSerial::AbrirPorta(const std::string& APorta) {
    const std::string nome = NomeDispositivo(APorta);
    // O_NONBLOCK keeps open from waiting for a carrier signal on the line.
    int fd = ::open(nome.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // This is kept so Conectar can replace the system text with a port-not-found message.
        fs->portaAusente = PortaInexistente(err);
        RaiseSerial(err);
    }
    // The descriptor is not in fs yet, so Fechar would not see it; this closes it before raising.
    auto falha = [fd](int err) {
        ::close(fd);
        RaiseSerial(err);
    };
    // The advisory lock first: a second opener must fail before it touches the line, and root
    // passes TIOCEXCL unhindered.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) falha(errno == EWOULDBLOCK ? EBUSY : errno);
    termios t{};
    // tcgetattr fails on a node that is not a terminal, so a plain file is refused here.
    if (::tcgetattr(fd, &t) != 0) falha(errno);
    if (::ioctl(fd, TIOCEXCL) != 0 && !LinhaNaoSuportada(errno)) falha(errno);
    // Only from here does fs own the descriptor, so Fechar closes it on a later failure.
    fs->fd = fd;
    fs->buffer.Attach(fd);
    fs->Linha(TIOCM_RTS | TIOCM_DTR, true);
    ::tcflush(fd, TCIOFLUSH);
    fs->Status(HR_Connect, nome);
}

void TNerraDeviceSerial::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
    TNerraDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
    try {
        // A port left open by an earlier Conectar is closed first, and deadlockMs takes this
        // activation's time-out.
        fs->Fechar();
        fs->portaAusente = false;
        fs->deadlockMs = ATimeOutMilissegundos;
        AbrirPorta(APorta);
        ConfigurarSerial();
        Limpar();
    } catch (const ESerialError& e) {
        // Closing before reporting means a failure in ConfigurarSerial or Limpar does not leave
        // the port half set up. An absent port then gets the not-found text while keeping the
        // system code.
        fs->Fechar();
        if (fs->portaAusente)
            DoException(ESerialError(e.Code(), FormatPorta("Porta %s não encontrada", APorta)));
        DoException(e);
    } catch (const Exception& e) {
        DoException(e);
    }
}

void TNerraDeviceSerial::Desconectar(bool IgnorarErros) {
    TNerraDeviceClass::Desconectar(IgnorarErros);
    int err = fs->Fechar();
    // The base step and the close always run; a close error raises only when IgnorarErros is
    // false.
    if (err != 0 && !IgnorarErros) RaiseSerial(err);
}

bool TNerraDeviceSerial::EmLinha(int ATimeOutMilissegundos) {
    if (!Aberta()) return false;
    // The line waited on follows the handshake: CTS for RTS/CTS, DSR for DTR/DSR. With no
    // handshake or XON/XOFF, the port counts as online at once.
    const int linha = fs->fsHandShake == hsRTS_CTS ? TIOCM_CTS : fs->fsHandShake == hsDTR_DSR ? TIOCM_DSR : 0;
    if (linha == 0) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeOutMilissegundos);
    for (;;) {
        int bits = 0;
        if (::ioctl(fs->fd, TIOCMGET, &bits) != 0) {
            if (LinhaNaoSuportada(errno)) return true;  // a line without modem signals cannot say otherwise
            RaiseSerial(errno);
        }
        if (bits & linha) return true;
        // The line is read at least once even with a zero time-out, then every 10 ms until the
        // deadline.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(OnLinePollMs));
    }
}

// Input and output ---------------------------------------------------------------------------

namespace {

// The serial error for a failed read or write: the layer's time-out, or the system's code.
[[noreturn]] void RaiseIOFailure(const TNerraIOFailure& f) {
    if (f.Motivo == TNerraIOFailure::TimeOut) RaiseSerial(ErrTimeOut);
    // A failure that carries no errno is reported as EIO.
    RaiseSerial(f.Errno != 0 ? f.Errno : EIO);
}

}  // namespace

int TNerraDeviceSerial::BytesParaLer() {
    // A closed port answers 0 rather than raising.
    if (!Aberta()) return 0;
    try {
        return fs->buffer.Waiting();
    } catch (const TNerraIOFailure& f) {
        RaiseIOFailure(f);  // the device was unplugged: a serial error, as a read would raise
    }
}

size_t TNerraDeviceSerial::EnviaBuffer(const char* data, size_t size) {
    if (!Aberta()) RaiseSerial(ErrNotConnected);
    try {
        // The count written may be smaller than size; EnviaString advances by it and sends the
        // rest in later rounds.
        size_t n = WriteWithTimeOut(fs->fd, data, size, fs->DeadlockMs(), fs->maxBandwidth, false, &fs->pace);
        fs->Status(HR_WriteCount, std::to_string(n));
        return n;
    } catch (const TNerraIOFailure& f) {
        // A device holding the line still must not keep our bytes for a later surprise.
        if (f.Motivo == TNerraIOFailure::TimeOut) ::tcflush(fs->fd, TCOFLUSH);
        RaiseIOFailure(f);
    }
}

void TNerraDeviceSerial::EnviaString(const Bytes& AString) {
    GravaLog("  TNerraDeviceSerial.EnviaString");
    size_t pos = 0;
    int falhas = 0;
    // pos advances by what was written, so a partial write resends the remainder. Ten zero-byte
    // writes in a row end the loop with an error, and any progress resets the count. For example,
    // 10 bytes with SendBytesCount 4 go out as 4, 4 and 2.
    while (pos < AString.size() && falhas < MaxSendFailures) {
        int count = Owner().SendBytesCount();
        // Read each round, so a change to SendBytesCount during a send applies to the next piece.
        size_t tamanho = count > 0 ? static_cast<size_t>(count) : AString.size();
        GravaLog("  BytesToSend:" + std::to_string(tamanho));
        size_t pedaco = std::min(tamanho, AString.size() - pos);
        size_t enviados = EnviaBuffer(AString.data() + pos, pedaco);
        if (enviados == 0) {
            ++falhas;
            GravaLog("  FailCount:" + std::to_string(falhas));
        } else {
            falhas = 0;
        }
        int intervalo = Owner().SendBytesInterval();
        // The pause follows every piece, failed ones included, so ten failures wait ten intervals
        // before raising.
        if (intervalo > 0) {
            GravaLog("  Sleep(" + std::to_string(intervalo) + ")");
            std::this_thread::sleep_for(std::chrono::milliseconds(intervalo));
        }
        pos += enviados;
    }
    if (falhas >= MaxSendFailures)
        DoException(Exception(FormatPorta("Erro ao enviar dados para a porta: %s", fpPorta)));
}

void TNerraDeviceSerial::EnviaByte(uint8_t AByte) {
    char c = static_cast<char>(AByte);
    // This skips the piece size, the pause and the failure count of EnviaString, and the written
    // count is not checked.
    EnviaBuffer(&c, 1);
}

Bytes TNerraDeviceSerial::LeString(int ATimeOutMilissegundos, int NumBytes, const Bytes& Terminador) {
    if (!Aberta()) RaiseSerial(ErrNotConnected);
    // A time-out of zero or less uses the activation's time-out.
    const int t = ATimeOutMilissegundos > 0 ? ATimeOutMilissegundos : fs->DeadlockMs();
    try {
        // NumBytes takes priority: with NumBytes of 1 or more the terminator is ignored, and with
        // neither set ReadPacket is used.
        Bytes r = NumBytes >= 1         ? fs->buffer.ReadExact(static_cast<size_t>(NumBytes), t)
                  : !Terminador.empty() ? fs->buffer.ReadUntil(Terminador, t)
                                        : fs->buffer.ReadPacket(t);
        fs->Status(HR_ReadCount, std::to_string(r.size()));
        return r;
    } catch (const TNerraIOFailure& f) {
        RaiseIOFailure(f);
    }
}

uint8_t TNerraDeviceSerial::LeByte(int ATimeOutMilissegundos) {
    if (!Aberta()) RaiseSerial(ErrNotConnected);
    const int t = ATimeOutMilissegundos > 0 ? ATimeOutMilissegundos : fs->DeadlockMs();
    try {
        return fs->buffer.ReadByte(t);
    } catch (const TNerraIOFailure& f) {
        RaiseIOFailure(f);
    }
}

void TNerraDeviceSerial::Limpar() {
    if (!Aberta()) return;
    ::tcflush(fs->fd, TCIOFLUSH);
    fs->buffer.Clear();
}

// Discovery ----------------------------------------------------------------------------------

namespace {

// A node counts when it opens as a terminal, is not held by another program, and (for the
// on-board ports, which exist whether or not there is a chip behind them) has a UART.
bool PortaDisponivel(const std::string& nome) {
    int fd = ::open(nome.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    termios t{};
    // The lock is taken only as a test and goes away at close; a port another opener has locked
    // fails it.
    bool ok = ::tcgetattr(fd, &t) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    serial_struct info{};
    // A driver that does not answer TIOCGSERIAL keeps the port; only a reported PORT_UNKNOWN
    // excludes it.
    if (ok && ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type == PORT_UNKNOWN) ok = false;
    ::close(fd);
    return ok;
}

std::vector<std::string> Glob(const char* padrao) {
    std::vector<std::string> nomes;
    glob_t g{};
    // A pattern without a match leaves the list empty, and globfree runs either way.
    if (::glob(padrao, 0, nullptr, &g) == 0)
        for (size_t i = 0; i < g.gl_pathc; ++i) nomes.emplace_back(g.gl_pathv[i]);
    ::globfree(&g);
    return nomes;
}

}  // namespace

std::vector<std::string> PortasSeriaisDisponiveis(const std::string& APastaDev, int UltimaPorta) {
    std::vector<std::string> portas;
    // On-board ports are tried as COM1 to COM<UltimaPorta> and listed under those names. USB
    // adapters are listed by path, in the order glob sorts them.
    for (int n = 1; n <= UltimaPorta; ++n)
        if (PortaDisponivel(APastaDev + "/ttyS" + std::to_string(n - 1)))
            portas.push_back("COM" + std::to_string(n));
    for (const char* padrao : {"/ttyUSB*", "/ttyACM*"})
        for (const auto& nome : Glob((APastaDev + padrao).c_str()))
            if (PortaDisponivel(nome)) portas.push_back(nome);
    return portas;
}

void TNerraDeviceSerial::AcharPortasSeriais(std::vector<std::string>& AStringList, int UltimaPorta) {
    GravaLog("AcharPortasSeriais(" + std::to_string(UltimaPorta) + ")");
    // The ports are appended to AStringList, which is not cleared first.
    for (auto& porta : PortasSeriaisDisponiveis("/dev", UltimaPorta)) AStringList.push_back(std::move(porta));
}

}  // namespace nerra::device

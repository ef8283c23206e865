/*
 * Implements the Bluetooth transport. Conectar strips an optional "BTH:" prefix and picks the
 * first paired device whose upper-cased name starts with the typed text, or whose address equals
 * it. It then opens a socket to that device's serial-port service through the manager. EnviaString
 * writes with a timeout, reconnects on socket errors, and then sleeps in proportion to the bytes
 * sent. Reads take one packet at a time with recv and poll, and LeString passes them to the shared
 * receive helpers together with fsInternalBuffer. The descriptor is the only link state: -1 means
 * closed, and FecharSocket runs before every reopen and every manager swap.
 */
#include "device/NerraDeviceBlueTooth.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "device/NerraDevice.h"
#include "device/NerraPacketReceive.h"
#include "device/NerraReceiveBuffer.h"

namespace nerra::device {

namespace {

void Dormir(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Relies on the GNU strerror_r, which returns a pointer to the message, either in buffer or in
// static storage.
std::string TextoErro(int code) {
    char buffer[256];
    return ::strerror_r(code, buffer, sizeof buffer);
}

}  // namespace

TNerraDeviceBlueTooth::TNerraDeviceBlueTooth(TNerraDevice& AOwner)
    : TNerraDeviceClass(AOwner), fsBluetooth(CriarBluetoothManagerBlueZ()) {}

TNerraDeviceBlueTooth::~TNerraDeviceBlueTooth() {
    FecharSocket();
}

// The open socket came from the old manager, so it is closed before that manager is replaced.
void TNerraDeviceBlueTooth::SetManager(std::unique_ptr<TNerraBluetoothManager> AManager) {
    FecharSocket();
    fsBluetooth = std::move(AManager);
}

// Without a manager there is nothing to ask, so the manager class's default is reported.
int TNerraDeviceBlueTooth::GetTimeOutMilissegundos() {
    return fsBluetooth ? fsBluetooth->SocketTimeOut() : TNerraBluetoothManager::DefaultSocketTimeOut;
}

void TNerraDeviceBlueTooth::SetTimeOutMilissegundos(int Value) {
    if (fsBluetooth) fsBluetooth->SetSocketTimeOut(Value);
}

void TNerraDeviceBlueTooth::LigarServico() {
    if (fsBluetooth && !fsBluetooth->Ligado()) fsBluetooth->Ligar();
}

void TNerraDeviceBlueTooth::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
    TNerraDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
    FecharSocket();
    // Bytes left over from a previous link would otherwise be returned by the first read on the
    // new one.
    fsInternalBuffer.clear();
    LigarServico();
    std::string nome = APorta;
    if (UpperCase(nome.substr(0, 4)) == "BTH:") nome = nome.substr(4);
    // Example: "bth: Printer 58 " becomes "PRINTER 58". Text that is empty after trimming never
    // matches, so it ends in the not-found exception. So does a missing manager.
    nome = UpperCase(Trim(nome));

    bool achou = false;
    if (fsBluetooth && !nome.empty()) {
        for (const TNerraBluetoothDevice& d : fsBluetooth->Pareados()) {
            // The start of its name, or its whole address, as a user would type either.
            if (UpperCase(d.Nome).compare(0, nome.size(), nome) == 0 || UpperCase(d.Endereco) == nome) {
                fsBlueToothDevice = d;
                achou = true;
                break;
            }
        }
    }
    if (!achou)
        DoException(Exception(NerraStr("Dispositivo [" + APorta + "] não encontrado ou não pareado")));
    // Set on the manager before the socket opens; later writes read it back through
    // GetTimeOutMilissegundos.
    SetTimeOutMilissegundos(ATimeOutMilissegundos);
    AbrirSocket();
}

void TNerraDeviceBlueTooth::AbrirSocket() {
    FecharSocket();
    fsBlueToothSocket =
        fsBluetooth->Conectar(fsBlueToothDevice, TNerraBluetoothManager::UUIDSerialPort, false);
    // A negative descriptor from the manager means the connection failed. fsBlueToothSocket stays
    // negative, so sends are skipped.
    if (fsBlueToothSocket < 0)
        DoException(Exception(NerraStr("Erro ao conectar com Dispositivo [" + fsBlueToothDevice.Nome + "]")));
}

void TNerraDeviceBlueTooth::Desconectar(bool IgnorarErros) {
    FecharSocket();
}

void TNerraDeviceBlueTooth::FecharSocket() noexcept {
    if (fsBlueToothSocket < 0) return;
    ::close(fsBlueToothSocket);
    fsBlueToothSocket = -1;
}

void TNerraDeviceBlueTooth::Enviar(const Bytes& AString) {
    try {
        WriteWithTimeOut(fsBlueToothSocket, AString.data(), AString.size(), GetTimeOutMilissegundos(), 0,
                         true);
    } catch (const TNerraIOFailure& f) {
        // Every write failure becomes an ESocketError. A timeout maps to ETIMEDOUT, any other
        // failure to its recorded errno, and EPIPE is used when no errno was recorded. This lets
        // EnviaString catch one type.
        int code = f.Motivo == TNerraIOFailure::TimeOut ? ETIMEDOUT : (f.Errno ? f.Errno : EPIPE);
        throw ESocketError(code, NerraStr("Erro ao enviar para Dispositivo [" + fsBlueToothDevice.Nome +
                                          "]: " + TextoErro(code)));
    }
}

void TNerraDeviceBlueTooth::EnviaString(const Bytes& AString) {
    GravaLog("  TNerraDeviceBlueTooth.EnviaString");
    // With no open link, the send is dropped without an error.
    if (fsBlueToothSocket < 0) return;
    // A link that dropped (the printer slept or went out of range) is opened again.
    for (int reconexoes = 0;; reconexoes++) {
        try {
            Enviar(AString);
            break;
        } catch (const ESocketError& E) {
            if (reconexoes >= MaxReconexoes) DoException(E);
            GravaLog("  " + std::string(E.Message()) + " - reconectando");
            FecharSocket();
            Dormir(100);
            AbrirSocket();
        }
    }
    // Example: 4800 bytes give 4800*1000/9600 = 500 ms, while 200 bytes give 20 ms, raised to the
    // 100 ms floor. The long long keeps size*1000 from overflowing.
    long long pausa = static_cast<long long>(AString.size()) * 1000 / BytesPorSegundo;
    Dormir(pausa > 100 ? static_cast<int>(pausa) : 100);
}

// Returns the first chunk of up to 1024 bytes, or empty on timeout, on a closed link or on error.
// The non-blocking recv returns queued data without polling. The fixed deadline stops EINTR
// retries from lengthening the wait.
Bytes TNerraDeviceBlueTooth::ReceivePacket(int ATimeOut) {
    if (fsBlueToothSocket < 0) return {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeOut);
    char buffer[1024];
    for (;;) {
        ssize_t n = ::recv(fsBlueToothSocket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) return Bytes(buffer, static_cast<size_t>(n));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno != EAGAIN) return {};  // the link is gone: nothing will come
        int left = MilissegundosRestantes(deadline);
        pollfd p{fsBlueToothSocket, POLLIN, 0};
        // Once the deadline has passed, r is 0 and the call returns empty. A timeout of 0
        // therefore means a single non-blocking try.
        int r = left > 0 ? ::poll(&p, 1, left) : 0;
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return {};
    }
}

Bytes TNerraDeviceBlueTooth::LeString(int ATimeOutMilissegundos, int NumBytes, const Bytes& Terminador) {
    // A timeout of 0 uses the manager class's default constant, not the timeout configured on the
    // manager.
    int t = ATimeOutMilissegundos == 0 ? TNerraBluetoothManager::DefaultSocketTimeOut : ATimeOutMilissegundos;
    auto pacote = [this](int ms) { return ReceivePacket(ms); };
    if (NumBytes > 0) return ReceiveNumBytes(fsInternalBuffer, static_cast<size_t>(NumBytes), t, pacote);
    if (!Terminador.empty()) return ReceiveTerminated(fsInternalBuffer, Terminador, t, pacote);
    if (!fsInternalBuffer.empty()) return std::exchange(fsInternalBuffer, Bytes());
    return ReceivePacket(t);
}

void TNerraDeviceBlueTooth::AcharPortasBlueTooth(std::vector<std::string>& AStringList, bool TodasPortas) {
    GravaLog("AcharPortasBlueTooth");
    if (!fsBluetooth) return;
    LigarServico();
    // A device is listed as a printer only when both of these class bits are set. Matching names
    // are appended, and existing entries are kept.
    constexpr uint32_t ClasseImagem = (1u << 9) | (1u << 10);
    for (const TNerraBluetoothDevice& d : fsBluetooth->Pareados())
        if (TodasPortas || (d.ClassOfDevice & ClasseImagem) == ClasseImagem)
            AStringList.push_back("BTH:" + d.Nome);
}

}  // namespace nerra::device

/*
 * Writes raw bytes to a file or parallel-port node named by the port text. Conectar resolves the
 * name through NomeArquivo and, for dtFile, deletes a regular file. It then proves the file can be
 * written by opening and closing it with an empty send. Each EnviaString opens the file again,
 * appending to one that exists, writes in pieces and closes it. fsArqPrn holds the descriptor only
 * during a send, and every failure path closes it before raising.
 */
#include "device/NerraDeviceLPT.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "device/NerraDevice.h"

namespace nerra::device {

TNerraDeviceLPT::TNerraDeviceLPT(TNerraDevice& AOwner) : TNerraDeviceClass(AOwner) {}

TNerraDeviceLPT::~TNerraDeviceLPT() {
    FecharArquivo();
}

std::string TNerraDeviceLPT::NomeArquivo(const std::string& APorta) {
    std::string nome = APorta;
    // The prefix test ignores case, so "file:x.prn" becomes "x.prn". A text shorter than five
    // characters is compared whole.
    if (UpperCase(nome.substr(0, 5)) == "FILE:") nome = nome.substr(5);
    // LPTn (optionally "LPTn:") is the n-th parallel port, /dev/lp(n-1).
    std::string u = UpperCase(nome);
    if (u.size() > 3 && u.compare(0, 3, "LPT") == 0) {
        std::string numero = u.substr(3);
        if (numero.back() == ':') numero.pop_back();
        // Only one to three digits, from 1 up, map to a node. "LPT2:" gives /dev/lp1, while "LPT0"
        // is kept as a file name.
        if (StrIsNumber(numero) && numero.size() < 4 && std::stoi(numero) >= 1)
            return "/dev/lp" + std::to_string(std::stoi(numero) - 1);
    }
    // Anything else is used as a path, with its original case kept.
    return nome;
}

std::string TNerraDeviceLPT::ObterNomeArquivo() const {
    return NomeArquivo(fpPorta);
}

void TNerraDeviceLPT::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
    TNerraDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
    std::string nome = ObterNomeArquivo();
    GravaLog("  NomeArq: " + nome);
    struct stat st;
    // Only a regular file is deleted; a device node or a pipe named as a file is written as it is.
    if (fpOwner.DeviceType() == dtFile && ::stat(nome.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        GravaLog("  DeleteFile(" + nome + ")");
        ::unlink(nome.c_str());
    }
    try {
        // The empty send opens the file, creating it for dtFile, and closes it. An unwritable path
        // therefore fails at activation rather than at the first receipt, and the error goes
        // through DoException.
        EnviaStringArquivo("");
    } catch (const Exception& E) {
        DoException(E);
    }
}

void TNerraDeviceLPT::Desconectar(bool IgnorarErros) {
    TNerraDeviceClass::Desconectar(IgnorarErros);
    FecharArquivo();
}

void TNerraDeviceLPT::EnviaString(const Bytes& AString) {
    GravaLog("  TNerraDeviceLPT.EnviaString ");
    EnviaStringArquivo(AString);
}

void TNerraDeviceLPT::EnviaStringArquivo(const Bytes& AString) {
    // A SendBytesCount of zero or less sends the text as one piece. For example, 10 bytes with a
    // count of 4 go out as 4, 4 and 2. An empty text writes nothing, but the file is still opened
    // and closed.
    size_t tamanho =
        fpOwner.SendBytesCount() > 0 ? static_cast<size_t>(fpOwner.SendBytesCount()) : AString.size();
    int intervalo = fpOwner.SendBytesInterval();
    AbrirArquivo();
    try {
        for (size_t inicio = 0; inicio < AString.size(); inicio += tamanho) {
            GravaLog("  BytesToSend:" + std::to_string(tamanho));
            const char* p = AString.data() + inicio;
            size_t resta = std::min(tamanho, AString.size() - inicio);
            // write may accept only part of a piece, so this repeats until the piece is out. A
            // call interrupted by a signal is retried.
            while (resta > 0) {
                ssize_t n = ::write(fsArqPrn, p, resta);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    throw InOutError(errno);
                }
                p += n;
                resta -= static_cast<size_t>(n);
            }
            if (intervalo > 0) {
                GravaLog("  Sleep(" + std::to_string(intervalo) + ")");
                std::this_thread::sleep_for(std::chrono::milliseconds(intervalo));
            }
        }
    } catch (...) {
        // The descriptor is closed before rethrowing, so a failed send leaves fsArqPrn at -1.
        FecharArquivo();
        throw;
    }
    // A close that fails (a device or a full disk reporting late) is a failed write.
    int fd = fsArqPrn;
    // fsArqPrn is cleared before close, so a throwing close leaves nothing for the destructor or
    // FecharArquivo to close a second time.
    fsArqPrn = -1;
    // EINTR from close is not counted as a failure.
    if (::close(fd) != 0 && errno != EINTR) throw InOutError(errno);
}

void TNerraDeviceLPT::AbrirArquivo() {
    FecharArquivo();
    std::string nome = ObterNomeArquivo();
    int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
    struct stat st;
    // Conectar's empty send has already recreated a deleted file, so every later send to it
    // appends. Types other than dtFile get neither O_APPEND nor O_CREAT.
    if (fpOwner.DeviceType() == dtFile && ::stat(nome.c_str(), &st) == 0)
        flags |= O_APPEND;
    else if (fpOwner.DeviceType() == dtFile)
        flags |= O_CREAT | O_TRUNC;
    // A parallel port is a device node: opened for writing, never created.
    int fd;
    // open is retried while a signal interrupts it; any other failure raises with the system's
    // code.
    do {
        fd = ::open(nome.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw InOutError(errno);
    fsArqPrn = fd;
}

void TNerraDeviceLPT::FecharArquivo() noexcept {
    // -1 marks that nothing is open, so repeated calls from Desconectar, the destructor and error
    // paths do nothing.
    if (fsArqPrn < 0) return;
    ::close(fsArqPrn);
    fsArqPrn = -1;
}

}  // namespace nerra::device

#pragma once
// The HTTPS listener's certificates in "<settings folder>/tls/": a local certificate authority
// made once (ca.crt, ca.key) and a server certificate signed by it (servidor.crt, servidor.key),
// reissued before it expires or when the machine gained a name or address it lacks. A server
// certificate the shop put there itself (not signed by our authority) is used as it is.
#include <chrono>
#include <string>
#include <vector>

#include "device/NerraException.h"

namespace nerra::rest {

using TInstante = std::chrono::system_clock::time_point;

struct TCertificados {
    std::string pasta;                    // ".../tls"
    std::string ca, caChave;              // ca.crt, ca.key
    std::string servidor, servidorChave;  // servidor.crt, servidor.key
    TInstante validoAte{};                // the server certificate's end
    bool proprio = false;                 // the shop's own: never replaced
    bool emitido = false;                 // the server certificate was (re)issued by this call
    std::string motivo;                   // why it was issued ("novo", "vence em ...", "falta 192.168.0.5")
    std::vector<std::string> nomes;       // the subject alternative names, as text
};

// What the server certificate must name: "localhost", the host name, "<host name>.local",
// 127.0.0.1, ::1 and the given addresses and names (without brackets).
std::vector<std::string> NomesDoCertificado(const std::vector<std::string>& nomesLocais);
// The machine's names and non-loopback addresses now (gethostname, getifaddrs).
std::vector<std::string> NomesDestaMaquina();

// Makes what is missing and renews what is due, as of `agora` (the tests move it). Raises
// ECertificadoError with the reason when a file cannot be read or written.
TCertificados PrepararCertificados(const std::string& pastaConfiguracao,
                                   const std::vector<std::string>& nomes, TInstante agora);

// "2026-05-01" in UTC.
std::string DataDoInstante(TInstante instante);

constexpr int kDiasCa = 3653;
constexpr int kDiasServidor = 397;
constexpr int kDiasAntesDeRenovar = 30;

NERRA_DECLARE_EXCEPTION(ECertificadoError, Exception);

}  // namespace nerra::rest

#pragma once
// The HTTP host of the device service: listens on every IPv4 and IPv6 address, serves each
// request on a fixed pool of workers through TWebModule1 and closes the connection after the
// reply. Reading a request holds no worker and is bounded by a time-out.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "device/NerraException.h"
#include "rest/NerraGuardaAcesso.h"
#include "rest/NerraServerWindow.h"

namespace nerra::rest {

struct THostOptions {
    std::chrono::milliseconds headTimeout{10000};   // whole request, head and body
    std::chrono::milliseconds writeTimeout{10000};  // a client that never reads its reply
    int workerThreads = 32;
    int ioThreads = 2;
    int maxRequestsInProgress = 32;         // the next one gets the "Maximum number" reply
    std::size_t maxTargetBytes = 8u << 20;  // receipts and label batches travel in the URL
    std::size_t maxBodyBytes = 1u << 20;
    std::chrono::milliseconds sessionTimeout{20 * 60 * 1000};
    std::size_t maxSessions = 65536;
};

// The HTTPS listener beside the HTTP one: same routes, sessions and limits.
struct THttpsOptions {
    bool enabled = false;
    int port = 8443;               // 0: a free port, chosen at activation (tests)
    std::string certificate, key;  // PEM files; the certificate file may hold the chain
};

class THttpHost {
public:
    explicit THttpHost(TServerWindow& window, THostOptions options = {});
    ~THttpHost();
    THttpHost(const THttpHost&) = delete;
    THttpHost& operator=(const THttpHost&) = delete;

    int DefaultPort() const;
    void SetDefaultPort(int port);  // 0: a free port, chosen at activation (tests)
    // Listening addresses ("127.0.0.1", "::1", ...); empty means every IPv4 address and, where
    // the system has IPv6, every IPv6 address.
    std::vector<std::string>& Bindings();
    bool Active() const;
    // Activation raises ESocketError with the system's text (e.g. a port in use) and then
    // leaves nothing open. Deactivation drops open connections and waits for running requests.
    void SetActive(bool active);
    int ListeningPort() const;  // the port in use while active
    // Taken at the next activation. HTTPS failing to listen (port in use, unreadable certificate)
    // leaves HTTP listening; HttpsError says why, and HttpsPort is then 0.
    void SetHttps(THttpsOptions options);
    THttpsOptions Https() const;
    int HttpsPort() const;
    std::string HttpsError() const;
    // Ends every REST session.
    void TerminateThreads();
    // Who may use the devices; its rules take effect at once, on both activations.
    TGuardaAcesso& Guarda();

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

// The server window's start: if inactive, listen on `addresses` (empty: every address), take the
// port from its text (EConvertError when it is not an integer) and activate.
void StartServer(THttpHost& host, const std::string& portText,
                 const std::vector<std::string>& addresses = {});
// The server window's stop: end the sessions, deactivate, clear the bindings.
void StopServer(THttpHost& host);

NERRA_DECLARE_EXCEPTION(EConvertError, Exception);

}  // namespace nerra::rest

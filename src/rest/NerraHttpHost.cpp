// The only unit that includes Beast and Asio. A connection's life, all on one I/O thread: accept,
// read the request (bounded by a time-out), route it, write the reply, close. Only a routine that
// may block (a device, CUPS, the main thread, the user's answer) is handed to a worker meanwhile.
// HTTPS connections first pass the TLS handshake, within the same time-out as the request.
#include "rest/NerraHttpHost.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/core/detect_ssl.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <list>
#include <mutex>
#include <thread>

#include "rest/NerraTlsServidor.h"
#include "rest/NerraWebModule.h"

namespace nerra::rest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using TlsStream = ssl::stream<beast::tcp_stream>;

namespace {

constexpr std::chrono::seconds kDrainTime{2};

// The reply to plain HTTP sent to the HTTPS port, as the request cannot be read.
constexpr char kPlainToHttps[] =
    "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 52\r\n"
    "Connection: close\r\n\r\nEsta porta atende HTTPS: use https:// no endereço.\n";
static_assert(sizeof("Esta porta atende HTTPS: use https:// no endereço.\n") - 1 == 52);

struct HttpsPlan {
    std::vector<tcp::endpoint> endpoints;  // empty: no HTTPS
    std::string certificate, key;
};

// One I/O thread: an event loop of its own with its own acceptor on every listening socket, so a
// connection is accepted, read, answered (unless its routine may block) and closed on one thread,
// with no lock or hand-off shared with the other I/O threads.
struct IoThread {
    struct Acceptor {
        tcp::acceptor socket;
        ssl::context* tls;   // null: plain HTTP
        tcp::endpoint peer;  // of the connection being accepted
    };
    asio::io_context context{1};
    std::list<Acceptor> acceptors;  // after the context: closed before it goes
    std::thread thread;
};

// One activation: the I/O threads with the acceptors of both listeners, the workers and the
// request count they share.
class Listener {
public:
    // HTTP must listen, or ESocketError; HTTPS may fail on its own (HttpsError) and HTTP goes on.
    Listener(const THostOptions& options, TWebModule1& module, const std::vector<tcp::endpoint>& endpoints,
             bool skipMissingIPv6, const HttpsPlan& https);
    ~Listener();
    int Port() const { return fPort; }
    int HttpsPort() const { return fHttpsPort; }
    const std::string& HttpsError() const { return fHttpsError; }

    const THostOptions& options;
    TWebModule1& module;
    asio::thread_pool workers;  // routines that may block

    // Requests in progress, from a complete request to its reply.
    bool EnterRequest() {
        if (fInProgress.fetch_add(1) < options.maxRequestsInProgress) return true;
        fInProgress.fetch_sub(1);
        return false;
    }
    void LeaveRequest() { fInProgress.fetch_sub(1); }

private:
    // Binds and listens on every endpoint, on the first I/O thread; sets `port` to the first's.
    std::vector<tcp::acceptor> Open(const std::vector<tcp::endpoint>& endpoints, bool skipMissingIPv6,
                                    int& port);
    // Every I/O thread accepts on the socket, through a descriptor of its own. (SO_REUSEPORT would
    // let a second server bind the same port without an error.)
    void Share(tcp::acceptor acceptor, ssl::context* tls);
    void Accept(IoThread& io, IoThread::Acceptor& acceptor);

    std::vector<std::unique_ptr<IoThread>> fIo;
    std::unique_ptr<ssl::context> fTls;
    std::atomic<int> fInProgress{0};
    int fPort = 0;
    int fHttpsPort = 0;
    std::string fHttpsError;
};

// A parser error about the request's syntax, as opposed to the peer going away mid-request.
bool IsMalformed(const beast::error_code& error) {
    return error && error.category() == http::make_error_code(http::error::bad_target).category() &&
           error != http::error::end_of_stream && error != http::error::partial_message;
}

THttpRequest ToRequest(const http::request<http::string_body>& message, std::string peerAddress) {
    THttpRequest request;
    request.peerAddress = std::move(peerAddress);
    request.origin = std::string(message[http::field::origin]);
    request.referer = std::string(message[http::field::referer]);
    request.secFetchSite = std::string(message["Sec-Fetch-Site"]);
    request.host = std::string(message[http::field::host]);
    request.authorization = std::string(message[http::field::authorization]);
    request.verb = std::string(message.method_string());
    request.target = std::string(message.target());
    request.pragma = std::string(message[http::field::pragma]);
    request.accessControlRequestHeaders = std::string(message[http::field::access_control_request_headers]);
    request.accessControlRequestPrivateNetwork =
        std::string(message["Access-Control-Request-Private-Network"]);
    return request;
}

// A reply's bytes, in one buffer for one write: status line, Content-Type, Content-Length (none
// for 204), Connection: close, the reply's own headers in order, the body.
std::string Wire(THttpReply reply) {
    if (reply.reason.empty()) {
        const beast::string_view standard =
            http::obsolete_reason(http::int_to_status(static_cast<unsigned>(reply.status)));
        reply.reason.assign(standard.data(), standard.size());
    }
    std::string wire;
    wire.reserve(256 + reply.body.size());
    wire.append("HTTP/1.1 ")
        .append(std::to_string(reply.status))
        .append(" ")
        .append(reply.reason)
        .append("\r\n");
    if (!reply.contentType.empty()) wire.append("Content-Type: ").append(reply.contentType).append("\r\n");
    if (reply.status != 204)
        wire.append("Content-Length: ").append(std::to_string(reply.body.size())).append("\r\n");
    wire.append("Connection: close\r\n");
    for (const auto& [name, value] : reply.headers)
        wire.append(name).append(": ").append(value).append("\r\n");
    return wire.append("\r\n").append(reply.body);
}

// One request on a plain or a TLS stream.
template <class Stream>
class Connection : public std::enable_shared_from_this<Connection<Stream>> {
    static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

public:
    Connection(tcp::socket socket, tcp::endpoint peer, Listener& listener) requires(!kTls)
        : fStream(std::move(socket)), fPeer(peer), fListener(listener) {}
    Connection(tcp::socket socket, tcp::endpoint peer, Listener& listener,
               ssl::context& context) requires(kTls)
        : fStream(std::move(socket), context), fPeer(peer), fListener(listener) {}

    void Start() {
        asio::dispatch(Tcp().get_executor(), [self = this->shared_from_this()] {
            if constexpr (kTls)
                self->Handshake();
            else
                self->ReadRequest();
        });
    }

private:
    beast::tcp_stream& Tcp() { return beast::get_lowest_layer(fStream); }

    // The time-out runs from the connection, so a handshake that stalls uses up the request's.
    void Handshake() requires(kTls) {
        // The reply and close_notify go out as separate records; Nagle would hold the second
        // until the client's delayed acknowledgement.
        beast::error_code ignored;
        Tcp().socket().set_option(tcp::no_delay(true), ignored);
        Tcp().expires_after(fListener.options.headTimeout);
        beast::async_detect_ssl(
            Tcp(), fBuffer, [self = this->shared_from_this()](beast::error_code error, bool tls) {
                if (error) return;
                if (!tls) return self->ReplyPlainToHttps();
                self->fStream.async_handshake(ssl::stream_base::server, self->fBuffer.data(),
                                              [self](beast::error_code error, std::size_t used) {
                                                  self->fBuffer.consume(used);
                                                  if (!error) self->ReadRequest();
                                              });
            });
    }

    void ReplyPlainToHttps() {
        Tcp().expires_after(fListener.options.writeTimeout);
        asio::async_write(Tcp(), asio::buffer(kPlainToHttps, sizeof kPlainToHttps - 1),
                          [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                              beast::error_code ignored;
                              self->Tcp().socket().shutdown(tcp::socket::shutdown_send, ignored);
                              if (!error) self->DrainTcp();
                          });
    }

    void ReadRequest() {
        const auto& options = fListener.options;
        fParser.header_limit(static_cast<std::uint32_t>(options.maxTargetBytes + 64 * 1024));
        fParser.body_limit(options.maxBodyBytes);
        if constexpr (!kTls) Tcp().expires_after(options.headTimeout);
        http::async_read(
            fStream, fBuffer, fParser,
            [self = this->shared_from_this()](beast::error_code error, std::size_t) { self->OnRead(error); });
    }

    void OnRead(beast::error_code error) {
        if (error == http::error::header_limit) return Reply(TargetTooLongReply(), true);
        if (IsMalformed(error)) return Reply(BadRequestReply(), true);
        if (error) return;  // time-out, peer gone: dropping the last reference closes the socket
        if (!fListener.EnterRequest()) return Reply(TooManyRequestsReply(), false);
        THttpRequest request = ToRequest(fParser.get(), fPeer.address().to_string());
        if (!fListener.module.MayBlock(request)) {
            THttpReply reply = fListener.module.Handle(request);
            fListener.LeaveRequest();
            return Reply(std::move(reply), false);
        }
        asio::post(fListener.workers, [self = this->shared_from_this(), request = std::move(request)] {
            THttpReply reply = self->fListener.module.Handle(request);
            self->fListener.LeaveRequest();
            asio::post(self->Tcp().get_executor(),
                       [self, reply = std::move(reply)]() mutable { self->Reply(std::move(reply), false); });
        });
    }

    // Closing with unread input makes the kernel reset the connection, and the client may lose
    // the reply; such connections are read to their end (for a short while) before closing.
    bool HasUnreadInput() {
        beast::error_code ignored;
        return fBuffer.size() > 0 || Tcp().socket().available(ignored) > 0;
    }

    // drain: the request was not read to its end.
    void Reply(THttpReply reply, bool drain) {
        fWire = Wire(std::move(reply));
        Tcp().expires_after(fListener.options.writeTimeout);
        asio::async_write(fStream, asio::buffer(fWire),
                          [self = this->shared_from_this(), drain](beast::error_code error, std::size_t) {
                              if (error) return;
                              if constexpr (kTls) {
                                  // close_notify, then the peer's own or its end of the connection, briefly.
                                  self->Tcp().expires_after(kDrainTime);
                                  self->fStream.async_shutdown([self](beast::error_code) {});
                              } else if (drain || self->HasUnreadInput()) {
                                  beast::error_code ignored;
                                  self->Tcp().socket().shutdown(tcp::socket::shutdown_send, ignored);
                                  self->DrainTcp();
                              }  // else dropping the last reference closes the socket, which sends the FIN
                          });
    }

    void DrainTcp() {
        Tcp().expires_after(kDrainTime);
        Drain();
    }

    void Drain() {
        Tcp().async_read_some(asio::buffer(fScratch),
                              [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                                  if (!error) self->Drain();
                              });
    }

    Stream fStream;
    tcp::endpoint fPeer;
    Listener& fListener;
    beast::flat_buffer fBuffer;
    http::request_parser<http::string_body> fParser;
    std::string fWire;  // the reply being written
    char fScratch[4096];
};

std::unique_ptr<ssl::context> TlsContext(const std::string& certificate, const std::string& key);

Listener::Listener(const THostOptions& options, TWebModule1& module,
                   const std::vector<tcp::endpoint>& endpoints, bool skipMissingIPv6, const HttpsPlan& https)
    : options(options), module(module), workers(static_cast<std::size_t>(options.workerThreads)) {
    for (int i = 0; i < std::max(1, options.ioThreads); ++i) fIo.push_back(std::make_unique<IoThread>());
    std::vector<tcp::acceptor> plain, secure;
    try {
        plain = Open(endpoints, skipMissingIPv6, fPort);
    } catch (const ESocketError&) {
        workers.join();
        throw;
    }
    if (!https.endpoints.empty()) {
        try {
            fTls = TlsContext(https.certificate, https.key);
            secure = Open(https.endpoints, skipMissingIPv6, fHttpsPort);
        } catch (const std::exception& error) {
            fHttpsError = error.what();
            fTls.reset();
        }
    }
    for (auto& acceptor : plain) Share(std::move(acceptor), nullptr);
    for (auto& acceptor : secure) Share(std::move(acceptor), fTls.get());
    for (auto& io : fIo) {
        for (auto& acceptor : io->acceptors) Accept(*io, acceptor);
        io->thread = std::thread([&context = io->context] { context.run(); });
    }
}

Listener::~Listener() {
    for (auto& io : fIo) io->context.stop();
    for (auto& io : fIo) io->thread.join();
    workers.join();  // requests in progress finish; their replies are dropped with the contexts
    fIo.clear();
}

std::vector<tcp::acceptor> Listener::Open(const std::vector<tcp::endpoint>& endpoints, bool skipMissingIPv6,
                                          int& port) {
    std::vector<tcp::acceptor> acceptors;
    port = 0;
    try {
        for (auto endpoint : endpoints) {
            if (port != 0 && endpoint.port() == 0) endpoint.port(static_cast<unsigned short>(port));
            try {
                tcp::acceptor acceptor(fIo.front()->context);
                acceptor.open(endpoint.protocol());
                if (endpoint.address().is_v6()) acceptor.set_option(asio::ip::v6_only(true));
                acceptor.set_option(asio::socket_base::reuse_address(true));
                acceptor.bind(endpoint);
                acceptor.listen(asio::socket_base::max_listen_connections);
                if (port == 0) port = acceptor.local_endpoint().port();
                acceptors.push_back(std::move(acceptor));
            } catch (const boost::system::system_error& error) {
                const bool noIPv6 = error.code() == asio::error::address_family_not_supported ||
                                    error.code() == boost::system::errc::address_not_available;
                if (!(skipMissingIPv6 && endpoint.address().is_v6() && noIPv6)) throw;
            }
        }
    } catch (const boost::system::system_error& error) {
        port = 0;
        throw ESocketError(error.code().value(), error.code().message());
    }
    return acceptors;
}

void Listener::Share(tcp::acceptor acceptor, ssl::context* tls) {
    const auto protocol = acceptor.local_endpoint().protocol();
    for (std::size_t i = 1; i < fIo.size(); ++i) {
        const int copy = ::dup(acceptor.native_handle());
        if (copy >= 0) fIo[i]->acceptors.push_back({tcp::acceptor(fIo[i]->context, protocol, copy), tls, {}});
    }
    fIo.front()->acceptors.push_back({std::move(acceptor), tls, {}});
}

void Listener::Accept(IoThread& io, IoThread::Acceptor& acceptor) {
    acceptor.socket.async_accept(
        acceptor.peer, [this, &io, &acceptor](beast::error_code error, tcp::socket socket) {
            if (error == asio::error::operation_aborted) return;
            if (!error) {
                if (acceptor.tls)
                    std::make_shared<Connection<TlsStream>>(std::move(socket), acceptor.peer, *this,
                                                            *acceptor.tls)
                        ->Start();
                else
                    std::make_shared<Connection<beast::tcp_stream>>(std::move(socket), acceptor.peer, *this)
                        ->Start();
                return Accept(io, acceptor);
            }
            // Out of descriptors or similar: pause instead of spinning on the error.
            auto timer = std::make_shared<asio::steady_timer>(io.context, std::chrono::milliseconds(100));
            timer->async_wait([this, &io, &acceptor, timer](beast::error_code) { Accept(io, acceptor); });
        });
}

// The listener's TLS settings with the certificate files named in the settings.
std::unique_ptr<ssl::context> TlsContext(const std::string& certificate, const std::string& key) {
    auto context = std::make_unique<ssl::context>(ssl::context::tls_server);
    ConfigurarTlsServidor(context->native_handle());
    beast::error_code error;
    context->use_certificate_chain_file(certificate, error);
    if (!error) context->use_private_key_file(key, ssl::context::pem, error);
    if (error) throw ESocketError(error.value(), certificate + " / " + key + ": " + error.message());
    return context;
}

std::vector<tcp::endpoint> Endpoints(const std::vector<std::string>& bindings, int port) {
    const auto portNumber = static_cast<unsigned short>(port);
    if (bindings.empty()) return {tcp::endpoint(tcp::v4(), portNumber), tcp::endpoint(tcp::v6(), portNumber)};
    std::vector<tcp::endpoint> endpoints;
    for (const auto& address : bindings) {
        beast::error_code error;
        const auto parsed = asio::ip::make_address(address, error);
        if (error) throw ESocketError(error.value(), address + ": " + error.message());
        endpoints.emplace_back(parsed, portNumber);
    }
    return endpoints;
}

}  // namespace

struct THttpHost::Impl {
    Impl(TServerWindow& window, const THostOptions& options)
        : options(options),
          sessions(options.sessionTimeout, options.maxSessions),
          guarda(window),
          module(window, sessions, guarda) {}

    THostOptions options;
    TRestSessions sessions;
    TGuardaAcesso guarda;
    TWebModule1 module;
    int defaultPort = 8081;
    THttpsOptions https;
    std::vector<std::string> bindings;
    mutable std::mutex mutex;  // activation changes
    std::unique_ptr<Listener> listener;
};

THttpHost::THttpHost(TServerWindow& window, THostOptions options)
    : fImpl(std::make_unique<Impl>(window, options)) {}

THttpHost::~THttpHost() {
    SetActive(false);
}

int THttpHost::DefaultPort() const {
    return fImpl->defaultPort;
}
void THttpHost::SetDefaultPort(int port) {
    fImpl->defaultPort = port;
}
std::vector<std::string>& THttpHost::Bindings() {
    return fImpl->bindings;
}

bool THttpHost::Active() const {
    std::lock_guard lock(fImpl->mutex);
    return fImpl->listener != nullptr;
}

int THttpHost::ListeningPort() const {
    std::lock_guard lock(fImpl->mutex);
    return fImpl->listener ? fImpl->listener->Port() : 0;
}

void THttpHost::SetActive(bool active) {
    std::lock_guard lock(fImpl->mutex);
    if (active == (fImpl->listener != nullptr)) return;
    if (!active) {
        fImpl->listener.reset();
        return;
    }
    if (fImpl->defaultPort < 0 || fImpl->defaultPort > 65535)
        throw ESocketError(EINVAL, "Porta inválida: " + std::to_string(fImpl->defaultPort));
    HttpsPlan https;
    if (fImpl->https.enabled) {
        https.certificate = fImpl->https.certificate;
        https.key = fImpl->https.key;
        if (fImpl->https.port >= 0 && fImpl->https.port <= 65535)
            https.endpoints = Endpoints(fImpl->bindings, fImpl->https.port);
    }
    fImpl->listener = std::make_unique<Listener>(fImpl->options, fImpl->module,
                                                 Endpoints(fImpl->bindings, fImpl->defaultPort),
                                                 fImpl->bindings.empty(), https);
}

void THttpHost::SetHttps(THttpsOptions options) {
    std::lock_guard lock(fImpl->mutex);
    fImpl->https = std::move(options);
}

THttpsOptions THttpHost::Https() const {
    std::lock_guard lock(fImpl->mutex);
    return fImpl->https;
}

int THttpHost::HttpsPort() const {
    std::lock_guard lock(fImpl->mutex);
    return fImpl->listener ? fImpl->listener->HttpsPort() : 0;
}

std::string THttpHost::HttpsError() const {
    std::lock_guard lock(fImpl->mutex);
    if (!fImpl->listener || !fImpl->https.enabled) return {};
    if (fImpl->https.port < 0 || fImpl->https.port > 65535)
        return "Porta inválida: " + std::to_string(fImpl->https.port);
    return fImpl->listener->HttpsError();
}

void THttpHost::TerminateThreads() {
    fImpl->sessions.TerminateAll();
}

TGuardaAcesso& THttpHost::Guarda() {
    return fImpl->guarda;
}

void StartServer(THttpHost& host, const std::string& portText, const std::vector<std::string>& addresses) {
    if (host.Active()) return;
    host.Bindings() = addresses;
    std::size_t used = 0;
    int port = 0;
    try {
        port = std::stoi(portText, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != portText.size())
        throw EConvertError("'" + portText + "' is not a valid integer value");
    host.SetDefaultPort(port);
    host.SetActive(true);
}

void StopServer(THttpHost& host) {
    host.TerminateThreads();
    host.SetActive(false);
    host.Bindings().clear();
}

}  // namespace nerra::rest

// The only unit that includes Beast and Asio. A connection's life: accept, read the request
// (bounded by a time-out, on the I/O threads), route it on a worker, write the reply, close.
#include "rest/NerraHttpHost.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <mutex>
#include <thread>

#include "rest/NerraWebModule.h"

namespace nerra::rest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::chrono::seconds kDrainTime{2};

// One activation: the acceptors, the I/O threads, the workers and the request count.
class Listener {
public:
    Listener(const THostOptions& options, TWebModule1& module, const std::vector<tcp::endpoint>& endpoints,
             bool skipMissingIPv6);
    ~Listener();
    int Port() const { return fPort; }

    const THostOptions& options;
    TWebModule1& module;
    asio::io_context ioContext;
    asio::thread_pool workers;

    // Requests in progress, from a complete request to its reply.
    bool EnterRequest() {
        if (fInProgress.fetch_add(1) < options.maxRequestsInProgress) return true;
        fInProgress.fetch_sub(1);
        return false;
    }
    void LeaveRequest() { fInProgress.fetch_sub(1); }

private:
    void Listen(tcp::endpoint endpoint);
    void Accept(tcp::acceptor& acceptor);

    std::vector<std::unique_ptr<tcp::acceptor>> fAcceptors;
    std::vector<std::thread> fIoThreads;
    std::atomic<int> fInProgress{0};
    int fPort = 0;
};

// A parser error about the request's syntax, as opposed to the peer going away mid-request.
bool IsMalformed(const beast::error_code& error) {
    return error && error.category() == http::make_error_code(http::error::bad_target).category() &&
           error != http::error::end_of_stream && error != http::error::partial_message;
}

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, Listener& listener) : fStream(std::move(socket)), fListener(listener) {}

    void Start() {
        asio::dispatch(fStream.get_executor(), [self = shared_from_this()] { self->ReadRequest(); });
    }

private:
    void ReadRequest() {
        const auto& options = fListener.options;
        fParser.header_limit(static_cast<std::uint32_t>(options.maxTargetBytes + 64 * 1024));
        fParser.body_limit(options.maxBodyBytes);
        fStream.expires_after(options.headTimeout);
        http::async_read(fStream, fBuffer, fParser,
                         [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnRead(error); });
    }

    void OnRead(beast::error_code error) {
        if (error == http::error::header_limit) return Reply(TargetTooLongReply(), true);
        if (IsMalformed(error)) return Reply(BadRequestReply(), true);
        if (error) return;  // time-out, peer gone: dropping the last reference closes the socket
        if (!fListener.EnterRequest()) return Reply(TooManyRequestsReply(), false);
        asio::post(fListener.workers, [self = shared_from_this(), request = ToRequest(fParser.get(), PeerAddress())] {
            THttpReply reply = self->fListener.module.Handle(request);
            self->fListener.LeaveRequest();
            asio::post(self->fStream.get_executor(),
                       [self, reply = std::move(reply)]() mutable { self->Reply(std::move(reply), false); });
        });
    }

    std::string PeerAddress() {
        beast::error_code error;
        const auto peer = fStream.socket().remote_endpoint(error);
        return error ? std::string() : peer.address().to_string();
    }

    static THttpRequest ToRequest(const http::request<http::string_body>& message, std::string peerAddress) {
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
        request.accessControlRequestPrivateNetwork = std::string(message["Access-Control-Request-Private-Network"]);
        return request;
    }

    // Closing with unread input makes the kernel reset the connection, and the client may lose
    // the reply; such connections are read to their end (for a short while) before closing.
    bool HasUnreadInput() {
        beast::error_code ignored;
        return fBuffer.size() > 0 || fStream.socket().available(ignored) > 0;
    }

    // drain: the request was not read to its end.
    void Reply(THttpReply reply, bool drain) {
        fResponse.version(11);
        fResponse.result(reply.status);
        if (!reply.reason.empty()) fResponse.reason(reply.reason);
        if (!reply.contentType.empty()) fResponse.set(http::field::content_type, reply.contentType);
        if (reply.status != 204) fResponse.content_length(reply.body.size());
        fResponse.keep_alive(false);
        for (const auto& [name, value] : reply.headers) fResponse.insert(name, value);
        fResponse.body() = std::move(reply.body);
        fStream.expires_after(fListener.options.writeTimeout);
        http::async_write(fStream, fResponse, [self = shared_from_this(), drain](beast::error_code error, std::size_t) {
            beast::error_code ignored;
            self->fStream.socket().shutdown(tcp::socket::shutdown_send, ignored);
            if (!error && (drain || self->HasUnreadInput())) {
                self->fStream.expires_after(kDrainTime);
                self->Drain();
            }
        });
    }

    void Drain() {
        fStream.async_read_some(asio::buffer(fScratch), [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (!error) self->Drain();
        });
    }

    beast::tcp_stream fStream;
    Listener& fListener;
    beast::flat_buffer fBuffer;
    http::request_parser<http::string_body> fParser;
    http::response<http::string_body> fResponse;
    char fScratch[4096];
};

Listener::Listener(const THostOptions& options, TWebModule1& module, const std::vector<tcp::endpoint>& endpoints,
                   bool skipMissingIPv6)
    : options(options), module(module), workers(static_cast<std::size_t>(options.workerThreads)) {
    try {
        for (auto endpoint : endpoints) {
            if (fPort != 0 && endpoint.port() == 0) endpoint.port(static_cast<unsigned short>(fPort));
            try {
                Listen(endpoint);
            } catch (const boost::system::system_error& error) {
                const bool noIPv6 = error.code() == asio::error::address_family_not_supported ||
                                    error.code() == boost::system::errc::address_not_available;
                if (!(skipMissingIPv6 && endpoint.address().is_v6() && noIPv6)) throw;
            }
        }
    } catch (const boost::system::system_error& error) {
        workers.join();
        throw ESocketError(error.code().value(), error.code().message());
    }
    for (auto& acceptor : fAcceptors) Accept(*acceptor);
    for (int i = 0; i < options.ioThreads; ++i) fIoThreads.emplace_back([this] { ioContext.run(); });
}

Listener::~Listener() {
    ioContext.stop();
    for (auto& thread : fIoThreads) thread.join();
    workers.join();  // requests in progress finish; their replies are dropped with the context
    fAcceptors.clear();
}

void Listener::Listen(tcp::endpoint endpoint) {
    auto acceptor = std::make_unique<tcp::acceptor>(ioContext);
    acceptor->open(endpoint.protocol());
    if (endpoint.address().is_v6()) acceptor->set_option(asio::ip::v6_only(true));
    acceptor->set_option(asio::socket_base::reuse_address(true));
    acceptor->bind(endpoint);
    acceptor->listen(asio::socket_base::max_listen_connections);
    if (fPort == 0) fPort = acceptor->local_endpoint().port();
    fAcceptors.push_back(std::move(acceptor));
}

void Listener::Accept(tcp::acceptor& acceptor) {
    acceptor.async_accept(asio::make_strand(ioContext), [this, &acceptor](beast::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) return;
        if (!error) {
            std::make_shared<Connection>(std::move(socket), *this)->Start();
            return Accept(acceptor);
        }
        // Out of descriptors or similar: pause instead of spinning on the error.
        auto timer = std::make_shared<asio::steady_timer>(ioContext, std::chrono::milliseconds(100));
        timer->async_wait([this, &acceptor, timer](beast::error_code) { Accept(acceptor); });
    });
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
    std::vector<std::string> bindings;
    mutable std::mutex mutex;  // activation changes
    std::unique_ptr<Listener> listener;
};

THttpHost::THttpHost(TServerWindow& window, THostOptions options)
    : fImpl(std::make_unique<Impl>(window, options)) {}

THttpHost::~THttpHost() { SetActive(false); }

int THttpHost::DefaultPort() const { return fImpl->defaultPort; }
void THttpHost::SetDefaultPort(int port) { fImpl->defaultPort = port; }
std::vector<std::string>& THttpHost::Bindings() { return fImpl->bindings; }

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
    fImpl->listener = std::make_unique<Listener>(fImpl->options, fImpl->module,
                                                 Endpoints(fImpl->bindings, fImpl->defaultPort),
                                                 fImpl->bindings.empty());
}

void THttpHost::TerminateThreads() { fImpl->sessions.TerminateAll(); }

TGuardaAcesso& THttpHost::Guarda() { return fImpl->guarda; }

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

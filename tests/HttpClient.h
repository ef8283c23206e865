#pragma once
// The one HTTP client of the tests and benchmarks: a request on a new loopback connection, read
// until the server closes, and the reply split into status, headers and body. Raw sockets on
// purpose: the tests send malformed and half-finished requests no library would.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace nerra::test {

// A connected loopback client socket, closed on scope exit. Throws when nothing listens.
class HttpSocket {
public:
    explicit HttpSocket(int port, bool ipv6 = false, int timeoutSeconds = 20) {
        fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        if (fd < 0) throw std::runtime_error("socket");
        // A hung server fails the caller instead of hanging it.
        const timeval timeout{timeoutSeconds, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        int rc;
        if (ipv6) {
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_port = htons(static_cast<uint16_t>(port));
            address.sin6_addr = in6addr_loopback;
            rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        } else {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        if (rc != 0) {
            ::close(fd);
            throw std::runtime_error("connect");
        }
    }
    ~HttpSocket() { ::close(fd); }
    HttpSocket(const HttpSocket&) = delete;
    HttpSocket& operator=(const HttpSocket&) = delete;

    bool Send(const std::string& data) {
        size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    // Everything until the server closes (or the receive time-out).
    std::string ReadAll() {
        std::string data;
        char buffer[65536];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) data.append(buffer, static_cast<size_t>(n));
        return data;
    }
    int fd;
};

struct HttpReply {
    std::string raw;         // every byte received; empty when nothing listened
    std::string statusLine;  // "HTTP/1.1 200 OK"; empty when no whole head arrived
    int status = 0;          // 0 when no whole head arrived
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    bool Received() const { return status != 0; }
    std::string Header(const std::string& name) const {
        for (const auto& [key, value] : headers)
            if (key == name) return value;
        return "<none>";
    }
    // The head as sent: status line and headers, without the blank line.
    std::string Head() const { return raw.substr(0, raw.find("\r\n\r\n")); }
};

inline HttpReply ParseHttpReply(std::string raw) {
    HttpReply reply;
    reply.raw = std::move(raw);
    const std::string& text = reply.raw;
    const size_t end = text.find("\r\n\r\n");
    if (end == std::string::npos) return reply;
    reply.body = text.substr(end + 4);
    size_t start = 0;
    bool first = true;
    while (start < end) {
        size_t cut = text.find("\r\n", start);
        if (cut == std::string::npos || cut > end) cut = end;
        const std::string line = text.substr(start, cut - start);
        if (first) {
            reply.statusLine = line;
            if (line.rfind("HTTP/1.", 0) == 0 && line.size() > 9) reply.status = std::atoi(line.c_str() + 9);
            first = false;
        } else {
            const size_t colon = line.find(": ");
            if (colon == std::string::npos)
                reply.headers.emplace_back(line, "");
            else
                reply.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        }
        start = cut + 2;
    }
    return reply;
}

// A request as a client writes it: Host localhost, then `headers` (each ending in CRLF).
inline std::string HttpRequestText(const std::string& verb, const std::string& target,
                                   const std::string& headers = "") {
    return verb + " " + target + " HTTP/1.1\r\nHost: localhost\r\n" + headers + "\r\n";
}

struct HttpOptions {
    bool ipv6 = false;
    int timeoutSeconds = 20;
};

// One request on a new connection. An empty reply (`raw` empty) when nothing listens.
inline HttpReply HttpExchange(int port, const std::string& request, HttpOptions options = {}) {
    try {
        HttpSocket socket(port, options.ipv6, options.timeoutSeconds);
        socket.Send(request);
        return ParseHttpReply(socket.ReadAll());
    } catch (const std::runtime_error&) {
        return {};
    }
}

inline HttpReply HttpGet(int port, const std::string& target, const std::string& headers = "",
                         HttpOptions options = {}) {
    return HttpExchange(port, HttpRequestText("GET", target, "Connection: close\r\n" + headers), options);
}

// A loopback port nobody listens on right now.
inline int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace nerra::test

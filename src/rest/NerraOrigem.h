#pragma once
// Origins of web pages ("https://erp.exemplo.com.br:8443"), read from the headers browsers send:
// Origin, and the start of a Referer. Pure functions, no I/O.
#include <optional>
#include <string>
#include <string_view>

namespace nerra::rest {

struct TOrigem {
    std::string esquema;  // lower case
    std::string host;     // lower case; an IPv6 address keeps its brackets
    int porta = 0;        // 0: the scheme's default

    // The comparable form: lower case, default port left out.
    std::string Texto() const;
};

// Longest Origin header taken as an origin; longer ones are treated as malformed.
inline constexpr std::size_t kMaxOrigemBytes = 1024;

// An Origin header value, or nothing when it is not one serialised origin ("null", no scheme,
// a path, control bytes, over kMaxOrigemBytes).
std::optional<TOrigem> LerOrigem(std::string_view valor);
// The origin of an absolute URL (a Referer): scheme, host and port, path and query ignored.
std::optional<TOrigem> OrigemDaUrl(std::string_view url);
// The host of a Host header, without its port, in lower case ("[::1]:8081" -> "[::1]").
std::string HostSemPorta(std::string_view host);

}  // namespace nerra::rest

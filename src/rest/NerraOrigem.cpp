/*
 * Reads web page origins from Origin and Referer headers. LerOrigem and OrigemDaUrl split the text
 * at "://" and hand scheme and authority to LerAutoridade, which separates the port, checks scheme
 * and host characters, lower-cases both and folds the scheme's default port to 0, so two spellings
 * of one origin give the same Texto. HostSemPorta trims the port from a Host header value.
 */
#include "rest/NerraOrigem.h"

#include <cctype>

#include "device/NerraUtils.h"

namespace nerra::rest {

namespace {

bool Letra(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool Digito(char c) {
    return c >= '0' && c <= '9';
}

bool EsquemaValido(std::string_view s) {
    // A scheme must start with a letter; later characters may also be digits, "+", "-" or ".".
    if (s.empty() || !Letra(s[0])) return false;
    for (char c : s)
        if (!Letra(c) && !Digito(c) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

// A registered name (letters, digits, '-', '.', '_', '~'; browsers send IDNs as punycode) or a
// bracketed IPv6 address.
bool HostValido(std::string_view s) {
    if (s.empty()) return false;
    if (s.front() == '[') {
        // At least two characters between the brackets: "[::]" passes, "[:]" does not.
        if (s.size() < 4 || s.back() != ']') return false;
        for (char c : s.substr(1, s.size() - 2))
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
        return true;
    }
    for (char c : s)
        if (!Letra(c) && !Digito(c) && c != '-' && c != '.' && c != '_' && c != '~') return false;
    return true;
}

int PortaPadrao(std::string_view esquema) {
    if (esquema == "http" || esquema == "ws") return 80;
    if (esquema == "https" || esquema == "wss") return 443;
    return 0;
}

// "host[:port]" after the scheme; the whole text must be used.
std::optional<TOrigem> LerAutoridade(std::string_view esquema, std::string_view autoridade) {
    std::string_view host = autoridade;
    int porta = 0;
    const size_t fimHost =
        autoridade.empty() || autoridade.front() != '[' ? autoridade.rfind(':') : autoridade.find("]:");
    if (fimHost != std::string_view::npos) {
        // For a bracketed host the colon sits one past the "]".
        const size_t doisPontos = autoridade.front() == '[' ? fimHost + 1 : fimHost;
        const std::string_view digitos = autoridade.substr(doisPontos + 1);
        // One to five digits; an empty port as in "a.com:" is refused, and so are 0 and anything
        // above 65535.
        if (digitos.empty() || digitos.size() > 5) return std::nullopt;
        for (char c : digitos) {
            if (!Digito(c)) return std::nullopt;
            porta = porta * 10 + (c - '0');
        }
        if (porta == 0 || porta > 65535) return std::nullopt;
        // The host keeps its closing bracket.
        host = autoridade.substr(0, doisPontos);
    }
    if (!EsquemaValido(esquema) || !HostValido(host)) return std::nullopt;
    TOrigem origem{LowerCase(esquema), LowerCase(host), porta};
    if (origem.porta == PortaPadrao(origem.esquema)) origem.porta = 0;
    return origem;
}

}  // namespace

std::string TOrigem::Texto() const {
    return esquema + "://" + host + (porta != 0 ? ":" + std::to_string(porta) : "");
}

std::optional<TOrigem> LerOrigem(std::string_view valor) {
    if (valor.size() > kMaxOrigemBytes) return std::nullopt;
    const size_t separador = valor.find("://");
    if (separador == std::string_view::npos) return std::nullopt;
    return LerAutoridade(valor.substr(0, separador), valor.substr(separador + 3));
}

std::optional<TOrigem> OrigemDaUrl(std::string_view url) {
    if (url.size() > 64 * 1024) return std::nullopt;
    const size_t separador = url.find("://");
    if (separador == std::string_view::npos) return std::nullopt;
    const std::string_view resto = url.substr(separador + 3);
    // The authority ends at the first "/", "?" or "#", or at the end when none is found.
    const size_t fim = resto.find_first_of("/?#");
    const std::string_view autoridade = resto.substr(0, fim);
    // A URL with user info is refused rather than stripped.
    if (autoridade.find('@') != std::string_view::npos) return std::nullopt;  // browsers strip user info
    return LerAutoridade(url.substr(0, separador), autoridade);
}

std::string HostSemPorta(std::string_view host) {
    if (!host.empty() && host.front() == '[') {
        const size_t fecha = host.find(']');
        // "[::1]:8081" gives "[::1]"; without a "]" the whole text is kept.
        return LowerCase(fecha == std::string_view::npos ? host : host.substr(0, fecha + 1));
    }
    // The first colon ends a plain host: "Localhost:8081" gives "localhost".
    const size_t doisPontos = host.find(':');
    return LowerCase(doisPontos == std::string_view::npos ? host : host.substr(0, doisPontos));
}

}  // namespace nerra::rest

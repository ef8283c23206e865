#pragma once
// Who may use the devices: the access rules of the "[ACESSO]" settings and the pure decision
// taken for each request that prints, reads or drives a device. No I/O, no threads: the guard
// (NerraGuardaAcesso.h) asks the user and remembers answers around it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerra::rest {

enum class TPolitica { Perguntar, Lista, Aberta };

// An IPv4 or IPv6 address as 16 bytes (IPv4 as an IPv4-mapped IPv6 address).
using TEnderecoIp = std::array<std::uint8_t, 16>;

// An address or a CIDR range ("192.168.0.0/24", "fd00::/8", "10.0.0.5").
struct TRede {
    TEnderecoIp endereco{};
    int prefixo = 128;  // in IPv6 bits; an IPv4 "/24" is 96 + 24
    std::string texto;  // as written in the settings
};

std::optional<TEnderecoIp> LerEnderecoIp(std::string_view texto);
std::optional<TRede> LerRede(std::string_view texto);
bool RedeContem(const TRede& rede, const TEnderecoIp& endereco);
bool EnderecoLoopback(const TEnderecoIp& endereco);
// The address as people write it: IPv4-mapped addresses as plain IPv4.
std::string TextoEndereco(const TEnderecoIp& endereco);

// The "[ACESSO]" keys as the settings file holds them.
struct TAcessoTextos {
    std::string politica, sites, bloqueados, redes, semTela, token, enderecos, nomes;
};

// The rules the decision reads, compiled from the texts. Malformed entries are left out, and
// named in `erros`, so that a typo never widens access.
struct TAcessoRegras {
    TPolitica politica = TPolitica::Perguntar;
    std::vector<std::string> sites;  // origins in comparable form (TOrigem::Texto)
    std::vector<std::string> sitesBloqueados;
    std::vector<TRede> redes;
    std::vector<TRede> redesBloqueadas;
    bool semTelaPermitir = false;        // the answer when no question can be shown
    std::string token;                   // empty: no token asked for
    std::vector<std::string> enderecos;  // listening addresses; empty: every address
    std::vector<std::string> nomes;      // extra host names the server is reached by
    std::vector<std::string> erros;      // one line per malformed entry
};

TAcessoRegras CompilarAcesso(const TAcessoTextos& textos);
TAcessoTextos TextosDoAcesso(const TAcessoRegras& regras);
const char* NomePolitica(TPolitica politica);

// Names and addresses this machine answers to (host name, "<host name>.local", its interface
// addresses), in lower case, IPv6 addresses in brackets.
struct TNomesLocais {
    std::vector<std::string> nomes;
};
TNomesLocais LerNomesLocais();  // from the system: gethostname and getifaddrs
// This machine's host name as the system gives it; "localhost" when it gives none.
std::string NomeDaMaquina();

// What the decision reads of a request.
struct TPedidoAcesso {
    std::string origin;         // the Origin header
    std::string referer;        // the Referer header
    std::string secFetchSite;   // the Sec-Fetch-Site header
    std::string host;           // the Host header
    std::string authorization;  // the Authorization header
    std::string peerAddress;    // the connection's peer, as text
};

enum class TTipoSolicitante { Local, Site, Rede, Desconhecido };
enum class TVeredito { Permitir, Recusar, Perguntar };

struct TDecisao {
    TVeredito veredito = TVeredito::Recusar;
    TTipoSolicitante tipo = TTipoSolicitante::Desconhecido;
    std::string solicitante;  // the site's origin, the network client's address, or "local"
    std::string motivo;       // for refusals: the reason, in Portuguese, naming the asker
};

// Every check, in order: an open policy allows everything; the Host header must name this
// machine (DNS rebinding); the token, when one is set; then the asker: a page's Origin (or, when
// it sends none, its Referer's origin), a browser request from an unknown page, a network
// client's address, or a local program.
TDecisao DecidirAcesso(const TAcessoRegras& regras, const TNomesLocais& locais, const TPedidoAcesso& pedido);

// A header value safe to show in a log line or a reason: control bytes dropped, at most 200 bytes.
std::string TextoVisivel(std::string_view valor);

}  // namespace nerra::rest

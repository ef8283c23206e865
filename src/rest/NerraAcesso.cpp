/*
 * Turns the "[ACESSO]" setting texts into rules and decides each request against them.
 * CompilarAcesso parses the texts into TAcessoRegras, with addresses as 16-byte IPv6 forms and
 * ranges as prefix bits, and TextosDoAcesso writes them back. LerNomesLocais gathers the names
 * this machine answers to. DecidirAcesso first finds the asker with Solicitante, then applies the
 * open policy, the Host check, the token, and last the block and allow lists. Nothing here keeps
 * state between calls; all it reads comes in through its arguments.
 */
#include "rest/NerraAcesso.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "device/NerraUtils.h"
#include "rest/NerraOrigem.h"

namespace nerra::rest {

namespace {

// The ::ffff:0:0/96 prefix. An IPv4 address is stored as these 12 bytes followed by its own four
// bytes.
constexpr TEnderecoIp kPrefixoMapeado = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0, 0, 0};

bool Mapeado(const TEnderecoIp& e) {
    // Only the first 12 bytes are compared, because the last four hold the IPv4 address itself.
    return std::equal(e.begin(), e.begin() + 12, kPrefixoMapeado.begin());
}

// Equal lengths and bytes, in a time that does not depend on where they differ.
bool IguaisTempoConstante(std::string_view a, std::string_view b) {
    // Starts non-zero when the lengths differ, so a prefix of the token never matches. The loop
    // still runs to the longer length, padding the shorter with zeros, and ORs every byte
    // difference instead of returning at the first one.
    unsigned diferenca = a.size() ^ b.size();
    const size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diferenca |= x ^ y;
    }
    return diferenca == 0;
}

bool Contem(const std::vector<std::string>& lista, const std::string& item) {
    return std::find(lista.begin(), lista.end(), item) != lista.end();
}

bool AlgumaContem(const std::vector<TRede>& redes, const TEnderecoIp& endereco) {
    return std::any_of(redes.begin(), redes.end(), [&](const TRede& r) { return RedeContem(r, endereco); });
}

// The Host header names this machine or a name the shop configured.
bool HostConhecido(const TAcessoRegras& regras, const TNomesLocais& locais, const std::string& host) {
    if (host.empty()) return true;  // not a browser: they always send Host
    if (host == "localhost") return true;
    // Brackets are stripped only to parse an IP, so "[::1]" counts as loopback. The name lists
    // below are matched against the host as written, which for IPv6 is the bracketed form
    // LerNomesLocais stores.
    const std::string_view semColchetes =
        host.front() == '[' && host.back() == ']' ? std::string_view(host).substr(1, host.size() - 2) : host;
    if (auto endereco = LerEnderecoIp(semColchetes); endereco && EnderecoLoopback(*endereco)) return true;
    // Exact matches only, against the machine's own names and addresses and the Nomes setting.
    // After these, an allowed site's host name also counts.
    if (Contem(locais.nomes, host) || Contem(regras.nomes, host)) return true;
    return std::any_of(regras.sites.begin(), regras.sites.end(), [&](const std::string& site) {
        return LerOrigem(site) && LerOrigem(site)->host == host;
    });
}

// The scheme is matched without regard to case and must be followed by a space. The rest, trimmed,
// must equal the token exactly: "Bearer  abc " compares "abc", while "Basic abc" or a bare "abc"
// fails.
bool TokenConfere(const std::string& token, std::string_view authorization) {
    authorization = TrimBlanks(authorization);
    constexpr std::string_view kBearer = "bearer ";
    if (authorization.size() < kBearer.size() ||
        LowerCase(authorization.substr(0, kBearer.size())) != kBearer)
        return false;
    return IguaisTempoConstante(TrimBlanks(authorization.substr(kBearer.size())), token);
}

TDecisao Recusa(TTipoSolicitante tipo, std::string solicitante, std::string motivo) {
    return {TVeredito::Recusar, tipo, std::move(solicitante), std::move(motivo)};
}

// The asker of a request, before the lists are read.
TDecisao Solicitante(const TPedidoAcesso& pedido) {
    // Origin wins over Referer. A malformed one is refused, not skipped, so the later Referer and
    // peer-address checks never judge that request.
    if (!pedido.origin.empty()) {
        const auto origem = LerOrigem(pedido.origin);
        if (!origem)
            return Recusa(TTipoSolicitante::Site, TextoVisivel(pedido.origin),
                          "Origem inválida: «" + TextoVisivel(pedido.origin) + "»");
        return {TVeredito::Perguntar, TTipoSolicitante::Site, origem->Texto(), ""};
    }
    if (!pedido.referer.empty()) {
        const auto origem = OrigemDaUrl(pedido.referer);
        if (!origem)
            return Recusa(TTipoSolicitante::Site, TextoVisivel(pedido.referer),
                          "Página de origem inválida: «" + TextoVisivel(pedido.referer) + "»");
        return {TVeredito::Perguntar, TTipoSolicitante::Site, origem->Texto(), ""};
    }
    // With neither header, a browser's Sec-Fetch-Site still marks a request made from another
    // page. It is refused because there is no origin to check against the lists. Other values, or
    // none, fall through to the peer address.
    const std::string site = LowerCase(TrimBlanks(pedido.secFetchSite));
    if (site == "cross-site" || site == "same-site")
        return Recusa(TTipoSolicitante::Site, "site desconhecido",
                      "Pedido de uma página de um site desconhecido (sem Origin) recusado");
    const auto endereco = LerEnderecoIp(pedido.peerAddress);
    if (!endereco) return Recusa(TTipoSolicitante::Rede, "?", "Endereço do cliente desconhecido");
    // Only a loopback peer sending no page headers is a local program, allowed without asking. Any
    // other peer becomes a Rede asker named by its address text, which DecidirAcesso parses back.
    if (EnderecoLoopback(*endereco)) return {TVeredito::Permitir, TTipoSolicitante::Local, "local", ""};
    return {TVeredito::Perguntar, TTipoSolicitante::Rede, TextoEndereco(*endereco), ""};
}

}  // namespace

std::optional<TEnderecoIp> LerEnderecoIp(std::string_view texto) {
    std::string s(TrimBlanks(texto));
    if (const size_t zona = s.find('%'); zona != std::string::npos) s.resize(zona);  // fe80::1%eth0
    TEnderecoIp endereco{};
    in_addr v4{};
    if (inet_pton(AF_INET, s.c_str(), &v4) == 1) {
        endereco = kPrefixoMapeado;
        std::memcpy(endereco.data() + 12, &v4, 4);
        return endereco;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, s.c_str(), &v6) == 1) {
        std::memcpy(endereco.data(), &v6, 16);
        return endereco;
    }
    return std::nullopt;
}

std::optional<TRede> LerRede(std::string_view texto) {
    texto = TrimBlanks(texto);
    const size_t barra = texto.find('/');
    // Text before the slash is the address. Without a slash all 128 bits must match, IPv4
    // included.
    const auto endereco = LerEnderecoIp(texto.substr(0, barra));
    if (!endereco) return std::nullopt;
    const bool v4 = Mapeado(*endereco) && texto.substr(0, barra).find(':') == std::string_view::npos;
    int prefixo = 128;
    if (barra != std::string_view::npos) {
        const std::string_view digitos = texto.substr(barra + 1);
        if (digitos.empty() || digitos.size() > 3) return std::nullopt;
        int valor = 0;
        for (char c : digitos) {
            if (c < '0' || c > '9') return std::nullopt;
            valor = valor * 10 + (c - '0');
        }
        if (valor > (v4 ? 32 : 128)) return std::nullopt;
        prefixo = v4 ? 96 + valor : valor;
    }
    return TRede{*endereco, prefixo, std::string(texto)};
}

bool RedeContem(const TRede& rede, const TEnderecoIp& endereco) {
    // Compares the first prefixo bits, most significant first. With prefix 120, bytes 0 to 14 must
    // match and byte 15 is free; prefix 0 matches every address.
    for (int bit = 0; bit < rede.prefixo; ++bit) {
        const int byte = bit / 8, mascara = 0x80 >> (bit % 8);
        if ((rede.endereco[byte] & mascara) != (endereco[byte] & mascara)) return false;
    }
    return true;
}

bool EnderecoLoopback(const TEnderecoIp& endereco) {
    // Any 127.x.x.x counts for IPv4, but for IPv6 only ::1 does.
    if (Mapeado(endereco)) return endereco[12] == 127;
    TEnderecoIp um{};
    um[15] = 1;
    return endereco == um;
}

std::string TextoEndereco(const TEnderecoIp& endereco) {
    char texto[INET6_ADDRSTRLEN] = {};
    if (Mapeado(endereco))
        inet_ntop(AF_INET, endereco.data() + 12, texto, sizeof texto);
    else
        inet_ntop(AF_INET6, endereco.data(), texto, sizeof texto);
    return texto;
}

const char* NomePolitica(TPolitica politica) {
    switch (politica) {
        case TPolitica::Lista:
            return "lista";
        case TPolitica::Aberta:
            return "aberta";
        case TPolitica::Perguntar:
            // Perguntar leaves the switch and lands on the same default as any value outside the
            // enum.
            break;
    }
    return "perguntar";
}

TAcessoRegras CompilarAcesso(const TAcessoTextos& textos) {
    TAcessoRegras regras;
    // Each malformed item goes to erros and is left out, so it never widens access. An unknown
    // Politica stays Perguntar and an unknown SemTela stays bloquear.
    const std::string politica = LowerCase(TrimBlanks(textos.politica));
    if (politica == "lista")
        regras.politica = TPolitica::Lista;
    else if (politica == "aberta")
        regras.politica = TPolitica::Aberta;
    else if (!politica.empty() && politica != "perguntar")
        regras.erros.push_back("Politica=" + TextoVisivel(textos.politica) +
                               " não é perguntar, lista nem aberta; vale perguntar");

    for (const auto& item : CommaItems(textos.sites)) {
        if (auto origem = LerOrigem(item))
            regras.sites.push_back(origem->Texto());
        else
            regras.erros.push_back("Sites: «" + TextoVisivel(item) +
                                   "» não é uma origem (https://nome[:porta])");
    }
    // Each item is tried as an origin first, then as an address or range, so one setting holds
    // both kinds.
    for (const auto& item : CommaItems(textos.bloqueados)) {
        if (auto origem = LerOrigem(item))
            regras.sitesBloqueados.push_back(origem->Texto());
        else if (auto rede = LerRede(item))
            regras.redesBloqueadas.push_back(*rede);
        else
            regras.erros.push_back("Bloqueados: «" + TextoVisivel(item) +
                                   "» não é uma origem nem um endereço");
    }
    for (const auto& item : CommaItems(textos.redes)) {
        if (auto rede = LerRede(item))
            regras.redes.push_back(*rede);
        else
            regras.erros.push_back("Redes: «" + TextoVisivel(item) +
                                   "» não é um endereço nem uma faixa CIDR");
    }

    const std::string semTela = LowerCase(TrimBlanks(textos.semTela));
    regras.semTelaPermitir = semTela == "permitir";
    if (!semTela.empty() && semTela != "permitir" && semTela != "bloquear")
        regras.erros.push_back("SemTela=" + TextoVisivel(textos.semTela) +
                               " não é bloquear nem permitir; vale bloquear");

    regras.token = std::string(TrimBlanks(textos.token));

    const auto enderecos = CommaItems(textos.enderecos);
    for (const auto& item : enderecos) {
        // Kept exactly as written; only whether it parses is checked.
        if (LerEnderecoIp(item))
            regras.enderecos.push_back(item);
        else
            regras.erros.push_back("Enderecos: «" + TextoVisivel(item) + "» não é um endereço IP");
    }
    // Every listed address malformed must not turn into "every address".
    if (!enderecos.empty() && regras.enderecos.empty()) regras.enderecos = {"127.0.0.1", "::1"};

    // Lower-cased, like the names LerNomesLocais gathers, with no validation.
    for (const auto& item : CommaItems(textos.nomes)) regras.nomes.push_back(LowerCase(item));
    return regras;
}

// Inverse of CompilarAcesso over the kept entries. Ranges go back in their original text, blocked
// sites come before blocked networks, and Politica and SemTela are always written out. As a
// result, defaults become explicit and malformed entries are gone after a round trip.
TAcessoTextos TextosDoAcesso(const TAcessoRegras& regras) {
    TAcessoTextos textos;
    textos.politica = NomePolitica(regras.politica);
    textos.sites = JoinCommas(regras.sites);
    std::vector<std::string> bloqueados = regras.sitesBloqueados;
    for (const auto& rede : regras.redesBloqueadas) bloqueados.push_back(rede.texto);
    textos.bloqueados = JoinCommas(bloqueados);
    std::vector<std::string> redes;
    for (const auto& rede : regras.redes) redes.push_back(rede.texto);
    textos.redes = JoinCommas(redes);
    textos.semTela = regras.semTelaPermitir ? "permitir" : "bloquear";
    textos.token = regras.token;
    textos.enderecos = JoinCommas(regras.enderecos);
    textos.nomes = JoinCommas(regras.nomes);
    return textos;
}

std::string NomeDaMaquina() {
    char nome[256] = {};
    // One byte is held back so the buffer stays NUL-terminated even when the name is cut short.
    if (gethostname(nome, sizeof nome - 1) != 0 || nome[0] == '\0') return "localhost";
    return nome;
}

TNomesLocais LerNomesLocais() {
    TNomesLocais locais;
    // "localhost" is always local; without a host name there is nothing more to add.
    if (const std::string host = LowerCase(NomeDaMaquina()); host != "localhost") {
        locais.nomes.push_back(host);
        // For "caixa.loja.lan" the names are "caixa.loja.lan", "caixa" and "caixa.local". A name
        // without a dot adds only "caixa.local".
        const size_t ponto = host.find('.');
        const std::string curto = host.substr(0, ponto);
        if (ponto != std::string::npos) locais.nomes.push_back(curto);
        locais.nomes.push_back(curto + ".local");
    }
    // Adds every interface address: IPv4 bare, IPv6 lower-cased in brackets as it appears in a
    // Host header. If getifaddrs fails, only the host names remain.
    ifaddrs* lista = nullptr;
    if (getifaddrs(&lista) == 0) {
        for (const ifaddrs* i = lista; i; i = i->ifa_next) {
            if (!i->ifa_addr) continue;
            char texto[INET6_ADDRSTRLEN] = {};
            if (i->ifa_addr->sa_family == AF_INET) {
                inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, texto,
                          sizeof texto);
                locais.nomes.emplace_back(texto);
            } else if (i->ifa_addr->sa_family == AF_INET6) {
                inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr, texto,
                          sizeof texto);
                locais.nomes.push_back("[" + LowerCase(texto) + "]");
            }
        }
        freeifaddrs(lista);
    }
    return locais;
}

std::string TextoVisivel(std::string_view valor) {
    std::string texto;
    // Cuts to 200 bytes before dropping control bytes, so the result can be shorter; bytes 0x80
    // and above are kept.
    for (char c : valor.substr(0, 200))
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) texto.push_back(c);
    return texto;
}

TDecisao DecidirAcesso(const TAcessoRegras& regras, const TNomesLocais& locais, const TPedidoAcesso& pedido) {
    // The asker's verdict may be overridden below. An open policy allows even a malformed Origin,
    // while the Host and token checks refuse even a local program.
    TDecisao quem = Solicitante(pedido);
    if (regras.politica == TPolitica::Aberta) {
        quem.veredito = TVeredito::Permitir;
        quem.motivo.clear();
        return quem;
    }
    const std::string host = HostSemPorta(TrimBlanks(pedido.host));
    if (!HostConhecido(regras, locais, host))
        return Recusa(quem.tipo, quem.solicitante,
                      "Nome de servidor não reconhecido: «" + TextoVisivel(host) +
                          "» (acrescente-o em Nomes se for deste computador)");
    if (!regras.token.empty() && !TokenConfere(regras.token, pedido.authorization))
        return Recusa(quem.tipo, quem.solicitante,
                      "Token ausente ou inválido (cabeçalho Authorization: Bearer) de " + quem.solicitante);
    // Refusals from Solicitante and the local Permitir end here; only Perguntar askers reach the
    // lists.
    if (quem.veredito != TVeredito::Perguntar) return quem;

    const bool lista = regras.politica == TPolitica::Lista;
    // Blocked beats allowed. An unlisted site is refused under Lista and is otherwise returned as
    // Perguntar for the guard to ask about.
    if (quem.tipo == TTipoSolicitante::Site) {
        if (Contem(regras.sitesBloqueados, quem.solicitante))
            return Recusa(quem.tipo, quem.solicitante, "O site " + quem.solicitante + " está bloqueado");
        if (Contem(regras.sites, quem.solicitante))
            return {TVeredito::Permitir, quem.tipo, quem.solicitante, ""};
        if (lista)
            return Recusa(quem.tipo, quem.solicitante,
                          "O site " + quem.solicitante + " não está na lista de sites permitidos");
        return quem;
    }
    // The asker here is a Rede one named by TextoEndereco, and that text always parses back, so
    // the dereference holds.
    const TEnderecoIp endereco = *LerEnderecoIp(quem.solicitante);
    if (AlgumaContem(regras.redesBloqueadas, endereco))
        return Recusa(quem.tipo, quem.solicitante, "O endereço " + quem.solicitante + " está bloqueado");
    if (AlgumaContem(regras.redes, endereco)) return {TVeredito::Permitir, quem.tipo, quem.solicitante, ""};
    if (lista)
        return Recusa(quem.tipo, quem.solicitante,
                      "O endereço " + quem.solicitante + " não está nas redes permitidas");
    return quem;
}

}  // namespace nerra::rest

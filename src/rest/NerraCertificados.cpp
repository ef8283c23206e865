// Certificates with OpenSSL 3's EVP interface. Keys are P-256: browsers take them, and a
// handshake costs a fraction of an RSA one.
#include "rest/NerraCertificados.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include "rest/NerraAcesso.h"

namespace nerra::rest {

namespace {

namespace fs = std::filesystem;

// Deleter that calls the given OpenSSL free function, so unique_ptr releases keys, certificates
// and BIOs on every path, including throws.
template <auto Free>
struct Liberar {
    template <typename T>
    void operator()(T* p) const {
        Free(p);
    }
};
using Chave = std::unique_ptr<EVP_PKEY, Liberar<EVP_PKEY_free>>;
using Certificado = std::unique_ptr<X509, Liberar<X509_free>>;
using Bio = std::unique_ptr<BIO, Liberar<BIO_free_all>>;

// Takes the earliest queued OpenSSL error for the message, then empties the queue so a later call
// does not report a stale error.
std::string ErroOpenSsl(const std::string& oque) {
    char texto[256] = {};
    ERR_error_string_n(ERR_get_error(), texto, sizeof texto);
    ERR_clear_error();
    return oque + ": " + texto;
}

// A missing or unreadable file, or one with no PEM certificate, answers null. Errors are cleared
// either way so they cannot surface in a later ErroOpenSsl.
Certificado LerCertificado(const std::string& caminho) {
    Bio bio(BIO_new_file(caminho.c_str(), "r"));
    if (!bio) {
        ERR_clear_error();
        return nullptr;
    }
    Certificado c(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    ERR_clear_error();
    return c;
}

// Same as LerCertificado, for a private key.
Chave LerChave(const std::string& caminho) {
    Bio bio(BIO_new_file(caminho.c_str(), "r"));
    if (!bio) {
        ERR_clear_error();
        return nullptr;
    }
    Chave k(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    ERR_clear_error();
    return k;
}

TInstante FimDaValidade(const X509* c) {
    std::tm tm{};
    // When the date cannot be read, answers a default-constructed TInstante, which compares
    // earlier than agora in PrepararCertificados.
    if (ASN1_TIME_to_tm(X509_get0_notAfter(c), &tm) != 1) return {};
    return std::chrono::system_clock::from_time_t(timegm(&tm));
}

// Written beside and renamed, so a crash never leaves half a file; keys are 0600 from the start.
void GravarPem(const std::string& caminho, mode_t modo, const std::string& pem) {
    // The temporary sits in the target's folder, so rename replaces the target in one step.
    const std::string temporario = caminho + ".novo";
    const int fd = ::open(temporario.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, modo);
    if (fd < 0) throw ECertificadoError(temporario + ": " + std::strerror(errno));
    bool ok =
        ::fchmod(fd, modo) == 0 && ::write(fd, pem.data(), pem.size()) == static_cast<ssize_t>(pem.size());
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    // On any failure the temporary is removed and the target is left as it was.
    if (!ok || ::rename(temporario.c_str(), caminho.c_str()) != 0) {
        const std::string erro = std::strerror(errno);
        ::unlink(temporario.c_str());
        throw ECertificadoError(caminho + ": " + erro);
    }
}

// Serialises through a memory BIO; the returned string copies the bytes before the BIO is freed.
std::string PemDoCertificado(X509* c) {
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), c);
    char* dados = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &dados);
    return std::string(dados, static_cast<size_t>(n));
}

std::string PemDaChave(EVP_PKEY* k) {
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bio.get(), k, nullptr, nullptr, 0, nullptr, nullptr);
    char* dados = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &dados);
    return std::string(dados, static_cast<size_t>(n));
}

Chave NovaChave() {
    Chave k(EVP_EC_gen("P-256"));
    if (!k) throw ECertificadoError(ErroOpenSsl("chave"));
    return k;
}

void Estender(X509* c, X509* emissor, int nid, const std::string& valor) {
    X509V3_CTX contexto;
    // Issuer comes before subject in the context. Identifiers such as authority keyid are taken
    // from the issuer.
    X509V3_set_ctx(&contexto, emissor, c, nullptr, nullptr, 0);
    X509_EXTENSION* extensao = X509V3_EXT_conf_nid(nullptr, &contexto, nid, valor.c_str());
    if (!extensao) throw ECertificadoError(ErroOpenSsl("extensão " + valor));
    X509_add_ext(c, extensao, -1);
    X509_EXTENSION_free(extensao);
}

// A certificate of `chave`, valid from an hour before `agora` (clocks differ a little) for `dias`.
Certificado NovoCertificado(EVP_PKEY* chave, const std::string& nomeComum, TInstante agora, int dias) {
    Certificado c(X509_new());
    X509_set_version(c.get(), X509_VERSION_3);
    // A random 128-bit serial, so each reissue gets a fresh number.
    unsigned char serie[16];
    RAND_bytes(serie, sizeof serie);
    serie[0] &= 0x7F;  // positive
    BIGNUM* numero = BN_bin2bn(serie, sizeof serie, nullptr);
    BN_to_ASN1_INTEGER(numero, X509_get_serialNumber(c.get()));
    BN_free(numero);
    const std::time_t inicio = std::chrono::system_clock::to_time_t(agora);
    ASN1_TIME_set(X509_getm_notBefore(c.get()), inicio - 3600);
    // Ends dias days of 86400 seconds after agora. The caller sets issuer, extensions and
    // signature.
    ASN1_TIME_set(X509_getm_notAfter(c.get()), inicio + static_cast<std::time_t>(dias) * 86400);
    X509_set_pubkey(c.get(), chave);
    X509_NAME* nome = X509_get_subject_name(c.get());
    X509_NAME_add_entry_by_txt(nome, "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("NerraWebDevices"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(nomeComum.c_str()), -1, -1, 0);
    return c;
}

void Assinar(X509* c, EVP_PKEY* chave) {
    if (X509_sign(c, chave, EVP_sha256()) <= 0) throw ECertificadoError(ErroOpenSsl("assinatura"));
}

bool IsAddress(const std::string& nome) {
    // Anything containing a colon is treated as an address, IPv6 included, even when LerEnderecoIp
    // rejects it, so it goes into an IP entry.
    return nome.find(':') != std::string::npos || LerEnderecoIp(nome).has_value();
}

bool Nomeia(X509* c, const std::string& nome) {
    if (IsAddress(nome)) return X509_check_ip_asc(c, nome.c_str(), 0) == 1;
    return X509_check_host(c, nome.c_str(), nome.size(), 0, nullptr) == 1;
}

}  // namespace

std::vector<std::string> NomesDoCertificado(const std::vector<std::string>& nomesLocais) {
    std::vector<std::string> nomes = {"localhost", "127.0.0.1", "::1"};
    for (std::string nome : nomesLocais) {
        if (nome.size() > 2 && nome.front() == '[' && nome.back() == ']')
            nome = nome.substr(1, nome.size() - 2);
        if (const auto endereco = LerEnderecoIp(nome); endereco && EnderecoLoopback(*endereco)) continue;
        if (nome.empty() || std::find(nomes.begin(), nomes.end(), nome) != nomes.end()) continue;
        nomes.push_back(nome);
    }
    return nomes;
}

std::vector<std::string> NomesDestaMaquina() {
    return NomesDoCertificado(LerNomesLocais().nomes);
}

std::string DataDoInstante(TInstante instante) {
    const std::time_t t = std::chrono::system_clock::to_time_t(instante);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char texto[16];
    std::strftime(texto, sizeof texto, "%Y-%m-%d", &tm);
    return texto;
}

TCertificados PrepararCertificados(const std::string& pastaConfiguracao,
                                   const std::vector<std::string>& nomes, TInstante agora) {
    TCertificados r;
    // All four files live under <config>/tls; the folder is created if needed and limited to its
    // owner, since it holds private keys.
    r.pasta = (fs::path(pastaConfiguracao) / "tls").string();
    r.ca = r.pasta + "/ca.crt";
    r.caChave = r.pasta + "/ca.key";
    r.servidor = r.pasta + "/servidor.crt";
    r.servidorChave = r.pasta + "/servidor.key";
    std::error_code erro;
    fs::create_directories(r.pasta, erro);
    if (erro) throw ECertificadoError(r.pasta + ": " + erro.message());
    ::chmod(r.pasta.c_str(), 0700);

    Certificado ca = LerCertificado(r.ca);
    Chave caChave = LerChave(r.caChave);
    Certificado servidor = LerCertificado(r.servidor);
    Chave servidorChave = LerChave(r.servidorChave);

    // Ours when our authority signed it; anything else there is the shop's and stays.
    const bool nosso = servidor && ca && X509_verify(servidor.get(), X509_get0_pubkey(ca.get())) == 1;
    if (servidor && !nosso) {
        // A foreign certificate without its key cannot serve, so this fails rather than replacing
        // it.
        if (!servidorChave) throw ECertificadoError(r.servidorChave + ": chave ausente ou ilegível");
        r.proprio = true;
        r.validoAte = FimDaValidade(servidor.get());
        return r;
    }

    const auto dia = std::chrono::hours(24);
    // An authority that cannot outlive a new server certificate is made again (after 10 years).
    if (!ca || !caChave || X509_check_private_key(ca.get(), caChave.get()) != 1 ||
        FimDaValidade(ca.get()) < agora + kDiasServidor * dia) {
        caChave = NovaChave();
        ca = NovoCertificado(caChave.get(), "NerraWebDevices CA local de " + NomeDaMaquina(), agora, kDiasCa);
        X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
        Estender(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        Estender(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        Estender(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
        Assinar(ca.get(), caChave.get());
        // The key is written before the certificate. A crash in between leaves a pair that
        // X509_check_private_key rejects, so the next run makes both again.
        GravarPem(r.caChave, 0600, PemDaChave(caChave.get()));
        GravarPem(r.ca, 0644, PemDoCertificado(ca.get()));
        // The old server certificate was signed by the replaced authority, so it is dropped to
        // force a new one below.
        servidor.reset();
    }

    if (!servidor)
        r.motivo = "novo";
    else if (!servidorChave || X509_check_private_key(servidor.get(), servidorChave.get()) != 1)
        r.motivo = "chave não confere";
    else if (FimDaValidade(servidor.get()) - agora < kDiasAntesDeRenovar * dia)
        r.motivo = "vence em " + DataDoInstante(FimDaValidade(servidor.get()));
    else
        for (const auto& nome : nomes)
            if (!Nomeia(servidor.get(), nome)) {
                r.motivo = "falta " + nome;
                break;
            }

    // Computed even when nothing is reissued, so r.nomes lists the names a new certificate would
    // carry.
    std::vector<std::string> todos = NomesDoCertificado(nomes);
    if (!r.motivo.empty()) {
        servidorChave = NovaChave();
        const std::string maquina = NomeDaMaquina();
        servidor = NovoCertificado(servidorChave.get(), maquina, agora, kDiasServidor);
        X509_set_issuer_name(servidor.get(), X509_get_subject_name(ca.get()));
        std::string san;
        for (const auto& nome : todos)
            san += (san.empty() ? "" : ",") + std::string(IsAddress(nome) ? "IP:" : "DNS:") + nome;
        Estender(servidor.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
        Estender(servidor.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
        Estender(servidor.get(), ca.get(), NID_ext_key_usage, "serverAuth");
        Estender(servidor.get(), ca.get(), NID_subject_alt_name, san);
        Estender(servidor.get(), ca.get(), NID_subject_key_identifier, "hash");
        // keyid:always needs the authority's subject key identifier, which is why ca is passed as
        // the issuer in Estender.
        Estender(servidor.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
        Assinar(servidor.get(), caChave.get());
        // Key before certificate, for the same reason as the authority: a half-finished write
        // shows up as "chave não confere" on the next run.
        GravarPem(r.servidorChave, 0600, PemDaChave(servidorChave.get()));
        GravarPem(r.servidor, 0644, PemDoCertificado(servidor.get()));
        r.emitido = true;
    }
    r.validoAte = FimDaValidade(servidor.get());
    r.nomes = std::move(todos);
    return r;
}

}  // namespace nerra::rest

// libFuzzer target: what a client sends to the HTTPS port before the handshake completes. The
// input is the byte stream from the client. As in the host, it is first told apart from plain
// HTTP (Beast's ClientHello detection), then handed to an OpenSSL server with the listener's own
// settings and a certificate made by the program's certificate unit, over memory BIOs. The
// server must answer or fail cleanly; a ServerHello it sends must name TLS 1.2 or newer, and it
// must choose no compression and no ALPN protocol but http/1.1.
//
// Debian's OpenSSL is not instrumented, so libFuzzer cannot see which of its branches an input
// took. What the server did instead feeds libFuzzer's extra counters: every record and handshake
// message each way (type, version, alert), the state it stopped in and the error it gave.
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/detect_ssl.hpp>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "rest/NerraCertificados.h"
#include "rest/NerraTlsServidor.h"

namespace {

__attribute__((section("__libfuzzer_extra_counters"))) uint8_t gContadores[1 << 14];

void Marcar(uint64_t sinal) {
    sinal *= 0x9E3779B97F4A7C15ull;
    uint8_t& contador = gContadores[sinal >> (64 - 14)];
    if (contador != 0xFF) ++contador;
}

// Each protocol message either way, as OpenSSL parsed it or wrote it. (SSL_version afterwards
// is no witness: a failed handshake takes on the version of the client's bad record, to answer
// in it.)
void AoMensagem(int escrita, int versao, int tipo, const void* dados, size_t tamanho, SSL*, void*) {
    const auto* bytes = static_cast<const uint8_t*>(dados);
    // ServerHello (or HelloRetryRequest): type, length, then the version; TLS 1.3 names 1.2 there.
    if (escrita && tipo == SSL3_RT_HANDSHAKE && tamanho >= 6 && bytes[0] == SSL3_MT_SERVER_HELLO &&
        (bytes[4] << 8 | bytes[5]) < TLS1_2_VERSION)
        std::abort();
    uint64_t sinal =
        (uint64_t(escrita) << 40) | (uint64_t(versao & 0xFFFF) << 24) | (uint64_t(tipo & 0xFFFF) << 8);
    if (tipo == SSL3_RT_HANDSHAKE && tamanho > 0) sinal |= bytes[0];
    if (tipo == SSL3_RT_ALERT && tamanho > 1) sinal |= uint64_t(bytes[1]) << 48;
    if (tipo == SSL3_RT_HEADER && tamanho > 0) sinal |= bytes[0];
    Marcar(sinal);
}

SSL_CTX* NovoContexto() {
    SSL_CTX* contexto = SSL_CTX_new(TLS_server_method());
    if (!contexto) std::abort();
    nerra::rest::ConfigurarTlsServidor(contexto);
    SSL_CTX_set_msg_callback(contexto, AoMensagem);
    // Made once in a folder of its own, which goes away at once: the fuzz runs leave no files.
    char modelo[] = "/tmp/nerra-fuzz-tls-XXXXXX";
    if (!mkdtemp(modelo)) std::abort();
    const auto certificados = nerra::rest::PrepararCertificados(modelo, {}, std::chrono::system_clock::now());
    const bool carregado =
        SSL_CTX_use_certificate_chain_file(contexto, certificados.servidor.c_str()) == 1 &&
        SSL_CTX_use_PrivateKey_file(contexto, certificados.servidorChave.c_str(), SSL_FILETYPE_PEM) == 1;
    std::filesystem::remove_all(modelo);
    if (!carregado) std::abort();
    return contexto;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SSL_CTX* const contexto = NovoContexto();

    // The host answers anything else with its plain-HTTP reply, and drops a stream that ends
    // before the first record says what it is.
    if (!static_cast<bool>(boost::beast::detail::is_tls_client_hello(boost::asio::const_buffer(data, size))))
        return 0;

    SSL* ssl = SSL_new(contexto);
    // The modes Asio's engine sets on every stream.
    SSL_set_mode(
        ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
    BIO* entrada = BIO_new(BIO_s_mem());
    BIO* saida = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, entrada, saida);
    SSL_set_accept_state(ssl);
    if (size > 0 && BIO_write(entrada, data, static_cast<int>(size)) != static_cast<int>(size)) std::abort();

    // Until the input runs out or the handshake fails; a completed one cannot come from bytes
    // written before the server chose its random, but is read on as the host would.
    for (int passo = 0; passo < 64; ++passo) {
        const int r = SSL_do_handshake(ssl);
        if (r == 1) {
            char resto[256];
            while (SSL_read(ssl, resto, sizeof resto) > 0) {
            }
            break;
        }
        if (SSL_get_error(ssl, r) != SSL_ERROR_WANT_READ || BIO_ctrl_pending(entrada) == 0) break;
    }

    Marcar((uint64_t(1) << 60) | (uint64_t(SSL_get_state(ssl)) << 32) | (ERR_peek_last_error() & 0xFFFFFFFF));

    if (SSL_get_current_compression(ssl) != nullptr) std::abort();
    const unsigned char* alpn = nullptr;
    unsigned int alpnLength = 0;
    SSL_get0_alpn_selected(ssl, &alpn, &alpnLength);
    if (alpnLength != 0 && (alpnLength != 8 || std::memcmp(alpn, "http/1.1", 8) != 0)) std::abort();
    SSL_free(ssl);
    ERR_clear_error();
    return 0;
}

/*
 * Applies the HTTPS listener's OpenSSL context settings and supplies the ALPN callback, which
 * accepts only http/1.1 from the client's list.
 */
#include "rest/NerraTlsServidor.h"

namespace nerra::rest {

namespace {

int EscolherAlpn(SSL*, const unsigned char** out, unsigned char* outLength, const unsigned char* in,
                 unsigned int inLength, void*) {
    // ALPN wire format: a length byte (8, the length of "http/1.1") before the name. Taking sizeof
    // minus 1 drops the terminating NUL.
    static const unsigned char kHttp11[] = "\x08http/1.1";
    unsigned char* selected = nullptr;
    // `selected` ends up pointing into one of the two lists. When they share no protocol, NOACK
    // lets the handshake continue without ALPN instead of failing it.
    if (SSL_select_next_proto(&selected, outLength, kHttp11, sizeof kHttp11 - 1, in, inLength) !=
        OPENSSL_NPN_NEGOTIATED)
        return SSL_TLSEXT_ERR_NOACK;  // no ALPN then; HTTP/1.1 is all there is
    *out = selected;
    return SSL_TLSEXT_ERR_OK;
}

}  // namespace

void ConfigurarTlsServidor(SSL_CTX* context) {
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_options(context,
                        SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_COMPRESSION);
    static const unsigned char kContextId[] = "NerraWebDevices";
    // sizeof minus 1 keeps the terminating NUL out of the id.
    SSL_CTX_set_session_id_context(context, kContextId, sizeof kContextId - 1);
    SSL_CTX_set_alpn_select_cb(context, EscolherAlpn, nullptr);
}

}  // namespace nerra::rest

#pragma once
// The OpenSSL settings of the HTTPS listener, in a unit of their own so that the handshake fuzz
// target runs the very server the host runs.
#include <openssl/ssl.h>

namespace nerra::rest {

// TLS 1.2 and 1.3 only, no renegotiation, no compression, the server's cipher order, a session
// id context for resumption, and HTTP/1.1 chosen in ALPN (no ALPN when the client offers none of
// it). The certificate and key are the caller's.
void ConfigurarTlsServidor(SSL_CTX* context);

}  // namespace nerra::rest

// The HTTPS listener and the certificates the program makes, checked with tools nobody here wrote
// (openssl s_client, curl) and with OpenSSL's own client for what those cannot do on demand.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "OpenDescriptors.h"
#include "rest/NerraCertificados.h"
#include "rest/NerraHttpHost.h"
#include "rest/NerraPrintJobs.h"
#include "rest/RestTestSupport.h"

namespace nerra::rest {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nerra::test::OpenDescriptors;
using test::FakeWindow;
using test::Get;
using test::Reply;

using test::kRest;
// A fixed instant, so the tests do not depend on today's date.
const TInstante kDia0 = std::chrono::system_clock::from_time_t(1767225600);  // 2026-01-01
// One day; the renewal tests move the fixed instant forward by whole days.
constexpr auto kDia = std::chrono::hours(24);

// The exit status of a shell command and its combined stdout and stderr.
struct Saida {
    int status;
    std::string texto;
};

// Runs the command through the shell with stderr merged into stdout and reads in 4096-byte chunks
// until EOF. Status stays -1 if popen fails; otherwise it is pclose's wait status, so 0 means the
// command exited with 0.
Saida Executar(const std::string& comando) {
    Saida s{-1, {}};
    FILE* pipe = ::popen((comando + " 2>&1").c_str(), "r");
    if (!pipe) return s;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) s.texto.append(buffer, n);
    s.status = ::pclose(pipe);
    return s;
}

std::string NomeDaMaquina() {
    char nome[256] = {};
    ::gethostname(nome, sizeof nome - 1);
    return nome;
}

std::string Ler(const std::string& caminho) {
    // Reads the whole file as bytes; a file that cannot be opened gives the empty string.
    std::ifstream in(caminho, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int Modo(const std::string& caminho) {
    struct stat st {};
    ::stat(caminho.c_str(), &st);
    // Only the permission bits are kept, so a key file written owner read/write reads as 0600.
    return static_cast<int>(st.st_mode & 0777);
}

class TempFolder {
public:
    // mkdtemp creates a uniquely named directory, and the destructor removes it with everything
    // inside, so no certificate files outlive the test.
    TempFolder() {
        char modelo[] = "/tmp/nerra-tls-XXXXXX";
        path = ::mkdtemp(modelo);
    }
    ~TempFolder() { fs::remove_all(path); }
    std::string path;
};

class HttpsHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        descriptorsBefore = OpenDescriptors();
        // Certificates are issued for this machine's names at the real current time, so openssl
        // and curl, which check against the present clock, accept them.
        certificados =
            PrepararCertificados(pasta.path, NomesDestaMaquina(), std::chrono::system_clock::now());
        options.headTimeout = 1s;
        options.writeTimeout = 2s;
        host = std::make_unique<THttpHost>(window, options);
        // HTTPS port 0 lets the system choose, as with the HTTP listener, and both listeners come
        // from the one StartServer call.
        host->SetHttps({true, 0, certificados.servidor, certificados.servidorChave});
        StartServer(*host, "0");
        port = host->ListeningPort();
        httpsPort = host->HttpsPort();
        // HTTPS failing to start does not stop HTTP, so the fixture must check the HTTPS port
        // itself and print the host's reason if it is 0.
        ASSERT_NE(httpsPort, 0) << host->HttpsError();
    }
    void TearDown() override {
        window.scaleGate.Open();
        host.reset();
        EXPECT_TRUE(WaitForPrintJobs(10s));
        EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
    }

    std::string SClient(const std::string& connect, const std::string& extra) {
        // echo gives s_client an empty stdin, so it ends after the handshake; -verify_return_error
        // turns a verification failure into a nonzero exit status.
        return "echo | openssl s_client -connect " + connect + " -verify_return_error -CAfile " +
               certificados.ca + " " + extra;
    }

    TempFolder pasta;
    TCertificados certificados;
    FakeWindow window;
    THostOptions options;
    std::unique_ptr<THttpHost> host;
    int port = 0, httpsPort = 0;
    int descriptorsBefore = 0;
};

// An OpenSSL client on a TCP connection to the HTTPS port.
class TlsClient {
public:
    // The peer must verify against the test CA, and "localhost" is both sent as SNI and required
    // as the certificate's host name. The socket member is connected before the body runs, so
    // SSL_set_fd gets a live descriptor.
    TlsClient(int port, const std::string& caFile) : socket(port) {
        context = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr);
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
        ssl = SSL_new(context);
        SSL_set_fd(ssl, socket.fd);
        SSL_set_tlsext_host_name(ssl, "localhost");
        SSL_set1_host(ssl, "localhost");
    }
    // The object is freed before its context. The thread's OpenSSL error queue is cleared so that
    // errors left by one client do not show up in the next.
    ~TlsClient() {
        SSL_free(ssl);
        SSL_CTX_free(context);
        ERR_clear_error();
    }
    // True only when the handshake fully completes, including peer verification.
    bool Connect() { return SSL_connect(ssl) == 1; }
    bool Write(const std::string& data) {
        return SSL_write(ssl, data.data(), static_cast<int>(data.size())) > 0;
    }
    std::string ReadAll() {
        std::string data;
        char buffer[16384];
        int n;
        while ((n = SSL_read(ssl, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<size_t>(n));
        return data;
    }

    test::Socket socket;
    SSL_CTX* context;
    SSL* ssl;
};

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang reports sanitizers through __has_feature, while GCC defines __SANITIZE_ADDRESS__ or
// __SANITIZE_THREAD__; either sets the same macro.
#define NERRA_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NERRA_SANITIZER_ALLOCATOR 1
#endif
#ifdef NERRA_SANITIZER_ALLOCATOR
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();  // every sanitizer's runtime has it
#endif

// The memory the program holds. Under the sanitizers the resident size grows without any leak
// (freed blocks wait in AddressSanitizer's quarantine), so their allocator's count of live bytes
// stands in for it there.
long ResidentKilobytes() {
#ifdef NERRA_SANITIZER_ALLOCATOR
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    std::ifstream status("/proc/self/status");
    std::string linha;
    while (std::getline(status, linha))
        if (linha.rfind("VmRSS:", 0) == 0) return std::stol(linha.substr(6));
    // Zero when the line is not present.
    return 0;
#endif
}

// Each case connects to a loopback address or name and checks a different identity the certificate
// must carry: localhost, both loopback addresses, the host name and the host name with ".local".
TEST_F(HttpsHostTest, CertificateVerifiesForEveryNameAndAddressOfThisMachine) {
    const std::string maquina = NomeDaMaquina();
    const std::string p = std::to_string(httpsPort);
    struct Caso {
        std::string connect, verificar;
    };
    const std::vector<Caso> casos = {
        {"localhost:" + p, "-servername localhost -verify_hostname localhost"},
        {"127.0.0.1:" + p, "-verify_ip 127.0.0.1"},
        {"[::1]:" + p, "-verify_ip ::1"},
        {"127.0.0.1:" + p, "-servername " + maquina + " -verify_hostname " + maquina},
        {"127.0.0.1:" + p, "-servername " + maquina + ".local -verify_hostname " + maquina + ".local"},
    };
    for (const auto& caso : casos) {
        const Saida s = Executar(SClient(caso.connect, caso.verificar));
        EXPECT_EQ(s.status, 0) << caso.verificar << "\n" << s.texto;
        EXPECT_NE(s.texto.find("Verify return code: 0 (ok)"), std::string::npos) << caso.verificar;
    }
    // Every non-loopback address of the machine at issue time, reached on the wildcard listener.
    for (const auto& nome : certificados.nomes) {
        // Names that contain no colon and are not only digits and dots are DNS names, with no
        // address to connect to, so only IPv4 and IPv6 addresses are tried.
        if (nome.find(':') == std::string::npos && nome.find_first_not_of("0123456789.") != std::string::npos)
            continue;
        if (nome.rfind("fe80:", 0) == 0) continue;  // needs a scope to connect to
        // IPv6 addresses need brackets in the host:port form s_client takes.
        const std::string connect = (nome.find(':') != std::string::npos ? "[" + nome + "]" : nome) + ":" + p;
        const Saida s = Executar(SClient(connect, "-verify_ip " + nome));
        EXPECT_EQ(s.status, 0) << nome << "\n" << s.texto;
    }
    // A name it does not carry fails verification.
    const Saida outro = Executar(SClient("127.0.0.1:" + p, "-verify_hostname outro.example"));
    // Verification of a name the certificate does not list must fail with a nonzero exit status
    // and the text "hostname mismatch".
    EXPECT_NE(outro.status, 0);
    EXPECT_NE(outro.texto.find("hostname mismatch"), std::string::npos) << outro.texto;
}

TEST_F(HttpsHostTest, ProtocolVersionsAndAlpn) {
    const std::string connect = "localhost:" + std::to_string(httpsPort);
    // Offered h2 and http/1.1 under TLS 1.3, the server must pick http/1.1; plain TLS 1.2 must
    // also be accepted.
    const Saida tls13 = Executar(SClient(connect, "-tls1_3 -alpn h2,http/1.1"));
    EXPECT_EQ(tls13.status, 0) << tls13.texto;
    EXPECT_NE(tls13.texto.find("ALPN protocol: http/1.1"), std::string::npos) << tls13.texto;
    EXPECT_NE(tls13.texto.find("TLSv1.3"), std::string::npos);
    EXPECT_EQ(Executar(SClient(connect, "-tls1_2")).status, 0);
    // Only h2 offered: no ALPN agreed, and the handshake still succeeds (HTTP/1.1 is all we speak).
    const Saida h2 = Executar(SClient(connect, "-alpn h2"));
    EXPECT_EQ(h2.status, 0) << h2.texto;
    EXPECT_NE(h2.texto.find("No ALPN negotiated"), std::string::npos);
    // TLS 1.1 and older are refused (the client may not even offer them at its security level).
    EXPECT_NE(Executar(SClient(connect, "-tls1_1 -cipher DEFAULT@SECLEVEL=0")).status, 0);
}

TEST_F(HttpsHostTest, CurlSeesTheSameWireFormatAsOverHttp) {
    const std::string maquina = NomeDaMaquina();
    const std::string p = std::to_string(httpsPort);
    // The session differs from call to call; the rest is byte for byte.
    const auto semSessao = [](std::string raw) {
        const size_t inicio = raw.find("dssession=");
        return inicio == std::string::npos ? raw : raw.erase(inicio + 10, 32);
    };
    const std::string plano = semSessao(Get(port, kRest + "EchoString/abc%20d").raw);
    for (const std::string& url : {"https://localhost:" + p, "https://" + maquina + ".local:" + p}) {
        const Saida s =
            Executar("curl -sS -i --http1.1 --cacert " + certificados.ca + " --resolve " + maquina +
                     ".local:" + p + ":127.0.0.1 '" + url + kRest + "EchoString/abc%20d'");
        ASSERT_EQ(s.status, 0) << s.texto;
        EXPECT_EQ(semSessao(s.texto), plano) << url;
    }
    // Sessions are shared: the one made over HTTPS is known over HTTP.
    const Saida sessao = Executar("curl -sS -i --cacert " + certificados.ca + " https://localhost:" + p +
                                  kRest + "EchoString/x");
    const size_t inicio = sessao.texto.find("dssession=");
    ASSERT_NE(inicio, std::string::npos) << sessao.texto;
    // The id is the text after "dssession=" up to the comma that ends it.
    const std::string id = sessao.texto.substr(inicio + 10, sessao.texto.find(',', inicio) - inicio - 10);
    const Reply pelaHttp = Get(port, kRest + "EchoString/x", "Pragma: dssession=" + id + "\r\n");
    EXPECT_NE(pelaHttp.Header("Pragma").find(id), std::string::npos);
}

TEST_F(HttpsHostTest, BadInputGetsADefinedOutcomeWithinTheTimeOuts) {
    {  // plain HTTP to the HTTPS port: a plain reply that says so
        test::Socket s(httpsPort);
        s.Send("GET " + kRest + "EchoString/x HTTP/1.1\r\nHost: localhost\r\n\r\n");
        const Reply reply = test::ParseReply(s.ReadAll());
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 400 Bad Request");
        EXPECT_NE(reply.body.find("HTTPS"), std::string::npos);
    }
    {  // a client hello of garbage: a TLS alert at most, and closed
        test::Socket s(httpsPort);
        s.Send(std::string("\x16\x03\x01\x00\x30\x01\x00\x00\x2c", 9) + std::string(44, '\xAB'));
        const std::string resposta = s.ReadAll();
        // A TLS alert record is 7 bytes, so anything longer would mean the server answered the bad
        // hello with more than one alert.
        EXPECT_LE(resposta.size(), 7u);
    }
    {  // bytes that are neither TLS nor HTTP: the plain refusal
        test::Socket s(httpsPort);
        s.Send(std::string("\x00\xFF\x16garbage\r\n\r\n", 13));
        EXPECT_EQ(test::ParseReply(s.ReadAll()).statusLine, "HTTP/1.1 400 Bad Request");
    }
    {  // a handshake that stalls halfway: cut off at the request time-out, not later
        test::Socket s(httpsPort);
        // ReadAll returns only when the server closes. Five seconds is well above the fixture's 1
        // s head time-out, so passing shows the stalled handshake is cut off by that time-out.
        s.Send(std::string("\x16\x03\x01\x02\x00\x01", 6));
        const auto inicio = std::chrono::steady_clock::now();
        s.ReadAll();
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, 5s);
    }
    {  // renegotiation asked by the client over TLS 1.2: refused, and the connection still serves
        TlsClient c(httpsPort, certificados.ca);
        // Renegotiation exists only up to TLS 1.2, so the client is capped there before it asks
        // for it.
        SSL_set_max_proto_version(c.ssl, TLS1_2_VERSION);
        ASSERT_TRUE(c.Connect());
        ASSERT_EQ(SSL_renegotiate(c.ssl), 1);
        EXPECT_NE(SSL_do_handshake(c.ssl), 1);
    }
    // Still serving after all of that.
    TlsClient c(httpsPort, certificados.ca);
    ASSERT_TRUE(c.Connect());
    c.Write("GET " + kRest + "EchoString/ok HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(test::ParseReply(c.ReadAll()).body, "{\"result\":[\"ok\"]}");
}

TEST_F(HttpsHostTest, AThousandHandshakesInARowKeepMemoryFlat) {
    // Each round opens a new TLS connection, makes one request and needs a 200, so every pass
    // allocates and frees a connection's full TLS state.
    const auto umaVez = [this] {
        TlsClient c(httpsPort, certificados.ca);
        if (!c.Connect()) return false;
        c.Write("GET " + kRest + "EchoString/m HTTP/1.1\r\nHost: localhost\r\n\r\n");
        return test::ParseReply(c.ReadAll()).statusLine == "HTTP/1.1 200 OK";
    };
    // A hundred warm-up rounds come before the baseline is taken, so one-time allocations do not
    // count as growth.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(umaVez()) << i;
    const long antes = ResidentKilobytes();
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(umaVez()) << i;
    // A connection's TLS state is tens of kilobytes; a leak of it would show as tens of megabytes.
    EXPECT_LT(ResidentKilobytes() - antes, 8 * 1024);
}

TEST_F(HttpsHostTest, TheRequestsInProgressCountCoversBothListeners) {
    // All 32 slots are filled over plain HTTP; the HTTPS request is then refused, which shows both
    // listeners share one count of requests in progress.
    std::vector<std::future<Reply>> held = test::HoldEveryRequestInProgress(port, window);
    ASSERT_EQ(window.scaleCallsWaiting, 32);
    const Saida s = Executar("curl -sS -i --cacert " + certificados.ca +
                             " https://localhost:" + std::to_string(httpsPort) + kRest + "EchoString/x");
    EXPECT_NE(s.texto.find("Maximum number of concurrent connections exceeded"), std::string::npos)
        << s.texto;
    window.scaleGate.Open();
    for (auto& reply : held) EXPECT_EQ(reply.get().statusLine, "HTTP/1.1 200 OK");
}

TEST_F(HttpsHostTest, HttpsPortInUseLeavesHttpListening) {
    THttpHost outro(window, options);
    // The second host asks for the HTTPS port the fixture already holds, with HTTP on a port the
    // system picks.
    outro.SetHttps({true, httpsPort, certificados.servidor, certificados.servidorChave});
    StartServer(outro, "0");
    // HTTP must start and serve even though HTTPS failed; HttpsPort 0 together with HttpsError
    // tells the two apart.
    EXPECT_TRUE(outro.Active());
    EXPECT_EQ(outro.HttpsPort(), 0);
    EXPECT_NE(outro.HttpsError().find("in use"), std::string::npos) << outro.HttpsError();
    EXPECT_EQ(Get(outro.ListeningPort(), kRest + "EchoString/x").statusLine, "HTTP/1.1 200 OK");
    StopServer(outro);
    // A certificate that cannot be read: the same, with the file named.
    outro.SetHttps({true, 0, pasta.path + "/nada.crt", pasta.path + "/nada.key"});
    StartServer(outro, "0");
    EXPECT_EQ(outro.HttpsPort(), 0);
    EXPECT_NE(outro.HttpsError().find("nada.crt"), std::string::npos) << outro.HttpsError();
    StopServer(outro);
}

TEST(Certificados, FilesPermissionsAndNames) {
    TempFolder pasta;
    // The bracketed "[fd00::5]" is accepted as an IPv6 address. localhost and both loopback
    // addresses are added to the given names, which the subjectAltName checks below rely on.
    const TCertificados c =
        PrepararCertificados(pasta.path, {"caixa1", "caixa1.local", "192.168.0.10", "[fd00::5]"}, kDia0);
    EXPECT_TRUE(c.emitido);
    EXPECT_FALSE(c.proprio);
    EXPECT_EQ(c.pasta, pasta.path + "/tls");
    // The key files must be readable by their owner only, and the folder holding them open to its
    // owner only.
    EXPECT_EQ(Modo(c.caChave), 0600);
    EXPECT_EQ(Modo(c.servidorChave), 0600);
    EXPECT_EQ(Modo(c.pasta), 0700);
    // The server certificate runs kDiasServidor days from the instant passed in.
    EXPECT_EQ(c.validoAte, kDia0 + kDiasServidor * kDia);

    const Saida ca = Executar("openssl x509 -noout -subject -enddate -ext basicConstraints -in " + c.ca);
    EXPECT_NE(ca.texto.find("NerraWebDevices CA local de " + NomeDaMaquina()), std::string::npos) << ca.texto;
    EXPECT_NE(ca.texto.find("CA:TRUE"), std::string::npos);
    EXPECT_NE(ca.texto.find("2036"), std::string::npos) << ca.texto;  // ten years
    const Saida servidor =
        Executar("openssl x509 -noout -ext subjectAltName,extendedKeyUsage -in " + c.servidor);
    for (const char* nome : {"DNS:localhost", "DNS:caixa1", "DNS:caixa1.local", "IP Address:127.0.0.1",
                             "IP Address:0:0:0:0:0:0:0:1", "IP Address:192.168.0.10",
                             "IP Address:FD00:0:0:0:0:0:0:5", "TLS Web Server Authentication"})
        EXPECT_NE(servidor.texto.find(nome), std::string::npos) << nome << "\n" << servidor.texto;
    // openssl verify at the time the certificates were made for.
    const Saida verificado = Executar("openssl verify -attime 1767312000 -CAfile " + c.ca + " " + c.servidor);
    EXPECT_EQ(verificado.status, 0) << verificado.texto;
}

TEST(Certificados, RenewedBeforeExpiryOrForANewAddressAndTheAuthorityKept) {
    TempFolder pasta;
    const std::vector<std::string> nomes = {"caixa1", "192.168.0.10"};
    const TCertificados primeiro = PrepararCertificados(pasta.path, nomes, kDia0);
    const std::string ca = Ler(primeiro.ca), servidor = Ler(primeiro.servidor);

    // At 366 days nothing is reissued, and the certificate file and its end date stay the same; at
    // 368 days it is renewed with the reason naming the old end date. So the renewal threshold
    // lies between those two days.
    const TCertificados cedo = PrepararCertificados(pasta.path, nomes, kDia0 + 366 * kDia);
    EXPECT_FALSE(cedo.emitido);
    EXPECT_EQ(Ler(cedo.servidor), servidor);
    EXPECT_EQ(cedo.validoAte, primeiro.validoAte);

    const TCertificados vencendo = PrepararCertificados(pasta.path, nomes, kDia0 + 368 * kDia);
    EXPECT_TRUE(vencendo.emitido);
    EXPECT_EQ(vencendo.motivo, "vence em " + DataDoInstante(primeiro.validoAte));
    EXPECT_EQ(vencendo.validoAte, kDia0 + (368 + kDiasServidor) * kDia);
    EXPECT_EQ(Ler(vencendo.ca), ca);  // browsers that trust it keep trusting the new one

    // A name not already in the certificate, here the new address, also triggers a new
    // certificate, with that name in the reason; the CA file stays the same bytes each time.
    const TCertificados novoEndereco =
        PrepararCertificados(pasta.path, {"caixa1", "10.1.2.3"}, kDia0 + 369 * kDia);
    EXPECT_TRUE(novoEndereco.emitido);
    EXPECT_EQ(novoEndereco.motivo, "falta 10.1.2.3");
    EXPECT_EQ(Ler(novoEndereco.ca), ca);

    // A lost key is made again with its certificate.
    fs::remove(primeiro.servidorChave);
    // A missing server key is detected against the existing certificate, and both are issued again
    // with the reason "chave não confere".
    EXPECT_EQ(PrepararCertificados(pasta.path, {"caixa1", "10.1.2.3"}, kDia0 + 370 * kDia).motivo,
              "chave não confere");
}

TEST(Certificados, AShopsOwnCertificateIsNeverReplaced) {
    TempFolder pasta;
    fs::create_directories(pasta.path + "/tls");
    const std::string crt = pasta.path + "/tls/servidor.crt", key = pasta.path + "/tls/servidor.key";
    // A self-signed certificate and key are written at the names the program itself uses, without
    // any of the program's own markings.
    const Saida feito = Executar(
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30 "
        "-subj /CN=caixa.loja.example -keyout " +
        key + " -out " + crt);
    ASSERT_EQ(feito.status, 0) << feito.texto;
    const std::string antes = Ler(crt);
    // Even long after it expired, and lacking every name.
    const TCertificados c =
        PrepararCertificados(pasta.path, {"caixa1"}, std::chrono::system_clock::now() + 400 * kDia);
    EXPECT_TRUE(c.proprio);
    EXPECT_FALSE(c.emitido);
    EXPECT_EQ(Ler(crt), antes);
    // validoAte comes from the shop's certificate, whose 30-day life is counted from when openssl
    // made it; whole days are truncated, so 29 or 30 is allowed.
    const auto dias =
        std::chrono::duration_cast<std::chrono::hours>(c.validoAte - std::chrono::system_clock::now())
            .count() /
        24;
    EXPECT_GE(dias, 29);
    EXPECT_LE(dias, 30);
}

}  // namespace
}  // namespace nerra::rest

// The HTTP host on loopback, driven by a raw socket client: the wire format byte for byte.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include "OpenDescriptors.h"
#include "rest/NerraHttpHost.h"
#include "rest/NerraPrintJobs.h"
#include "rest/NerraRestSessions.h"
#include "rest/NerraWebModule.h"
#include "rest/RestTestSupport.h"

namespace nerra::rest {
namespace {

using namespace std::chrono_literals;
using test::FakeWindow;
using test::Get;
using test::Reply;
using test::Request;

// The exact home page body; the test below derives the Content-Length header from its strlen, so
// editing this text changes the expected reply bytes too.
constexpr char kHomeBody[] =
    "<html><head><title>NerraWeb Printer</title></head><body>Servidror de Dispositivos do NerraWeb "
    "funcionando.</body></html>";
using test::kRest;

std::string SessionOf(const Reply& reply) {
    const std::string pragma = reply.Header("Pragma");
    const size_t start = pragma.find('=') + 1;
    return pragma.substr(start, pragma.find(',') - start);
}

using nerra::test::OpenDescriptors;

// Each test gets a fresh host on a port the system picks, with a short head time-out so the
// idle-client tests finish quickly; the descriptor count taken first is compared again at teardown
// to catch leaks on any path.
class HttpHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        descriptorsBefore = OpenDescriptors();
        options.headTimeout = 500ms;
        options.writeTimeout = 2s;
        Start();
    }
    // Both gates are opened before the host is destroyed so that no request is still held inside
    // the fake window's print or scale routine; print jobs must drain before descriptors are
    // counted, or a job still running would show as a leak.
    void TearDown() override {
        window.printGate.Open();
        window.scaleGate.Open();
        host.reset();
        EXPECT_TRUE(WaitForPrintJobs(10s));
        EXPECT_EQ(OpenDescriptors(), descriptorsBefore);  // nothing leaked on any path
    }
    // The options are handed to the host's constructor here, so tests that change them reset the
    // host, set the option, and only then call Start again.
    void Start() {
        host = std::make_unique<THttpHost>(window, options);
        StartServer(*host, "0");
        // The listener was started on "0", so the real port is only known by asking the host
        // afterwards.
        port = host->ListeningPort();
    }

    FakeWindow window;
    THostOptions options;
    std::unique_ptr<THttpHost> host;
    int port = 0;
    int descriptorsBefore = 0;
};

// Any verb on any path outside the datasnap prefix gets the same home page. "/rest/datasnap" and
// "/x%2Fdatasnap" show that the check is made on how the raw, undecoded path begins, not on
// whether it contains the word anywhere.
TEST_F(HttpHostTest, HomePageForRootAndEveryPathOutsideDatasnapWithAnyVerb) {
    const std::string expected =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=ISO-8859-1\r\nContent-Length: " +
        std::to_string(std::strlen(kHomeBody)) +
        "\r\nConnection: close\r\nAccess-Control-Allow-Origin: *\r\n\r\n" + kHomeBody;
    const std::pair<const char*, const char*> cases[] = {
        {"GET", "/"},
        {"POST", "/"},
        {"GET", "/index.html?x=1"},
        {"DELETE", "/a/b"},
        {"OPTIONS", "/"},
        {"GET", "/rest/datasnap"},
        {"PATCH", "/x%2Fdatasnap"},
    };
    for (const auto& [verb, target] : cases)
        EXPECT_EQ(Request(port, verb, target).raw, expected) << verb << " " << target;
}

// Content-Length 18 is the size of {"result":["abc"]}. The expiry 1200000 is in milliseconds, as
// the 300 ms session test below shows with 300, so it stands for twenty minutes.
TEST_F(HttpHostTest, EchoStringWireFormat) {
    const Reply reply = Get(port, kRest + "EchoString/abc");
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
    const std::string session = SessionOf(reply);
    // Session ids are 32 characters; the HTTPS test strips exactly 32 characters after
    // "dssession=" and relies on this.
    ASSERT_EQ(session.size(), 32u);
    const decltype(reply.headers) expectedHeaders = {
        {"Content-Type", "text/html; charset=ISO-8859-1"},
        {"Content-Length", "18"},
        {"Connection", "close"},
        {"Pragma", "dssession=" + session + ",dssessionexpires=1200000"},
        {"Access-Control-Allow-Origin", "*"},
    };
    // The whole header collection is compared, so any extra header in the reply fails this test,
    // not only a wrong value.
    EXPECT_EQ(reply.headers, expectedHeaders);
    EXPECT_EQ(reply.body, R"({"result":["abc"]})");
}

TEST_F(HttpHostTest, ArgumentDecodingAndReplyEscaping) {
    // Method names match regardless of case; a missing argument and the literal "null" both become
    // the empty string; '+' stays a plus rather than a space; malformed escapes such as "%zz" and
    // a trailing "%" are kept verbatim; an invalid UTF-8 byte becomes U+FFFD; "%u00e3" is decoded
    // too. In replies, quote, slash, backslash and control characters are escaped, but 0x7F is
    // passed through raw.
    const std::pair<std::string, std::string> cases[] = {
        {"EchoString/abc", R"(abc)"},
        {"echostring/abc", R"(abc)"},
        {"ECHOSTRING/", R"()"},
        {"EchoString", R"()"},
        {"EchoString/null", R"()"},
        {"EchoString/a+b", R"(a+b)"},
        {"EchoString/100%25", R"(100%)"},
        {"EchoString/bad%zz%", R"(bad%zz%)"},
        {"EchoString/%FF", R"(\uFFFD)"},
        {"EchoString/%7B%22a%22%3A%22x%2Fy%22%7D", R"({\"a\":\"x\/y\"})"},
        {"EchoString/%08%09%0A%0C%0D%01%5C%7F", "\\b\\t\\n\\f\\r\\u0001\\\\\x7F"},
        {"ReverseString/abc", R"(cba)"},
        {"ReverseString/a%20b%C3%A3", R"(\u00E3b a)"},
        {"ReverseString/%u00e3x", R"(x\u00E3)"},
        {"ReverseString/a%F0%9F%98%80", R"(\uDE00\uD83Da)"},  // UTF-16 units reversed
        {"pesoBalanca/qualquer", R"()"},
        {"ligarBalanca/letras", R"({\"RESULT\" : \"OK\"})"},
    };
    for (const auto& [path, element] : cases) {
        const Reply reply = Get(port, kRest + path);
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK") << path;
        EXPECT_EQ(reply.body, "{\"result\":[\"" + element + "\"]}") << path;
    }
}

// All routing and call failures are 500 with a JSON error body, except unsupported verbs and
// protocols, which are 501 with plain text. POST, PUT and DELETE prefix the method name with
// "update", "accept" and "cancel", so only GET reaches EchoString by its plain name.
TEST_F(HttpHostTest, ErrorTable) {
    struct Case {
        const char* verb;
        std::string target;
        const char* statusLine;
        std::string body;
    };
    // Sent whenever the class or method segment is absent or empty, as in "//EchoString", where
    // the empty segment is read as the class name.
    const char* kInvalid =
        R"({"error":"Invalid request format. \/className\/methodName and eventual parameters expected."})";
    const char* k500 = "HTTP/1.1 500 Internal Server Error";
    const char* k501 = "HTTP/1.1 501 Not Implemented";
    // The unescaped '/' inside the JSON argument splits it into two arguments, which gives the "1
    // input parameters out of 2" error. The protocol error echoes the path without its query, so
    // "/datasnap/json/x?y=1" is reported as "/datasnap/json/x".
    const Case cases[] = {
        {"GET", "/datasnap/rest/TServerMethods1", k500, kInvalid},
        {"GET", "/datasnap/rest/", k500, kInvalid},
        {"GET", "/datasnap/rest", k500, kInvalid},
        {"GET", kRest, k500, kInvalid},
        {"GET", "/datasnap/rest//EchoString/x", k500, kInvalid},
        {"GET", kRest + "Nada/x", k500,
         R"({"error":"TServerMethods1.Nada method not found in the server method list"})"},
        {"GET", "/datasnap/rest/Outra/EchoString/x", k500,
         R"({"error":"Outra.EchoString method not found in the server method list"})"},
        {"POST", kRest + "imprimirCupom/x", k500,
         R"({"error":"TServerMethods1.updateimprimirCupom method not found in the server method list"})"},
        {"PUT", kRest + "EchoString/x", k500,
         R"({"error":"TServerMethods1.acceptEchoString method not found in the server method list"})"},
        {"DELETE", kRest + "EchoString/x", k500,
         R"({"error":"TServerMethods1.cancelEchoString method not found in the server method list"})"},
        {"POST", "/datasnap/rest/DSAdmin/GetPlatformName", k500,
         R"({"error":"DSAdmin.GetPlatformName method not found in the server method list"})"},
        {"GET", kRest + "EchoString/{\"a\":\"x/y\"}", k500,
         R"({"error":"Server method EchoString consumed only 1 input parameters out of 2. Either call with more parameters or change method definition."})"},
        {"GET", kRest + "ligarBalanca/%5B1%5D", k500, R"({"error":"Invalid class typecast"})"},
        {"HEAD", kRest + "EchoString/x", k501,
         "Command HEAD in request is not supported. Accepted commands are: GET, POST, PUT and DELETE"},
        {"PATCH", kRest + "EchoString/x", k501,
         "Command PATCH in request is not supported. Accepted commands are: GET, POST, PUT and DELETE"},
        {"GET", "/datasnap/json/x?y=1", k501,
         "Specified protocol in request /datasnap/json/x is not supported. Current supported protocols are: "
         "rest, json, tunnel"},
        {"GET", "/DataSnap", k501,
         "Specified protocol in request /DataSnap is not supported. Current supported protocols are: rest, "
         "json, tunnel"},
    };
    // Every error reply, whether 500 or 501, still carries the text/html content type, the
    // wildcard CORS header and a Content-Length that matches its body.
    for (const auto& c : cases) {
        const Reply reply = Request(port, c.verb, c.target);
        EXPECT_EQ(reply.statusLine, c.statusLine) << c.verb << " " << c.target;
        EXPECT_EQ(reply.body, c.body) << c.verb << " " << c.target;
        EXPECT_EQ(reply.Header("Content-Type"), "text/html; charset=ISO-8859-1");
        EXPECT_EQ(reply.Header("Access-Control-Allow-Origin"), "*");
        EXPECT_EQ(reply.Header("Content-Length"), std::to_string(c.body.size()));
    }
}

TEST_F(HttpHostTest, QuotedMethodNameTakesNoVerbPrefix) {
    // Quoting the method name in %22 turns off the verb prefix, so this POST calls EchoString
    // itself instead of looking for updateEchoString.
    const Reply reply = Request(port, "POST", kRest + "%22EchoString%22/abc");
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.body, R"({"result":["abc"]})");
}

TEST_F(HttpHostTest, SessionLifeCycle) {
    const std::string id = SessionOf(Get(port, kRest + "EchoString/a"));
    for (const std::string& named :
         {"Pragma: dssession=" + id + "\r\n", "Pragma: no-cache, dssession=" + id + " ,x=y\r\n"}) {
        const Reply reply = Get(port, kRest + "EchoString/b", named);
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
        EXPECT_EQ(SessionOf(reply), id);
    }
    EXPECT_EQ(SessionOf(Get(port, kRest + "EchoString/c?SESSIONID=" + id)), id);
    EXPECT_EQ(SessionOf(Get(port, kRest + "EchoString/d?x=1&sid=" + id)), id);
    EXPECT_NE(SessionOf(Get(port, kRest + "EchoString/e")), id);

    const std::string expired =
        R"({"SessionExpired":"The specified session has expired due to inactivity or was an invalid Session ID"})";
    const std::string expected =
        "HTTP/1.1 403 Session has expired\r\nContent-Type: text/html; charset=ISO-8859-1\r\n"
        "Content-Length: " +
        std::to_string(expired.size()) + "\r\nConnection: close\r\nAccess-Control-Allow-Origin: *\r\n\r\n" +
        expired;
    EXPECT_EQ(Get(port, kRest + "EchoString/f", "Pragma: dssession=desconhecida\r\n").raw, expected);

    // Stop and start on the same port: the host listens again and earlier sessions are gone.
    StopServer(*host);
    // After StopServer the host must report inactive before it is started again on the same
    // numbered port.
    EXPECT_FALSE(host->Active());
    StartServer(*host, std::to_string(port));
    EXPECT_EQ(host->ListeningPort(), port);
    EXPECT_EQ(Get(port, kRest + "EchoString/g?sid=" + id).raw, expected);
}

TEST_F(HttpHostTest, SessionsExpireAfterTheirTimeOut) {
    // The timeout is passed to the host's constructor, so the fixture's host is discarded and a
    // new one is built with the 300 ms option.
    host.reset();
    options.sessionTimeout = 300ms;
    Start();
    const Reply first = Get(port, kRest + "EchoString/a");
    // The advertised expiry follows the configured timeout in milliseconds, and after 600 ms with
    // no use the id is refused with a 403.
    EXPECT_EQ(first.Header("Pragma"), "dssession=" + SessionOf(first) + ",dssessionexpires=300");
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(Get(port, kRest + "EchoString/b?sid=" + SessionOf(first)).statusLine,
              "HTTP/1.1 403 Session has expired");
}

// A cap of 3 live sessions: creating a fourth evicts the one touched least recently. Touching a
// refreshes it, so b is evicted rather than a. Touch returns false for an id that is no longer
// held.
TEST(RestSessions, LiveSessionsAreCappedLeastRecentlyUsedFirst) {
    TRestSessions sessions(std::chrono::minutes(20), 3);
    const std::string a = sessions.Create(), b = sessions.Create(), c = sessions.Create();
    EXPECT_TRUE(sessions.Touch(a));  // b is now the least recently used
    const std::string d = sessions.Create();
    EXPECT_EQ(sessions.Count(), 3u);
    EXPECT_FALSE(sessions.Touch(b));
    EXPECT_TRUE(sessions.Touch(a));
    EXPECT_TRUE(sessions.Touch(c));
    EXPECT_TRUE(sessions.Touch(d));
}

// A preflight gets 204 with no body; the asked headers and private-network flag are echoed back,
// and a named Origin is reflected with credentials and Vary. Without those request headers, only
// the methods, the max age and the wildcard origin remain.
TEST_F(HttpHostTest, PreflightUnderDatasnap) {
    const Reply asked = Request(port, "OPTIONS", kRest + "EchoString/abc",
                                "Origin: http://example.com\r\nAccess-Control-Request-Method: GET\r\n"
                                "Access-Control-Request-Headers: pragma,content-type\r\n"
                                "Access-Control-Request-Private-Network: true\r\n");
    EXPECT_EQ(asked.raw,
              "HTTP/1.1 204 No Content\r\nConnection: close\r\n"
              "Access-Control-Allow-Methods: GET, POST, PUT, DELETE\r\n"
              "Access-Control-Allow-Headers: pragma,content-type\r\n"
              "Access-Control-Allow-Private-Network: true\r\nAccess-Control-Max-Age: 600\r\n"
              "Access-Control-Allow-Origin: http://example.com\r\nAccess-Control-Allow-Credentials: true\r\n"
              "Vary: Origin\r\n\r\n");
    const Reply plain = Request(port, "OPTIONS", "/datasnap/rest/x");
    EXPECT_EQ(plain.raw,
              "HTTP/1.1 204 No Content\r\nConnection: close\r\n"
              "Access-Control-Allow-Methods: GET, POST, PUT, DELETE\r\nAccess-Control-Max-Age: 600\r\n"
              "Access-Control-Allow-Origin: *\r\n\r\n");
}

// One '/' after the last argument is dropped, but a second one counts as another (empty) argument.
// This is why "EchoString//" still yields a single empty argument while "EchoString/abc//" yields
// two.
TEST_F(HttpHostTest, OneTrailingSlashAfterTheLastArgumentAddsNone) {
    const std::pair<std::string, std::string> served[] = {
        {"EchoString/abc/", R"({"result":["abc"]})"},
        {"EchoString/abc/?x=1", R"({"result":["abc"]})"},
        {"ReverseString/abc/", R"({"result":["cba"]})"},
        {"EchoString/", R"({"result":[""]})"},   // the empty argument, as before
        {"EchoString//", R"({"result":[""]})"},  // an empty argument, then the ending "/"
        {"EchoString/null/", R"({"result":[""]})"},
    };
    for (const auto& [path, body] : served) {
        const Reply reply = Get(port, kRest + path);
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK") << path;
        EXPECT_EQ(reply.body, body) << path;
    }
    const std::pair<std::string, int> refused[] = {
        {"EchoString/abc//", 2}, {"EchoString/a/b", 2}, {"EchoString/a/b/", 2}};
    for (const auto& [path, given] : refused)
        EXPECT_EQ(Get(port, kRest + path).body,
                  "{\"error\":\"Server method EchoString consumed only 1 input parameters out of " +
                      std::to_string(given) +
                      ". Either call with more parameters or change method definition.\"}")
            << path;
}

TEST_F(HttpHostTest, CredentialedCorsNamesTheAskingOrigin) {
    struct Case {
        std::string origin;
        bool reflected;
    };
    const Case cases[] = {
        {"http://127.0.0.1:5000", true},
        {"https://erp.exemplo.com.br", true},
        {"http://[::1]:8080", true},
        {"null", false},
        {"erp.exemplo.com.br", false},
        {"https://erp.exemplo.com.br/caminho", false},
        {"https://" + std::string(1100, 'a') + ".com", false},
        {"https://a b.com", false},
    };
    // The same origin rules apply to success, to error, to preflight, to the home page and to the
    // 501 protocol refusal alike.
    const std::pair<const char*, std::string> requests[] = {
        {"GET", kRest + "EchoString/abc/"},
        {"GET", kRest + "Nada/x"},
        {"OPTIONS", kRest + "EchoString/abc/"},
        {"GET", "/"},
        {"GET", "/datasnap/json"},
    };
    for (const auto& c : cases) {
        for (const auto& [verb, target] : requests) {
            const Reply reply = Request(port, verb, target, "Origin: " + c.origin + "\r\n");
            const std::string where = c.origin.substr(0, 40) + " " + verb + " " + target;
            EXPECT_EQ(reply.Header("Access-Control-Allow-Origin"), c.reflected ? c.origin : "*") << where;
            EXPECT_EQ(reply.Header("Access-Control-Allow-Credentials"), c.reflected ? "true" : "<none>")
                << where;
            EXPECT_EQ(reply.Header("Vary"), c.reflected ? "Origin" : "<none>") << where;
        }
    }
    // CR or LF inside the value never reaches a reply header.
    const Reply split = test::Exchange(port, "GET " + kRest +
                                                 "EchoString/x HTTP/1.1\r\nHost: localhost\r\n"
                                                 "Origin: http://a.com\rSet-Cookie: x=1\r\n\r\n");
    // The bare CR inside the Origin value must not let the text after it reach the reply as a
    // header of its own, so "Set-Cookie" must appear nowhere in the raw reply.
    EXPECT_EQ(split.raw.find("Set-Cookie"), std::string::npos);
    // The preflight of the web client's session header.
    const Reply preflight = Request(port, "OPTIONS", kRest + "EchoString/abc/",
                                    "Origin: http://127.0.0.1:5000\r\nAccess-Control-Request-Method: GET\r\n"
                                    "Access-Control-Request-Headers: if-modified-since,pragma\r\n");
    EXPECT_EQ(preflight.Header("Access-Control-Allow-Headers"), "if-modified-since,pragma");
}

TEST_F(HttpHostTest, ServesIPv6Loopback) {
    // The final argument of Exchange makes it connect on the IPv6 loopback, on the same port
    // number as the IPv4 listener.
    const Reply reply =
        test::Exchange(port, "GET " + kRest + "EchoString/v6 HTTP/1.1\r\nHost: x\r\n\r\n", true);
    EXPECT_EQ(reply.body, R"({"result":["v6"]})");
}

TEST_F(HttpHostTest, PortInUseFailsWithTheSystemTextAndLeavesNothingOpen) {
    // The error carries the system's text for the errno as well as the errno itself. The failed
    // start must leave the second host inactive, while the fixture's host keeps serving.
    THttpHost second(window, options);
    try {
        StartServer(second, std::to_string(port));
        FAIL() << "started on a port in use";
    } catch (const ESocketError& error) {
        EXPECT_STREQ(error.what(), "Address already in use");
        EXPECT_EQ(error.Code(), EADDRINUSE);
    }
    EXPECT_FALSE(second.Active());
    EXPECT_EQ(Get(port, "/").statusLine, "HTTP/1.1 200 OK");

    // Only the IPv6 half taken: the IPv4 acceptor opened first must be closed again.
    host.reset();
    // IPV6_V6ONLY keeps this socket on IPv6 only, so the IPv4 port stays free; the host's IPv4
    // bind then succeeds and only its IPv6 bind fails. TearDown's descriptor check then shows
    // whether the IPv4 socket was closed again.
    const int v6 = ::socket(AF_INET6, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(v6, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(::bind(v6, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(v6, 1), 0);
    EXPECT_THROW(StartServer(second, std::to_string(port)), ESocketError);
    EXPECT_FALSE(second.Active());
    ::close(v6);
    // With the manual socket closed, both the IPv4 and the IPv6 binds succeed on the same port.
    StartServer(second, std::to_string(port));  // both halves free again
    EXPECT_TRUE(second.Active());
}

TEST_F(HttpHostTest, StopAndStartWhileClientsKeepCalling) {
    // The window's stop and start pressed while clients call: a client gets its whole reply, a
    // refused connection, or a connection the stop dropped (possibly mid-reply), never another
    // reply; and the host serves again after every start.
    const std::string body = R"({"result":["x"]})", status = "HTTP/1.1 200 OK";
    // The clients loop until done is set; answered counts full replies and wrong counts anything
    // that is neither a full reply nor a cut-short one.
    std::atomic<bool> done{false};
    std::atomic<int> answered{0}, wrong{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c)
        clients.emplace_back([&] {
            while (!done) {
                Reply reply;
                try {
                    reply = Get(port, kRest + "EchoString/x");
                } catch (const std::runtime_error&) {
                    continue;  // refused: the host is stopped
                }
                const auto startsWith = [](const std::string& whole, const std::string& part) {
                    return whole.compare(0, part.size(), part) == 0;
                };
                // With no status line parsed, the raw bytes must be a prefix of "HTTP/1.1 200 OK";
                // with one, it must be that exact line and the body a prefix of the expected body.
                // For example, raw "HTTP/1.1 2" counts as cut short, while "HTTP/1.1 500 ..."
                // counts as wrong.
                const bool cutShort = reply.statusLine.empty()
                                          ? startsWith(status, reply.raw.substr(0, status.size()))
                                          : reply.statusLine == status && startsWith(body, reply.body);
                if (reply.statusLine == status && reply.body == body)
                    ++answered;
                else if (!cutShort)
                    ++wrong;
            }
        });
    // Five stop and start rounds 50 ms apart; after each start a request must succeed at once,
    // before the clients are stopped.
    for (int round = 0; round < 5; ++round) {
        std::this_thread::sleep_for(50ms);
        StopServer(*host);
        EXPECT_FALSE(host->Active());
        StartServer(*host, std::to_string(port));
        EXPECT_EQ(Get(port, kRest + "EchoString/x").body, body);
    }
    done = true;
    for (auto& client : clients) client.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(answered, 0);
}

TEST_F(HttpHostTest, PortTextMustBeAnInteger) {
    // The port text must be a whole integer: trailing letters and the empty string both throw
    // EConvertError, and the host is left inactive.
    THttpHost second(window, options);
    EXPECT_THROW(StartServer(second, "80a"), EConvertError);
    EXPECT_THROW(StartServer(second, ""), EConvertError);
    EXPECT_FALSE(second.Active());
}

TEST_F(HttpHostTest, SlowAndIdleClientsAreCutOffWithoutStarvingOthers) {
    // Forty silent connections plus one that sent half a head must not delay a new client. After
    // the 500 ms head time-out each is closed without a single byte, which ReadAll returns as "".
    std::vector<std::unique_ptr<test::Socket>> idle;
    for (int i = 0; i < 40; ++i) idle.push_back(std::make_unique<test::Socket>(port));
    idle[0]->Send("GET / HTTP/1.1\r\nHo");  // half a head
    EXPECT_EQ(Get(port, kRest + "EchoString/ok").body, R"({"result":["ok"]})");
    for (auto& socket : idle) EXPECT_EQ(socket->ReadAll(), "");  // closed after the head time-out
}

TEST_F(HttpHostTest, TheThirtyThirdRequestInProgressIsRefused) {
    // The helper fills all 32 request slots with calls blocked in the scale routine, so the next
    // request is the 33rd in progress.
    std::vector<std::future<Reply>> held = test::HoldEveryRequestInProgress(port, window);
    ASSERT_EQ(window.scaleCallsWaiting, 32);

    const std::string text = "Maximum number of concurrent connections exceeded.  Please try again later";
    // This refusal differs from the other error replies: its body is plain text and it has no
    // Access-Control-Allow-Origin header.
    EXPECT_EQ(Get(port, kRest + "EchoString/x").raw,
              "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html; "
              "charset=ISO-8859-1\r\nContent-Length: " +
                  std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text);
    // Opening the gate releases all 32 held calls; each must still get a 200, and the freed slots
    // accept new requests.
    window.scaleGate.Open();
    for (auto& reply : held) EXPECT_EQ(reply.get().statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(Get(port, kRest + "EchoString/x").statusLine, "HTTP/1.1 200 OK");
}

// With one I/O thread a routine run on it by mistake would hold every other client.
TEST_F(HttpHostTest, RoutinesThatWaitNeverHoldTheIoThread) {
    // With a single I/O thread, a ligarBalanca call held at the scale gate would stall every other
    // client if it ran on that thread.
    host.reset();
    options.ioThreads = 1;
    Start();
    window.scaleGate.Close();
    auto held = std::async(std::launch::async, [this] { return Get(port, kRest + "ligarBalanca/x"); });
    // This waits up to 500 times 10 ms, five seconds, until the held call has reached the window,
    // so the requests after it are surely made while it is blocked.
    for (int i = 0; i < 500 && window.scaleCallsWaiting < 1; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(window.scaleCallsWaiting, 1);
    EXPECT_EQ(Get(port, kRest + "EchoString/x").body, R"({"result":["x"]})");
    EXPECT_EQ(Get(port, kRest + "ReverseString/ab").body, R"({"result":["ba"]})");
    EXPECT_EQ(Get(port, "/").statusLine, "HTTP/1.1 200 OK");
    // The preflight for the same blocking routine is answered without waiting, since OPTIONS never
    // calls the routine.
    EXPECT_EQ(Request(port, "OPTIONS", kRest + "ligarBalanca/x").statusLine, "HTTP/1.1 204 No Content");
    window.scaleGate.Open();
    EXPECT_EQ(held.get().statusLine, "HTTP/1.1 200 OK");
}

TEST(WebModule, OnlyRoutinesThatMayWaitLeaveTheIoThread) {
    // MayBlock is true only when a request will reach a routine that uses the window. An unquoted
    // POST looks for updateimprimirEtiqueta and fails without waiting. The protocol segment is
    // read raw, so "%64atasnap" is a 501, but the method name is decoded, so "%6CigarBalanca"
    // blocks. Path matching ignores case, and a quoted name reaches its routine under any verb.
    test::FakeWindow window;
    TRestSessions sessions;
    TGuardaAcesso guarda(window);
    TWebModule1 module(window, sessions, guarda);
    const struct {
        const char* verb;
        std::string target;
        bool mayBlock;
    } cases[] = {
        {"GET", "/", false},
        {"GET", "/qualquer/imprimirEtiqueta/x", false},
        {"GET", kRest + "EchoString/abc", false},
        {"GET", kRest + "ReverseString/abc/", false},
        {"GET", "/datasnap/rest/tservermethods1/echostring?sid=1", false},
        {"OPTIONS", kRest + "imprimirEtiqueta/x", false},
        {"PATCH", kRest + "imprimirEtiqueta/x", false},
        {"GET", "/datasnap/json/TServerMethods1/imprimirEtiqueta/x", false},
        {"GET", kRest + "Nada/x", false},
        {"POST", kRest + "imprimirEtiqueta/x", false},  // looks for updateimprimirEtiqueta
        {"GET", kRest + "imprimirEtiqueta/x", true},
        {"GET", kRest + "imprimirEtiqueta/a/b/c", true},  // fails, but only after the guard
        {"GET", "/DATASNAP/REST/TServerMethods1/IMPRIMIRCUPOM/x", true},
        {"GET", "/%64atasnap/rest/TServerMethods1/ligarBalanca", false},  // a 501: the protocol is read raw
        {"GET", "/datasnap/rest/TServerMethods1/%6CigarBalanca", true},
        {"GET", kRest + "%22lerPeso%22", true},
        {"GET", kRest + "listarImpressoras", true},
        {"GET", kRest + "statusImpressora/Etiqueta", true},
        {"GET", kRest + "versao", true},  // reads the window's state
        {"POST", "/datasnap/rest/TServerMethods1/%22pesoBalanca%22/", true},
    };
    for (const auto& c : cases) {
        THttpRequest request;
        request.verb = c.verb;
        request.target = c.target;
        EXPECT_EQ(module.MayBlock(request), c.mayBlock) << c.verb << " " << c.target;
    }
}

TEST_F(HttpHostTest, AClientThatNeverReadsIsCutOffAfterTheWriteTimeOut) {
    host.reset();
    // Only a short write time-out is wanted here, so the host is rebuilt with 300 ms.
    options.writeTimeout = 300ms;
    Start();
    // 8 << 20 is 8 MiB, and echoing it back needs more than the kernel's socket buffers, so the
    // host's write stalls once they fill.
    const std::string big(8u << 20, 'a');  // more reply than the socket buffers hold
    test::Socket stalled(port);
    stalled.Send("GET " + kRest + "EchoString/" + big + " HTTP/1.1\r\n\r\n");
    // While the stalled reply is pending, another client must still be served.
    EXPECT_EQ(Get(port, kRest + "EchoString/x").statusLine, "HTTP/1.1 200 OK");
    pollfd replyStarted{stalled.fd, POLLIN, 0};
    // This waits up to 20 s for the first reply bytes, so the time-out is measured from a write
    // that has really begun.
    ASSERT_EQ(::poll(&replyStarted, 1, 20000), 1);
    std::this_thread::sleep_for(1s);                  // well past the write time-out
    EXPECT_LT(stalled.ReadAll().size(), big.size());  // cut off, not delivered
}

TEST_F(HttpHostTest, LongTargetsUpToTheLimitAndBeyond) {
    // Megabytes take a slow machine longer than the fixture's short head time-out.
    host.reset();
    options.headTimeout = 15s;
    Start();
    // An 8 MiB argument is within the target limit and gets a normal reply; adding 1 MiB more
    // crosses it and gets a 414, which still carries the wildcard CORS header.
    const std::string big(8u << 20, 'a');
    EXPECT_EQ(Get(port, kRest + "pesoBalanca/" + big).body, R"({"result":[""]})");
    const Reply tooLong = Get(port, kRest + "pesoBalanca/" + big + std::string(1u << 20, 'b'));
    EXPECT_EQ(tooLong.statusLine, "HTTP/1.1 414 URI Too Long");
    EXPECT_EQ(tooLong.Header("Access-Control-Allow-Origin"), "*");
    // The host must still serve normally after refusing the oversized target.
    EXPECT_EQ(Get(port, "/").statusLine, "HTTP/1.1 200 OK");
}

TEST_F(HttpHostTest, MalformedRequestsGetBadRequest) {
    // The three forms are a request line without target or version, an unknown HTTP version, and a
    // header line with no colon. Each gets a 400, and the host keeps serving after them.
    for (const char* request :
         {"GARBAGE\r\n\r\n", "GET / HTTP/9.9\r\n\r\n", "GET / HTTP/1.1\r\nBad Header\r\n\r\n"}) {
        const Reply reply = test::Exchange(port, request);
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 400 Bad Request") << request;
    }
    EXPECT_EQ(Get(port, "/").statusLine, "HTTP/1.1 200 OK");
}

}  // namespace
}  // namespace nerra::rest

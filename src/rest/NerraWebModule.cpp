/*
 * Routes the device service's HTTP requests. `Handle` splits the target, sends anything outside
 * "/datasnap" to the home page and the rest to `RestDispatch`. `RestDispatch` answers preflights,
 * checks the verb and the rest protocol, renews or creates the session, and passes the path
 * segments to `InvokeMethod`. `InvokeMethod` decodes class and method names, applies the verb's
 * prefix, looks the method up in `kMethods`, allows at most one argument, and for guarded entries
 * asks the guard and records the activity. `Call` runs the member and wraps its text. `MayBlock`
 * repeats the routing without touching sessions or the guard.
 */
#include "rest/NerraWebModule.h"

#include <exception>
#include <optional>

#include "device/NerraUtils.h"
#include "rest/NerraJsonReply.h"
#include "rest/NerraOrigem.h"
#include "rest/NerraTextUtf.h"

namespace nerra::rest {

using Method = std::u16string (TServerMethods1::*)(const std::u16string&);
// One row of the dispatch table: the name a request must match, ignoring ASCII case, and the
// member that receives the single argument.
struct MethodEntry {
    const char* name;
    Method method;
    bool guarded;       // prints, reads or drives a device: only allowed askers may call it
    bool json = false;  // the reply is a JSON object, carried in the envelope as it is
};

namespace {

constexpr char kHomePageBody[] =
    "<html><head><title>NerraWeb Printer</title></head><body>Servidror de Dispositivos do "
    "NerraWeb funcionando.</body></html>";
constexpr char kRestClass[] = "TServerMethods1";
// Sent with 403 when a named session is unknown, expired or malformed.
constexpr char kSessionExpiredBody[] =
    "{\"SessionExpired\":\"The specified session has expired due to inactivity or was an "
    "invalid Session ID\"}";

// `FindMethod` returns the first row whose name matches, and `RestMethodNames` lists the rows in
// this order. `json` is false unless a fourth value is given.
constexpr MethodEntry kMethods[] = {
    {"EchoString", &TServerMethods1::EchoString, false},
    {"ReverseString", &TServerMethods1::ReverseString, false},
    {"ligarBalanca", &TServerMethods1::ligarBalanca, true},
    {"desligarBalanca", &TServerMethods1::desligarBalanca, true},
    {"pesoBalanca", &TServerMethods1::pesoBalanca, true},
    {"imprimirEtiqueta", &TServerMethods1::imprimirEtiqueta, true},
    {"imprimirCupom", &TServerMethods1::imprimirCupom, true},
    {"imprimirEspelhoPonto", &TServerMethods1::imprimirEspelhoPonto, true},
    {"versao", &TServerMethods1::versao, false, true},
    {"listarImpressoras", &TServerMethods1::listarImpressoras, true, true},
    {"statusImpressora", &TServerMethods1::statusImpressora, true, true},
    {"lerPeso", &TServerMethods1::lerPeso, true, true},
    {"visualizarCupom", &TServerMethods1::visualizarCupom, false},
};

// Methods that only compute on their argument; every other one may block.
constexpr std::string_view kNeverBlock[] = {"EchoString", "ReverseString"};

char LowerAscii(char c) {
    // Only A–Z fold, so bytes of multi-byte UTF-8 characters must match exactly.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Value of count hex digits at text[pos], or -1.
long HexAt(std::string_view text, size_t pos, size_t count) {
    // For "%2F", HexAt(text, 1, 2) gives 2*16+15 = 47; a short tail or a non-hex digit gives -1.
    if (pos + count > text.size()) return -1;
    long value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        const int digit = HexValue(text[i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// "%XX" decoding of the path for routing; malformed escapes stay as they are.
std::string PercentDecodeBytes(std::string_view text) {
    // "/data%73nap" becomes "/datasnap", while "%zz" and a trailing "%4" are copied as they are.
    // "%2F" becomes "/", which only matters for the prefix test, because dispatch splits the raw
    // path.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const long byte = text[i] == '%' ? HexAt(text, i + 1, 2) : -1;
        if (byte >= 0) {
            out.push_back(static_cast<char>(byte));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::vector<std::string> Split(std::string_view text, char separator) {
    // Always at least one part: "" gives one empty part, and "a//b/" gives "a", "", "b", "".
    // `InvokeMethod` relies on that trailing empty part.
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t cut; (cut = text.find(separator, start)) != std::string_view::npos; start = cut + 1)
        parts.emplace_back(text.substr(start, cut - start));
    parts.emplace_back(text.substr(start));
    return parts;
}

THttpReply TextReply(int status, std::string body) {
    THttpReply reply;
    reply.status = status;
    reply.contentType = kTextContentType;
    reply.body = std::move(body);
    return reply;
}

THttpReply ErrorReply(std::u16string_view message) {
    // Every error envelope travels with status 500.
    return TextReply(500, ErrorEnvelope(message));
}

THttpReply Preflight(const THttpRequest& request) {
    THttpReply reply;
    reply.status = 204;
    // The allowed origin is added later by `Handle`, like on every other reply.
    reply.headers = {{"Access-Control-Allow-Methods", "GET, POST, PUT, DELETE"}};
    if (!request.accessControlRequestHeaders.empty())
        reply.headers.emplace_back("Access-Control-Allow-Headers", request.accessControlRequestHeaders);
    // The private-network grant is given only when the browser asked with "true" (any case, blanks
    // trimmed).
    if (EqualsIgnoreCase(TrimBlanks(request.accessControlRequestPrivateNetwork), "true"))
        reply.headers.emplace_back("Access-Control-Allow-Private-Network", "true");
    // The browser may cache this preflight for 600 seconds.
    reply.headers.emplace_back("Access-Control-Max-Age", "600");
    return reply;
}

// The session a request names: a "dssession" pair of the Pragma header, else the query's
// "SESSIONID" or "sid".
std::optional<std::string> NamedSession(const std::string& pragma, const std::string& query) {
    for (const auto& pair : Split(pragma, ',')) {
        const size_t equals = pair.find('=');
        if (equals != std::string::npos &&
            EqualsIgnoreCase(TrimBlanks(std::string_view(pair).substr(0, equals)), "dssession"))
            return std::string(TrimBlanks(std::string_view(pair).substr(equals + 1)));
    }
    if (query.empty()) return std::nullopt;
    for (const auto& parameter : Split(query, '&')) {
        const size_t equals = parameter.find('=');
        const std::string name = parameter.substr(0, equals);
        // Query names match exactly, case included, and a parameter without "=" is skipped.
        if (equals != std::string::npos && (name == "SESSIONID" || name == "sid"))
            return PercentDecodeBytes(parameter.substr(equals + 1));
    }
    return std::nullopt;
}

const MethodEntry* FindMethod(std::u16string_view className, std::u16string_view methodName) {
    // Both names are compared as UTF-8, ignoring ASCII case only.
    if (!EqualsIgnoreCase(Utf16ToUtf8(className), kRestClass)) return nullptr;
    const std::string name = Utf16ToUtf8(methodName);
    for (const auto& entry : kMethods)
        if (EqualsIgnoreCase(name, entry.name)) return &entry;
    return nullptr;
}

// The method name a verb asks for: POST, PUT and DELETE put "update", "accept" and "cancel" in
// front, except for quoted names (quotes dropped) and the built-in administrative classes.
std::u16string RequestedMethodName(const std::string& verb, const std::u16string& className,
                                   std::u16string name) {
    // A name quoted at the front loses its quotes: "\"abc\"" gives abc, "\"abc" gives abc, and a
    // lone quote gives the empty name, which no entry matches.
    if (!name.empty() && (name.front() == u'"' || name.front() == u'\'')) {
        if (name.size() >= 2 && name.back() == name.front()) return name.substr(1, name.size() - 2);
        return name.substr(1);
    }
    const std::string owner = Utf16ToUtf8(className);
    if (EqualsIgnoreCase(owner, "DSAdmin") || EqualsIgnoreCase(owner, "DSMetadata")) return name;
    // A POST to .../imprimirEtiqueta looks for "updateimprimirEtiqueta", which is not in the
    // table, so table methods are reached by GET or by a quoted name.
    if (verb == "POST") return u"update" + name;
    if (verb == "PUT") return u"accept" + name;
    if (verb == "DELETE") return u"cancel" + name;
    return name;
}

std::u16string NotFoundMessage(const std::string& verb, const std::u16string& className,
                               const std::u16string& methodName) {
    const bool quoted = !methodName.empty() && (methodName.front() == u'"' || methodName.front() == u'\'');
    // A quoted name is reported with its quotes; any other name is reported with the verb's
    // prefix, e.g. "TServerMethods1.updatex" for a POST to x.
    const std::u16string asRequested = quoted ? methodName : RequestedMethodName(verb, className, methodName);
    return className + u"." + asRequested + u" method not found in the server method list";
}

std::u16string ConsumedOnlyMessage(const char* method, size_t given) {
    return Utf8ToUtf16("Server method " + std::string(method) + " consumed only 1 input parameters out of " +
                       std::to_string(given) +
                       ". Either call with more parameters or change method definition.");
}

// The message of an error envelope, for the activity list.
std::string ErrorText(const std::string& envelope) {
    // {"error":"falha"} gives falha: the prefix and the closing two characters are cut off. Any
    // other text, or one too short to hold both, is returned whole.
    constexpr std::string_view kStart = "{\"error\":\"";
    if (envelope.rfind(kStart, 0) != 0 || envelope.size() < kStart.size() + 2) return envelope;
    return envelope.substr(kStart.size(), envelope.size() - kStart.size() - 2);
}

}  // namespace

std::vector<std::string> RestMethodNames() {
    std::vector<std::string> names;
    for (const auto& entry : kMethods) names.emplace_back(entry.name);
    return names;
}

std::u16string DecodeRestSegment(const std::string& segment) {
    // Fast path: text without "%" is plain UTF-8.
    if (segment.find('%') == std::string::npos) return Utf8ToUtf16(segment);
    std::u16string out;
    std::string pendingBytes;
    // Escaped bytes gather here and are decoded together, so "%C3%A9" becomes one "é" instead of
    // two replacements.
    auto flush = [&] {
        out += Utf8ToUtf16(pendingBytes);
        pendingBytes.clear();
    };
    for (size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] != '%') {
            pendingBytes.push_back(segment[i]);
            continue;
        }
        // "%uXXXX" gives one UTF-16 code unit as it is, a lone surrogate included. If it is
        // malformed, the byte test fails too, because "u" is not hex, and the "%" is kept.
        const bool isUnit = i + 1 < segment.size() && (segment[i + 1] == 'u' || segment[i + 1] == 'U');
        const long unit = isUnit ? HexAt(segment, i + 2, 4) : -1;
        const long byte = HexAt(segment, i + 1, 2);
        if (unit >= 0) {
            // Pending bytes are flushed first so the unit keeps its place after them.
            flush();
            out.push_back(static_cast<char16_t>(unit));
            // Together with the loop's increment this skips all six characters of "%uXXXX".
            i += 5;
        } else if (byte >= 0) {
            pendingBytes.push_back(static_cast<char>(byte));
            i += 2;
        } else {
            // A "%" followed by no valid escape stays literal.
            pendingBytes.push_back('%');
        }
    }
    flush();
    return out;
}

TWebModule1::TWebModule1(TServerWindow& window, TRestSessions& sessions, TGuardaAcesso& guarda)
    : fWindow(window), fMethods(window), fSessions(sessions), fGuarda(guarda) {}

THttpReply TWebModule1::Handle(const THttpRequest& request) {
    THttpReply reply;
    try {
        // The query is everything after the first "?", without the "?".
        const size_t question = request.target.find('?');
        const std::string rawPath = request.target.substr(0, question);
        const std::string query = question == std::string::npos ? "" : request.target.substr(question + 1);
        const std::string path = PercentDecodeBytes(rawPath);
        // The prefix test ignores case and runs on the decoded path. "/datasnapx" passes here and
        // is refused later as an unsupported protocol.
        if (path.empty() || path == "/" || !StartsWithIgnoreCase(path, "/datasnap"))
            reply = HomePage();
        else
            reply = RestDispatch(request, rawPath, query);
    } catch (const std::exception& error) {
        // Anything that escapes dispatch becomes a 500 error envelope; a non-standard exception
        // gets the fixed "Internal error" message.
        reply = ErrorReply(Utf8ToUtf16(error.what()));
    } catch (...) {
        reply = ErrorReply(u"Internal error");
    }
    // Runs after error replies too, so every reply `Handle` returns carries an allowed origin.
    AddCorsHeaders(reply, request.origin);  // the after-dispatch step
    return reply;
}

void AddCorsHeaders(THttpReply& reply, const std::string& origin) {
    // Credentialed clients (XMLHttpRequest with withCredentials) cannot use "*"; the server sets
    // no cookies, so naming the asking origin exposes nothing more than "*" did.
    if (!origin.empty() && LerOrigem(origin)) {
        reply.headers.emplace_back("Access-Control-Allow-Origin", origin);
        reply.headers.emplace_back("Access-Control-Allow-Credentials", "true");
        // Replies differ by origin, so caches must not reuse one for another origin.
        reply.headers.emplace_back("Vary", "Origin");
    } else {
        reply.headers.emplace_back("Access-Control-Allow-Origin", "*");
    }
}

bool TWebModule1::MayBlock(const THttpRequest& request) const {
    // The same steps as Handle, RestDispatch and InvokeMethod up to finding the method.
    const std::string rawPath = request.target.substr(0, request.target.find('?'));
    // OPTIONS and unknown verbs return false below, as do non-REST paths, which `Handle` answers
    // without calling a method.
    if (!StartsWithIgnoreCase(PercentDecodeBytes(rawPath), "/datasnap")) return false;
    const std::string& verb = request.verb;
    if (verb != "GET" && verb != "POST" && verb != "PUT" && verb != "DELETE") return false;
    const std::string_view afterContext =
        std::string_view(rawPath).substr(std::string_view("/datasnap").size());
    // At least one character must follow "/rest/"; "/datasnap/rest" alone calls no method.
    if (afterContext.size() <= 6 || afterContext[0] != '/' ||
        !StartsWithIgnoreCase(afterContext.substr(1), "rest") || afterContext[5] != '/')
        return false;
    const std::vector<std::string> segments = Split(afterContext.substr(6), '/');
    if (segments.size() < 2 || segments[0].empty() || segments[1].empty()) return false;
    const std::u16string className = DecodeRestSegment(segments[0]);
    const MethodEntry* entry =
        FindMethod(className, RequestedMethodName(verb, className, DecodeRestSegment(segments[1])));
    if (!entry) return false;
    // True only for a found method outside `kNeverBlock`; an unknown method only gets an error
    // reply.
    for (std::string_view name : kNeverBlock)
        if (name == entry->name) return false;
    return true;
}

THttpReply TWebModule1::HomePage() const {
    return TextReply(200, kHomePageBody);
}

THttpReply TWebModule1::RestDispatch(const THttpRequest& request, const std::string& rawPath,
                                     const std::string& query) {
    const std::string& verb = request.verb;
    if (verb == "OPTIONS") return Preflight(request);
    if (verb != "GET" && verb != "POST" && verb != "PUT" && verb != "DELETE")
        return TextReply(
            501, "Command " + verb +
                     " in request is not supported. Accepted commands are: GET, POST, PUT and DELETE");

    const std::string afterContext = rawPath.substr(std::string_view("/datasnap").size());
    // Accepts "/rest" alone or followed by "/", in any case. "/REST/TServerMethods1/EchoString/x"
    // is a REST request.
    const bool isRest = afterContext.size() >= 5 && afterContext[0] == '/' &&
                        StartsWithIgnoreCase(std::string_view(afterContext).substr(1), "rest") &&
                        (afterContext.size() == 5 || afterContext[5] == '/');
    if (!isRest)
        return TextReply(501, "Specified protocol in request " + rawPath +
                                  " is not supported. Current supported protocols are: rest, json, tunnel");

    std::string sessionId;
    // The session is settled before the method runs. A named session that fails `Touch` is
    // answered with 403 and no method runs; otherwise a new session is created.
    if (auto named = NamedSession(request.pragma, query)) {
        if (!fSessions.Touch(*named)) {
            THttpReply expired = TextReply(403, kSessionExpiredBody);
            expired.reason = "Session has expired";
            return expired;
        }
        sessionId = *named;
    } else {
        sessionId = fSessions.Create();
    }

    // "/rest" gives no segments and "/rest/" one empty segment; both end in `InvokeMethod`'s
    // format error.
    const std::string afterProtocol = afterContext.size() > 6 ? afterContext.substr(6) : "";
    const bool hasSegments = afterContext.size() > 5;
    THttpReply reply =
        InvokeMethod(request, hasSegments ? Split(afterProtocol, '/') : std::vector<std::string>{});
    // Every reply from `InvokeMethod`, errors and refusals included, carries the session. With the
    // default time-out it reads "dssession=<32 hex digits>,dssessionexpires=1200000".
    reply.headers.emplace_back(
        "Pragma", "dssession=" + sessionId + ",dssessionexpires=" + std::to_string(fSessions.ExpiresInMs()));
    return reply;
}

THttpReply TWebModule1::InvokeMethod(const THttpRequest& request, const std::vector<std::string>& segments) {
    const std::string& verb = request.verb;
    if (segments.size() < 2 || segments[0].empty() || segments[1].empty())
        return ErrorReply(u"Invalid request format. /className/methodName and eventual parameters expected.");
    const std::u16string className = DecodeRestSegment(segments[0]);
    const std::u16string methodName = DecodeRestSegment(segments[1]);
    const MethodEntry* entry = FindMethod(className, RequestedMethodName(verb, className, methodName));
    if (!entry) return ErrorReply(NotFoundMessage(verb, className, methodName));

    // Segments ["TServerMethods1","EchoString","a",""] give 2, then 1 after the trailing empty
    // part, so the argument is "a". Segments ending in "a","b" give 2 and the error.
    size_t given = segments.size() - 2;
    // Web clients end the path with a "/" after the last argument: one empty segment past the
    // method's arguments adds none.
    if (given > 1 && segments.back().empty()) --given;
    if (given > 1) return ErrorReply(ConsumedOnlyMessage(entry->name, given));
    // A missing argument and the "null" segment both arrive as the empty text.
    const std::u16string argument =
        (given == 0 || segments[2] == "null") ? std::u16string() : DecodeRestSegment(segments[2]);
    // Unguarded methods run without asking the guard and leave no activity record.
    if (!entry->guarded) return Call(*entry, argument);

    // The guard decides from the request's origin headers, host, authorization and peer address.
    const TDecisao decisao = fGuarda.Autorizar({request.origin, request.referer, request.secFetchSite,
                                                request.host, request.authorization, request.peerAddress});
    TAtividade atividade{std::chrono::system_clock::now(), decisao.solicitante, entry->name, ""};
    THttpReply reply;
    // A refusal answers 403 with the guard's reason, and the method is not run.
    if (decisao.veredito != TVeredito::Permitir) {
        reply = TextReply(403, ErrorEnvelope(Utf8ToUtf16(decisao.motivo)));
        atividade.resultado = "recusado: " + decisao.motivo;
    } else {
        reply = Call(*entry, argument);
        // `Call` answers 200 only on success; its 500 replies are logged with the envelope's
        // message.
        atividade.resultado = reply.status == 200 ? "permitido" : "falhou: " + ErrorText(reply.body);
    }
    // Every guarded request is recorded, whether allowed, refused or failed.
    fWindow.AtividadeRegistrada(atividade);
    return reply;
}

THttpReply TWebModule1::Call(const MethodEntry& entry, const std::u16string& argument) {
    try {
        const std::u16string result = (fMethods.*entry.method)(argument);
        // JSON methods are inserted unescaped: "{\"v\":1}" becomes {"result":[{"v":1}]}. Other
        // texts go through `ResultEnvelope`.
        if (entry.json) return TextReply(200, "{\"result\":[" + Utf16ToUtf8(result) + "]}");
        return TextReply(200, ResultEnvelope(result));
    } catch (const std::exception& error) {
        // Only standard exceptions are turned into an envelope here; any other kind reaches
        // `Handle`'s catch-all.
        return ErrorReply(Utf8ToUtf16(error.what()));
    }
}

THttpReply TooManyRequestsReply() {
    // A plain-text 500 with no envelope. Unlike the two replies below, it adds no
    // Access-Control-Allow-Origin header of its own.
    return TextReply(500, "Maximum number of concurrent connections exceeded.  Please try again later");
}

THttpReply TargetTooLongReply() {
    THttpReply reply = TextReply(414, "Request-URI Too Long");
    // The wildcard origin is set here directly, not through `AddCorsHeaders`.
    reply.headers.emplace_back("Access-Control-Allow-Origin", "*");
    return reply;
}

THttpReply BadRequestReply() {
    THttpReply reply = TextReply(400, "Bad Request");
    // The wildcard origin is set here too, so a browser can read the reply from any origin.
    reply.headers.emplace_back("Access-Control-Allow-Origin", "*");
    return reply;
}

}  // namespace nerra::rest

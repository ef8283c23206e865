#pragma once
// TWebModule1: routes one HTTP request to the home page or the REST dispatcher and builds the
// reply the client sees. It knows nothing of sockets; the HTTP host feeds it parsed requests.
#include <string>
#include <utility>
#include <vector>

#include "rest/NerraGuardaAcesso.h"
#include "rest/NerraRestSessions.h"
#include "rest/NerraServerMethods.h"

namespace nerra::rest {

struct THttpRequest {
    std::string verb;    // as sent, e.g. "GET"
    std::string target;  // the request target as received, query included
    std::string pragma;  // the "Pragma" header
    std::string accessControlRequestHeaders;
    std::string accessControlRequestPrivateNetwork;
    // Who is asking: browsers' own headers and the connection's peer address.
    std::string origin;
    std::string referer;
    std::string secFetchSite;
    std::string host;
    std::string authorization;
    std::string peerAddress;  // as text, e.g. "127.0.0.1" or "::ffff:10.0.0.5"; empty: unknown
};

struct THttpReply {
    int status = 200;
    std::string reason;                                        // empty: the standard reason phrase
    std::string contentType;                                   // empty: no Content-Type header (204)
    std::vector<std::pair<std::string, std::string>> headers;  // written after Content-Type
    std::string body;
};

inline constexpr char kTextContentType[] = "text/html; charset=ISO-8859-1";

struct MethodEntry;

class TWebModule1 {
public:
    TWebModule1(TServerWindow& window, TRestSessions& sessions, TGuardaAcesso& guarda);

    // Never raises: an error while answering becomes a 500 reply.
    THttpReply Handle(const THttpRequest& request);
    // Whether Handle may wait (for the main thread, a device, CUPS or the user's answer): true for
    // every method but the few that only compute on their argument; false for what never reaches
    // a method (home page, preflights, errors). The host answers the others on its I/O threads.
    bool MayBlock(const THttpRequest& request) const;

private:
    THttpReply HomePage() const;
    THttpReply RestDispatch(const THttpRequest& request, const std::string& rawPath,
                            const std::string& query);
    THttpReply InvokeMethod(const THttpRequest& request, const std::vector<std::string>& segments);
    THttpReply Call(const MethodEntry& entry, const std::u16string& argument);

    TServerWindow& fWindow;
    TServerMethods1 fMethods;
    TRestSessions& fSessions;
    TGuardaAcesso& fGuarda;
};

// The cross-origin headers of a reply: the request's own Origin, with credentials allowed, when it
// is a well-formed origin; "*" otherwise.
void AddCorsHeaders(THttpReply& reply, const std::string& origin);

// Replies the host gives by itself, before a request reaches the module.
THttpReply TooManyRequestsReply();  // the 33rd request in progress
THttpReply TargetTooLongReply();
THttpReply BadRequestReply();

// Decoding of one REST path segment: "%XX" bytes, "%uXXXX" UTF-16 units, the bytes read as
// UTF-8; "+" and malformed escapes stay as they are.
std::u16string DecodeRestSegment(const std::string& segment);

// The names of TServerMethods1's methods as the dispatcher looks them up, in table order
// (documentation and its checks compare against this list).
std::vector<std::string> RestMethodNames();

}  // namespace nerra::rest

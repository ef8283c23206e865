#pragma once
// REST sessions. A request that names no session gets a new one; a named session lives on while
// requests keep naming it within the time-out. The number of live sessions is capped
// (kDefaultMaxSessions, least recently used evicted first), so clients that never name their
// session cannot grow the table without bound.
#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace nerra::rest {

class TRestSessions {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kDefaultTimeout{20 * 60 * 1000};
    static constexpr std::size_t kDefaultMaxSessions = 65536;

    explicit TRestSessions(std::chrono::milliseconds timeout = kDefaultTimeout,
                           std::size_t maxSessions = kDefaultMaxSessions);

    // A new session with an id from the system's secure random source.
    std::string Create();
    // Marks the session used; false when it does not exist or has expired.
    bool Touch(const std::string& id);
    // Milliseconds until a session just used expires (the "dssessionexpires" value).
    long long ExpiresInMs() const { return fTimeout.count(); }
    // Ends every session (the host stops).
    void TerminateAll();
    std::size_t Count() const;

private:
    struct Entry {
        std::string id;
        Clock::time_point lastUse;
    };
    bool Expired(const Entry& entry, Clock::time_point now) const;
    void DropExpiredAndExcess(Clock::time_point now);

    const std::chrono::milliseconds fTimeout;
    const std::size_t fMaxSessions;
    mutable std::mutex fMutex;
    std::list<Entry> fByUse;  // most recently used first, so expired ones gather at the back
    std::unordered_map<std::string, std::list<Entry>::iterator> fById;
};

}  // namespace nerra::rest

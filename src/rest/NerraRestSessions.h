#pragma once
// REST sessions. A request that names no session gets a new one; a named session lives on while
// requests keep naming it within the time-out. The number of live sessions is capped
// (kDefaultMaxSessions, least recently used evicted first), so clients that never name their
// session cannot grow the table without bound.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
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
    TRestSessions(const TRestSessions&) = delete;
    TRestSessions& operator=(const TRestSessions&) = delete;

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
    // The id's 128 random bits; its text is their 32 lower-case hexadecimal digits.
    using Key = std::array<std::uint64_t, 2>;
    struct KeyHash {
        std::size_t operator()(const Key& key) const { return static_cast<std::size_t>(key[0] ^ key[1]); }
    };
    // One allocation per session: the table's node, linked into the use order in place.
    struct Entry {
        Key key;
        Clock::time_point lastUse;
        Entry* newer = nullptr;
        Entry* older = nullptr;
    };
    bool Expired(const Entry& entry, Clock::time_point now) const;
    void DropExpiredAndExcess(Clock::time_point now);
    void Unlink(Entry& entry);
    void LinkNewest(Entry& entry);
    void Erase(Entry& entry);

    const std::chrono::milliseconds fTimeout;
    const std::size_t fMaxSessions;
    mutable std::mutex fMutex;
    std::unordered_map<Key, Entry, KeyHash> fById;
    Entry fOrder;  // sentinel: fOrder.older is the most recently used, fOrder.newer the least
};

}  // namespace nerra::rest

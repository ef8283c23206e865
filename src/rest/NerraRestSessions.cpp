#include "rest/NerraRestSessions.h"

#include <pthread.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace nerra::rest {

namespace {

// Bytes of the kernel's secure random source, fetched a block at a time per thread: one system
// call serves many ids. A forked child must not hand out its parent's unused bytes again, so
// fork empties the forking thread's pool (the only thread the child has).
struct RandomPool {
    unsigned char bytes[512];
    std::size_t used = sizeof bytes;
};
thread_local RandomPool tPool;

void Refill(RandomPool& pool) {
    static const bool forkEmpties = [] {
        return pthread_atfork(nullptr, nullptr, [] { tPool.used = sizeof tPool.bytes; }) == 0;
    }();
    (void)forkEmpties;
    std::size_t filled = 0;
    while (filled < sizeof pool.bytes) {
        const ssize_t n = getrandom(pool.bytes + filled, sizeof pool.bytes - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(n);
    }
    pool.used = 0;
}

template <class Key>
Key RandomKey() {
    static_assert(sizeof(RandomPool::bytes) % sizeof(Key) == 0);
    if (tPool.used == sizeof tPool.bytes) Refill(tPool);
    Key key;
    std::memcpy(key.data(), tPool.bytes + tPool.used, sizeof key);
    std::memset(tPool.bytes + tPool.used, 0, sizeof key);  // used bytes do not linger
    tPool.used += sizeof key;
    return key;
}

// 32 hexadecimal digits: no "," or "=" to upset the Pragma header's syntax.
template <class Key>
std::string IdText(const Key& key) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id(32, '0');
    for (std::size_t i = 0; i < 32; ++i) {
        const std::uint64_t word = key[i / 16];
        id[i] = kHex[(word >> (60 - 4 * (i % 16))) & 0xF];
    }
    return id;
}

// The key of an id's text; false for anything IdText cannot have written.
template <class Key>
bool ParseId(const std::string& id, Key& key) {
    if (id.size() != 32) return false;
    key = {};
    for (std::size_t i = 0; i < 32; ++i) {
        const char c = id[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        key[i / 16] = (key[i / 16] << 4) | static_cast<std::uint64_t>(digit);
    }
    return true;
}

}  // namespace

TRestSessions::TRestSessions(std::chrono::milliseconds timeout, std::size_t maxSessions)
    : fTimeout(timeout), fMaxSessions(maxSessions == 0 ? 1 : maxSessions) {
    fOrder.newer = fOrder.older = &fOrder;
}

bool TRestSessions::Expired(const Entry& entry, Clock::time_point now) const {
    return now - entry.lastUse >= fTimeout;
}

void TRestSessions::Unlink(Entry& entry) {
    entry.newer->older = entry.older;
    entry.older->newer = entry.newer;
}

void TRestSessions::LinkNewest(Entry& entry) {
    entry.newer = &fOrder;
    entry.older = fOrder.older;
    fOrder.older->newer = &entry;
    fOrder.older = &entry;
}

void TRestSessions::Erase(Entry& entry) {
    Unlink(entry);
    fById.erase(entry.key);
}

// Expired sessions gather at the old end of the use order.
void TRestSessions::DropExpiredAndExcess(Clock::time_point now) {
    while (fOrder.newer != &fOrder && (Expired(*fOrder.newer, now) || fById.size() >= fMaxSessions))
        Erase(*fOrder.newer);
}

std::string TRestSessions::Create() {
    const Key key = RandomKey<Key>();
    const auto now = Clock::now();
    {
        std::lock_guard lock(fMutex);
        DropExpiredAndExcess(now);
        // 128 random bits do not repeat; if they did, the session would only be renewed.
        auto [at, added] = fById.try_emplace(key);
        Entry& entry = at->second;
        if (!added) Unlink(entry);
        entry.key = key;
        entry.lastUse = now;
        LinkNewest(entry);
    }
    return IdText(key);
}

bool TRestSessions::Touch(const std::string& id) {
    Key key;
    if (!ParseId(id, key)) return false;
    const auto now = Clock::now();
    std::lock_guard lock(fMutex);
    const auto found = fById.find(key);
    if (found == fById.end()) return false;
    Entry& entry = found->second;
    Unlink(entry);
    if (Expired(entry, now)) {
        fById.erase(found);
        return false;
    }
    entry.lastUse = now;
    LinkNewest(entry);
    return true;
}

void TRestSessions::TerminateAll() {
    std::lock_guard lock(fMutex);
    fById.clear();
    fOrder.newer = fOrder.older = &fOrder;
}

std::size_t TRestSessions::Count() const {
    std::lock_guard lock(fMutex);
    return fById.size();
}

}  // namespace nerra::rest

#include "rest/NerraRestSessions.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace nerra::rest {

namespace {

// 128 random bits as 32 hexadecimal digits: no "," or "=" to upset the Pragma header's syntax.
std::string NewSessionId() {
    unsigned char random[16];
    size_t filled = 0;
    while (filled < sizeof random) {
        const ssize_t n = getrandom(random + filled, sizeof random - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (unsigned char byte : random) {
        id.push_back(kHex[byte >> 4]);
        id.push_back(kHex[byte & 0xF]);
    }
    return id;
}

}  // namespace

TRestSessions::TRestSessions(std::chrono::milliseconds timeout, std::size_t maxSessions)
    : fTimeout(timeout), fMaxSessions(maxSessions == 0 ? 1 : maxSessions) {}

bool TRestSessions::Expired(const Entry& entry, Clock::time_point now) const {
    return now - entry.lastUse >= fTimeout;
}

void TRestSessions::DropExpiredAndExcess(Clock::time_point now) {
    while (!fByUse.empty() && (Expired(fByUse.back(), now) || fByUse.size() >= fMaxSessions)) {
        fById.erase(fByUse.back().id);
        fByUse.pop_back();
    }
}

std::string TRestSessions::Create() {
    std::string id = NewSessionId();
    const auto now = Clock::now();
    std::lock_guard lock(fMutex);
    DropExpiredAndExcess(now);
    fByUse.push_front(Entry{id, now});
    fById[id] = fByUse.begin();
    return id;
}

bool TRestSessions::Touch(const std::string& id) {
    const auto now = Clock::now();
    std::lock_guard lock(fMutex);
    const auto found = fById.find(id);
    if (found == fById.end()) return false;
    if (Expired(*found->second, now)) {
        fByUse.erase(found->second);
        fById.erase(found);
        return false;
    }
    found->second->lastUse = now;
    fByUse.splice(fByUse.begin(), fByUse, found->second);
    return true;
}

void TRestSessions::TerminateAll() {
    std::lock_guard lock(fMutex);
    fByUse.clear();
    fById.clear();
}

std::size_t TRestSessions::Count() const {
    std::lock_guard lock(fMutex);
    return fByUse.size();
}

}  // namespace nerra::rest

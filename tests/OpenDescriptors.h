#pragma once
// Descriptors this process has open, for tests that check nothing is left open on any path.
#include <dirent.h>

namespace nerra::test {

// Counts the entries of /proc/self/fd (the count includes the descriptor used to read it).
inline int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir)) ++count;
        ::closedir(dir);
    }
    return count;
}

}  // namespace nerra::test

#pragma once
// Folders that refuse to be written and disks that are full, for the fault tests. Header-only so
// any test program can use it.
//
// CI runs as root, and root writes into read-only folders: ReadOnlyFolder therefore also drops
// the capabilities that let root past file permissions (from the effective set of the calling
// thread; threads started afterwards inherit that). Each test runs in a process of its own under
// ctest, so nothing else is affected. FullDisk mounts a small tmpfs in a private mount namespace
// (root only); where mounting is not allowed, the caller falls back to /dev/full.
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace nerra::test {

// Drops CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH from the effective set of this thread.
inline bool DropFileCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[cap / 32].effective &= ~(1u << (cap % 32));
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Makes `dir` read-only for this process. Answers false when no mechanism works here (the
// caller skips with that reason): the folder can still be written after all.
inline bool ReadOnlyFolder(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    ::chmod(dir.c_str(), 0555);
    DropFileCapabilities();
    const std::string probe = (dir / ".probe").string();
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return true;
    ::close(fd);
    ::unlink(probe.c_str());
    return false;
}

// Gives the folder its permissions back, so the test can clean up (the capabilities stay off).
inline void WritableAgain(const std::filesystem::path& dir) {
    ::chmod(dir.c_str(), 0755);
}

// A tmpfs of `bytes` at `dir`, seen only by this process. Answers false when the process may not
// have a mount namespace of its own or mount there.
inline bool FullDisk(const std::filesystem::path& dir, size_t bytes) {
    std::filesystem::create_directories(dir);
    if (::unshare(CLONE_NEWNS) != 0) return false;
    // Mounts made from here on must not reach the machine's own namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    const std::string options = "size=" + std::to_string(bytes);
    return ::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

// Fills the file system of `dir` with one file until it takes no more; answers its path.
inline std::filesystem::path Fill(const std::filesystem::path& dir) {
    const auto filler = dir / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    static const char block[4096] = {};
    while (::write(fd, block, sizeof block) > 0) {
    }
    while (::write(fd, block, 1) > 0) {
    }
    ::close(fd);
    return filler;
}

}  // namespace nerra::test

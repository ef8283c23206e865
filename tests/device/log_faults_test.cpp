// The log writer on a disk that fills up: lines that do not fit are dropped whole, never left
// half written for the next line to be glued to, and writing resumes once there is room again.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <fstream>
#include <sstream>

#include "FaultFolders.h"
#include "device/NerraUtils.h"

namespace nerra::device {
namespace {

std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(LogOnAFullDisk, OnlyWholeLinesAndNothingRaised) {
    const char* tmp = std::getenv("NERRA_TEST_TMP");
    const auto dir = std::filesystem::path(tmp ? tmp : "/tmp") / ("log-cheio-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    if (!test::FullDisk(dir, 64 * 1024)) {
        // No mount allowed: the kernel's full device still shows that nothing is raised.
        std::filesystem::create_directories(dir);
        std::filesystem::create_symlink("/dev/full", dir / "log.txt");
        EXPECT_NO_THROW(WriteLog((dir / "log.txt").string(), "-- linha\x02", true));
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "no private mount here: only checked that /dev/full raises nothing";
    }
    const std::string log = (dir / "log.txt").string();
    const std::string line(97, 'x');  // 99 bytes with CR LF: lines straddle the pages
    WriteLog(log, "antes", false);
    const auto filler = test::Fill(dir);
    for (int i = 0; i < 200; ++i) EXPECT_NO_THROW(WriteLog(log, line, false));
    const std::string full = Read(log);
    ASSERT_GE(full.size(), 7u);
    EXPECT_EQ(full.substr(0, 7), "antes\r\n");
    EXPECT_EQ((full.size() - 7) % 99, 0u) << "a line was left half written";
    EXPECT_LT(full.size(), 7u + 200 * 99);  // the disk did fill up

    std::filesystem::remove(filler);
    WriteLog(log, "depois", false);
    const std::string after = Read(log);
    EXPECT_EQ(after, full + "depois\r\n");
    ::umount2(dir.c_str(), MNT_DETACH);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace nerra::device

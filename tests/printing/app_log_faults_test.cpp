// The application log where it cannot be written: its folder read-only, its disk full. Nothing
// is raised at the job that logs, a line is never left half written, and the line that could not
// be kept still reaches standard error.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "FaultFolders.h"
#include "printing/AppLog.h"

namespace nerra::printing {
namespace {

// Builds a per-process path under NERRA_TEST_TMP or /tmp and removes anything left there from an
// earlier run; creating the folder is left to the caller.
std::filesystem::path Dir(const std::string& name) {
    const char* tmp = std::getenv("NERRA_TEST_TMP");
    auto dir = std::filesystem::path(tmp ? tmp : "/tmp") / (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    return dir;
}

// Reads the whole file in binary mode; a file that does not exist gives an empty string.
std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(AppLogFaults, ReadOnlyFolderSendsTheLineToStandardError) {
    const auto dir = Dir("applog-ro");
    // Skips the test where a folder cannot be made read-only. Otherwise AppLog must not throw,
    // standard error must receive "routine: message" with its newline, and no log file may appear.
    if (!test::ReadOnlyFolder(dir)) GTEST_SKIP() << "no way to make a folder read-only here";
    SetAppLogFile((dir / "NerraWebDevices.log").string());
    ::testing::internal::CaptureStderr();
    EXPECT_NO_THROW(AppLog("excPrintEtiqueta", "2 de 3 etiquetas não impressas em [Etiqueta]"));
    const std::string err = ::testing::internal::GetCapturedStderr();
    SetAppLogFile("");
    EXPECT_NE(err.find("excPrintEtiqueta: 2 de 3 etiquetas não impressas em [Etiqueta]\n"), std::string::npos)
        << err;
    EXPECT_FALSE(std::filesystem::exists(dir / "NerraWebDevices.log"));
    // Write access is restored first so that remove_all can delete the folder.
    test::WritableAgain(dir);
    std::filesystem::remove_all(dir);
}

TEST(AppLogFaults, FullDiskKeepsOnlyWholeLines) {
    const auto dir = Dir("applog-cheio");
    // If no small full disk can be mounted, only a log linked to /dev/full is checked, and the
    // test is then skipped.
    if (!test::FullDisk(dir, 64 * 1024)) {
        std::filesystem::create_directories(dir);
        std::filesystem::create_symlink("/dev/full", dir / "NerraWebDevices.log");
        SetAppLogFile((dir / "NerraWebDevices.log").string());
        ::testing::internal::CaptureStderr();
        EXPECT_NO_THROW(AppLog("excPrintCupom", "linha"));
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("excPrintCupom: linha"), std::string::npos);
        SetAppLogFile("");
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "no private mount here: only checked /dev/full";
    }
    const auto file = dir / "NerraWebDevices.log";
    SetAppLogFile(file.string());
    AppLog("NerraWebDevices", "início");
    // After "início" the disk is filled, 200 entries are written, the filler file is removed, and
    // "fim" is logged, which checks that logging to the file works again.
    const auto filler = test::Fill(dir);
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 200; ++i) AppLog("excPrintEtiqueta", std::string(80, 'x'));
    const std::string err = ::testing::internal::GetCapturedStderr();
    std::filesystem::remove(filler);
    AppLog("NerraWebDevices", "fim");
    SetAppLogFile("");

    std::istringstream lines(Read(file));
    std::string line;
    int whole = 0;
    std::getline(lines, line);
    EXPECT_NE(line.find(" NerraWebDevices: início"), std::string::npos) << line;
    // The loop stops at the first line without the routine, and that line must be "fim".
    while (std::getline(lines, line) && line.find("excPrintEtiqueta: ") != std::string::npos) {
        // A kept line is the 24-character time stamp, then "excPrintEtiqueta: " (18 characters),
        // then the 80 x's: 122 characters in all.
        EXPECT_EQ(line.size(), 24 + 18 + 80u) << "a line was left half written";
        ++whole;
    }
    EXPECT_NE(line.find(" NerraWebDevices: fim"), std::string::npos) << line;
    EXPECT_LT(whole, 200);                                         // the disk did fill up
    EXPECT_NE(err.find("excPrintEtiqueta: "), std::string::npos);  // the others went to standard error
    ::umount2(dir.c_str(), MNT_DETACH);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace nerra::printing

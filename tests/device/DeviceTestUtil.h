#pragma once
// Helpers for the device-layer tests: a private temporary folder (under $NERRA_TEST_TMP when
// set, else the system's), file reading, and the device log read back with the time stamps
// checked and taken off.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "device/NerraException.h"

namespace nerra::testing {

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("NERRA_TEST_TMP");
        std::filesystem::path root =
            base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(root);
        std::string pattern = (root / "nerra-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + root.string());
        fPath = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(fPath, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return fPath; }
    std::string operator/(const std::string& name) const { return (fPath / name).string(); }

private:
    std::filesystem::path fPath;
};

inline bool FileExists(const std::string& name) {
    return std::filesystem::exists(name);
}

inline std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteFile(const std::string& name, const std::string& data) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << data;
}

// The device log's lines without their "-- dd/mm hh:nn:ss:zzz " stamps. Every line must end in
// CR LF and carry a well-formed stamp; a line that does not fails the test and is kept whole.
inline std::vector<std::string> LogLines(const std::string& logFile) {
    static const std::regex stamp(R"(^-- \d\d/\d\d \d\d:\d\d:\d\d:\d\d\d )");
    std::vector<std::string> lines;
    std::string text = ReadFile(logFile);
    size_t p = 0;
    while (p < text.size()) {
        size_t end = text.find("\r\n", p);
        EXPECT_NE(end, std::string::npos) << "log line without CR LF: " << text.substr(p);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(p, end - p);
        std::smatch m;
        if (std::regex_search(line, m, stamp)) {
            line = m.suffix().str();
        } else {
            ADD_FAILURE() << "log line without a time stamp: " << line;
        }
        lines.push_back(line);
        p = end + 2;
    }
    return lines;
}

// Runs f, which must raise nerra::Exception with exactly this message.
template <typename F>
void ExpectMessage(F f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "expected an exception: " << message;
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.Message()), message);
    }
}

}  // namespace nerra::testing

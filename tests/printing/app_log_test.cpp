// The application log the print jobs write their failures to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "printing/AppLog.h"

namespace nerra::printing {
namespace {

// "yyyy-mm-dd hh:nn:ss.zzz " at the start of the line.
bool StartsWithTimeStamp(const std::string& line) {
    // In the mask, '0' stands for any digit and every other character must match exactly, so the
    // prefix is 24 characters long.
    const std::string mask = "0000-00-00 00:00:00.000 ";
    if (line.size() < mask.size()) return false;
    for (size_t i = 0; i < mask.size(); ++i)
        if (mask[i] == '0' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != mask[i])
            return false;
    return true;
}

TEST(AppLog, FileGetsOneWholeLinePerEntryWithTimeRoutineAndMessage) {
    const char* tmp = std::getenv("NERRA_TEST_TMP");
    std::filesystem::path dir =
        std::filesystem::path(tmp ? tmp : "/tmp") / ("applog-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "NerraWebDevices.log";
    // The file already holds a line before logging starts, so the test can check that entries are
    // appended.
    std::ofstream(file) << "linha anterior\n";

    SetAppLogFile(file.string());
    std::vector<std::thread> writers;
    // Four threads write 50 entries each, 200 in all; if their writes interleaved, a line would
    // fail the time-stamp check or would not end in ']'.
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                AppLog("excPrintCupom", "Impressora não encontrada [Caixa" + std::to_string(t) + "]");
        });
    for (auto& w : writers) w.join();
    SetAppLogFile("");

    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "linha anterior");  // appended, not replaced
    int entries = 0;
    while (std::getline(in, line)) {
        EXPECT_TRUE(StartsWithTimeStamp(line)) << line;
        // The min keeps substr in range, so a line shorter than 24 characters gives empty text
        // instead of throwing.
        const std::string text = line.substr(std::min<size_t>(line.size(), 24));
        EXPECT_TRUE(text.rfind("excPrintCupom: Impressora não encontrada [Caixa", 0) == 0 &&
                    text.back() == ']')
            << line;
        ++entries;
    }
    EXPECT_EQ(entries, 200);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace nerra::printing

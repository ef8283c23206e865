#pragma once
// Shared fixture of the label and receipt tests: the jobs a test submitted to the shared
// private CUPS (queues "Etiqueta", the default, and "Cupom") with the bytes each delivered, and
// the lines written to the application log and the print-system log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "device/NerraPrintSystem.h"
#include "device/spooler/CupsTestbed.h"
#include "printing/AppLog.h"

namespace nerra::printing::testing {

struct CapturedJob {
    std::string title;
    std::string bytes;
};

// Bytes written as hex pairs ("1B 40"), for byte-exact expectations.
inline std::string H(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

inline std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class PrintJobsTest : public ::testing::Test {
protected:
    void SetUp() override {
        device::TPrintSystem::Instance().SelectPrinter("");
        device::SetPrintSystemLog([this](const std::string& line) { Append(printLog_, line); });
        SetAppLog([this](const std::string& line) { Append(appLog_, line); });
        Snapshot();
    }
    void TearDown() override {
        SetAppLog(nullptr);
        device::SetPrintSystemLog(nullptr);
        device::TPrintSystem::Instance().SelectPrinter("");
    }

    // Forgets the jobs submitted so far.
    void Snapshot() {
        for (const char* q : {"Etiqueta", "Cupom"}) before_[q] = testbed::Jobs(q);
    }
    // Jobs submitted to `queue` since the last snapshot, oldest first, with their bytes.
    std::vector<CapturedJob> NewJobs(const std::string& queue) {
        std::vector<CapturedJob> out;
        for (auto& job : testbed::NewJobs(queue, before_[queue])) {
            auto bytes = testbed::WaitForCapture(testbed::SharedCaptureDir(), queue, job.id);
            EXPECT_TRUE(bytes) << "job " << job.id << " of " << queue << " never completed";
            out.push_back({job.title, bytes.value_or("")});
        }
        return out;
    }
    static std::vector<std::string> Bytes(const std::vector<CapturedJob>& jobs) {
        std::vector<std::string> out;
        for (auto& j : jobs) out.push_back(j.bytes);
        return out;
    }

    std::string AppLogText() { return Joined(appLog_); }
    std::string PrintLogText() { return Joined(printLog_); }

private:
    void Append(std::vector<std::string>& log, const std::string& line) {
        std::lock_guard<std::mutex> lock(logMutex_);
        log.push_back(line);
    }
    std::string Joined(const std::vector<std::string>& log) {
        std::lock_guard<std::mutex> lock(logMutex_);
        std::string all;
        for (auto& l : log) all += l + "\n";
        return all;
    }

    std::map<std::string, std::vector<testbed::JobRecord>> before_;
    std::mutex logMutex_;
    std::vector<std::string> appLog_, printLog_;
};

}  // namespace nerra::printing::testing

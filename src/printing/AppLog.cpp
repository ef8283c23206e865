#include "printing/AppLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "device/NerraException.h"
#include "device/NerraUtils.h"

namespace nerra::printing {

namespace {

std::mutex gMutex;
TAppLogSink gSink;

// One write per line on an appending descriptor, so lines of other writers of the same file
// (the application's own log routine) never interleave with ours; a line the disk has no room
// for is not left half written. A line that cannot be written goes to standard error instead.
void AppendToFile(const std::string& fileName, const std::string& line) {
    try {
        WriteToTXT(fileName, line + "\n", true, false, false);
    } catch (const std::exception&) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

}  // namespace

void SetAppLog(TAppLogSink ASink) {
    std::lock_guard<std::mutex> lock(gMutex);
    gSink = std::move(ASink);
}

void SetAppLogFile(const std::string& AFileName) {
    if (AFileName.empty()) return SetAppLog(nullptr);
    SetAppLog([AFileName](const std::string& line) { AppendToFile(AFileName, line); });
}

std::string AppLogLine(const std::string& ARoutine, const std::string& AMessage) {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    return std::string(stamp) + " " + ARoutine + ": " + AMessage;
}

std::string DescricaoErro(const std::exception& AError) {
    if (auto* own = dynamic_cast<const Exception*>(&AError))
        return std::string(own->ClassName()) + ": " + AError.what();
    return AError.what();
}

void AppLog(const std::string& ARoutine, const std::string& AMessage) {
    try {
        std::string line = AppLogLine(ARoutine, AMessage);
        std::lock_guard<std::mutex> lock(gMutex);
        if (gSink)
            gSink(line);
        else
            std::fprintf(stderr, "%s\n", line.c_str());
    } catch (...) {
        // A log that cannot be written must not end the job that wanted to write it.
    }
}

}  // namespace nerra::printing

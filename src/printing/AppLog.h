#pragma once
// The application log: errors of print jobs that reach no user, because their REST call was
// answered long before. One line per entry: "yyyy-mm-dd hh:nn:ss.zzz <routine>: <message>".
// Written to standard error until the application points it at its own log
// (NerraWebDevices.log). Writing never fails and never raises. Process-wide, thread-safe.
#include <exception>
#include <functional>
#include <string>

namespace nerra::printing {

using TAppLogSink = std::function<void(const std::string& ALine)>;

// Every entry goes to `ASink` (the whole line, time included); nullptr: standard error again.
void SetAppLog(TAppLogSink ASink);
// Every entry is appended to the file; an empty name: standard error again.
void SetAppLogFile(const std::string& AFileName);

// Writes one entry.
void AppLog(const std::string& ARoutine, const std::string& AMessage);
// An error as the logs show it: "<ClassName>: <message>" for the program's own exceptions
// ("EPosPrinterException: Nenhum Modelo Externo atribuído"), the bare message for others.
std::string DescricaoErro(const std::exception& AError);
// The entry's line for the current local time, without line end.
std::string AppLogLine(const std::string& ARoutine, const std::string& AMessage);

}  // namespace nerra::printing

#pragma once

#include <string>

// Appends one line to the log file fileName, or to the default log file (the program's path with
// ".log" as its extension) when fileName is empty: the local time as "yyyymmdd hh:nn:ss", "--", msg
// byte for byte, CR LF. The file is created when missing and closed again before returning. Every
// failure raises EInOutError (platform/EInOutError.h).
void WriteLogFile(const std::string& fileName, const std::string& msg);

// Appends msg as one line to the default log file.
void WriteLog(const std::string& msg);

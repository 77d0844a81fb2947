#pragma once

#include <cstdint>
#include <string>

// Appends one line to the log file fileName, or to the default log file (the program's path with
// ".log" as its extension) when fileName is empty: the local time as "yyyymmdd hh:nn:ss", "--", msg
// byte for byte, CR LF. The file is created when missing and closed again before returning. Every
// failure raises EInOutError (platform/EInOutError.h).
void WriteLogFile(const std::string& fileName, const std::string& msg);

// Appends msg as one line to the default log file.
void WriteLog(const std::string& msg);

// Holds the caller until strictly more than msec milliseconds have passed on the tick counter, sleeping
// 1 ms at a time and delivering the waiting window messages between sleeps, so that the window stays
// responsive (its handlers may run meanwhile, even a nested run). Nothing but the clock ends it.
void WaitMSec(std::uint32_t msec);

#include "lib/LIB_VIRNO_UTILS.h"

#include "platform/Application.h"
#include "platform/LocalClock.h"
#include "platform/LockedTextFile.h"
#include "platform/ProgramPath.h"
#include "platform/Sleep.h"
#include "platform/TickCount.h"

#include <cstdio>
#include <mutex>

namespace {

std::string DefaultLogPath()
{
    return ChangeFileExt(ProgramFilePath(), ".log");
}

// "yyyymmdd hh:nn:ss", every number zero-padded, ':' between the parts of the time.
std::string TimeStamp(const LocalDateTime& time)
{
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d %02d:%02d:%02d", time.Year, time.Month, time.Day,
                  time.Hour, time.Minute, time.Second);
    return stamp;
}

}  // namespace

void WriteLogFile(const std::string& fileName, const std::string& msg)
{
    // The file's lock keeps other processes out, but it is held per open file, so two threads of this
    // one would wait each other out: they take turns here first.
    static std::mutex writers;
    const std::lock_guard turn(writers);
    LockedTextFile file(fileName.empty() ? DefaultLogPath() : fileName);
    // The clock is read only once the file is open, so a wait for another writer's lock is not
    // hidden in the stamp.
    file.Write(TimeStamp(Now()) + "--" + msg + "\r\n");
    // The line went to the file in the write itself: nothing is left to flush before closing.
    file.Close();
}

void WriteLog(const std::string& msg)
{
    WriteLogFile(DefaultLogPath(), msg);
}

void WaitMSec(std::uint32_t msec)
{
    const std::uint32_t start = GetTickCount();
    while (static_cast<std::uint32_t>(GetTickCount() - start) <= msec) {
        Sleep(1);
        Application::ProcessMessages();
    }
}

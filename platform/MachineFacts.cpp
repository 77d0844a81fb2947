/*
 * Gathers facts about the machine from Qt, system calls and files under /proc and /sys.
 * ReadMachineFacts takes each fact separately, so one that cannot be read leaves the others
 * intact. ReadAvailableMemory starts from the kernel's figure and lowers it to the tightest limit
 * it can read.
 */
#include "platform/MachineFacts.h"

#include <QFile>
#include <QSysInfo>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

std::string KernelName()
{
    struct utsname name { };
    if (::uname(&name) != 0)
        return {};
    return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

std::string CpuModelName()
{
    QFile file("/proc/cpuinfo");
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream lines(&file);
    for (QString line; lines.readLineInto(&line);) {
        // The name is what stands before the first colon; all that follows is kept, so a model
        // name with a colon of its own stays whole.
        if (line.section(':', 0, 0).trimmed() == "model name")
            return line.section(':', 1).trimmed().toStdString();
    }
    return {};
}

std::uint64_t PhysicalMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf reports failure as -1, which the casts below would turn into a huge unsigned number.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// The first number of a file such as /sys/fs/cgroup/memory.max; none for "max" or no file.
std::optional<std::uint64_t> NumberIn(const char* path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    bool read = false;
    const std::uint64_t number = file.readLine().trimmed().toULongLong(&read);
    return read ? std::optional<std::uint64_t>(number) : std::nullopt;
}

}  // namespace

MachineFacts ReadMachineFacts()
{
    return {
        .HostName = QSysInfo::machineHostName().toStdString(),
        .Kernel = KernelName(),
        .CpuModel = CpuModelName(),
        .CpuCount = std::thread::hardware_concurrency(),
        .MemoryBytes = PhysicalMemoryBytes(),
        .Load = ReadLoadAverage(),
    };
}

std::optional<LoadAverage> ReadLoadAverage()
{
    double load[3];
    // getloadavg may deliver fewer samples than asked for; a partial set counts as none.
    if (::getloadavg(load, 3) != 3)
        return std::nullopt;
    return LoadAverage{load[0], load[1], load[2]};
}

std::optional<std::uint64_t> ReadAvailableMemory()
{
    std::optional<std::uint64_t> available;
    QFile file("/proc/meminfo");
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream lines(&file);
        for (QString line; lines.readLineInto(&line);)
            if (line.startsWith("MemAvailable:"))
                available = line.section(':', 1).trimmed().section(' ', 0, 0).toULongLong() * 1024;
    }
    // Cgroup v2, as a container sees it.
    const std::optional<std::uint64_t> groupLimit = NumberIn("/sys/fs/cgroup/memory.max");
    const std::optional<std::uint64_t> used = NumberIn("/sys/fs/cgroup/memory.current");
    if (groupLimit && used) {
        // Usage can exceed the limit, and the unsigned difference would then wrap: a limit of 100
        // with 120 used leaves 0.
        const std::uint64_t left = *groupLimit > *used ? *groupLimit - *used : 0;
        available = available ? std::min(*available, left) : left;
    }
    // An address-space limit (ulimit -v) counts what the process has mapped already.
    rlimit addressSpace{};
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (::getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY &&
        pageSize > 0) {
        // The first field of statm is the mapped size in pages. If it cannot be read this stays 0,
        // and the whole limit counts as left.
        std::uint64_t mappedPages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%lu", &mappedPages) != 1)
                mappedPages = 0;
            std::fclose(statm);
        }
        const std::uint64_t mapped = mappedPages * static_cast<std::uint64_t>(pageSize);
        const std::uint64_t left = addressSpace.rlim_cur > mapped ? addressSpace.rlim_cur - mapped : 0;
        available = available ? std::min(*available, left) : left;
    }
    return available;
}

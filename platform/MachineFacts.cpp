#include "platform/MachineFacts.h"

#include <QFile>
#include <QSysInfo>
#include <QTextStream>

#include <cstdlib>
#include <thread>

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
        if (line.section(':', 0, 0).trimmed() == "model name")
            return line.section(':', 1).trimmed().toStdString();
    }
    return {};
}

std::uint64_t PhysicalMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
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
    if (::getloadavg(load, 3) != 3)
        return std::nullopt;
    return LoadAverage{load[0], load[1], load[2]};
}

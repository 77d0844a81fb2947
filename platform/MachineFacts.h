#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The number of processes running or waiting to run, averaged over the last 1, 5 and 15 minutes.
struct LoadAverage {
    double OneMinute = 0;
    double FiveMinutes = 0;
    double FifteenMinutes = 0;
};

// The machine a run was measured on, so that two runs' figures are only compared knowingly. A fact
// that cannot be read stays empty or zero.
struct MachineFacts {
    std::string HostName;
    // The kernel's name, release and machine type, as uname gives them: "Linux 6.1.0-18-amd64 x86_64".
    std::string Kernel;
    // The first processor's "model name" in /proc/cpuinfo.
    std::string CpuModel;
    // The processors online.
    unsigned CpuCount = 0;
    // The physical memory in all.
    std::uint64_t MemoryBytes = 0;
    std::optional<LoadAverage> Load;
};

MachineFacts ReadMachineFacts();

// Apart from the other facts, since a run reads it again when it ends.
std::optional<LoadAverage> ReadLoadAverage();

// The memory that new allocations can take without swapping: the kernel's MemAvailable, or less where
// the process's control group sets a limit (memory.max less memory.current) or its address space is
// limited (ulimit -v, less what it has mapped); none when none of them can be read.
std::optional<std::uint64_t> ReadAvailableMemory();

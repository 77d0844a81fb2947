/*
 * Compares what ReadMachineFacts and ReadLoadAverage return with the kernel's own figures, read
 * separately from /proc and sysconf. The expected values come from the machine running the tests,
 * so none are fixed here.
 */
#include "platform/MachineFacts.h"
#include "tests/support/TextFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

std::string FirstLine(const std::string& path)
{
    const auto lines = SplitLines(ReadFile(path));
    // An empty file has no lines, and front() on an empty vector is undefined.
    return lines.empty() ? std::string() : lines.front();
}

LoadAverage ProcLoadAverage()
{
    LoadAverage load;
    // Takes the first three numbers and leaves the rest of the line unread.
    std::istringstream(ReadFile("/proc/loadavg")) >> load.OneMinute >> load.FiveMinutes >>
        load.FifteenMinutes;
    return load;
}

// /proc/loadavg rounds to hundredths what getloadavg gives in full.
bool Near(const LoadAverage& a, const LoadAverage& b)
{
    // Rounding to hundredths shifts a value by up to 0.005; the extra 0.001 leaves room for
    // floating-point error.
    const auto near = [](double x, double y) { return std::abs(x - y) <= 0.006; };
    return near(a.OneMinute, b.OneMinute) && near(a.FiveMinutes, b.FiveMinutes) &&
        near(a.FifteenMinutes, b.FifteenMinutes);
}

TEST(MachineFactsTest, NamesAreThoseTheKernelGives)
{
    const MachineFacts facts = ReadMachineFacts();
    EXPECT_EQ(facts.HostName, FirstLine("/proc/sys/kernel/hostname"));
    const std::string kernel =
        FirstLine("/proc/sys/kernel/ostype") + " " + FirstLine("/proc/sys/kernel/osrelease");
    // rfind from position 0 is a prefix test. The added space makes the release match in full: 6.1
    // does not pass for 6.10.
    EXPECT_EQ(facts.Kernel.rfind(kernel + " ", 0), 0u) << facts.Kernel;
}

TEST(MachineFactsTest, CpuModelIsTheFirstModelName)
{
    const std::string cpuinfo = ReadFile("/proc/cpuinfo");
    const std::string key = "model name\t: ";
    const auto at = cpuinfo.find(key);
    // Some architectures' /proc/cpuinfo has no model name.
    if (at == std::string::npos) {
        EXPECT_EQ(ReadMachineFacts().CpuModel, "");
        return;
    }
    const auto start = at + key.size();
    // Without a line end, find gives npos and the length is still larger than what remains, so
    // substr takes the rest.
    const std::string expected = cpuinfo.substr(start, cpuinfo.find('\n', start) - start);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReadMachineFacts().CpuModel, expected);
}

TEST(MachineFactsTest, CountsAreTheSystems)
{
    const MachineFacts facts = ReadMachineFacts();
    EXPECT_GE(facts.CpuCount, 1u);
    EXPECT_EQ(facts.CpuCount, ::sysconf(_SC_NPROCESSORS_ONLN));

    std::istringstream meminfo(ReadFile("/proc/meminfo"));
    std::string key;
    std::uint64_t kibibytes = 0;
    meminfo >> key >> kibibytes;
    ASSERT_EQ(key, "MemTotal:");
    EXPECT_GT(facts.MemoryBytes, 0u);
    // The file counts in units of 1024 bytes: 16384000 there means 16777216000 bytes.
    EXPECT_EQ(facts.MemoryBytes, kibibytes * 1024);
}

TEST(MachineFactsTest, LoadAverageIsTheKernels)
{
    ASSERT_TRUE(ReadMachineFacts().Load.has_value());
    // The kernel recomputes it every five seconds, so it may change between one reading and the next.
    const LoadAverage before = ProcLoadAverage();
    const std::optional<LoadAverage> load = ReadLoadAverage();
    const LoadAverage after = ProcLoadAverage();
    ASSERT_TRUE(load.has_value());
    // Near compares the three averages with one and the same reading, so a mix of old and new
    // values does not pass unless they are that close anyway.
    EXPECT_TRUE(Near(*load, before) || Near(*load, after))
        << load->OneMinute << " " << load->FiveMinutes << " " << load->FifteenMinutes;
    EXPECT_GE(load->OneMinute, 0);
}

}  // namespace

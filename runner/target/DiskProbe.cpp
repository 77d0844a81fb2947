#include "runner/target/DiskProbe.h"

#include "runner/stats/Percentiles.h"
#include "runner/target/ProbeFile.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Enough pages that the writes land far apart, few enough that the file is made in a moment: 8 MB
// at the largest page size.
constexpr int ProbePages = 256;

// The order in which the writes visit the pages, again from the start once all are visited: shuffled,
// so that the disk sees no run of neighbouring pages to merge, the same for every probe, so that
// probes compare.
std::vector<int> PageOrder()
{
    std::vector<int> order(ProbePages);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937{});
    return order;
}

}  // namespace

DiskProbeResult ProbeDisk(const std::string& folder, int pageSize, bool forcedWrites, int writes)
{
    ProbeFile file(folder, pageSize, ProbePages, forcedWrites);
    const std::vector<int> order = PageOrder();
    std::vector<std::int64_t> times;
    times.reserve(static_cast<std::size_t>(writes));
    for (int write = 0; write < writes; ++write) {
        const auto start = std::chrono::steady_clock::now();
        file.WritePage(order[static_cast<std::size_t>(write % ProbePages)]);
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(end - start).count());
    }

    std::sort(times.begin(), times.end());
    DiskProbeResult result{folder, pageSize, forcedWrites, times.size()};
    result.P50Us = NearestRankPercentile(times, 50);
    result.P99Us = NearestRankPercentile(times, 99);
    result.MeanUs = static_cast<double>(std::accumulate(times.begin(), times.end(), std::int64_t{0})) /
        static_cast<double>(times.size());
    return result;
}

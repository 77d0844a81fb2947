#pragma once

#include <cstdint>
#include <vector>

// Durations of single rows in microseconds.
class Samples {
public:
    void Add(std::int64_t micros) { values_.push_back(micros); }
    std::size_t Count() const { return values_.size(); }

    double Median() const;
    // Nearest rank: the smallest value that at least fraction of the samples do not exceed.
    std::int64_t Percentile(double fraction) const;

private:
    std::vector<std::int64_t> Sorted() const;

    std::vector<std::int64_t> values_;
};

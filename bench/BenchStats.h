#pragma once
// What the benchmarks report of their repeated runs: medians, and a row timed in pairs with
// its anchor so that both see the same load of the machine.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Seconds of a row and of its anchor, pair by pair; reported as the medians of each in
// milliseconds and the median of their ratios ("ratio").
struct PairedTimes {
    std::vector<double> ours, anchor, ratios;

    void add(double oursSeconds, double anchorSeconds)
    {
        ours.push_back(oursSeconds);
        anchor.push_back(anchorSeconds);
        ratios.push_back(oursSeconds / anchorSeconds);
    }
    void report(benchmark::State &state, const std::string &oursName, const std::string &anchorName) const
    {
        state.counters[oursName] = median(ours) * 1e3;
        state.counters[anchorName] = median(anchor) * 1e3;
        state.counters["ratio"] = median(ratios);
    }
};

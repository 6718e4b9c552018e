// What the link's benchmarks share: where they run, and the median they report.
#pragma once

#include <algorithm>
#include <vector>

#ifdef _WIN32
constexpr const char* BENCH_WHERE = "wine";
#else
constexpr const char* BENCH_WHERE = "native";
#endif

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The console report of the benchmarks, keeping each one's time for a
// summary of ratios against goals at the end: the "median" aggregate of
// repeated runs, or else the median of the runs themselves.
#pragma once

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class MedianReporter : public benchmark::ConsoleReporter {
public:
    MedianReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            if (r.error_occurred) continue;
            std::string key = r.run_name.function_name + "/" + r.run_name.args;
            if (r.run_type == Run::RT_Iteration) times_[key].push_back(r.GetAdjustedRealTime());
            else if (r.aggregate_name == "median") medians_[key] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The time of "BM_Name/arg:1" ("BM_Name/" without arguments), in its
    // unit; 0 when it did not run or failed.
    double median(const std::string &key) {
        if (medians_.count(key)) return medians_[key];
        std::vector<double> t = times_[key];
        if (t.empty()) return 0.0;
        std::sort(t.begin(), t.end());
        return t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> times_;
    std::map<std::string, double> medians_;
};

// A benchmark program's main: the benchmarks the command line asks for,
// reported by `Goals` (a MedianReporter with a summary()), then its summary.
template <class Goals>
int runWithSummary(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Goals goals;
    benchmark::RunSpecifiedBenchmarks(&goals);
    goals.summary();
    benchmark::Shutdown();
    return 0;
}

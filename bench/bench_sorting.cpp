// The index table of a million random doubles, against an index sort done
// with std::sort and a key comparator. Goal: no slower than std::sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "VQManip.h"

namespace {

std::vector<double> randomKeys(size_t n) {
    // The fixed seed gives both benchmarks the same keys on every run, so their times can be
    // compared with each other and with earlier runs.
    std::mt19937_64 rng(20240131);
    std::uniform_real_distribution<double> d(-1e6, 1e6);
    std::vector<double> keys(n);
    for (double &k : keys) k = d(rng);
    return keys;
}

void BM_VQ_Indexing_double(benchmark::State &state) {
    const auto keys = randomKeys(static_cast<size_t>(state.range(0)));
    std::vector<int> index(keys.size());
    for (auto _ : state) {
        int rc = VQ_Indexing_double(0, static_cast<int>(keys.size()), keys.data(), index.data());
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(index.data());
    }
    // Counts keys rather than sorts, so the reported rate is keys per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_std_sort_index(benchmark::State &state) {
    const auto keys = randomKeys(static_cast<size_t>(state.range(0)));
    std::vector<int> index(keys.size());
    for (auto _ : state) {
        // The refill belongs inside the timed loop: without it, each pass after the first would
        // start from an index already in order and time an easier sort. The keys themselves are
        // never moved, since the comparator reads them through the index.
        std::iota(index.begin(), index.end(), 0);
        std::sort(index.begin(), index.end(), [&](int a, int b) { return keys[a] < keys[b]; });
        benchmark::DoNotOptimize(index.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_VQ_Indexing_double)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_std_sort_index)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

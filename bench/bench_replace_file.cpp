// Marker replacement over a 100 MB file against a plain block copy of the
// same file. The file is HTML-like text, so the start marker's first byte
// keeps beginning partial matches; its only marker pair sits at the very end,
// so every byte goes through the matching.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "VQManip.h"

namespace {

// 100u << 20 is 104,857,600 bytes; both benchmarks report their throughput from it, so the source
// file must have exactly this length.
constexpr size_t kFileSize = 100u << 20;

struct Files {
    std::string dir, src, dst;
    Files() {
        const char *base = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp overwrites the X's in place, so the template
        // has to be a writable string.
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vqbench.XXXXXX";
        dir = mkdtemp(tmpl.data()) ? tmpl : "/tmp";
        src = dir + "/source.html";
        dst = dir + "/result.html";
        FILE *f = std::fopen(src.c_str(), "wb");
        const std::string line = "<p>node 123 state <b>on</b> &amp; reply 0012 at 12:30:45</p>\n";
        std::string block;
        while (block.size() < (1u << 20)) block += line;
        // The 61-byte line makes a block of 1,048,590 bytes, and 99 of them fit. The remaining
        // 1,047,190 bytes take a cut block of 1,047,171 and the 19-byte tail, which ends the file
        // exactly at kFileSize.
        size_t written = 0;
        while (written + block.size() < kFileSize) written += std::fwrite(block.data(), 1, block.size(), f);
        const std::string tail = "<!-- generated -->\n";
        std::fwrite(block.data(), 1, kFileSize - written - tail.size(), f);
        std::fwrite(tail.data(), 1, tail.size(), f);
        std::fclose(f);
    }
    ~Files() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Built on the first call and shared by both benchmarks, so writing the source stays outside the
// timed loops.
Files &files() {
    static Files f;
    return f;
}

// Opening and closing both files is timed too; "wb" truncates the last iteration's result.
void BM_PlainBlockCopy(benchmark::State &state) {
    Files &f = files();
    std::vector<char> block(1 << 16);
    for (auto _ : state) {
        FILE *in = std::fopen(f.src.c_str(), "rb");
        FILE *out = std::fopen(f.dst.c_str(), "wb");
        size_t got;
        while ((got = std::fread(block.data(), 1, block.size(), in)) > 0) std::fwrite(block.data(), 1, got, out);
        std::fclose(in);
        std::fclose(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

void BM_ReplaceStringInFile(benchmark::State &state) {
    Files &f = files();
    for (auto _ : state) {
        // The source is reused by each iteration, so the result goes to a separate path.
        int r = VQ_ReplaceString_in_File(f.src.c_str(), "<!--", "-->", "<!-- replaced -->", f.dst.c_str(), 0);
        if (r != 1) state.SkipWithError("the marker pair was not replaced");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

// Wall time counts waiting for the disk, which CPU time would leave out.
BENCHMARK(BM_PlainBlockCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ReplaceStringInFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

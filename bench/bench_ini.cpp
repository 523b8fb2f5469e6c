// INI documents: 10,000 items in 100 sections written to a file and read
// back, by the INI layer and, for comparison, by Python's configparser doing
// the same work inside one Python process (its own clock, without the
// interpreter's start-up).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "inifile.h"

namespace {

// The Python script below spells both counts out as 100, so a change here has to be made there
// too: otherwise the two benchmarks do different amounts of work while both report kSections *
// kKeys items.
constexpr int kSections = 100, kKeys = 100;

// mkdtemp fills in the X's inside tmpl's own buffer and returns a pointer into it, which is copied
// into the result before tmpl goes away. An unset or empty TMPDIR means /tmp; if no folder can be
// made, the result is plain /tmp.
std::string scratchDir() {
    const char *base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vqbench.XXXXXX";
    char *p = mkdtemp(tmpl.data());
    return p ? p : "/tmp";
}

// Items cycle through the four kinds: int, double, string, boolean.
void IniLayerWriteAndRead(benchmark::State &state) {
    // Made once, before the timed loop, so creating the folder is not measured and each iteration
    // uses the same path.
    std::string path = scratchDir() + "/bench.ini";
    char section[32], key[32], text[64];
    for (auto _ : state) {
        IniText out = Ini_New(1);
        for (int s = 0; s < kSections; ++s) {
            std::snprintf(section, sizeof section, "section%d", s);
            for (int k = 0; k < kKeys; ++k) {
                // The running number fixes both kind and value: section 2, key 7 gives i = 207,
                // and 207 % 4 = 3 makes it a boolean. The read loop must derive i the same way, or
                // it would ask for a key with the wrong getter.
                int i = s * kKeys + k;
                std::snprintf(key, sizeof key, "key%d", k);
                switch (i % 4) {
                case 0: Ini_PutInt(out, section, key, i); break;
                case 1: Ini_PutDouble(out, section, key, i * 0.001); break;
                case 2:
                    std::snprintf(text, sizeof text, "value number %d with spaces", i);
                    Ini_PutString(out, section, key, text);
                    break;
                // Booleans fall on i = 3, 7, 11, 15, where i & 4 gives 0, 4, 0, 4, so false and
                // true alternate.
                default: Ini_PutBoolean(out, section, key, i & 4); break;
                }
            }
        }
        if (Ini_WriteToFile(out, path.c_str()) != 0) state.SkipWithError("write failed");
        Ini_Dispose(out);

        // A second, new document, so that the values read come from the file and not from the one
        // just written.
        IniText in = Ini_New(1);
        if (Ini_ReadFromFile(in, path.c_str()) != 0) state.SkipWithError("read failed");
        double total = 0;
        for (int s = 0; s < kSections; ++s) {
            std::snprintf(section, sizeof section, "section%d", s);
            for (int k = 0; k < kKeys; ++k) {
                // Both start at zero for each item, so the sum below can add n and d whichever
                // kind was read.
                int i = s * kKeys + k, n = 0;
                double d = 0;
                char *str = nullptr;
                std::snprintf(key, sizeof key, "key%d", k);
                switch (i % 4) {
                case 0: Ini_GetInt(in, section, key, &n); break;
                case 1: Ini_GetDouble(in, section, key, &d); break;
                case 2:
                    Ini_GetStringCopy(in, section, key, &str);
                    n = str ? static_cast<int>(std::string(str).size()) : 0;
                    // The copy belongs to the caller, one per string item; free accepts the null
                    // of a string that was not set.
                    std::free(str);
                    break;
                default: Ini_GetBoolean(in, section, key, &n); break;
                }
                total += n + d;
            }
        }
        // Uses the sum, so that the compiler cannot discard the work behind it.
        benchmark::DoNotOptimize(total);
        Ini_Dispose(in);
    }
    state.SetItemsProcessed(state.iterations() * kSections * kKeys);
}
BENCHMARK(IniLayerWriteAndRead)->Unit(benchmark::kMillisecond);

// The clock starts after the imports, and the elapsed seconds are all the script prints, since the
// benchmark parses its output as one number.
const char *kConfigParserWork = R"PY(
import configparser, sys, time
path = sys.argv[1]
t0 = time.perf_counter()
cp = configparser.ConfigParser(interpolation=None)
for s in range(100):
    sec = {}
    for k in range(100):
        i = s * 100 + k
        m = i % 4
        if m == 0: v = str(i)
        elif m == 1: v = repr(i * 0.001)
        elif m == 2: v = 'value number %d with spaces' % i
        else: v = str(bool(i & 4))
        sec['key%d' % k] = v
    cp['section%d' % s] = sec
with open(path, 'w') as f:
    cp.write(f)
back = configparser.ConfigParser(interpolation=None)
back.read(path)
total = 0
for s in range(100):
    sec = back['section%d' % s]
    for k in range(100):
        i = s * 100 + k
        m = i % 4
        key = 'key%d' % k
        if m == 0: total += sec.getint(key)
        elif m == 1: total += sec.getfloat(key)
        elif m == 2: total += len(sec[key])
        else: total += sec.getboolean(key)
print(time.perf_counter() - t0)
)PY";

void ConfigParserWriteAndRead(benchmark::State &state) {
    std::string dir = scratchDir();
    std::string script = dir + "/work.py", path = dir + "/bench.ini";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python opens it.
    std::ofstream(script) << kConfigParserWork;
    std::string command = "/usr/bin/python3 " + script + " " + path;
    for (auto _ : state) {
        FILE *p = popen(command.c_str(), "r");
        double seconds = -1;
        // popen starts a shell and so can succeed even where python3 is absent; the missing number
        // is what reveals the failure.
        if (!p || std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
        if (p) pclose(p);
        if (seconds < 0) {
            state.SkipWithError("python3 with configparser did not run");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * kSections * kKeys);
}
// Manual time makes the seconds passed to SetIterationTime the measured time, leaving out the
// shell, the interpreter's start and the pipe.
BENCHMARK(ConfigParserWriteAndRead)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

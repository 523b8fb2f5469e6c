// The serial reception path fed arbitrary bytes through a pseudo-terminal.
// A callback on carriage return reads its line to the end, as the console
// does. Every line shorter than the input queue comes back once, whole and
// in order; a longer one is dropped whole; the queue never grows past its
// size (what waits is bounded by it and the driver's buffer) and the port
// never stops taking bytes.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_pty.hpp"

namespace {

constexpr int kPort = 1;
constexpr int kQueue = 512;
constexpr int kDriverBuffer = 4096;

std::vector<std::string> g_lines;
long g_calls = 0;

void readLine(int port, int mask, void *) {
    if (mask != LWRS_RXFLAG) std::abort();
    ++g_calls;
    std::string line;
    char chunk[64];
    int n;
    do {
        n = ComRdTerm(port, chunk, sizeof chunk, 13);
        if (n < 0) std::abort();  // the carriage return of this call is queued
        line.append(chunk, static_cast<size_t>(n));
    } while (n == static_cast<int>(sizeof chunk));
    g_lines.push_back(line);
    // The queue, and what the terminal's line discipline holds beyond it.
    if (GetInQLen(port) > kQueue + kDriverBuffer) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static vqfuzz::PtyLine line(kPort, kQueue);
    static bool installed = InstallComCallback(kPort, LWRS_RXFLAG, 0, 13, readLine, nullptr) == 0;
    if (!installed) std::abort();

    // Every input ends its last line and a line of its own behind it, so
    // that its end is known and it leaves nothing behind.
    static long inputs = 0;
    std::string bytes(reinterpret_cast<const char *>(data), size);
    std::string tag = "end of input " + std::to_string(++inputs);
    bytes += "\r" + tag + "\r";
    std::vector<std::string> expected;
    size_t lines = 0, at = 0;
    for (size_t cr; (cr = bytes.find('\r', at)) != std::string::npos; at = cr + 1) {
        ++lines;
        if (cr - at < static_cast<size_t>(kQueue)) expected.push_back(bytes.substr(at, cr - at));
    }
    g_lines.clear();
    g_calls = 0;
    line.feed(bytes, [&] { return g_lines.size() >= expected.size() && g_lines.back() == tag; });
    if (g_lines != expected) std::abort();
    if (g_calls != static_cast<long>(expected.size()) || lines < expected.size()) std::abort();
    return 0;
}

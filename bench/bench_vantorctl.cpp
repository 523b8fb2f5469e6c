// vantorctl send to all 200 nodes through a pseudo-terminal, beside a bare
// loop that writes each frame and reads its reply over the same kind of
// pair. In every case a thread of the benchmark plays the gateway on the
// far end and answers each frame at once.
//
//   BM_BareLoop          the loop in this process: open, 200 round trips, close
//   BM_BareLoopProcess   the same loop as a program of nothing else
//                        (ptypingpong), so that it pays for a process's
//                        start as vantorctl does
//   BM_VantorctlSend     vantorctl send --on 1-200, output to /dev/null
//
// The goal: vantorctl at most twice the bare loop's time.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "pingpong.hpp"

extern char **environ;

namespace {

using bench::kNodes;
using bench::pingPong;

using bench::Gateway;

int runProgram(const char *const argv[]) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char *const *>(argv), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_BareLoop(benchmark::State &state) {
    Gateway gateway;
    for (auto _ : state)
        if (pingPong(gateway.path().c_str()) != kNodes) state.SkipWithError("lost a reply");
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_BareLoopProcess(benchmark::State &state) {
    Gateway gateway;
    std::string program = std::string(VQ_BIN_DIR) + "/ptypingpong";
    const char *argv[] = {program.c_str(), gateway.path().c_str(), nullptr};
    for (auto _ : state)
        if (runProgram(argv) != 0) state.SkipWithError("the loop failed");
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_VantorctlSend(benchmark::State &state) {
    Gateway gateway;
    std::string program = std::string(VQ_BIN_DIR) + "/vantorctl";
    const char *argv[] = {program.c_str(), "send", "--port", gateway.path().c_str(), "--on", "1-200", nullptr};
    for (auto _ : state)
        if (runProgram(argv) != 0) state.SkipWithError("vantorctl send did not succeed");
    state.SetItemsProcessed(state.iterations() * kNodes);
}

BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareLoopProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VantorctlSend)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// The single-instance checks, across real processes: this program starts
// copies of itself in a role (environment VQTEST_INSTANCE_ROLE) that take or
// test the lock and report on their standard output.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "VQManip.h"
#include "instance.h"
#include "rte_test.h"
#include "syllables.hpp"
#include "testutil.hpp"

namespace {

// Turns a popup into one line of output, so the parent can compare its title and text along with
// the rest.
void printPopup(int index, void *) {
    char title[256], text[256];
    HL_GetPopup(index, nullptr, title, sizeof title, text, sizeof text, nullptr);
    std::printf("popup<%s|%s>\n", title, text);
    std::fflush(stdout);
}

// Asks once and writes "status flag".
void ask(int mode) {
    // Starts at -1, so a 0 or 1 in the output was written by the call. The flush matters because
    // stdout is a pipe here and is buffered: a parent waiting in line() would hang while the
    // holder keeps running.
    int other = -1;
    int rc = CheckForDuplicateAppInstance(mode, &other);
    std::printf("%d %d\n", rc, other);
    std::fflush(stdout);
}

// What a started copy does; its exit status.
int runRole(const std::string &role) {
    // The lock lasts as long as this process does, so blocking on stdin keeps it held until the
    // parent closes the pipe or kills the copy.
    if (role == "hold") {  // takes the lock and keeps it until stdin closes
        ask(ACTIVATE_OTHER_INSTANCE);
        char c;
        while (read(0, &c, 1) > 0) {
        }
        return 0;
    }
    // The second question shows that a process holding the lock is not taken for its own
    // duplicate: alone, both lines read "0 0".
    if (role == "probe") {  // asks twice
        ask(ACTIVATE_OTHER_INSTANCE);
        ask(DO_NOT_ACTIVATE_OTHER_INSTANCE);
        return 0;
    }
    HL_OnPopup(printPopup, nullptr);
    // Status 3 and "returned" appear only if the check comes back; when it ends the process
    // itself, both are missing.
    if (role == "check") {
        VQ_Check_DualAppInstance();
        std::printf("returned\n");
        return 3;
    }
    if (role == "check2") {
        std::printf("result %d\n", VQ_Check_DualAppInstance2());
        return 4;
    }
    return 2;
}

// Initialised before main, so a started copy plays its role and exits without running any test. In
// the normal test program the variable is not set and start-up goes on.
[[maybe_unused]] const int kRoleRun = [] {
    const char *role = std::getenv("VQTEST_INSTANCE_ROLE");
    if (role && *role) std::exit(runRole(role));
    return 0;
}();

// readlink does not terminate the text, so the string is built from the returned length; a failure
// gives "".
std::string selfPath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

// A started copy with its standard input and output on pipes.
class Copy {
public:
    // Starts program with the given role; entries in env are set last and win over the two
    // variables set here. A uid of 0 means to stay the current user.
    Copy(const std::string &role, const std::vector<std::string> &env,
         const std::string &program = selfPath(), uid_t uid = 0) {
        int in[2], out[2];
        // Close-on-exec keeps these descriptors out of the started programs, while the dup2 copies
        // on 0 and 1 survive. Otherwise a copy would hold the write end of its own input and never
        // see it close. On failure pid_ stays -1 and the destructor does nothing.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            setenv("VQTEST_INSTANCE_ROLE", role.c_str(), 1);
            setenv("VQ_HEADLESS", "1", 1);
            for (const auto &e : env) putenv(const_cast<char *>(e.c_str()));
            // The order matters: groups and group id must change while the process still has
            // root's rights, which setuid gives up.
            if (uid && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) _exit(126);
            execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
            // Reached only if the program could not be started; LocksArePerUser looks for this 127
            // in order to skip.
            _exit(127);
        }
        // The parent drops the child's ends; with out[1] still open here, reading to the end of
        // the output would never finish.
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    // A copy that was not finished is killed and waited for, so a failed assertion leaves no
    // process behind that still holds a lock.
    ~Copy() {
        if (pid_ > 0 && !reaped_) {
            vqtest::signalProcess(pid_, SIGKILL);
            finish();
        }
    }
    // The next line it writes ("" at its end).
    std::string line() {
        std::string s;
        char c;
        while (read(fromChild_, &c, 1) == 1 && c != '\n') s += c;
        return s;
    }
    // Closes its input, collects the rest of its output and its status.
    int finish(std::string *rest = nullptr) {
        // Closing the input comes first, as it is what makes a "hold" copy end. The output is then
        // read to its end before waiting, because a copy blocked on a full pipe would never exit.
        close(toChild_);
        std::string s;
        char buf[512];
        for (ssize_t n; (n = read(fromChild_, buf, sizeof buf)) > 0;) s.append(buf, n);
        close(fromChild_);
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        if (rest) *rest = s;
        // Death by a signal is reported as 128 plus its number, so SIGKILL gives 137 and stays
        // apart from the roles' own statuses.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void kill9() {
        vqtest::signalProcess(pid_, SIGKILL);
        EXPECT_EQ(finish(), 128 + SIGKILL);
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1, fromChild_ = -1;
    // Set by finish(), so that the destructor does not close the pipes and wait a second time.
    bool reaped_ = false;
};

// The environment of one test: its own private runtime directory.
struct Env {
    // Must stay ahead of vars, whose initialiser uses its path. Tests pick vars[0] and vars[1] by
    // position, so the order of these entries counts too.
    vqtest::TempDir dir;
    std::vector<std::string> vars{"XDG_RUNTIME_DIR=" + dir.path(), "TMPDIR=" + dir.path()};
};

// Returns the two lines of a "probe" copy. If the copy fails, the text starts with "status N",
// which cannot equal an expected answer and shows the cause.
std::string probe(const std::vector<std::string> &env, const std::string &program = selfPath(),
                  uid_t uid = 0) {
    Copy c("probe", env, program, uid);
    std::string rest;
    int status = c.finish(&rest);
    return status == 0 ? rest : "status " + std::to_string(status) + ": " + rest;
}

TEST(SingleInstance, SecondProcessSeesTheFirstUntilItIsKilled) {
    Env e;
    EXPECT_EQ(probe(e.vars), "0 0\n0 0\n");  // alone; the lock it took ended with it
    Copy holder("hold", e.vars);
    ASSERT_EQ(holder.line(), "0 0");
    EXPECT_EQ(probe(e.vars), "0 1\n0 1\n");
    // SIGKILL gives the holder no chance to clean up, so the lock has to go with the process
    // itself.
    holder.kill9();
    EXPECT_EQ(probe(e.vars), "0 0\n0 0\n");
    EXPECT_TRUE(std::filesystem::is_directory(e.dir.file("vqrte")));
}

TEST(SingleInstance, LocksArePerProgram) {
    Env e;
    vqtest::TempDir other;
    std::filesystem::create_directory(other.file("bin"));
    // The same file name in another directory is another program.
    std::string copy = other.file("bin/" + std::filesystem::path(selfPath()).filename().string());
    std::filesystem::copy_file(selfPath(), copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    Copy holder("hold", e.vars);
    ASSERT_EQ(holder.line(), "0 0");
    EXPECT_EQ(probe(e.vars, copy), "0 0\n0 0\n");
    Copy copyHolder("hold", e.vars, copy);
    ASSERT_EQ(copyHolder.line(), "0 0");
    EXPECT_EQ(probe(e.vars, copy), "0 1\n0 1\n");
    // Both holders are still running, so each program sees its own lock and neither disturbs the
    // other.
    EXPECT_EQ(probe(e.vars), "0 1\n0 1\n");
}

TEST(SingleInstance, LocksArePerUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a copy as another user";
    Env e;
    // A shared temporary directory that the other user can use as well.
    std::string shared = e.dir.file("shared");
    std::filesystem::create_directory(shared);
    // 0711 lets the other user pass through to the shared directory without listing this one.
    // 01777 lets anyone create entries there, but remove only their own.
    chmod(e.dir.path().c_str(), 0711);
    chmod(shared.c_str(), 01777);
    Copy holder("hold", e.vars);
    ASSERT_EQ(holder.line(), "0 0");
    // The other user cannot use root's runtime directory and falls back to
    // its own directory under TMPDIR.
    std::vector<std::string> vars = {e.vars[0], "TMPDIR=" + shared};
    std::string seen = probe(vars, selfPath(), 65534);
    if (seen.rfind("status 127", 0) == 0) GTEST_SKIP() << "the other user cannot run this program";
    EXPECT_EQ(seen, "0 0\n0 0\n");
    // lstat does not follow links, so this describes the entry itself: it must belong to the other
    // user with mode 0700.
    struct stat st;
    ASSERT_EQ(lstat((shared + "/vqrte-65534").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(probe(e.vars), "0 1\n0 1\n");
}

TEST(SingleInstance, DirectoriesOthersCouldWriteAreRefused) {
    const std::string mine = "vqrte-" + std::to_string(geteuid());
    {
        // A runtime directory open to others is passed over for TMPDIR.
        Env e;
        vqtest::TempDir runtime;
        // 0755 gives others no write access, yet the directory is still passed over, as the
        // missing "vqrte" below shows.
        chmod(runtime.path().c_str(), 0755);
        std::vector<std::string> vars = {"XDG_RUNTIME_DIR=" + runtime.path(), e.vars[1]};
        EXPECT_EQ(probe(vars), "0 0\n0 0\n");
        EXPECT_FALSE(std::filesystem::exists(runtime.file("vqrte")));
        EXPECT_TRUE(std::filesystem::is_directory(e.dir.file(mine)));
    }
    {
        Env e;
        std::vector<std::string> vars = {"XDG_RUNTIME_DIR=", e.vars[1]};
        std::filesystem::create_directory(e.dir.file(mine));
        chmod(e.dir.file(mine).c_str(), 0777);
        // Here there is nothing further to fall back to: an existing directory with mode 0777
        // yields an error, and the flag is 0 and not "duplicate".
        EXPECT_EQ(probe(vars), std::to_string(UTIL_AccessDenied) + " 0\n" +
                                   std::to_string(UTIL_AccessDenied) + " 0\n");
    }
    {
        // A link, even to a private directory of the user's.
        Env e;
        std::vector<std::string> vars = {"XDG_RUNTIME_DIR=", e.vars[1]};
        std::filesystem::create_directory(e.dir.file("elsewhere"));
        chmod(e.dir.file("elsewhere").c_str(), 0700);
        std::filesystem::create_directory_symlink(e.dir.file("elsewhere"), e.dir.file(mine));
        // Compares just the first status and the space after it; the flag and the second line are
        // left open.
        EXPECT_EQ(probe(vars).substr(0, 3), std::to_string(UTIL_AccessDenied) + " ");
    }
}

TEST(SingleInstance, LibraryChecks) {
    // "check" ends the process itself in the bad cases, with status 0 for a duplicate and 255 for
    // a failure. "check2" always returns, and it gives 0 both when alone and on failure, so only
    // the popup tells those two apart.
    struct Case {
        const char *role;
        const char *situation;  // "alone", "duplicate", "failing"
        int status;
        std::string output;
    } cases[] = {
        {"check", "alone", 3, "returned\n"},
        {"check", "duplicate", 0, "popup<ChkAppInstance|Prevent duplicate instance>\n"},
        {"check", "failing", 255, "popup<ChkAppInstance|Out of memory, or not Win 2000/NT/9x>\n"},
        {"check2", "alone", 4, "result 0\n"},
        {"check2", "duplicate", 4,
         "popup<" + vqtest::cp949("정보") + "|" + vqtest::cp949("프로그램이 이미 실행되어 있습니다.") +
             ">\nresult 1\n"},
        {"check2", "failing", 4,
         "popup<" + vqtest::cp949("정보") + "|" + vqtest::cp949("메모리 초과 에러입니다.") +
             ">\nresult 0\n"},
    };
    for (const auto &c : cases) {
        Env e;
        std::vector<std::string> vars = e.vars;
        std::unique_ptr<Copy> holder;
        if (std::string(c.situation) == "duplicate") {
            holder = std::make_unique<Copy>("hold", vars);
            // Waiting for the holder's line makes sure that the lock is taken before the check
            // starts.
            ASSERT_EQ(holder->line(), "0 0");
        } else if (std::string(c.situation) == "failing") {
            std::string bad = e.dir.file("open");
            std::filesystem::create_directory(bad);
            chmod(bad.c_str(), 0777);
            std::filesystem::create_directory_symlink(bad, e.dir.file("vqrte-" + std::to_string(geteuid())));
            // The empty runtime directory sends the lookup to TMPDIR, where the entry is a link to
            // a directory open to everyone.
            vars = {"XDG_RUNTIME_DIR=", e.vars[1]};
        }
        Copy check(c.role, vars);
        std::string out;
        EXPECT_EQ(check.finish(&out), c.status) << c.role << " " << c.situation;
        EXPECT_EQ(out, c.output) << c.role << " " << c.situation;
    }
}

}  // namespace

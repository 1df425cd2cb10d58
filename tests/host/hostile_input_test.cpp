// kova --headless given files that never end or never break a line: it stops
// at once with a one-line error and exit code 2, in bounded memory. The time
// bound is the harness's: a run still going after it is killed and fails.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto TimeLimit = 30s;  // generous for sanitizer builds on a busy machine
constexpr long MemoryLimitKb = 300 * 1024;  // far below what a whole multi-gigabyte line would take

struct Outcome {
    bool finished;  // false: killed at the time limit
    int status;
    long maxRssKb;
    std::string err;
};

// Writes `prefix`, then `pattern` over and over, to `fd` until the reader goes away.
[[noreturn]] void writeForever(int fd, const std::string& prefix, const std::string& pattern) {
    if (write(fd, prefix.data(), prefix.size()) < 0) _exit(0);
    std::string block;
    while (block.size() < 65536) block += pattern;
    while (write(fd, block.data(), block.size()) > 0) {
    }
    _exit(0);
}

// Runs kova --headless FILE; with `endless` set, FILE is "-" and standard input
// a pipe fed `endless` over and over by another process.
Outcome runHeadless(const std::string& file, const std::string& prefix, const std::string& endless) {
    int errPipe[2], inPipe[2] = {-1, -1};
    if (pipe(errPipe) != 0 || (!endless.empty() && pipe(inPipe) != 0)) return {false, 0, 0, "no pipe"};
    pid_t writer = -1;
    if (!endless.empty()) {
        writer = fork();
        if (writer == 0) {
            close(inPipe[0]);
            writeForever(inPipe[1], prefix, endless);
        }
        close(inPipe[1]);
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (inPipe[0] >= 0) dup2(inPipe[0], STDIN_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execl(KOVA_BINARY, KOVA_BINARY, "--headless", endless.empty() ? file.c_str() : "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(errPipe[1]);
    if (inPipe[0] >= 0) close(inPipe[0]);
    fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
    Outcome outcome{false, 0, 0, ""};
    const auto end = std::chrono::steady_clock::now() + TimeLimit;
    rusage usage{};
    while (std::chrono::steady_clock::now() < end) {
        char block[512];
        for (ssize_t n; (n = read(errPipe[0], block, sizeof block)) > 0;) outcome.err.append(block, static_cast<size_t>(n));
        if (wait4(pid, &outcome.status, WNOHANG, &usage) == pid) {
            outcome.finished = true;
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    if (!outcome.finished) {
        kill(pid, SIGKILL);
        wait4(pid, &outcome.status, 0, &usage);
    }
    char block[512];
    for (ssize_t n; (n = read(errPipe[0], block, sizeof block)) > 0;) outcome.err.append(block, static_cast<size_t>(n));
    close(errPipe[0]);
    if (writer > 0) {
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
    }
    outcome.maxRssKb = usage.ru_maxrss;
    return outcome;
}

TEST(HostileInput, EndlessOrHugeInputEndsQuicklyWithAClearError) {
    struct Case {
        const char* what;
        std::string file;
        std::string prefix;  // then `endless` fed forever on standard input, when not empty
        std::string endless;
        std::string message;
    };
    const Case cases[] = {
        {"/dev/zero: one endless line of NULs", "/dev/zero", "", "",
         "kova: /dev/zero:1: line longer than 4096 characters\n"},
        {"/dev/urandom: garbage", "/dev/urandom", "", "", "kova: /dev/urandom:"},
        {"a multi-gigabyte line on a pipe", "", "kova-replay 1\n", "x",
         "kova: <stdin>:2: line longer than 4096 characters\n"},
        {"frame lines forever", "", "kova-replay 1\n", "1 -\n",
         "kova: <stdin>:1000002: more than 1000000 frame lines\n"},
        {"headers forever", "", "", "kova-replay 1\n",
         "kova: <stdin>:2: expected COUNT KEYS, found 'kova-replay'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.file.empty() && !std::filesystem::exists(c.file)) GTEST_SKIP() << "no " << c.file;
        const Outcome outcome = runHeadless(c.file, c.prefix, c.endless);
        ASSERT_TRUE(outcome.finished) << "still running after the time limit";
        EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 2) << outcome.status;
        EXPECT_EQ(outcome.err.rfind(c.message, 0), 0u) << outcome.err;
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "not one line: " << outcome.err;
        EXPECT_LT(outcome.maxRssKb, MemoryLimitKb);
    }
}

}  // namespace

// The real kova binary: exit codes, standard output and standard error.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"
#include "support/json.h"
#include "support/printable.h"

namespace {

// The exit code, or -1 when the shell did not exit normally, and everything written to standard
// output and to standard error.
struct Outcome {
    int code;
    std::string out;
    std::string err;
};

// Wraps an argument in single quotes for the shell and turns each quote inside it into '\''. For
// example, it's becomes 'it'\''s', so paths and control bytes reach kova as one unchanged
// argument.
std::string quote(const std::string& arg) {
    std::string quoted = "'";
    for (char ch : arg) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return quoted + "'";
}

// Reads the file in binary, so control bytes and carriage returns come back unchanged for the
// checks.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets its own temporary folder, dir, which holds the input files it writes and kova's
// captured output.
class Cli : public kovatest::TempDirTest {
protected:
    // Runs kova with the arguments; `input` is a file for standard input, if any.
    Outcome kova(const std::vector<std::string>& args, const std::string& input = "/dev/null",
                 const std::string& environment = "") {
        // environment goes in front of the command, so it can hold variable settings or a whole
        // shell prefix such as cd, env, ulimit or timeout, ending in a space.
        std::string command = environment + quote(KOVA_BINARY);
        for (const std::string& arg : args) command += " " + quote(arg);
        // Output goes to files in dir rather than to pipes, so large output cannot stall the
        // child. Each run overwrites the files of the last one.
        command += " <" + quote(input) + " >" + quote((dir / "out").string()) + " 2>" + quote((dir / "err").string());
        int status = std::system(command.c_str());
        // -1 can never match an expected exit code, so a run killed by a signal fails its checks.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir / "out"), slurp(dir / "err")};
    }
};

// Help and version go to standard output with exit 0 and leave standard error empty. Only the
// first words of the help text are checked.
TEST_F(Cli, HelpAndVersion) {
    Outcome help = kova({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("usage: kova", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");

    Outcome version = kova({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, std::string("kova ") + KOVA_VERSION + "\n");
    EXPECT_EQ(version.err, "");
}

// Every bad argument or bad file exits 2, writes nothing to standard output, and writes exactly
// one line beginning with kova: to standard error. /dev/zero has no newline, so reading it stops
// at the line length limit instead of going on forever.
TEST_F(Cli, BadArgumentsAndFilesExitTwoWithOneLine) {
    std::string good = write("good.txt", "kova-replay 1\n5 -\n");
    std::string bad = write("bad.txt", "kova-replay 1\n# fine so far\n5 left+jump\n");
    std::string missing = (dir / "missing.txt").string();
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, "kova: unknown option '--bogus' (see kova --help)\n"},
        {{"--headless"}, "kova: --headless needs FILE (see kova --help)\n"},
        {{"--trace"}, "kova: --trace needs --headless (see kova --help)\n"},
        {{"--headless", good, "--record", "x"}, "kova: --record cannot be used with --headless (see kova --help)\n"},
        {{"--headless", good, "--frames", "0"},
         "kova: --frames needs a whole number from 1 to 4294967295, not '0' (see kova --help)\n"},
        {{"--headless", good, "--seed", "0x1FFFFFFFF"},
         "kova: --seed needs a number from 0 to 4294967295 (decimal or 0x-hex), not '0x1FFFFFFFF' (see kova --help)\n"},
        {{"--headless", missing}, "kova: " + missing + ": cannot open: No such file or directory\n"},
        {{"--headless", bad}, "kova: " + bad + ":3: unknown key 'jump' (keys: left right up down a s d enter esc f3 f4)\n"},
        {{"--headless", dir.string()}, "kova: " + dir.string() + ": read error: Is a directory\n"},
        {{"--headless", "/dev/zero"}, "kova: /dev/zero:1: line longer than 4096 characters\n"},
    };
    // shown rebuilds the command line so that a failure names the case.
    for (const Case& c : cases) {
        Outcome result = kova(c.args);
        std::string shown;
        for (const std::string& arg : c.args) shown += " " + arg;
        EXPECT_EQ(result.code, 2) << shown;
        EXPECT_EQ(result.out, "") << shown;
        EXPECT_EQ(result.err, c.error) << shown;
    }
}

TEST_F(Cli, ReadsTheReplayFromStandardInput) {
    std::string replay = write("in.txt", "kova-replay 1\nseed 3\n5 -\n");
    Outcome result = kova({"--headless", "-"}, replay);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "kova: run ended by script after 5 frames\n");
    EXPECT_EQ(result.err, "");

    Outcome broken = kova({"--headless", "-"}, write("broken.txt", "kova-replay 1\n\nseed x\n"));
    EXPECT_EQ(broken.code, 2);
    EXPECT_EQ(broken.err, "kova: <stdin>:3: expected seed N, N from 0 to 4294967295 (decimal or 0x-hex)\n");
}

// seed 0x2A is read as hex and appears as startTick 42. The run lasts the 200 frames --frames asks
// for, though the script lists only 120, and the dump gives frames as its end.
TEST_F(Cli, DumpIsOneLineOfJson) {
    std::string replay = write("r.txt", "kova-replay 1\nseed 0x2A\n120 -\n");
    Outcome result = kova({"--headless", replay, "--dump", "--frames", "200"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.err, "");
    ASSERT_FALSE(result.out.empty());
    // The only newline is the last character, so the dump is a single line.
    EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << "one line";
    kovatest::Json dump;
    ASSERT_TRUE(kovatest::parseJson(result.out, dump)) << result.out.substr(0, 200);
    EXPECT_EQ(dump["frames"].get<int64_t>(), 200);
    EXPECT_EQ(dump["end"].get<std::string>(), "frames");
    EXPECT_TRUE(dump["report"].is_null());
    EXPECT_EQ(dump["startTick"].get<int64_t>(), 42);
    EXPECT_EQ(dump["screen"].size(), 50u);
}

// The trace writes one JSON line per frame, numbered from 1. The dump follows as the 31st line,
// with script as its end.
TEST_F(Cli, TraceWritesALinePerFrameThenTheDump) {
    std::string replay = write("r.txt", "kova-replay 1\n30 -\n");
    Outcome result = kova({"--headless", replay, "--trace", "--dump"});
    EXPECT_EQ(result.code, 0);
    std::vector<std::string> lines;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // 30 frame lines and the dump line.
    ASSERT_EQ(lines.size(), 31u);
    for (size_t k = 0; k < lines.size(); ++k) {
        kovatest::Json value;
        ASSERT_TRUE(kovatest::parseJson(lines[k], value)) << "line " << k + 1;
        if (k < 30) {
            EXPECT_EQ(value["frame"].get<int64_t>(), static_cast<int64_t>(k + 1));
        } else {
            EXPECT_EQ(value["end"].get<std::string>(), "script");
        }
    }
}

// Files named on the command line, or found through XDG_CONFIG_HOME, are checked before a terminal
// is needed, so each of these fails with exit 2 even with standard input at /dev/null.
TEST_F(Cli, FilesAreCheckedBeforeTheTerminal) {
    const std::string missing = (dir / "missing.kova").string();
    Outcome result = kova({"--replay", missing});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.err, "kova: " + missing + ": cannot open: No such file or directory\n");

    const std::string existing = write("taken.kova", "x");
    // An existing file is not replaced by --record unless --force is given.
    result = kova({"--record", existing});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.err, "kova: " + existing + ": already exists (add --force to replace it)\n");

    std::filesystem::create_directories(dir / "config" / "kova");
    write("config/kova/kova.conf", "# mine\nleft = j\nright = J\n");
    result = kova({}, "/dev/null", "XDG_CONFIG_HOME=" + quote((dir / "config").string()) + " ");
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.err, "kova: " + (dir / "config/kova/kova.conf").string() +
                              ":3: J is bound to two buttons: left (line 2) and right\n");
    result = kova({"--config", (dir / "none.conf").string()});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.err, "kova: " + (dir / "none.conf").string() + ": cannot open: No such file or directory\n");
}

// XDG_DATA_HOME points the games folder into dir. With no index, --records prints a hint or an
// empty JSON list. --rebuild then scans the folder, reports and skips a replay with an unknown
// version, and indexes the rest, taking the start time from the file name.
TEST_F(Cli, RecordsListsTheGamesKept) {
    const std::string data = "XDG_DATA_HOME=" + quote((dir / "data").string()) + " ";
    Outcome empty = kova({"--records"}, "/dev/null", data);
    EXPECT_EQ(empty.code, 0);
    EXPECT_EQ(empty.out, "No games kept yet. Every game played is kept in " + (dir / "data/kova/games").string() + ".\n");
    Outcome json = kova({"--records", "--json"}, "/dev/null", data);
    EXPECT_EQ(json.code, 0);
    EXPECT_EQ(json.out, "{\"version\":1,\"games\":[]}\n");

    std::filesystem::create_directories(dir / "data/kova/games");
    std::filesystem::copy_file(std::filesystem::path(KOVA_SOURCE_DIR) / "demo/demo.kova",
                               dir / "data/kova/games/2026-05-01T120000.123Z-7.kova");
    write("data/kova/games/bad.kova", "kova-replay 9\n");
    // The rebuild's messages go to standard error, and its JSON goes to standard output.
    Outcome rebuilt = kova({"--records", "--rebuild", "--json"}, "/dev/null", data);
    EXPECT_EQ(rebuilt.code, 0);
    EXPECT_NE(rebuilt.err.find("bad.kova: kova-replay 9 is newer than this kova reads"), std::string::npos)
        << rebuilt.err;
    EXPECT_NE(rebuilt.err.find("from 1 replay files, 1 skipped"), std::string::npos) << rebuilt.err;
    kovatest::Json value;
    ASSERT_TRUE(kovatest::parseJson(rebuilt.out, value)) << rebuilt.out;
    ASSERT_EQ(value["games"].size(), 1u);
    EXPECT_EQ(value["games"][0]["start"].get<std::string>(), "2026-05-01T12:00:00.123Z");
    EXPECT_EQ(value["games"][0]["file"].get<std::string>(), "2026-05-01T120000.123Z-7.kova");

    // Once the index exists, the plain table begins with its heading and nothing goes to standard
    // error.
    Outcome table = kova({"--records"}, "/dev/null", data);
    EXPECT_EQ(table.code, 0);
    EXPECT_EQ(table.out.rfind("Best games", 0), 0u) << table.out;
    EXPECT_EQ(table.err, "");
}

// What kova.conf or a file name holds reaches the terminal only shown, never obeyed.
TEST_F(Cli, OutsideTextIsShownNeverObeyed) {
    const struct {
        const char* what;
        std::string line;
        const char* shown;  // how the message shows the line's hostile part
    } cases[] = {
        {"a button that sets the title and clears the screen", "\x1B]0;PWNED\x07\x1B[2J = j", "\\x1B]0;PWNED\\x07\\x1B[2J"},
        {"an unknown key", "left = \x1B[2J", "\\x1B[2J"},
        {"a line without =", "\x1B]0;PWNED\x07", "\\x1B]0;PWNED\\x07"},
        {"a bare CR", "left\rright = j", "left\\x0Dright"},
        {"C1 bytes", "\xC2\x9B" "2J\x9B" "2J = j", "\\xC2\\x9B2J\\x9B2J"},
        {"NUL", std::string("le\0ft = j", 9), "le\\x00ft"},
    };
    for (const auto& c : cases) {
        // Every case writes to the same file name, so each one replaces the file before it.
        const Outcome result = kova({"--config", write("hostile.conf", c.line + "\n")});
        EXPECT_EQ(result.code, 2) << c.what;
        EXPECT_TRUE(kovatest::printableOutput(result.err)) << c.what << ": " << result.err;
        EXPECT_NE(result.err.find(c.shown), std::string::npos) << c.what << ": " << result.err;
    }

    // A kept game's file named with an escape sequence and bytes that are not UTF-8.
    const std::string data = "XDG_DATA_HOME=" + quote((dir / "data").string()) + " ";
    std::filesystem::create_directories(dir / "data/kova/games");
    std::filesystem::copy_file(std::filesystem::path(KOVA_SOURCE_DIR) / "demo/demo.kova",
                               dir / "data/kova/games/\x1B]0;PWNED\x07\xFF\xFE.kova");
    // A rebuild indexes the oddly named file first, so the table and JSON runs after it list that
    // file.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--records", "--rebuild"}, {"--records"}, {"--records", "--json"}}) {
        const Outcome result = kova(args, "/dev/null", data);
        EXPECT_EQ(result.code, 0) << args.back() << result.err;
        EXPECT_TRUE(kovatest::printableOutput(result.out)) << args.back() << ": " << result.out;
        EXPECT_TRUE(kovatest::printableOutput(result.err)) << args.back() << ": " << result.err;
    }
    // The table shows every such byte of the name as a \x escape.
    EXPECT_NE(kova({"--records"}, "/dev/null", data).out.find("\\x1B]0;PWNED\\x07\\xFF\\xFE.kova"), std::string::npos);
    kovatest::Json value;
    ASSERT_TRUE(kovatest::parseJson(kova({"--records", "--json"}, "/dev/null", data).out, value));
    ASSERT_EQ(value["games"].size(), 1u);
    // JSON escapes the C0 controls itself; what it would not is shown.
    EXPECT_EQ(value["games"][0]["file"].get<std::string>(), "\x1B]0;PWNED\x07\\xFF\\xFE.kova");
}

// A FIFO or a device where a file is read: refused at once, never waited on or read without end.
TEST_F(Cli, NothingWaitsOnAFileThatIsNotAFile) {
    // timeout 20 is part of the prefix, so a read that blocks ends the run instead of hanging the
    // test suite.
    const std::string data = "XDG_DATA_HOME=" + quote((dir / "data").string()) + " timeout 20 ";
    std::filesystem::create_directories(dir / "data/kova");
    const std::string index = (dir / "data/kova/records.txt").string();
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

    // Opening a FIFO for reading blocks until a writer appears, so this run can only end promptly
    // if kova refuses the path without waiting on it.
    Outcome result = kova({"--config", fifo}, "/dev/null", "timeout 20 ");
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.err, "kova: " + fifo + ": cannot read: not a regular file (a pipe, a device or a socket)\n");

    const struct {
        const char* what;
        void (*make)(const std::string& path);
    } cases[] = {
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
        {"a link to /dev/zero", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
    };
    // The index path becomes a FIFO in one case and a link to the endless /dev/zero in the other.
    // Both the table and the JSON form must exit 1 with nothing on standard output.
    for (const auto& c : cases) {
        c.make(index);
        for (const char* json : {"", "--json"}) {
            result = kova(json[0] ? std::vector<std::string>{"--records", json} : std::vector<std::string>{"--records"},
                          "/dev/null", data);
            EXPECT_EQ(result.code, 1) << c.what;
            EXPECT_EQ(result.out, "") << c.what;
            EXPECT_NE(result.err.find(index + ": cannot read: not a regular file"), std::string::npos)
                << c.what << ": " << result.err;
        }
        // Removed after each case, so the next one can make its own kind of file at the same path.
        std::filesystem::remove(index);
    }
}

// --records says what is wrong and what to do, and what the folder holds beside the index.
TEST_F(Cli, RecordsSayWhatIsWrong) {
    const std::string data = "XDG_DATA_HOME=" + quote((dir / "data").string()) + " ";
    const std::filesystem::path games = dir / "data/kova/games";
    const std::string index = (dir / "data/kova/records.txt").string();
    std::filesystem::create_directories(games);

    // Three broken setups: a directory at the index path, a link that points to itself, and a data
    // root below a regular file. Each must exit 1, never claim that no games are kept, and name
    // the rebuild command.
    const struct {
        const char* what;
        std::string environment;
        void (*make)(const std::string& index);
        const char* says;
    } broken[] = {
        {"the index is a directory", data, [](const std::string& i) { std::filesystem::create_directory(i); },
         "it is a directory"},
        {"the index is a link loop", data, [](const std::string& i) { std::filesystem::create_symlink(i, i); },
         "cannot open"},
        {"XDG_DATA_HOME under a file", "XDG_DATA_HOME=" + quote((dir / "data/kova/games/x").string()) + " ",
         [](const std::string&) {}, "cannot open"},
    };
    // Written before the loop because the third case's data root lies under this file. It is
    // removed once the loop is done.
    write("data/kova/games/x", "a file");
    for (const auto& c : broken) {
        c.make(index);
        const Outcome result = kova({"--records"}, "/dev/null", c.environment);
        EXPECT_EQ(result.code, 1) << c.what;
        EXPECT_EQ(result.out.find("No games kept yet"), std::string::npos) << c.what;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << c.what << ": " << result.err;
        EXPECT_NE(result.err.find("kova --records --rebuild"), std::string::npos) << c.what << ": " << result.err;
        std::filesystem::remove(index);
    }
    std::filesystem::remove(games / "x");

    // Two games indexed, then one's file deleted; one placed but not indexed; a
    // temporary file of a game killed in its first second, long ago.
    const std::filesystem::path demo = std::filesystem::path(KOVA_SOURCE_DIR) / "demo/demo.kova";
    std::filesystem::copy_file(demo, games / "2026-05-01T120000.123Z-7.kova");
    std::filesystem::copy_file(demo, games / "2026-05-01T130000.123Z-7.kova");
    // Both games are indexed. Deleting one file afterwards must show that entry as gone, while the
    // other entry stays unmarked.
    ASSERT_EQ(kova({"--records", "--rebuild"}, "/dev/null", data).code, 0);
    std::filesystem::remove(games / "2026-05-01T130000.123Z-7.kova");
    // Placed after the rebuild, so this game is in the folder but not in the index.
    std::filesystem::copy_file(demo, games / "2026-05-01T140000.123Z-7.kova");
    write("data/kova/games/2026-05-01T150000.123Z-8.kova.partial-Ab12Cd", "");
    // The partial file is backdated an hour. The listing deletes it, but keeps a partial file
    // written just now.
    std::filesystem::last_write_time(games / "2026-05-01T150000.123Z-8.kova.partial-Ab12Cd",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    write("data/kova/games/2026-05-01T160000.123Z-9.kova.partial-Ef34Gh", "");  // a game in its first second
    const Outcome result = kova({"--records"}, "/dev/null", data);
    EXPECT_EQ(result.code, 0);
    EXPECT_NE(result.out.find("2026-05-01T130000.123Z-7.kova (gone)"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("2026-05-01T120000.123Z-7.kova (gone)"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("2 replay files in " + games.string() +
                              " are not in the records (kova --records --rebuild adds them)"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(games / "2026-05-01T150000.123Z-8.kova.partial-Ab12Cd"));
    EXPECT_TRUE(std::filesystem::exists(games / "2026-05-01T160000.123Z-9.kova.partial-Ef34Gh"));
}

// A relative HOME would put the games under the current folder: ignored, and said.
TEST_F(Cli, ARelativeHomeIsIgnoredAndSaid) {
    // env -u removes XDG_DATA_HOME, so HOME alone decides the data folder. The run happens in dir,
    // where no relhome folder may be created.
    const Outcome result = kova({"--records"}, "/dev/null", "cd " + quote(dir.string()) + " && env -u XDG_DATA_HOME HOME=relhome ");
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("HOME='relhome' is not an absolute path and ignored"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "relhome"));
}

// A rebuild under a file size limit reports the failed write, and leaves no temporary index.
TEST_F(Cli, ARebuildPastTheFileSizeLimitSaysSo) {
    // Eight copies of the demo replay make an index larger than ulimit -f 2 lets kova write.
    std::filesystem::create_directories(dir / "data/kova/games");
    for (int i = 0; i < 8; ++i)
        std::filesystem::copy_file(std::filesystem::path(KOVA_SOURCE_DIR) / "demo/demo.kova",
                                   dir / ("data/kova/games/2026-05-01T12000" + std::to_string(i) + ".123Z-7.kova"));
    const Outcome result = kova({"--records", "--rebuild"}, "/dev/null",
                                "ulimit -f 2; XDG_DATA_HOME=" + quote((dir / "data").string()) + " ");
    EXPECT_EQ(result.code, 1) << result.err;
    EXPECT_NE(result.err.find("cannot write: File too large"), std::string::npos) << result.err;
    // After the failed write, no temporary records.txt.rebuild- file may remain beside the index.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "data/kova"))
        EXPECT_EQ(entry.path().filename().string().find("records.txt.rebuild-"), std::string::npos) << "left behind";
}

// A rebuild reads a replay a bounded line at a time: a file of one endless
// line costs a block, not its size in memory (here capped at 1 GB).
TEST_F(Cli, ARebuildNeverReadsAWholeLine) {
    std::filesystem::create_directories(dir / "data/kova/games");
    const std::filesystem::path huge = dir / "data/kova/games/2026-05-01T120000.123Z-7.kova";
    // Creates the file empty. resize_file then extends it sparsely, so the 3 GB of NULs takes
    // almost no disk.
    std::ofstream{huge};
    std::filesystem::resize_file(huge, 3ull << 30);  // sparse: one line of 3 GB of NULs
#ifdef __SANITIZE_ADDRESS__
    const std::string limit = "";  // the sanitizer reserves more address space than any limit allows
#else
    // A whole 3 GB line cannot fit in this address space limit, so a successful run shows the line
    // was read in bounded pieces.
    const std::string limit = "ulimit -v 1000000; ";
#endif
    const Outcome result = kova({"--records", "--rebuild"}, "/dev/null",
                                limit + "XDG_DATA_HOME=" + quote((dir / "data").string()) + " ");
    // The oversized replay is skipped with a message and the rebuild still succeeds, with no
    // replay indexed.
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.err.find("line longer than 4096 characters"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("from 0 replay files, 1 skipped"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("--rebuild adds"), std::string::npos) << "a rebuild never suggests itself";
    rusage children{};
    // RUSAGE_CHILDREN reports the largest peak of any waited-for child of this test binary so far.
    // ru_maxrss is in KiB on Linux, so the bound is 100 MiB.
    getrusage(RUSAGE_CHILDREN, &children);
    EXPECT_LT(children.ru_maxrss, 100 * 1024) << "KiB at the peak of a kova run";
}

// A game placed but never indexed (its program crashed after placing its
// file) joins the records at the next start.
TEST_F(Cli, AGamePlacedButNotIndexedJoinsTheRecordsAtTheNextStart) {
    // Both roots point into dir, so neither a real kova.conf nor real kept games are read.
    const std::string data = "XDG_DATA_HOME=" + quote((dir / "data").string()) + " XDG_CONFIG_HOME=" +
                             quote((dir / "config").string()) + " ";
    const std::filesystem::path games = dir / "data/kova/games";
    std::filesystem::create_directories(games);
    const std::filesystem::path placed = games / "2026-05-01T120000.123Z-7.kova";
    std::filesystem::copy_file(std::filesystem::path(KOVA_SOURCE_DIR) / "demo/demo.kova", placed);
    std::filesystem::last_write_time(placed, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
    const Outcome start = kova({}, "/dev/null", data);  // no terminal here: it starts and leaves
    EXPECT_NE(start.err.find("1 game was kept but not in the records"), std::string::npos) << start.err;
    kovatest::Json value;
    ASSERT_TRUE(kovatest::parseJson(kova({"--records", "--json"}, "/dev/null", data).out, value));
    ASSERT_EQ(value["games"].size(), 1u);
    EXPECT_EQ(value["games"][0]["file"].get<std::string>(), placed.filename().string());
    // A second start finds the game already indexed and says nothing, so the catch-up happens
    // once.
    EXPECT_EQ(kova({}, "/dev/null", data).err.find("kept but not in the records"), std::string::npos) << "once";
}

#ifndef KOVA_HAS_TERMINAL
// Built without a terminal, a plain run exits 2 and points to --headless.
TEST_F(Cli, PlayingNeedsTheTerminal) {
    Outcome result = kova({});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "kova: this build has no terminal; use --headless FILE (see kova --help)\n");
}
#endif

}  // namespace

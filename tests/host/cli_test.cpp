// The real kova binary: exit codes, standard output and standard error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"
#include "support/json.h"

namespace {

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

std::string quote(const std::string& arg) {
    std::string quoted = "'";
    for (char ch : arg) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return quoted + "'";
}

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Cli : public kovatest::TempDirTest {
protected:
    // Runs kova with the arguments; `input` is a file for standard input, if any.
    Outcome kova(const std::vector<std::string>& args, const std::string& input = "/dev/null",
                 const std::string& environment = "") {
        std::string command = environment + quote(KOVA_BINARY);
        for (const std::string& arg : args) command += " " + quote(arg);
        command += " <" + quote(input) + " >" + quote((dir / "out").string()) + " 2>" + quote((dir / "err").string());
        int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir / "out"), slurp(dir / "err")};
    }
};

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

TEST_F(Cli, DumpIsOneLineOfJson) {
    std::string replay = write("r.txt", "kova-replay 1\nseed 0x2A\n120 -\n");
    Outcome result = kova({"--headless", replay, "--dump", "--frames", "200"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.err, "");
    ASSERT_FALSE(result.out.empty());
    EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << "one line";
    kovatest::Json dump;
    ASSERT_TRUE(kovatest::parseJson(result.out, dump)) << result.out.substr(0, 200);
    EXPECT_EQ(dump["frames"].get<int64_t>(), 200);
    EXPECT_EQ(dump["end"].get<std::string>(), "frames");
    EXPECT_TRUE(dump["report"].is_null());
    EXPECT_EQ(dump["startTick"].get<int64_t>(), 42);
    EXPECT_EQ(dump["screen"].size(), 50u);
}

TEST_F(Cli, TraceWritesALinePerFrameThenTheDump) {
    std::string replay = write("r.txt", "kova-replay 1\n30 -\n");
    Outcome result = kova({"--headless", replay, "--trace", "--dump"});
    EXPECT_EQ(result.code, 0);
    std::vector<std::string> lines;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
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

TEST_F(Cli, FilesAreCheckedBeforeTheTerminal) {
    const std::string missing = (dir / "missing.kova").string();
    Outcome result = kova({"--replay", missing});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.err, "kova: " + missing + ": cannot open: No such file or directory\n");

    const std::string existing = write("taken.kova", "x");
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

    Outcome table = kova({"--records"}, "/dev/null", data);
    EXPECT_EQ(table.code, 0);
    EXPECT_EQ(table.out.rfind("Best games", 0), 0u) << table.out;
    EXPECT_EQ(table.err, "");
}

#ifndef KOVA_HAS_TERMINAL
TEST_F(Cli, PlayingNeedsTheTerminal) {
    Outcome result = kova({});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "kova: this build has no terminal; use --headless FILE (see kova --help)\n");
}
#endif

}  // namespace

// Two programs appending to the records index at once (POSIX processes).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/records.h"
#include "support/temp_dir.h"

namespace {

// The index sits one folder below the fixture's temporary `dir`, so both children write to the
// same file path.
class RecordsAppend : public kovatest::TempDirTest {
protected:
    std::string index() const { return (dir / "kova" / "records.txt").string(); }
};

// Only the start time, level and file are set; the file name ("p0" or "p1") records which child
// wrote the line.
GameRecord entry(int64_t startMs, const std::string& file) {
    GameRecord g;
    g.startMs = startMs;
    g.level = 1;
    g.file = file;
    return g;
}

TEST_F(RecordsAppend, TwoProgramsAppendingAtOnceBothLand) {
    constexpr int PerProcess = 300;
    pid_t children[2];
    // Child 0 writes starts 0 to 299 and child 1 writes 100000 to 100299, so within each child no
    // start repeats.
    for (int child = 0; child < 2; ++child) {
        children[child] = fork();
        ASSERT_GE(children[child], 0);
        // In the forked child, `_exit` ends the copied process without going back into the test
        // framework; exit code 1 means an append returned false.
        if (children[child] == 0) {
            std::string error;
            for (int i = 0; i < PerProcess; ++i)
                if (!appendGameRecord(index(), entry(child * 100000 + i, "p" + std::to_string(child)), error))
                    _exit(1);
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    RecordsRead read;
    std::vector<GameRecord> games;
    std::string error;
    ASSERT_TRUE(loadGameRecords(index(), games, read, error)) << error;
    // No torn or damaged line means the two writers' lines never interleaved inside one another.
    EXPECT_EQ(read.torn + read.bad, 0);
    ASSERT_EQ(games.size(), 2u * PerProcess);
    // The sets drop duplicates, so 600 games in all plus 300 distinct starts per file shows that
    // no line was lost and none was written twice.
    std::map<std::string, std::set<int64_t>> starts;
    for (const GameRecord& g : games) starts[g.file].insert(g.startMs);
    EXPECT_EQ(starts["p0"].size(), size_t(PerProcess));
    EXPECT_EQ(starts["p1"].size(), size_t(PerProcess));
}

}  // namespace

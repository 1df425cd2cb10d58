// Whole games through the headless runner: small replays, facts about the
// game as a player would see them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>


#include "support/temp_dir.h"
#include "core/field/field.h"
#include "core/fx/effects.h"
#include "host/headless/headless_platform.h"
#include "host/headless/runner.h"
#include "host/keys.h"
#include "core/render/cells.h"
#include "support/game_fixture.h"
#include "support/json.h"
#include "support/shared_game.h"

using kovatest::Json;
using kovatest::parseJson;
using kovatest::rowText;

namespace {

// Every test in this file shares one Game. Each run reuses it, and the checks read it directly
// after runReplay returns.
Game& theGame = kovatest::sharedGame();

// The replay header is prepended to every body. A parse failure is reported as a test failure, but
// the replay is still returned.
Replay replayOf(const std::string& body) {
    Replay replay;
    std::string error;
    EXPECT_TRUE(parseReplay("kova-replay 1\n" + body, "test", replay, error)) << error;
    return replay;
}

// A missing frame count means no frame limit. everyPicture is on so that screen checks see a drawn
// frame. The callback wrapper drops its Game argument, so callbacks read theGame instead.
HeadlessResult runFor(const std::string& body, std::optional<uint64_t> frames, uint32_t seed = 0,
                      std::function<void()> afterFrame = {}) {
    HeadlessSettings settings;
    settings.seed = seed;
    settings.frames = frames;
    settings.everyPicture = true;
    if (afterFrame) settings.afterFrame = [afterFrame](const Game&) { afterFrame(); };
    return runReplay(replayOf(body), settings, theGame);
}

// Output of a run written to a temporary stream.
std::string outputOf(const Replay& replay, HeadlessSettings settings) {
    // The run writes into an anonymous temporary file. The file is then rewound and read in 64 KiB
    // blocks until fread returns 0.
    std::FILE* file = std::tmpfile();
    settings.out = file;
    runReplay(replay, settings, theGame);
    std::string text;
    std::rewind(file);
    char block[65536];
    while (size_t got = std::fread(block, 1, sizeof block, file)) text.append(block, got);
    std::fclose(file);
    return text;
}

// Characters of a screen row from `column` on, as UTF-16.
std::u16string screenText(int row, int column, int length) {
    std::u16string text;
    // cellBuffer is row-major and ScreenCols wide, so cell (row, c) sits at row * ScreenCols + c.
    for (int c = column; c < column + length; ++c) text += theGame.cellBuffer[row * ScreenCols + c].ch;
    return text;
}

uint16_t attrAt(int row, int column) { return theGame.cellBuffer[row * ScreenCols + column].attr; }

// The report of a game with seed 0 and no input. Eleven pieces lock in column
// 4 to 7, one every 58 frames (spawn, 30 resting frames, lock, 25 delay frames,
// next), and the twelfth cannot enter: frame 101 + 11 * 58 = 739. Each spawn
// delay adds a level; the clock ran from frame 101 to 738, 638 frames, which
// is 10 seconds and 38 frames = 63 hundredths.
const std::u16string TopOutReport =
    u"Grade:\t\t 9\nLevel:\t\t11\nScore:\t\t0\nTime:\t\t00:10:63\nMedal AllClear:\tNone\n"
    u"Medal SectionTime:\tNone\nMedal SKill:\tNone\nMedal REcovery:\tNone\nMedal ROtate:\tNone\nMedal COmbo:\tNone";

TEST(ReplayCursor, HoldsKeysForTheRunAndSendsEventsOnce) {
    // "2 left+f3" holds Left through frames 1 and 2 but sends F3 only in frame 1. "1 esc+f4" sends
    // Escape then F4 in frame 4. Frames 5 and 6 lie past the end of the script and carry nothing.
    Replay replay = replayOf("2 left+f3\n1 -\n1 esc+f4\n");
    ReplayCursor cursor(replay);
    struct Frame {
        uint8_t keys;
        std::vector<uint16_t> events;
    };
    const std::vector<Frame> expected = {
        {BtnLeft, {Vk::F3}}, {BtnLeft, {}}, {0, {}}, {0, {Vk::Escape, Vk::F4}}, {0, {}}, {0, {}},
    };
    for (size_t k = 0; k < expected.size(); ++k) {
        FrameInput input = cursor.next();
        EXPECT_EQ(input.keys, expected[k].keys) << "frame " << k + 1;
        EXPECT_EQ(std::vector<uint16_t>(input.events, input.events + input.eventCount), expected[k].events)
            << "frame " << k + 1;
    }
}

// The headless platform has no keyboard and no screen: a clock that never
// waits, the seed as its tick count, and the report kept for the runner.
TEST(HeadlessPlatform, NeverWaitsAndKeepsTheReport) {
    // The value given to the constructor is what tickCount returns.
    HeadlessPlatform platform(0xCAFE);
    EXPECT_EQ(platform.tickCount(), 0xCAFEu);
    ASSERT_TRUE(platform.open());
    int64_t first = platform.now();
    // Two readings in a row must be at least one frame apart: the difference times 60 is at least
    // one second in nanoseconds.
    EXPECT_GE((platform.now() - first) * 60, 1'000'000'000) << "a whole frame per reading";
    const FrameSample sample = platform.sample(true);
    EXPECT_FALSE(sample.quit) << "stepping never blocks";
    EXPECT_EQ(sample.input.keys, 0);
    EXPECT_EQ(sample.input.eventCount, 0);

    EXPECT_FALSE(platform.hasReport());
    platform.report(u"Grade:\t\t 9", u"KOVA Game Over");
    ASSERT_TRUE(platform.hasReport());
    EXPECT_EQ(std::u16string(platform.reportText(), platform.reportLength()), u"Grade:\t\t 9");
    // Opening again must clear the report that was kept from the run before.
    ASSERT_TRUE(platform.open());
    EXPECT_FALSE(platform.hasReport()) << "a new run starts without one";
}

TEST(HeadlessRun, EndsInTheOrderOfTheEndTest) {
    struct Case {
        const char* body;
        std::optional<uint64_t> frames;
        RunEnd end;
        uint32_t lastFrame;
    };
    // When end conditions meet in one frame, game over beats both script and frames at frame 739,
    // and quit beats script at frame 6. An empty script still runs one frame.
    const std::vector<Case> cases = {
        {"250 -\n", std::nullopt, RunEnd::Script, 250},
        {"", std::nullopt, RunEnd::Script, 1},  // the loop always runs one frame
        {"250 -\n", 100, RunEnd::Frames, 100},
        {"10 left\n", 50, RunEnd::Frames, 50},  // frames past the file hold no keys
        {"5 -\n3 esc\n", 100, RunEnd::Quit, 6},  // Escape in the first frame of its run
        {"5 -\n1 esc\n", std::nullopt, RunEnd::Quit, 6},  // quit before script
        {"1000 -\n", std::nullopt, RunEnd::GameOver, 739},
        {"739 -\n", std::nullopt, RunEnd::GameOver, 739},  // game over before script
        {"", 739, RunEnd::GameOver, 739},  // game over before frames
        {"1 f3\n9 -\n", std::nullopt, RunEnd::Script, 10},  // step mode does not block here
    };
    for (const Case& c : cases) {
        HeadlessResult result = runFor(c.body, c.frames);
        EXPECT_EQ(runEndName(result.end), std::string(runEndName(c.end))) << c.body;
        EXPECT_EQ(result.frames, c.lastFrame) << c.body;
        // A report exists exactly when the game ended by game over.
        EXPECT_EQ(result.hasReport, c.end == RunEnd::GameOver) << c.body;
    }
}

TEST(HeadlessRun, FrameSteppingKeys) {
    EXPECT_TRUE(runFor("1 f3\n1 -\n", std::nullopt).stepMode);
    EXPECT_FALSE(runFor("1 f3\n1 f4\n", std::nullopt).stepMode);
    // F4 and F3 in one frame act in that order, so step mode ends up on.
    EXPECT_TRUE(runFor("1 f4+f3\n", std::nullopt).stepMode) << "events act in their order";
}

TEST(HeadlessRun, IntroLastsAHundredFrames) {
    // Each vector starts with one dummy entry, so index k holds the value after frame k.
    std::vector<uint8_t> phase(1, 0);
    std::vector<uint32_t> clock(1, 0);
    runFor("", 102, 0, [&] {
        phase.push_back(theGame.players[0].phase);
        // clockFrames turns the player's clock into a count of frames, so 0 means the clock has
        // not started.
        clock.push_back(clockFrames(theGame.players[0].clock));
    });
    for (int k = 1; k <= 99; ++k) EXPECT_EQ(phase[k], PhaseIntro) << "frame " << k;
    EXPECT_EQ(phase[100], PhaseSpawn) << "the last intro frame hands over to the spawn";
    EXPECT_EQ(phase[101], PhaseFall) << "the first piece spawns in frame 101";
    for (int k = 1; k <= 100; ++k) EXPECT_EQ(clock[k], 0u) << "frame " << k;
    EXPECT_EQ(clock[101], 1u) << "the clock starts with the first spawn";
    EXPECT_EQ(clock[102], 2u);
}

TEST(HeadlessRun, FirstPieceEntersAndFallsToTheFloor) {
    struct Case {
        uint32_t seed;
        uint8_t shape;
        int16_t row;
    };
    // The first piece is never Z, S or O; in rotation 0 it lies on row 1 of an
    // empty well, the flat I one row lower than the others.
    const std::vector<Case> cases = {{0, 5, 3}, {1, 6, 3}, {2, 8, 3}, {12, 2, 2}};
    for (const Case& c : cases) {
        uint8_t shownNext = 0;
        runFor("", 101, c.seed, [&] {
            // Frame 100 is the last intro frame. The next shape recorded there must be the shape
            // of the piece that is falling after frame 101.
            if (theGame.loopCounter == 100) shownNext = theGame.players[0].nextShape;
        });
        const PlayerState& p = theGame.players[0];
        EXPECT_EQ(theGame.startTick, c.seed);
        EXPECT_EQ(shownNext, c.shape) << "seed " << c.seed << ": the next piece shown is the one that enters";
        EXPECT_EQ(p.pieceShape, c.shape) << "seed " << c.seed;
        EXPECT_EQ(p.phase, PhaseFall) << "seed " << c.seed;
        EXPECT_EQ(p.rotation, 0) << "seed " << c.seed;
        // The low 16 bits of a position are the fraction, which fixedInt drops, so 0x40000 is
        // column 4.
        EXPECT_EQ(p.posX, 0x40000) << "seed " << c.seed;
        EXPECT_EQ(fixedInt(p.posY), c.row) << "seed " << c.seed;
        EXPECT_EQ(p.posY & 0xFFFF, 0xFFFF) << "seed " << c.seed;
        // The lock timer starts at 30 in the spawn frame.
        EXPECT_EQ(p.lockTimer, 30) << "seed " << c.seed;
    }
}

TEST(HeadlessRun, PieceLocksAfterThirtyRestingFrames) {
    // Seed 0: a J spawns in frame 101 at column 4 and rests on the floor, its
    // foot in row 1 column 6.
    std::map<uint32_t, int> lockTimer, phase, foot;
    // Each map is keyed by loopCounter, so the key is the frame number.
    runFor("", 160, 0, [&] {
        lockTimer[theGame.loopCounter] = theGame.players[0].lockTimer;
        phase[theGame.loopCounter] = theGame.players[0].phase;
        foot[theGame.loopCounter] = cellAt(theGame.players[0], 1, 6).colour;
    });
    // The timer counts down one per frame from 30 in frame 101 and reaches 0 in frame 131, the
    // frame that enters PhaseLock.
    EXPECT_EQ(lockTimer[101], 30);
    EXPECT_EQ(lockTimer[102], 29) << "the first resting frame counts";
    EXPECT_EQ(lockTimer[130], 1);
    EXPECT_EQ(phase[130], PhaseFall);
    EXPECT_EQ(lockTimer[131], 0);
    EXPECT_EQ(phase[131], PhaseLock) << "30 resting frames";
    EXPECT_EQ(foot[131], 0);
    // 0xA5 has the high nibble 0xA, the flashing form that the top-out test also looks for, and
    // the low nibble 5, the J's shape number.
    EXPECT_EQ(foot[132], 0xA5) << "written flashing on the 31st frame after its spawn";
    EXPECT_EQ(phase[132], PhaseDelay);
    EXPECT_EQ(phase[157], PhaseNext);
    EXPECT_EQ(phase[158], PhaseSpawn);
    EXPECT_EQ(phase[159], PhaseFall) << "the next piece spawns 27 frames after the lock";
    // rowText gives the ten columns inside the walls, column 1 first. The J therefore covers
    // columns 4 to 6 of row 2, and its foot is column 6 of row 1.
    EXPECT_EQ(rowText(theGame.players[0], 2), "...XXX....");
    EXPECT_EQ(rowText(theGame.players[0], 1), ".....X....");
}

TEST(HeadlessRun, ReplayKeysMoveTurnAndDropPieces) {
    // Seed 0 deals J, then I. The J goes two columns left and is locked with
    // Down; the I is turned upright at entry by holding D through the delay.
    std::map<uint32_t, PlayerState> after;
    // The script idles for 101 frames, presses Left in frame 102, releases in 103, presses Left in
    // 104 and Down in 105, then holds D for 30 frames from 106, through the delay and the next
    // spawn.
    runFor("101 -\n1 left\n1 -\n1 left\n1 down\n30 d\n", 140, 0, [&] { after[theGame.loopCounter] = theGame.players[0]; });
    EXPECT_EQ(fixedInt(after[102].posX), 3) << "moved in the frame of the press";
    EXPECT_EQ(fixedInt(after[104].posX), 2);
    EXPECT_EQ(after[105].phase, PhaseLock) << "Down alone locks a resting piece at once";
    // Two moves to the left put the J in columns 2 to 4, with its foot in column 4.
    EXPECT_EQ(rowText(theGame.players[0], 2), ".XXX......");
    EXPECT_EQ(rowText(theGame.players[0], 1), "...X......");
    // Lock frame 106, 25 delay frames, PhaseNext in 132, spawn in 133.
    EXPECT_EQ(after[132].phase, PhaseSpawn);
    const PlayerState& i = after[133];
    EXPECT_EQ(i.pieceShape, 2);
    EXPECT_EQ(i.rotation, 1) << "a rotation held at entry turns the piece";
    EXPECT_EQ(i.rotationCount, 1);
    EXPECT_EQ(fixedInt(i.posY), 4) << "upright in column 6, lowest cell on row 1";
    // The turn comes only from the rotation held at entry; D still held in frame 134 leaves the
    // rotation at 1.
    EXPECT_EQ(after[134].rotation, 1) << "a held button does not turn again";
}

TEST(HeadlessRun, LineClearEmptiesTheRowThenCollapses) {
    // A well with a gap in row 1 column 6 that the first J fills; Down locks it
    // in its first resting frame (frame 102), so it is written in frame 103.
    std::map<uint32_t, PlayerState> after;
    std::map<uint32_t, std::string> row1, row2;
    std::map<uint32_t, int> actors;
    runFor("101 -\n1 down\n", 150, 0, [&] {
        // In frame 100, before the spawn, row 1 is filled except column 6 and row 2 keeps only its
        // two edge cells. The J then completes row 1 and adds columns 4 to 6 to row 2.
        if (theGame.loopCounter == 100) kovatest::setRows(theGame.players[0], 1, {"XXXXX.XXXX", "X........X"});
        after[theGame.loopCounter] = theGame.players[0];
        row1[theGame.loopCounter] = rowText(theGame.players[0], 1);
        row2[theGame.loopCounter] = rowText(theGame.players[0], 2);
        // liveActorCount counts the live actors in the pool; particles from the cleared row must
        // appear in frame 103.
        actors[theGame.loopCounter] = liveActorCount(theGame.actorPool);
    });
    EXPECT_EQ(after[102].phase, PhaseLock);
    EXPECT_EQ(row1[103], "..........") << "the full row is emptied in the lock frame";
    EXPECT_EQ(row2[103], "X..XXX...X") << "the rows above still hang";
    EXPECT_EQ(after[103].phase, PhaseClear);
    // Bit 1 of clearedRows, value 0x2, marks row 1 as cleared.
    EXPECT_EQ(after[103].clearedRows, 0x2u);
    EXPECT_EQ(after[103].level, 1);
    // Single at level 0 -> 1: (q 1 + soft drop 1) x combo 1 x 1 row, + level/2
    // rounded up 1, + 7 x (lock delay 30 - 1 active frame) = 206.
    EXPECT_EQ(after[103].score, 206u);
    EXPECT_GT(actors[103], 0) << "the cleared row bursts into particles";
    // The row stays empty from frame 103 through frame 142, which is 40 frames.
    EXPECT_EQ(row1[142], "..........") << "40 frames of line-clear delay";
    EXPECT_EQ(after[142].phase, PhaseClear);
    EXPECT_EQ(row1[143], "X..XXX...X") << "the row above falls into the gap";
    EXPECT_EQ(row2[143], "..........");
    EXPECT_EQ(after[143].phase, PhaseDelay);
    EXPECT_EQ(after[143].clearedRows, 0u);
}

TEST(HeadlessRun, TopOutEndsTheGameWithTheReport) {
    // The frame limit is far beyond 739, so game over ends the run first.
    HeadlessResult result = runFor("", 100000);
    EXPECT_EQ(result.end, RunEnd::GameOver);
    EXPECT_EQ(result.frames, 739u);
    ASSERT_TRUE(result.hasReport);
    EXPECT_TRUE(result.report == TopOutReport);
    const PlayerState& p = theGame.players[0];
    EXPECT_EQ(p.phase, PhaseSpawn) << "no PhaseFall frame follows a top-out";
    // After a top-out, GameOver must be set while PieceShown and ShadowShown are clear.
    EXPECT_EQ(p.state & (StateFlags::GameOver | StateFlags::PieceShown | StateFlags::ShadowShown), StateFlags::GameOver);
    EXPECT_EQ(p.level, 11);
    // The piece that could not enter is written over the stack at the entry place.
    int entryCells = 0;
    // Rows 18 to 21, columns 4 to 7, are the entry area. Each cell there with the flashing high
    // nibble and the low nibble of the current shape belongs to the piece that could not enter.
    for (int row = 18; row <= 21; ++row)
        for (int column = 4; column <= 7; ++column)
            if ((cellAt(p, row, column).colour & 0xF0) == 0xA0 && (cellAt(p, row, column).colour & 0x0F) == p.pieceShape)
                ++entryCells;
    EXPECT_EQ(entryCells, 4);
}

TEST(HeadlessRun, PicturesTheWells) {
    // Frame 2 shows what frame 1 queued: the wells, the next piece, READY.
    runFor("", 2);
    // The top and bottom edges of player 0's well span screen columns 2 to 23 on rows 6 and 47:
    // two corners and 20 horizontal bars.
    EXPECT_EQ(screenText(6, 2, 22), u"╔" + std::u16string(20, u'═') + u"╗");
    EXPECT_EQ(screenText(47, 2, 22), u"╚" + std::u16string(20, u'═') + u"╝");
    EXPECT_EQ(screenText(6, 42, 22), u"╔" + std::u16string(20, u'═') + u"╗") << "player 1's well";
    // The side bars stand on screen columns 2 and 23 for each row from 7 to 46.
    for (int row = 7; row <= 46; ++row) {
        EXPECT_EQ(theGame.cellBuffer[row * ScreenCols + 2].ch, u'║') << "row " << row;
        EXPECT_EQ(theGame.cellBuffer[row * ScreenCols + 23].ch, u'║') << "row " << row;
    }
    EXPECT_EQ(attrAt(6, 2), 0x7F) << "white on grey frame";
    // The inside of the well is screen columns 3 to 22, which are 20 shade cells.
    EXPECT_EQ(screenText(30, 3, 20), std::u16string(20, u'░'));
    EXPECT_EQ(attrAt(30, 3), 0x08) << "dark well background";
    EXPECT_EQ(theGame.cellBuffer[30 * ScreenCols + 30].ch, u'░');
    EXPECT_EQ(attrAt(30, 30), 0x03) << "screen background between the wells";

    // READY takes screen columns 8 to 16 of row 19, and the background shade shows through between
    // its letters.
    EXPECT_EQ(screenText(19, 8, 9), u"R░E░A░D░Y") << "the spaces of the text are transparent";
    EXPECT_EQ(attrAt(19, 8), 0x07);

    // Seed 0 shows a J next, bright blue, above the well: box rows 1 and 2 at
    // screen rows 2 to 5, box column c at screen columns 9 + 2c and 10 + 2c.
    const char* next[4] = {"XXXXXX", "XXXXXX", "....XX", "....XX"};
    // Block cells of the next box are spaces with attr 0x90. Every other cell keeps the screen
    // background ░ with attr 0x03.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c) {
            bool block = next[r][c] == 'X';
            EXPECT_EQ(attrAt(2 + r, 9 + c), block ? 0x90 : 0x03) << "row " << 2 + r << " column " << 9 + c;
            EXPECT_EQ(theGame.cellBuffer[(2 + r) * ScreenCols + 9 + c].ch, block ? u' ' : u'░');
        }

    // Each runFor starts a new game, so this looks at frame 20 of a fresh run rather than
    // continuing the run before.
    runFor("", 20);
    EXPECT_EQ(screenText(25, 8, 9), u"R░E░A░D░Y") << "READY holds 45 eighths lower";
    runFor("", 52);
    // In frame 52, GO stands on row 19 at screen columns 11 to 13.
    EXPECT_EQ(screenText(19, 11, 3), u"G░O");
    EXPECT_EQ(screenText(25, 8, 9), std::u16string(9, u'░')) << "READY is gone";
}

TEST(HeadlessRun, PicturesLockedBlocksWithOutlines) {
    // The first J locks in frame 132 at rows 1 and 2, columns 4 to 6; it is
    // drawn white in the flushes of frames 133 and 134, then outlined in blue.
    runFor("", 133);
    // Well row 2, column 4 maps to screen row 47 - 4 = 43 and screen column 2*4 + 1 = 9.
    EXPECT_EQ(attrAt(43, 9), 0xF0) << "flashing";
    runFor("", 135);
    // Well column i is screen column 2i + 1, well row k screen row 47 - 2k.
    EXPECT_EQ(screenText(43, 9, 6), u"┌────┐");
    EXPECT_EQ(screenText(44, 9, 6), u"└─── │");
    EXPECT_EQ(screenText(45, 13, 2), u"││");
    EXPECT_EQ(screenText(46, 13, 2), u"││");
    EXPECT_EQ(attrAt(43, 9), 0x10) << "J blocks settle in dark blue";
    EXPECT_EQ(attrAt(46, 14), 0x10);
    // Well columns 4 and 5 of row 1 are empty, so screen columns 9 to 12 of row 45 keep the shade.
    EXPECT_EQ(screenText(45, 9, 4), u"░░░░") << "nothing under the arm of the J";
}

using HeadlessOutput = kovatest::TempDirTest;

TEST_F(HeadlessOutput, TracesPlayerZeroEveryFrame) {
    HeadlessSettings settings;
    settings.trace = true;
    settings.frames = 103;
    // The script idles for 100 frames and then holds Left for 3, and the frame limit stops the run
    // at frame 103.
    std::string text = outputOf(replayOf("100 -\n3 left\n"), settings);
    std::vector<Json> lines;
    // Each line is cut at its newline and must parse as JSON alone; a last line without a newline
    // fails the test.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "every line ends with a newline";
        lines.emplace_back();
        ASSERT_TRUE(parseJson(std::string_view(text).substr(start, end - start), lines.back()));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 103u);
    for (size_t k = 0; k < lines.size(); ++k) EXPECT_EQ(lines[k]["frame"].get<int64_t>(), static_cast<int64_t>(k + 1));
    const Json& last = lines.back();
    const PlayerState& p = theGame.players[0];
    // col, row, lockTimer, shiftCounter and combo are fixed numbers for this script. The other
    // values are read back from the game after the run.
    const std::map<std::string, int64_t> values = {
        {"phase", p.phase},         {"level", p.level},
        {"score", p.score},         {"pieceShape", p.pieceShape},
        {"nextShape", p.nextShape}, {"rotation", p.rotation},
        {"col", 4},                 {"row", 3},
        {"lockTimer", 28},          {"shiftCounter", 2},
        {"state", p.state},         {"combo", 1},
        {"grade", p.grade},         {"internalGrade", p.internalGrade},
        {"gradePoints", p.gradePoints},
    };
    for (const auto& [key, value] : values) EXPECT_EQ(last[key].get<int64_t>(), value) << key;
    ASSERT_EQ(last["clock"].size(), 3u);
    EXPECT_EQ(last["clock"][2].get<int64_t>(), 3);
    // Each trace line holds exactly the listed keys plus frame and clock.
    EXPECT_EQ(last.size(), values.size() + 2);
}

TEST_F(HeadlessOutput, DumpsTheWholeStateOnOneLine) {
    HeadlessSettings settings;
    settings.dump = true;
    std::string text = outputOf(replayOf("1000 -\n"), settings);
    ASSERT_FALSE(text.empty());
    // The only newline is the last character, so the whole dump is one line.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";
    Json dump;
    ASSERT_TRUE(parseJson(text, dump));
    EXPECT_EQ(dump["frames"].get<int64_t>(), 739);
    EXPECT_EQ(dump["end"].get<std::string>(), "gameover");
    EXPECT_EQ(dump["report"].get<std::string>(),
              "Grade:\t\t 9\nLevel:\t\t11\nScore:\t\t0\nTime:\t\t00:10:63\nMedal AllClear:\tNone\n"
              "Medal SectionTime:\tNone\nMedal SKill:\tNone\nMedal REcovery:\tNone\nMedal ROtate:\tNone\n"
              "Medal COmbo:\tNone");
    EXPECT_EQ(dump["startTick"].get<int64_t>(), 0);
    EXPECT_EQ(dump["effectRngState"].get<int64_t>(), theGame.effectRngState);
    EXPECT_EQ(dump["stepMode"].get<int64_t>(), 0);
    ASSERT_EQ(dump["sectionTimeLimit"].size(), 10u);
    EXPECT_EQ(dump["sectionTimeLimit"][9].get<int64_t>(), 5400);
    EXPECT_EQ(dump["liveActors"].get<int64_t>(), 0);

    const Json& player = dump["player"];
    for (const char* key :
         {"state", "mode", "phase", "phaseTimer", "introStep", "introY", "level", "score", "combo", "prevCombo",
          "grade", "internalGrade", "gradePoints", "gradeDecayTimer", "comboChain", "section", "sectionTimes",
          "sectionStartClock", "clock", "medalAllClear", "medalSectionTime", "medalSkill", "medalRecovery",
          "medalRotate", "medalCombo", "medalFlags", "quadCount", "recoveryCount", "rotateStage", "rotateSum",
          "rotatePieces", "rotationCount", "activeFrames", "filledCells", "lockTimer", "lockDelay", "shiftCounter",
          "pieceShape", "nextShape", "rotation", "posX", "posY", "history", "rngState", "clearedRows",
          "downReleased", "softDropFrames", "dropRows"})
        EXPECT_TRUE(player.contains(key)) << key;
    EXPECT_EQ(player["mode"].get<int64_t>(), 0x22);
    EXPECT_EQ(player["level"].get<int64_t>(), 11);
    EXPECT_EQ(player["posX"].get<int64_t>(), 0x40000);
    // 0x15FFFF has integer part 0x15, which is 21, and fraction 0xFFFF.
    EXPECT_EQ(player["posY"].get<int64_t>(), 0x15FFFF);
    EXPECT_EQ(player["rngState"].get<int64_t>(), theGame.players[0].rngState);
    ASSERT_EQ(player["sectionTimes"].size(), 10u);
    EXPECT_EQ(player["sectionTimes"][0].size(), 3u);
    // The third clock field counts frames: 10 seconds and 38 frames, which the report shows as 63
    // hundredths.
    EXPECT_EQ(player["clock"][1].get<int64_t>(), 10);
    EXPECT_EQ(player["clock"][2].get<int64_t>(), 38);
    ASSERT_EQ(player["history"].size(), 4u);
    EXPECT_EQ(player["history"][0].get<int64_t>(), theGame.players[0].history[0]);

    const Json& well = dump["well"];
    // The well is 22 rows by 12 columns, walls included, with row 0 first.
    ASSERT_EQ(well.size(), 22u);
    for (const Json& row : well) ASSERT_EQ(row.size(), 12u);
    for (int c = 0; c < 12; ++c) EXPECT_EQ(well[0][c].get<int64_t>(), 1) << "the floor comes first";
    EXPECT_EQ(well[21][0].get<int64_t>(), 1);
    EXPECT_EQ(well[1][6].get<int64_t>(), cellAt(theGame.players[0], 1, 6).colour);

    const Json& screen = dump["screen"];
    const Json& attrs = dump["attrs"];
    ASSERT_EQ(screen.size(), 50u);
    ASSERT_EQ(attrs.size(), 50u);
    for (int row = 0; row < 50; ++row) {
        // Each screen row is a UTF-8 string of 80 characters. Each attrs row holds 160 lowercase
        // hex digits, two per cell.
        EXPECT_EQ(kovatest::utf8Length(screen[row].get<std::string>()), 80u) << "row " << row;
        ASSERT_EQ(attrs[row].get<std::string>().size(), 160u) << "row " << row;
        EXPECT_EQ(attrs[row].get<std::string>().find_first_not_of("0123456789abcdef"), std::string::npos) << "row " << row;
    }
    EXPECT_EQ(screen[6].get<std::string>().substr(0, 9), "\xE2\x96\x91\xE2\x96\x91\xE2\x95\x94") << "░░╔ in UTF-8";
    // Columns 0 and 1 have attr 03, the screen background, and column 2 has 7f, the frame corner,
    // which matches the checks in PicturesTheWells.
    EXPECT_EQ(attrs[6].get<std::string>().substr(0, 6), "03037f");
}

TEST_F(HeadlessOutput, SaysHowTheRunEndedWithoutFlags) {
    // With no flags, the run prints one line naming how it ended and after how many frames, with
    // "frame" singular for a count of 1.
    EXPECT_EQ(outputOf(replayOf("250 -\n"), HeadlessSettings{}), "kova: run ended by script after 250 frames\n");
    EXPECT_EQ(outputOf(replayOf(""), HeadlessSettings{}), "kova: run ended by script after 1 frame\n");
    EXPECT_EQ(outputOf(replayOf("3 -\n1 esc\n"), HeadlessSettings{}), "kova: run ended by quit after 4 frames\n");
    HeadlessSettings frames;
    frames.frames = 10;
    EXPECT_EQ(outputOf(replayOf(""), frames), "kova: run ended by frames after 10 frames\n");
    // A game over prints the report followed by a newline, instead of the end line.
    EXPECT_EQ(outputOf(replayOf("1000 -\n"), HeadlessSettings{}),
              "Grade:\t\t 9\nLevel:\t\t11\nScore:\t\t0\nTime:\t\t00:10:63\nMedal AllClear:\tNone\n"
              "Medal SectionTime:\tNone\nMedal SKill:\tNone\nMedal REcovery:\tNone\nMedal ROtate:\tNone\n"
              "Medal COmbo:\tNone\n");
}

TEST_F(HeadlessOutput, CommandLineSeedWinsOverTheFile) {
    struct Case {
        const char* body;
        std::optional<uint32_t> option;
        uint32_t startTick;
    };
    // A seed written in hex in the file is accepted, an option given on the command line overrides
    // the file, and the full 32-bit range reaches startTick.
    const std::vector<Case> cases = {
        {"", std::nullopt, 0},
        {"seed 0x7\n", std::nullopt, 7},
        {"seed 7\n", 9u, 9},
        {"", 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        Options options;
        options.mode = Options::Mode::Headless;
        // write stores the file in the test's temporary directory and returns its path. The replay
        // ends with three idle frames.
        options.headlessFile = write("seed.txt", std::string("kova-replay 1\n") + c.body + "3 -\n");
        options.seed = c.option;
        options.dump = true;
        std::FILE* out = std::tmpfile();
        EXPECT_EQ(runHeadless(options, out, stderr), 0) << c.body;
        std::rewind(out);
        char text[256] = {};
        (void)!std::fread(text, 1, sizeof text - 1, out);
        std::fclose(out);
        // The dump is searched for the startTick key, its value and the comma that follows.
        EXPECT_NE(std::string(text).find("\"startTick\":" + std::to_string(c.startTick) + ","), std::string::npos)
            << c.body;
    }
}

TEST_F(HeadlessOutput, BadFileFailsWithExitCodeTwoAndOneLine) {
    Options options;
    options.mode = Options::Mode::Headless;
    options.headlessFile = write("bad.txt", "kova-replay 1\n5 -\n5 jump\n");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(runHeadless(options, out, err), 2);
    // An output position of 0 shows that nothing was written to standard output.
    EXPECT_EQ(std::ftell(out), 0) << "nothing on standard output";
    std::rewind(err);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
    EXPECT_EQ(std::string(line), "kova: " + options.headlessFile +
                                     ":3: unknown key 'jump' (keys: left right up down a s d enter esc f3 f4)\n");
    // After the error line, the stream must be at its end, so there is exactly one line.
    EXPECT_EQ(std::fgetc(err), EOF);
    std::fclose(out);
    std::fclose(err);
}

}  // namespace

// kova_autoplay: plays a whole game on the real core with a small placement
// search, and writes the "kova-replay 1" file it played.
//
//   kova_autoplay --seed N --out FILE [--frames N]
//
// Run by hand and by tools/bench (when the long game is missing) to make a
// long replay. Exit status 0 when the file was written (3 when the game topped
// out), 1 when it could not be, 2 for a bad command line.
//
// Design decisions:
// - No rule of the game lives here. A placement is tried by copying the Game
//   value and playing the real game on the copy, frame by frame, until the
//   piece has locked and its rows have fallen; the copy then shows the well.
// - A placement is a target: the rotation the piece ends in and how many
//   columns it moves from where it enters. Each frame's buttons are chosen
//   from what the copy shows (rotation, column, phase), so kicks, walls, the
//   stack and the lock delay act on the trial exactly as in play.
// - The buttons suit maximum gravity: a turn key held while the piece enters
//   turns it, a direction held through the delay charges the auto-repeat (the
//   piece then slides a column every frame), Down alone locks it where it is.
// - Targets further out in one direction are tried until one is not reached:
//   what stopped it stops every target beyond.
// - Two pieces deep: the best few placements of this piece, by their own
//   rating, are each followed by every placement of the next piece.
// - The chosen frames are played on the real game, which must end where its
//   copy did, and the written file is run through the replay runner, which
//   must reach the ending on the same frame.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/report_tables.h"
#include "core/field/field.h"
#include "core/step/game.h"
#include "host/headless/runner.h"
#include "host/replay.h"

namespace {

constexpr uint32_t EndingTail = 60;  // idle frames after the ending by default
constexpr size_t BeamWidth = 8;  // placements of this piece followed by the next piece
constexpr size_t TrialFrameLimit = 2000;  // a trial's frames; more means the steering is lost

const PlayerState& player0(const Game& game) { return game.players[0]; }
int16_t pieceColumn(const PlayerState& player) { return fixedInt(player.posX); }
bool gameEnded(const Game& game) { return player0(game).phase == PhaseEnding; }

void stepFrame(Game& game, ButtonBits keys) {
    const ButtonBits raw[2] = {keys, 0};
    stepGame(game, raw, Picture::Skip);
}

// ---------------------------------------------------------------- steering

struct Target {
    uint8_t rotation;
    int8_t shift;  // columns from where the piece enters, right positive
};

struct Steering {
    Target target;
    bool entered = false;
    int16_t entryColumn = 0;
    ButtonBits last = 0;  // held in the frame before: a key held again is no new press
};

// Held until the piece enters: the turn it enters with, and the direction whose
// auto-repeat charges meanwhile.
ButtonBits entryKeys(Target target) {
    ButtonBits keys = 0;
    if (target.rotation == 1 || target.rotation == 2) keys |= BtnA;
    if (target.rotation == 3) keys |= BtnS;
    if (target.shift < 0) keys |= BtnLeft;
    if (target.shift > 0) keys |= BtnRight;
    return keys;
}

// A new press turning toward `goal`; none when the key must be released first.
ButtonBits turnKeys(uint8_t rotation, uint8_t goal, ButtonBits last) {
    const int delta = (goal - rotation) & 3;
    if (delta == 0) return 0;
    if (delta == 3) return (last & BtnS) ? 0 : BtnS;
    // A and D turn the same way, so alternating them is a new press every frame.
    return (last & BtnA) ? BtnD : BtnA;
}

// The buttons of the coming frame, from what the game shows now.
ButtonBits steer(Steering& steering, const PlayerState& player) {
    ButtonBits keys = entryKeys(steering.target);
    if (player.phase == PhaseFall) {
        if (!steering.entered) steering.entryColumn = pieceColumn(player);
        steering.entered = true;
        const int goal = steering.entryColumn + steering.target.shift;
        const int column = pieceColumn(player);
        const ButtonBits direction = column < goal ? BtnRight : column > goal ? BtnLeft : 0;
        const bool placed = direction == 0 && player.rotation == steering.target.rotation;
        keys = placed ? BtnDown : turnKeys(player.rotation, steering.target.rotation, steering.last) | direction;
    }
    steering.last = keys;
    return keys;
}

bool reachedTarget(const Steering& steering, const PlayerState& player) {
    return steering.entered && player.rotation == steering.target.rotation &&
           pieceColumn(player) == steering.entryColumn + steering.target.shift;
}

// ---------------------------------------------------------------- the well

constexpr int FirstColumn = 1;
constexpr int LastColumn = WellCols - 2;
constexpr int TopRow = WellRows - 2;  // highest row that can be full
constexpr uint16_t PlayColumns = ((1u << (LastColumn + 1)) - 1) & ~((1u << FirstColumn) - 1);

// Occupied cells, a bit per column; the walls and the floor count as filled.
struct Well {
    uint16_t rows[WellRows];
    bool operator==(const Well&) const = default;
};

Well wellOf(const PlayerState& player) {
    Well well{};
    for (int row = 0; row < WellRows; ++row)
        for (int column = 0; column < WellCols; ++column)
            if (isOccupied(cellAt(player, row, column))) well.rows[row] |= static_cast<uint16_t>(1u << column);
    return well;
}

bool filled(const Well& well, int row, int column) { return (well.rows[row] >> column) & 1; }

// What one lock did, read from the well before it and the game just after it
// (cleared rows emptied, not yet fallen).
struct LockFacts {
    int lines = 0;
    int ownCells = 0;  // cells of the piece itself in the cleared rows
    int top = -1;  // rows the piece covers
    int bottom = WellRows;
};

LockFacts lockFacts(const Well& before, const PlayerState& after) {
    const uint32_t cleared = after.phase == PhaseClear ? after.clearedRows : 0;
    const Well now = wellOf(after);
    LockFacts facts;
    facts.lines = std::popcount(cleared);
    for (int row = 0; row < WellRows; ++row) {
        const bool gone = (cleared >> row) & 1;
        // A cleared row was full only with the piece: its empty cells before are the piece's.
        const uint16_t added = (gone ? PlayColumns : now.rows[row]) & ~before.rows[row];
        if (added == 0) continue;
        if (gone) facts.ownCells += std::popcount(added);
        facts.top = std::max(facts.top, row);
        facts.bottom = std::min(facts.bottom, row);
    }
    return facts;
}

// Features of the well that the rating weighs.
struct Surface {
    int rowTransitions = 0;  // filled/empty changes along each row, walls counting as filled
    int columnTransitions = 0;  // the same up each column, from the floor
    int holes = 0;  // empty cells under a filled one
    int wells = 0;  // depth sums of one-wide wells (1 + 2 + ... per well)
    int highest = 0;  // top row of the stack
};

Surface surfaceOf(const Well& well) {
    Surface s;
    for (int row = 1; row <= TopRow; ++row)
        for (int column = FirstColumn; column <= LastColumn + 1; ++column)
            s.rowTransitions += filled(well, row, column) != filled(well, row, column - 1);
    for (int column = FirstColumn; column <= LastColumn; ++column) {
        bool covered = false;
        int depth = 0;
        for (int row = WellRows - 1; row >= 1; --row) {
            const bool here = filled(well, row, column);
            s.columnTransitions += here != filled(well, row - 1, column);
            if (here && !covered) s.highest = std::max(s.highest, row);
            covered = covered || here;
            if (!here && covered) ++s.holes;
            const bool walled = !here && filled(well, row, column - 1) && filled(well, row, column + 1);
            depth = walled ? depth + 1 : 0;
            s.wells += depth;
        }
    }
    return s;
}

double rateSurface(const Well& well) {
    const Surface s = surfaceOf(well);
    // A stack near the entry rows is fatal at 20 rows per frame.
    const double danger = std::max(0, s.highest - 12);
    return -3.2178882868487753 * s.rowTransitions - 9.348695305445199 * s.columnTransitions -
           7.899265427351652 * s.holes - 3.3855972247263626 * s.wells - 10.0 * danger * danger;
}

// What placing the piece itself is worth: low landing, own cells cleared.
double ratePlacement(const LockFacts& facts) {
    return -4.500158825082766 * (facts.top + facts.bottom) / 2.0 + 3.4181268101392694 * facts.lines * facts.ownCells;
}

// ---------------------------------------------------------------- trials

constexpr double Fatal = -1e9;
constexpr double Won = 1e9;

// Trials come and go by the thousand: their games go back to a spare list, as
// the allocator would hand a freed game's pages back to the system and fault
// them in again for the next (three times the run time).
std::vector<Game*> spareGames;

struct ReturnGame {
    void operator()(Game* game) const { spareGames.push_back(game); }
};
using GameCopy = std::unique_ptr<Game, ReturnGame>;

GameCopy copyOf(const Game& from) {
    if (spareGames.empty()) return GameCopy(new Game(from));
    Game* game = spareGames.back();
    spareGames.pop_back();
    *game = from;
    return GameCopy(game);
}

// One placement played out on a copy of the game.
struct Trial {
    GameCopy game;  // the piece locked, its rows fallen
    std::vector<ButtonBits> keys;  // the frames from the copy's start to there
    bool reached = false;
    bool locked = false;  // false: topped out, or the frame limit cut it short
    double placement = 0;
    Well well{};
};

// Runs the game with no keys while the lock and the line clear finish.
void settle(Trial& trial, const Well& before) {
    Game& game = *trial.game;
    stepFrame(game, 0);  // the lock frame: the piece joins the well, full rows empty
    trial.keys.push_back(0);
    trial.placement = ratePlacement(lockFacts(before, player0(game)));
    while (player0(game).phase == PhaseClear) {
        stepFrame(game, 0);
        trial.keys.push_back(0);
    }
    trial.well = wellOf(player0(game));
    trial.locked = true;
}

// Steers the coming piece toward `target` on a copy of `from` until it locks.
Trial tryTarget(const Game& from, Target target) {
    Trial trial;
    trial.game = copyOf(from);
    Game& game = *trial.game;
    Steering steering{target};
    while (!gameOver(game) && !(steering.entered && player0(game).phase != PhaseFall)) {
        if (trial.keys.size() >= TrialFrameLimit) return trial;
        const ButtonBits keys = steer(steering, player0(game));
        stepFrame(game, keys);
        trial.keys.push_back(keys);
    }
    trial.reached = reachedTarget(steering, player0(game));
    if (!gameOver(game)) settle(trial, wellOf(player0(from)));
    return trial;
}

// The game after the trial, without its next piece.
double rateOutcome(const Trial& trial) {
    const Game& game = *trial.game;
    if (!trial.locked) return Fatal;
    if (gameEnded(game)) return Won;
    return rateSurface(trial.well);
}

double rateAlone(const Trial& trial) { return trial.placement + rateOutcome(trial); }

void keepIfNew(std::vector<Trial>& trials, Trial trial) {
    for (const Trial& kept : trials)
        if (kept.well == trial.well) return;
    trials.push_back(std::move(trial));
}

// Every distinct placement of the coming piece, each on its own copy.
std::vector<Trial> placements(const Game& from) {
    std::vector<Trial> trials;
    for (uint8_t rotation = 0; rotation < 4; ++rotation) {
        keepIfNew(trials, tryTarget(from, Target{rotation, 0}));
        for (int direction : {-1, 1})
            for (int distance = 1; distance < WellCols; ++distance) {
                Trial trial = tryTarget(from, Target{rotation, static_cast<int8_t>(direction * distance)});
                const bool further = trial.reached;
                keepIfNew(trials, std::move(trial));
                if (!further) break;
            }
    }
    return trials;
}

// The best the next piece can do from the game a trial left.
double bestFollowUp(const Trial& trial) {
    const Game& game = *trial.game;
    if (!trial.locked || gameEnded(game)) return rateOutcome(trial);
    double best = Fatal + rateOutcome(trial);
    for (const Trial& next : placements(game))
        best = std::max(best, rateAlone(next));
    return best;
}

// The placement of the coming piece, looking at the piece after it too.
Trial choosePlacement(const Game& game) {
    std::vector<Trial> trials = placements(game);
    std::stable_sort(trials.begin(), trials.end(),
                     [](const Trial& a, const Trial& b) { return rateAlone(a) > rateAlone(b); });
    size_t best = 0;
    double bestRating = Fatal * 2;
    for (size_t i = 0; i < std::min(trials.size(), BeamWidth); ++i) {
        const double rating = trials[i].placement + bestFollowUp(trials[i]);
        if (rating > bestRating) {
            bestRating = rating;
            best = i;
        }
    }
    return std::move(trials[best]);
}

// ---------------------------------------------------------------- the game

enum class GameEnd { Ending, GameOver, Frames, Diverged };

// The real game stands where the trial's copy stood.
bool sameOutcome(const Game& game, const Game& copy) {
    const PlayerState& a = player0(game);
    const PlayerState& b = player0(copy);
    return game.loopCounter == copy.loopCounter && a.phase == b.phase && a.level == b.level && a.score == b.score &&
           a.rngState == b.rngState && wellOf(a) == wellOf(b);
}

struct Play {
    std::vector<ButtonBits> keys;  // keys of frame 1, 2, ...
    int pieces = 0;
};

// Plays the chosen frames of each piece on the real game until it ends.
GameEnd playGame(Game& game, uint64_t frameLimit, Play& play) {
    for (;;) {
        if (gameEnded(game)) return GameEnd::Ending;
        if (gameOver(game)) return GameEnd::GameOver;
        if (game.loopCounter >= frameLimit) return GameEnd::Frames;
        const Trial chosen = choosePlacement(game);
        for (ButtonBits keys : chosen.keys) {
            if (game.loopCounter >= frameLimit) return GameEnd::Frames;
            stepFrame(game, keys);
            play.keys.push_back(keys);
        }
        if (!sameOutcome(game, *chosen.game)) return GameEnd::Diverged;
        ++play.pieces;
    }
}

// ---------------------------------------------------------------- output

std::string replayText(uint32_t seed, const std::vector<ButtonBits>& keys, const std::string& comment) {
    std::string text = comment + formatReplayHeader(seed);
    ReplayRun run{0, FrameInput{}};
    for (ButtonBits held : keys) {
        FrameInput input{};
        input.keys = held;
        if (extendRun(run, input)) continue;
        if (run.count > 0) text += formatReplayRun(run);
        run = ReplayRun{1, input};
    }
    if (run.count > 0) text += formatReplayRun(run);
    return text;
}

// The replay runner on the text: the frame where the ending starts (0 when never).
uint32_t endingFrameOfReplay(const std::string& text, uint32_t seed) {
    Replay replay;
    std::string error;
    if (!parseReplay(text, "autoplay", replay, error)) return 0;
    HeadlessSettings settings;
    settings.seed = seed;
    uint32_t ending = 0;
    settings.afterFrame = [&ending](const Game& game) {
        if (ending == 0 && gameEnded(game)) ending = game.loopCounter;
    };
    auto game = std::make_unique<Game>();
    runReplay(replay, settings, *game);
    return ending;
}

bool writeFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && ok;
}

std::string gradeName(uint16_t grade) {
    std::string name;
    for (char16_t ch : gradeNames[std::min<uint16_t>(grade, 19)])
        if (ch != u' ') name += static_cast<char>(ch);
    return name;
}

const char* endName(GameEnd end) {
    switch (end) {
    case GameEnd::Ending: return "ending";
    case GameEnd::GameOver: return "gameover";
    case GameEnd::Frames: return "frames";
    case GameEnd::Diverged: return "diverged";
    }
    return "unknown";
}

// ---------------------------------------------------------------- command line

struct Settings {
    uint32_t seed = 0;
    std::string out;
    std::optional<uint64_t> frames;
};

int usage(const char* problem) {
    if (problem != nullptr) std::fprintf(stderr, "kova_autoplay: %s\n", problem);
    std::fprintf(stderr, "usage: kova_autoplay --seed N --out FILE [--frames N]\n");
    return 2;
}

// One option and its value; false with `problem` set when it is wrong.
bool parseOption(std::string_view name, std::string_view value, Settings& settings, const char*& problem) {
    uint64_t number = 0;
    if (name == "--seed") {
        if (!parseNumber(value, true, 0xFFFFFFFFu, number)) problem = "--seed takes a number from 0 to 4294967295";
        settings.seed = static_cast<uint32_t>(number);
    } else if (name == "--frames") {
        if (!parseNumber(value, false, MaxReplayFrames, number) || number == 0)
            problem = "--frames takes a positive number";
        settings.frames = number;
    } else if (name == "--out") {
        settings.out = value;
    } else {
        problem = "unknown option";
    }
    return problem == nullptr;
}

bool parseArguments(int argc, char** argv, Settings& settings, const char*& problem) {
    bool hasSeed = false;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) {
            problem = "an option lacks its value";
            return false;
        }
        if (!parseOption(argv[i], argv[i + 1], settings, problem)) return false;
        hasSeed = hasSeed || std::string_view(argv[i]) == "--seed";
    }
    if (!hasSeed || settings.out.empty()) problem = "--seed and --out are needed";
    return problem == nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    const char* problem = nullptr;
    if (!parseArguments(argc, argv, settings, problem)) return usage(problem);

    auto game = std::make_unique<Game>();
    startGame(*game, settings.seed);
    Play play;
    const GameEnd end = playGame(*game, settings.frames.value_or(MaxReplayFrames), play);
    if (end == GameEnd::Diverged) {
        std::fprintf(stderr, "kova_autoplay: the game left the path its copy took, at frame %u\n", game->loopCounter);
        return 1;
    }

    const uint32_t played = game->loopCounter;
    std::vector<ButtonBits> keys = play.keys;
    const uint64_t total = settings.frames.value_or(end == GameEnd::Ending ? played + EndingTail : played);
    if (end == GameEnd::Ending) keys.resize(std::max<uint64_t>(total, played), 0);

    const PlayerState& p = player0(*game);
    std::string comment = "# KOVA long game, played by kova_autoplay --seed " + std::to_string(settings.seed) +
                          " --frames " + std::to_string(keys.size()) + "\n# " + endName(end) + " at frame " +
                          std::to_string(played) + ", level " + std::to_string(p.level) + ", score " +
                          std::to_string(p.score) + ", grade " + gradeName(p.grade) + "\n";
    const std::string text = replayText(settings.seed, keys, comment);
    if (end == GameEnd::Ending && endingFrameOfReplay(text, settings.seed) != played) {
        std::fprintf(stderr, "kova_autoplay: the replay does not reach the ending at frame %u\n", played);
        return 1;
    }
    if (!writeFile(settings.out, text)) {
        std::fprintf(stderr, "kova_autoplay: cannot write %s: %s\n", settings.out.c_str(), std::strerror(errno));
        return 1;
    }
    std::fprintf(stderr,
                 "kova_autoplay: seed %u: %zu frames, %s at frame %u, level %u, score %u, grade %s (%u), "
                 "medals AC%u ST%u SK%u RE%u RO%u CO%u, clock %u:%02u:%02u, pieces %d\n",
                 settings.seed, keys.size(), endName(end), played, unsigned(p.level), p.score,
                 gradeName(p.grade).c_str(), unsigned(p.grade), unsigned(p.medalAllClear), unsigned(p.medalSectionTime),
                 unsigned(p.medalSkill), unsigned(p.medalRecovery), unsigned(p.medalRotate), unsigned(p.medalCombo),
                 unsigned(p.clock.minutes), unsigned(p.clock.seconds), unsigned(p.clock.frames), play.pieces);
    return end == GameEnd::GameOver ? 3 : 0;
}

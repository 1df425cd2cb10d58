// kova_autoplay: plays a whole game through the real core, frame by frame, with
// a small placement search, and writes the "kova-replay 1" file it played.
//
//   kova_autoplay --seed N --out FILE [--frames N]
//
// Exit status 0 when the file was written (3 when the game topped out), 1 when
// it could not be, 2 for a bad command line.
//
// Each piece is planned in the frame before it enters, knowing it and the piece
// after it (drawn ahead on a copy of the player's generator). The search walks
// every frame-by-frame path the piece can take at 20 rows per frame: a turn and
// a column step per frame, each on a new press, sliding along the stack, with
// the real collides/tryRotate/dropTarget on a copy of the well. Each reachable
// resting place is rated (landing height, own cells cleared, row and column
// transitions, holes, wells, a stack near the entry), looking one piece ahead;
// Down alone then locks the piece. The plan is checked against the game after
// every frame and made again if the two ever differ.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/report_tables.h"
#include "data/shapes.h"
#include "data/timing.h"
#include "field/field.h"
#include "game/globals.h"
#include "host/console_host.h"
#include "host/frame_loop.h"
#include "host/headless/headless_platform.h"
#include "host/replay.h"
#include "piece/piece.h"

namespace {

constexpr int32_t MaxGravity = 0x140000;  // 20 rows per frame
constexpr int16_t EntryRow = 21;
constexpr int16_t EntryColumn = 4;
constexpr int TopRow = WellRows - 2;  // highest row that can be full
constexpr int FirstColumn = 1;
constexpr int LastColumn = WellCols - 2;
constexpr int PlayColumns = LastColumn - FirstColumn + 1;
constexpr uint8_t TurnLeftKeys = BtnA | BtnD;
constexpr uint8_t TurnKeys = BtnA | BtnD | BtnS;
constexpr uint32_t EndingTail = 60;  // idle frames after the ending by default

using Board = std::array<FieldCell, WellCells>;

// ---------------------------------------------------------------- piece motion

// Where the planned piece rests after a frame, and what that frame held.
struct Motion {
    uint8_t rotation;
    int16_t column;
    int16_t row;
    int8_t lockTimer;
    uint8_t lastKeys;  // keys held in the frame just run: a key held again is no new press
};

// A copy of player 0 that tests one shape against `board`.
PlayerState probeFor(Board& board, uint8_t shape) {
    PlayerState probe = players[0];
    probe.cells = board.data();
    probe.pieceShape = shape;
    probe.pieceFlags = 0;
    return probe;
}

void putPiece(PlayerState& probe, const Motion& m) {
    probe.rotation = m.rotation;
    probe.posX = withInt(0, m.column);
    probe.posY = withInt(0xFFFF, m.row);
}

bool blocked(const PlayerState& probe, int row, int column, uint8_t rotation) {
    return collides(probe, static_cast<int16_t>(row), static_cast<int16_t>(column), rotation) != 0;
}

// The lock delay the next piece gets when it enters.
int8_t lockDelayAt(const PlayerState& player, int level) {
    if (player.mode & ModeFlags::Late) return 15;
    level = std::min(level, 999);
    if (level >= 500) return static_cast<int8_t>(lockDelayTable[level - 500]);
    return static_cast<int8_t>(player.lockDelay);
}

// The spawn frame with `keys` held: the entry turn (no kicks), the top-out
// test, the fall to the stack. None when the piece cannot enter.
std::optional<Motion> spawnMotion(PlayerState& probe, uint8_t keys, int8_t lockDelay) {
    Motion m{0, EntryColumn, EntryRow, lockDelay, keys};
    if (keys & TurnKeys) {
        uint8_t target = (keys & TurnLeftKeys) ? 1 : 3;
        if (!blocked(probe, EntryRow, EntryColumn, target)) m.rotation = target;
    }
    if (blocked(probe, EntryRow, EntryColumn, m.rotation)) return std::nullopt;
    putPiece(probe, m);
    m.row = fixedInt(dropTarget(probe, MaxGravity));
    return m;
}

bool turn(PlayerState& probe, Motion& m, int direction) {
    uint8_t target = static_cast<uint8_t>((m.rotation + direction) & 3);
    if (tryRotate(probe, m.row, m.column, target) != 0) return false;
    m.rotation = target;
    m.column = fixedInt(probe.posX);
    return true;
}

// One PhaseFall frame holding `keys`: turn, shift, gravity, lock count. None
// when the piece locks in it. Directions are only ever pressed anew here (no
// auto-repeat), and Down only alone.
std::optional<Motion> fallFrame(PlayerState& probe, Motion m, uint8_t keys, int8_t lockDelay) {
    const uint8_t pressed = keys & ~m.lastKeys;
    putPiece(probe, m);
    bool turned = (pressed & TurnLeftKeys) && turn(probe, m, 1);
    if (!turned && (pressed & BtnS)) turn(probe, m, -1);
    int step = (pressed & BtnRight) ? 1 : (pressed & BtnLeft) ? -1 : 0;
    if (step != 0 && !blocked(probe, m.row, m.column + step, m.rotation))
        m.column = static_cast<int16_t>(m.column + step);
    putPiece(probe, m);
    int16_t target = fixedInt(dropTarget(probe, MaxGravity));
    if (!blocked(probe, target, m.column, m.rotation)) {
        if (target < m.row) m.lockTimer = lockDelay;
        m.row = target;
    }
    if (blocked(probe, m.row - 1, m.column, m.rotation)) {
        if (m.lockTimer > 0) --m.lockTimer;
        if (keys == BtnDown) m.lockTimer = 0;
    }
    m.lastKeys = keys;
    if (m.lockTimer <= 0) return std::nullopt;
    return m;
}

// ---------------------------------------------------------------- path search

struct Node {
    Motion at;
    int parent;  // -1 for a root
    uint8_t keys;  // held in the frame that led here (the spawn frame for a spawn root)
    bool spawn;  // a root reached by a spawn frame, not the piece as it stands
};

// What a frame may hold after `last`: at most one turn and one column step,
// each a new press. Counter-clockwise alternates A and D so it can repeat.
int frameChoices(uint8_t last, uint8_t* choices) {
    const uint8_t turns[3] = {0, static_cast<uint8_t>((last & BtnA) ? BtnD : BtnA), BtnS};
    const uint8_t steps[3] = {0, BtnLeft, BtnRight};
    int count = 0;
    for (uint8_t t : turns) {
        if (t & last) continue;
        for (uint8_t s : steps) {
            if (s & last) continue;
            uint8_t keys = t | s;
            if (keys == 0 && last == 0) continue;  // waiting only burns lock delay
            choices[count++] = keys;
        }
    }
    return count;
}

int keyClass(uint8_t keys) {
    return ((keys & BtnA) ? 1 : 0) | ((keys & BtnD) ? 2 : 0) | ((keys & BtnS) ? 4 : 0) | ((keys & BtnLeft) ? 8 : 0) |
           ((keys & BtnRight) ? 16 : 0);
}

constexpr int SearchColumns = WellCols + 4;  // columns -2 to 13
constexpr int SearchRows = WellRows + 2;

size_t stateIndex(const Motion& m) {
    size_t index = m.rotation;
    index = index * SearchColumns + static_cast<size_t>(m.column + 2);
    index = index * SearchRows + static_cast<size_t>(m.row);
    return index * 32 + static_cast<size_t>(keyClass(m.lastKeys));
}

// Every state the piece can rest in before its lock delay runs out, fewest
// frames first, from the given roots.
std::vector<Node> searchPaths(PlayerState& probe, std::vector<Node> nodes, int8_t lockDelay) {
    static std::vector<uint8_t> seen(4 * SearchColumns * SearchRows * 32);
    std::fill(seen.begin(), seen.end(), 0);
    for (const Node& root : nodes)
        seen[stateIndex(root.at)] = 1;
    uint8_t choices[9];
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Motion from = nodes[i].at;
        int count = frameChoices(from.lastKeys, choices);
        for (int k = 0; k < count; ++k) {
            std::optional<Motion> to = fallFrame(probe, from, choices[k], lockDelay);
            if (!to) continue;
            uint8_t& mark = seen[stateIndex(*to)];
            if (mark) continue;
            mark = 1;
            nodes.push_back(Node{*to, static_cast<int>(i), choices[k], false});
        }
    }
    return nodes;
}

std::vector<Node> spawnRoots(PlayerState& probe, int8_t lockDelay) {
    std::vector<Node> roots;
    for (uint8_t keys : {uint8_t{0}, BtnA, BtnS}) {
        std::optional<Motion> m = spawnMotion(probe, keys, lockDelay);
        if (m) roots.push_back(Node{*m, -1, keys, true});
    }
    return roots;
}

// ---------------------------------------------------------------- the well

bool filled(const Board& board, int row, int column) { return isOccupied(board[row * WellCols + column]); }

struct Lock {
    int lines;
    int ownCells;  // cells of the piece itself in the cleared rows
};

bool rowFull(const Board& board, int row) {
    for (int column = FirstColumn; column <= LastColumn; ++column)
        if (!filled(board, row, column)) return false;
    return true;
}

// Writes the piece into the board as the lock does, then removes the full rows.
Lock lockAndClear(Board& board, uint8_t shape, const Motion& m) {
    int pieceRows[WellRows] = {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            if (!shapeCell(shape, r, m.rotation, c)) continue;
            int row = m.row - r, column = m.column + c;
            if (row < 0 || row >= WellRows || column < 0 || column >= WellCols) continue;
            board[row * WellCols + column].colour = static_cast<uint8_t>(shape | 0xA0);
            ++pieceRows[row];
        }
    Lock lock{0, 0};
    int write = 1;
    for (int row = 1; row < WellRows; ++row) {
        if (row <= TopRow && rowFull(board, row)) {
            ++lock.lines;
            lock.ownCells += pieceRows[row];
            continue;
        }
        if (write != row)
            for (int column = FirstColumn; column <= LastColumn; ++column)
                board[write * WellCols + column] = board[row * WellCols + column];
        ++write;
    }
    for (; write < WellRows; ++write)
        for (int column = FirstColumn; column <= LastColumn; ++column)
            board[write * WellCols + column] = FieldCell{};
    return lock;
}

// Features of the well that the rating weighs.
struct Surface {
    int rowTransitions = 0;  // filled/empty changes along each row, walls counting as filled
    int columnTransitions = 0;  // the same up each column, from the floor
    int holes = 0;  // empty cells under a filled one
    int wells = 0;  // depth sums of one-wide wells (1 + 2 + ... per well)
    int highest = 0;  // top row of the stack
};

Surface surfaceOf(const Board& board) {
    Surface s;
    for (int row = 1; row <= TopRow; ++row)
        for (int column = FirstColumn; column <= LastColumn + 1; ++column)
            s.rowTransitions += filled(board, row, column) != filled(board, row, column - 1);
    for (int column = FirstColumn; column <= LastColumn; ++column) {
        bool covered = false;
        int depth = 0;
        for (int row = WellRows - 1; row >= 1; --row) {
            bool here = filled(board, row, column);
            s.columnTransitions += here != filled(board, row - 1, column);
            if (here && !covered) s.highest = std::max(s.highest, row);
            covered = covered || here;
            if (!here && covered) ++s.holes;
            bool walled = !here && filled(board, row, column - 1) && filled(board, row, column + 1);
            depth = walled ? depth + 1 : 0;
            s.wells += depth;
        }
    }
    return s;
}

double rateSurface(const Board& board) {
    Surface s = surfaceOf(board);
    // A stack near the entry rows is fatal at 20 rows per frame.
    double danger = std::max(0, s.highest - 12);
    return -3.2178882868487753 * s.rowTransitions - 9.348695305445199 * s.columnTransitions -
           7.899265427351652 * s.holes - 3.3855972247263626 * s.wells - 10.0 * danger * danger;
}

// What placing the piece itself is worth: low landing, own cells cleared.
double ratePlacement(uint8_t shape, const Motion& m, const Lock& lock) {
    int top = -1, bottom = WellRows;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (shapeCell(shape, r, m.rotation, c)) {
                top = std::max(top, m.row - r);
                bottom = std::min(bottom, m.row - r);
            }
    return -4.500158825082766 * (top + bottom) / 2.0 + 3.4181268101392694 * lock.lines * lock.ownCells;
}

// Ways of placing a piece: the last node of each path to a different set of cells.
std::vector<int> distinctPlacements(const std::vector<Node>& nodes, uint8_t shape) {
    std::vector<int> chosen;
    std::vector<uint64_t> keys;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Motion& m = nodes[i].at;
        uint16_t cells[4];
        int n = 0;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                if (shapeCell(shape, r, m.rotation, c))
                    cells[n++] = static_cast<uint16_t>((m.row - r) * WellCols + m.column + c);
        std::sort(cells, cells + 4);
        uint64_t key = 0;
        for (uint16_t cell : cells)
            key = key << 16 | cell;
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        keys.push_back(key);
        chosen.push_back(static_cast<int>(i));
    }
    return chosen;
}

constexpr double Fatal = -1e9;

// The best rating the following piece can reach on `board`.
double bestFollowUp(Board& board, uint8_t shape, int8_t lockDelay) {
    PlayerState probe = probeFor(board, shape);
    std::vector<Node> nodes = searchPaths(probe, spawnRoots(probe, lockDelay), lockDelay);
    double best = Fatal + rateSurface(board);
    for (int i : distinctPlacements(nodes, shape)) {
        Board after = board;
        Lock lock = lockAndClear(after, shape, nodes[i].at);
        best = std::max(best, ratePlacement(shape, nodes[i].at, lock) + rateSurface(after));
    }
    return best;
}

// ---------------------------------------------------------------- plans

struct PlannedFrame {
    uint8_t keys;
    bool locks;  // the frame ends in the lock
    Motion expect;  // where the piece rests after the frame when it does not lock
};

// Frames from the root to node `last`, then Down alone to lock there.
std::deque<PlannedFrame> framesTo(const std::vector<Node>& nodes, int last) {
    std::deque<PlannedFrame> frames;
    frames.push_back(PlannedFrame{BtnDown, true, nodes[last].at});
    for (int i = last; i >= 0; i = nodes[i].parent)
        if (nodes[i].parent >= 0 || nodes[i].spawn) frames.push_front(PlannedFrame{nodes[i].keys, false, nodes[i].at});
    return frames;
}

// Chooses where the piece goes among the paths from `roots`, looking at the
// following piece too; no frames when nothing can be reached.
std::deque<PlannedFrame> planPiece(uint8_t shape, uint8_t following, std::vector<Node> roots, int8_t lockDelay,
                                   int8_t followingDelay) {
    Board board;
    std::copy(players[0].cells, players[0].cells + WellCells, board.begin());
    PlayerState probe = probeFor(board, shape);
    std::vector<Node> nodes = searchPaths(probe, std::move(roots), lockDelay);
    double bestRating = -std::numeric_limits<double>::infinity();
    int best = -1;
    for (int i : distinctPlacements(nodes, shape)) {
        Board after = board;
        Lock lock = lockAndClear(after, shape, nodes[i].at);
        double rating = ratePlacement(shape, nodes[i].at, lock) + bestFollowUp(after, following, followingDelay);
        if (rating > bestRating) {
            bestRating = rating;
            best = i;
        }
    }
    if (best < 0) return {};
    return framesTo(nodes, best);
}

// The piece after `nextShape`, drawn on a copy of the generator.
uint8_t shapeAfterNext(const PlayerState& player) {
    PlayerState copy = player;
    return static_cast<uint8_t>(drawPieceValue(copy) + 2);
}

// Planned in the frame before the spawn: the piece is still `nextShape`.
std::deque<PlannedFrame> planSpawn() {
    const PlayerState& p = players[0];
    Board board;
    std::copy(p.cells, p.cells + WellCells, board.begin());
    PlayerState probe = probeFor(board, p.nextShape);
    int8_t delay = lockDelayAt(p, p.level);
    return planPiece(p.nextShape, shapeAfterNext(p), spawnRoots(probe, delay), delay, lockDelayAt(p, p.level + 1));
}

// Planned again from where the falling piece stands (after a surprise).
std::deque<PlannedFrame> planFromHere() {
    const PlayerState& p = players[0];
    Motion here{p.rotation, fixedInt(p.posX), fixedInt(p.posY), p.lockTimer, heldButtons[0]};
    std::vector<Node> roots{Node{here, -1, 0, false}};
    return planPiece(p.pieceShape, p.nextShape, std::move(roots), static_cast<int8_t>(p.lockDelay),
                     lockDelayAt(p, p.level + 1));
}

// ---------------------------------------------------------------- the game

enum class GameEnd { Ending, GameOver, Frames };

class Autoplayer final : public FrameObserver {
public:
    Autoplayer(HeadlessPlatform& platform, uint64_t frameLimit) : platform_(platform), frameLimit_(frameLimit) {}

    void start() { emit(0); }

    bool keepGoing() override {
        if (players[0].phase == PhaseEnding) {
            end_ = GameEnd::Ending;
            return false;
        }
        if (loopCounter >= frameLimit_) return false;
        checkLastFrame();
        if (plan_.empty() && players[0].phase == PhaseSpawn) plan_ = planSpawn();
        uint8_t keys = 0;
        last_.reset();
        if (!plan_.empty()) {
            last_ = plan_.front();
            plan_.pop_front();
            keys = last_->keys;
        }
        emit(keys);
        return true;
    }

    const std::vector<uint8_t>& keys() const { return keys_; }
    GameEnd end() const { return end_; }
    int surprises() const { return surprises_; }

private:
    void emit(uint8_t keys) {
        FrameInput input{};
        input.keys = keys;
        platform_.setFrameInput(input);
        keys_.push_back(keys);
    }

    // The game must stand where the plan said; if not, plan again from there.
    void checkLastFrame() {
        if (!last_) return;
        const PlayerState& p = players[0];
        bool asPlanned = last_->locks
                             ? p.phase == PhaseLock
                             : p.phase == PhaseFall && p.rotation == last_->expect.rotation &&
                                   fixedInt(p.posX) == last_->expect.column && fixedInt(p.posY) == last_->expect.row;
        if (asPlanned) return;
        ++surprises_;
        plan_.clear();
        if (p.phase == PhaseFall) plan_ = planFromHere();
    }

    HeadlessPlatform& platform_;
    uint64_t frameLimit_;
    std::vector<uint8_t> keys_;  // keys of frame 1, 2, ...
    std::deque<PlannedFrame> plan_;
    std::optional<PlannedFrame> last_;
    GameEnd end_ = GameEnd::Frames;
    int surprises_ = 0;
};

// ---------------------------------------------------------------- output

std::string replayText(uint32_t seed, const std::vector<uint8_t>& keys, const std::string& comment) {
    std::string text = comment + formatReplayHeader(seed);
    size_t i = 0;
    while (i < keys.size()) {
        size_t j = i;
        while (j < keys.size() && keys[j] == keys[i] && j - i < MaxReplayCount)
            ++j;
        ReplayRun run{static_cast<uint32_t>(j - i), FrameInput{}};
        run.input.keys = keys[i];
        text += formatReplayRun(run);
        i = j;
    }
    return text;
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

    resetGame();
    HeadlessPlatform platform(settings.seed);
    Autoplayer player(platform, settings.frames.value_or(MaxReplayFrames));
    player.start();
    ConsoleHost host{};
    host.platform = &platform;
    LoopEnd loopEnd = runGame(host, &player);

    GameEnd end = loopEnd == LoopEnd::GameOver ? GameEnd::GameOver : player.end();
    const uint32_t played = loopCounter;
    std::vector<uint8_t> keys = player.keys();
    keys.resize(played);
    uint64_t total = settings.frames.value_or(end == GameEnd::Ending ? played + EndingTail : played);
    if (end == GameEnd::Ending) keys.resize(std::max<uint64_t>(total, played), 0);

    const PlayerState& p = players[0];
    std::string comment = "# KOVA long game, played by kova_autoplay --seed " + std::to_string(settings.seed) +
                          " --frames " + std::to_string(keys.size()) + "\n# " + endName(end) + " at frame " +
                          std::to_string(played) + ", level " + std::to_string(p.level) + ", score " +
                          std::to_string(p.score) + ", grade " + gradeName(p.grade) + "\n";
    if (!writeFile(settings.out, replayText(settings.seed, keys, comment))) {
        std::fprintf(stderr, "kova_autoplay: cannot write %s: %s\n", settings.out.c_str(), std::strerror(errno));
        return 1;
    }
    std::fprintf(stderr,
                 "kova_autoplay: seed %u: %zu frames, %s at frame %u, level %u, score %u, grade %s (%u), "
                 "medals AC%u ST%u SK%u RE%u RO%u CO%u, clock %u:%02u:%02u, replans %d\n",
                 settings.seed, keys.size(), endName(end), played, unsigned(p.level), p.score,
                 gradeName(p.grade).c_str(), unsigned(p.grade), unsigned(p.medalAllClear), unsigned(p.medalSectionTime),
                 unsigned(p.medalSkill), unsigned(p.medalRecovery), unsigned(p.medalRotate), unsigned(p.medalCombo),
                 unsigned(p.clock.minutes), unsigned(p.clock.seconds), unsigned(p.clock.frames), player.surprises());
    return end == GameEnd::GameOver ? 3 : 0;
}

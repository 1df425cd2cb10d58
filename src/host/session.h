// The session: the one driver of a run, shared by every backend. It owns the
// game value, where each frame's input comes from (the platform's keys or a
// replay), the recordings, the replay viewer's speed and pause, the end test,
// the report and play again. stepSession runs one tick of it; the terminal
// and the Windows console loop over it with a frame wait between ticks
// (runSession), the headless runner without one, and the web page calls it
// from each animation frame. Nothing else steps the game.
//
// A tick: the frame's input (sampled, or the replay's next frame), the game's
// step, then the picture that step made is drawn and presented at once, so
// what a key did is on screen at the end of the frame that read it. The game's
// own `cellBuffer` still holds the picture its step drew (a frame older), as a
// dump shows it.
//
// - A watched replay takes the keyboard's place: the platform's keys are read
//   once a tick for the viewer (Space pauses, '.' steps, '+' and '-' change
//   the speed, Escape leaves) and never reach the game. A tick runs 0 to 16
//   frames; only the last one draws.
// - A live game's host keys (HostKey, platform.h): P pauses (the wells hidden)
//   and resumes, F1 or ? shows the keys until any key. Neither runs a frame,
//   so neither reaches the recording; a game that was paused is marked so in
//   its index entry. Escape while paused quits as always.
// - A watched game can be moved to any frame (seekSession): the session keeps
//   a copy of the game every SeekEvery frames as it passes them, puts back the
//   last one before the frame asked for and runs on from it unseen (no
//   picture, no watcher). A live viewer's jumps and --from go through it.
// - A terminal viewer's run ends where the game ended (endWithGame): EndTail
//   frames after its top-out or the start of its ending, unless paused (the
//   idle tail of a file is not played), and closes with a box that says how
//   the replay ended (replayCaption), never "Game Over" for a game that did
//   not end; the headless runner ends at the top-out and the page at the end
//   of the file, as they always have, so their dumps stay as they were.
// - A ghost (--ghost) is another game run from its replay, a frame for each
//   frame of the game played, from the same start; its well is drawn over
//   the second well of the picture presented, never of the game's own
//   picture, and it never touches the game, its recordings or its report.
// - Splits: while playing, the personal best's section times and its game,
//   run unseen like a ghost, give the panel each finished section's
//   difference and where the best game stood at this frame.
// - Played games run one after another on the open platform while the player
//   asks for another from the report, each its own recording, index entry and
//   outcome, as a new start of the program would (a new startTick, the intro).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/step/game.h"
#include "host/bindings.h"
#include "host/frame_loop.h"
#include "host/kept_games.h"
#include "host/options.h"
#include "host/platform.h"
#include "host/recorder.h"
#include "host/replay.h"
#include "host/replay_viewer.h"
#include "host/run_end.h"

// Exit code of a run refused before the start.
constexpr int ExitRefused = 2;

// One game of the run, for the shell once the terminal or console is back.
struct GameOutcome {
    RunEnd end = RunEnd::Quit;
    std::u16string report;  // the game-over report's text when it was shown
    std::u16string caption = ReportCaption;  // the report's title: how a replay watched ended
    std::string bestLine;  // a personal best set by the game
    std::string sectionsLine;  // the times of the sections it finished (sectionTimesLine)
    std::vector<std::string> problems;  // recordings not saved whole, games not kept
};

// Which frames build the game's own picture (`Game::cellBuffer`, what a dump shows).
enum class GamePictures : uint8_t {
    Shown,     // the last frame of every tick (a tick's other frames are never seen)
    Every,     // every frame (callers that watch the game's picture frame by frame)
    DumpOnly,  // only frames that can end a replayed run: the dump's last picture
    None,
};

// Sees each frame once the game has stepped (the headless trace, tests).
class FrameWatcher {
public:
    virtual ~FrameWatcher() = default;
    virtual void frameDone(const Game& game, const FrameInput& input) = 0;
};

// Frames between the copies of a watched game kept for jumps: a jump re-runs
// fewer than this many frames.
constexpr uint32_t SeekEvery = 2048;
// Frames a viewer still shows after the game ended: 3 s.
constexpr uint32_t EndTail = 180;

// A watched game as it stood at a frame: what a jump puts back.
struct SeekPoint {
    Game game;
    ReplayCursor cursor;
    LoopState loop;
};

// --ghost: a kept game raced beside the game played.
struct Ghost {
    Ghost() = default;
    // Never copied or moved: the cursor reads the ghost's own replay.
    Ghost(const Ghost&) = delete;
    Ghost& operator=(const Ghost&) = delete;

    Replay replay;
    std::string name;  // as the panel names it: "best", "last" or the file's name
    ReplayCursor cursor{replay};
    Game game{};
    CellBuffer picture{};  // the ghost's own picture, its well taken from it
    CellBuffer shown{};  // the game's picture with the ghost's well in the second one
};

struct Session {
    Session() = default;
    // Never copied or moved: the cursor reads the session's own replay.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // What the run was asked for (openSession, or set by hand).
    Replay replay;
    std::optional<uint32_t> seed;  // --seed, else the replay's own: the first game's startTick
    std::optional<uint64_t> frames;  // --frames: a watched run ends after this many frames
    KeyBindings bindings = defaultBindings();  // kova.conf or --config
    int speed = NormalSpeed;  // --speed: the viewer's first speed
    std::optional<SeekTarget> from;  // --from: where the viewer starts, paused
    ReplayRecorder recorder;  // --record: the run's first game
    KeptGames kept;  // every game, unless --no-save
    std::string keepProblem;  // why games are not kept, when they cannot be
    GamePictures gamePictures = GamePictures::Shown;
    ViewerHost* viewerKeys = nullptr;  // the viewer's keys, where the backend has them
    std::unique_ptr<Ghost> ghost;  // --ghost
    // Splits: the personal best (the game --records ranks first) while
    // playing, its record and its game run beside the game played, unseen.
    GameRecord best;
    std::unique_ptr<Ghost> pace;
    FrameWatcher* watcher = nullptr;
    bool watching = false;   // the replay takes the keyboard's place
    bool recording = false;  // --record
    bool offerPlayAgain = true;  // the report may start another game (never while watching)
    bool endWithGame = false;  // a viewer's run ends EndTail frames after the game ended
    bool presents = true;  // the platform shows pictures (the headless one does not)
    bool hasBest = false;  // `best` and `pace` are there

    // The run as it goes. The game is the session's own, or one a caller
    // plays in and looks at as it goes (the headless runner's).
    std::unique_ptr<Game> ownGame = std::make_unique<Game>();
    Game* game = ownGame.get();
    LoopState loop;
    RunEnd end = RunEnd::Quit;  // Running while a game is on
    ReplayCursor cursor{replay};
    ViewerState viewer{};
    Picture nextPicture = Picture::Draw;  // of the game's next frame
    CellBuffer screen{};  // the picture last presented
    GameSummary summary{};
    std::vector<SeekPoint> seekPoints;  // of a watched game, every SeekEvery frames as far as it has run
    std::optional<uint32_t> endFrame;  // the frame at which the watched game ended, once it has run there
    std::vector<GameOutcome> games;  // the games finished, first first
    GameOutcome pending;  // problems of the game being played
    bool started = false;  // a game was started
    bool playAgain = false;  // the last report was closed asking for another game
    bool stepped = false;  // frame stepping was on in some frame of the game
    bool screenIsNext = false;  // `screen` is what the game's next step draws (nothing stepped since)
    // The host side's hold on a live game: while either is on no frame runs.
    bool paused = false;    // P: the wells hidden
    bool helpShown = false;  // F1 or ?: the keys over the frozen game
};

// Checks what the command line names (the replay and its format, the record
// target, the key bindings) before a terminal or console is needed; false with
// a message. openSession checks them again, as it opens them.
bool checkPlayArguments(const Options& options, std::string& error, EnvLookup env = systemEnv);
// Loads the --replay file (or the kept game it names: keptGamePath), opens the --record file and finds the games
// folder (`env`: the environment); false with a message.
bool openSession(const Options& options, Session& session, std::string& error, EnvLookup env = systemEnv);
// "kova: MESSAGE" on standard error.
void printError(const std::string& message);

// Opens the platform and starts the first game; false when the player left
// before the start (then nothing is played, and `end` is Quit).
bool startSession(Session& session, Platform& platform);
// One tick (see above); how the run stands after it. A game over whose report
// asks for another game starts it and stays Running.
RunEnd stepSession(Session& session, Platform& platform);
// Moves a watched game to `target` (see above), no further than its run goes;
// the next present shows it. Frames are counted as `Game::loopCounter`.
void seekSession(Session& session, const SeekTarget& target);
// Starts a new game at once (the page's play again, or a new start after a
// finished one); the game being played, if any, is finished first.
void startNextGame(Session& session, Platform& platform);
// The whole run on a backend that waits: open, ticks a frame apart, close
// (also when an exception leaves the loop). 0, or 1 with a message when an
// exception ended the run; `session.games` has each game's outcome.
int runSession(Session& session, Platform& platform, std::string& error);

// Nothing was played (the platform refused to start): the --record file, which
// holds no frame, is removed.
void discardSessionRecordings(Session& session);
// Whether a recording of the run was not saved whole, or its games were not
// kept at all (the exit code is then 1).
bool sessionFailed(const Session& session);

// The crash path: the recordings of the game being played, as far as they go,
// of the session set here (null: none). Async-signal-safe.
void setCrashSession(Session* session);
void rescueCrashSession();

// Once the terminal or console is back: problems on standard error, and with
// `reports` each game's report (through `printText`) and personal best.
void printSessionGames(const Session& session, bool reports,
                       void (*printText)(const char16_t* caption, const char16_t* report));
// How a watched replay ended, as its report's title: "KOVA Replay: topped out",
// "... game complete", "... stopped at frame N", "... end of the file", "... left at frame N".
std::u16string replayCaption(const Session& session);

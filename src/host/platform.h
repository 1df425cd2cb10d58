// The platform layer: the few calls the frame loop makes of the machine it
// runs on. One backend per folder implements them (headless/, terminal/,
// windows/); everything else a system needs stays inside its backend.
//
// - open/close take the display and give back all that open took.
// - sample is the frame's input as one record, the same record a replay file
//   holds and a recording keeps; with `waitForEvent` (frame stepping) it
//   blocks until a key event arrives or the game is asked to end.
// - present shows the 80x50 picture (and what a panel shows beside it);
//   now/sleepUntil pace the frames.
#pragma once
#include <cstdint>

#include "core/state/player.h"
#include "host/keys.h"
#include "core/render/cells.h"

constexpr int MaxFrameEvents = 8;

// The window title every backend shows.
inline constexpr char16_t ConsoleTitle[] = u"KOVA Console \"20G Master Mode\"";

// What one frame feeds the game.
struct FrameInput {
    ButtonBits keys;  // player 0's buttons held in the frame (player 1 has no keys)
    uint8_t eventCount;
    uint16_t events[MaxFrameEvents];  // virtual keys of the command key events, in order
};

// One sample: the input, and whether the game is asked to end (a closed
// terminal or window, a termination signal). A request to end is not input:
// it never goes into a recording. A backend that cannot block (the page)
// answers a waiting sample that has no key event yet with `noFrame`: the
// tick then runs no frame.
struct FrameSample {
    FrameInput input;
    bool quit;
    bool noFrame;
    uint8_t hostKeys;  // HostKey bits pressed since the last sample
};

// Keys the session's host side reads in a live game, never the game's input
// (a backend leaves out those the player bound to a button): P pauses and
// resumes, F1 or ? shows the keys; any other key press closes the keys.
enum HostKey : uint8_t { HostPauseKey = 1, HostHelpKey = 2, HostOtherKey = 4 };

// What a frame shows beside its picture, for a side panel: player 0's values
// as they stand and the replay viewer's status. A copy, so a backend never
// reaches into the game.
struct GameSummary {
    uint16_t level;
    uint32_t score;
    GameClock clock;
    uint16_t grade;
    bool ending;  // the game is complete: only Escape is left
    GameClock sectionTimes[10];
    uint8_t medals[6];  // in the report's order
    char status[64];  // "frame N / M  SPEEDx" while watching, else empty
    // A watched replay's viewer, as the status line says it.
    bool watching;
    bool viewerPaused;
    char speed[8];  // "1/4" ... "16", "max"
    uint64_t frame;
    uint64_t totalFrames;
    // What the session's host side shows over a frozen game (no frame runs).
    bool paused;  // the wells hidden
    bool help;    // the keys shown
    char keys[24];  // the keys held in the frame shown while watching ("Keys  L . v . S ."), else empty
    char ghost[16];  // the name of the game raced (--ghost): "best", "last" or a file's, else empty
    uint16_t ghostLevel;
    // Splits against the personal best while playing: its section times (0
    // sections: no best) and where its game stood at this frame.
    uint8_t bestSectionCount;
    uint32_t bestSections[10];  // frames
    bool paced;  // the best game is run beside this one
    uint16_t paceLevel;
    GameClock paceClock;
};


class Platform {
public:
    virtual ~Platform() = default;
    // Takes the display; false when the player left before the game could start.
    virtual bool open() = 0;
    // Gives back what open took; safe to call more than once.
    virtual void close() = 0;
    virtual FrameSample sample(bool waitForEvent) = 0;
    virtual void present(const CellBuffer& cells, const GameSummary& summary) = 0;
    // Monotonic nanoseconds.
    virtual int64_t now() = 0;
    // Returns at once when `ns` has passed.
    virtual void sleepUntil(int64_t ns) = 0;
    // The start tick of a new game: the piece randomizer's seed.
    virtual uint32_t tickCount() = 0;
    // The game-over report; returns when the player has closed it: true when
    // the player asked for another game (only a backend that offers it says so).
    virtual bool report(const char16_t* text, const char16_t* caption) = 0;
};

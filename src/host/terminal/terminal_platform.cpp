// The platform calls, each in terms of the screen, the keys and the restore.
#include "host/terminal/terminal_platform.h"

#include <algorithm>
#include <cstdlib>

#include "host/keys.h"
#include "host/terminal/terminal_clock.h"
#include "host/terminal/terminal_signals.h"

namespace {

constexpr int NoticeWaitMs = 250;

// The help's lines: each button's keys as the bindings have them, then the fixed keys.
HelpLines keyHelpLines(const KeyBindings& bindings) {
    constexpr struct {
        ButtonBits button;
        const char16_t* does;
    } Buttons[] = {{BtnLeft, u"move left"},      {BtnRight, u"move right"},         {BtnDown, u"lock a landed piece"},
                   {BtnA, u"turn counter-clockwise"}, {BtnD, u"turn counter-clockwise"}, {BtnS, u"turn clockwise"}};
    HelpLines lines;
    for (const auto& b : Buttons) {
        std::u16string keys;
        for (int i = 0; i < bindings.boundCount; ++i) {
            const char* name = bindings.bound[i].button == b.button ? keyNameOf(bindings.bound[i].key) : nullptr;
            if (name == nullptr) continue;
            if (!keys.empty()) keys += u", ";
            for (const char* p = name; *p != 0; ++p) keys += static_cast<char16_t>(*p);
        }
        keys.resize(std::max<size_t>(keys.size(), 12), u' ');
        lines.push_back(keys + u"  " + b.does);
    }
    for (const char16_t* fixed : {u"P             pause, resume", u"F1, ?         these keys",
                                  u"F3, F4        frame stepping on, off", u"Esc           quit"})
        lines.emplace_back(fixed);
    return lines;
}

}  // namespace

TerminalPlatform::TerminalPlatform(std::optional<uint32_t> seed, const KeyBindings& bindings)
    : seed_(seed), bindings_(bindings) {
    openTerminalOutput(out_);
    screen_.help = keyHelpLines(bindings);
}

TerminalPlatform::~TerminalPlatform() {
    restoreTerminal();
    closeTerminalOutput(out_);
}

TakenModes TerminalPlatform::takenModes() const {
    return TakenModes{screen_.curses != nullptr, keys_.win32On, keys_.kittyPushed, screen_.paletteChanged};
}

KeysLabel TerminalPlatform::keysLabel() const {
    if (keys_.xFallback != nullptr) return KeysLabel{keySourceName(KeySourceKind::Guess), keys_.xFallback};
    return KeysLabel{keySourceName(keys_.source), keySourceMeaning(keys_.source)};
}

void TerminalPlatform::armEmergencyRestore() { ::armEmergencyRestore(restore_, out_, takenModes()); }

bool TerminalPlatform::open() {
    if (terminalKeepsTitles(std::getenv("TERM"))) setTitle(restore_, out_, ConsoleTitle);
    armEmergencyRestore();
    if (screen_.curses == nullptr) takeOverScreen();
    // After the keys have started: the X keyboard's thread keeps every processor.
    pinForPacing();
    if (!keys_.refusal.empty()) {  // --input named a source that is not here
        restoreTerminal();
        return false;
    }
    // The window is the user's: its size is asked for only with --resize.
    if (screen_.options.resize)
        askForSize(restore_, out_, ScreenCols,
                   screen_.options.display == DisplayChoice::Compact ? CompactRows : ScreenRows);
    hideCursor(screen_);
    leftAtNotice_ = waitUntilPictureFits(true);
    return !leftAtNotice_ && !quitRequested(keys_);
}

void TerminalPlatform::takeOverScreen() {
    saveTerminalModes(restore_);
    openScreen(screen_, out_);
    applyKeySourceMode(keys_);
    turnOnFocusReporting(restore_, out_);
    armEmergencyRestore();
    startKeys(keys_, out_);
    // st reads the kitty query as "restore cursor": the first frame starts from a cleared home.
    forgetShownScreen(screen_);
    armEmergencyRestore();
}

void TerminalPlatform::restoreTerminal() {
    giveKeysBack(keys_, out_);
    turnOffFocusReporting(restore_, out_);
    closeScreen(screen_);
    restoreTerminalModes(restore_, out_);
}

FrameSample TerminalPlatform::sample(bool waitForEvent) {
    // No play out of sight: while the picture fits in no mode, no frame runs
    // and nothing is recorded.
    bool leftWhileHidden = false;
    if (screen_.curses != nullptr) {
        handleSignalsNoted();
        leftWhileHidden = waitUntilPictureFits(false);
    }
    FrameSample sample{};
    pumpKeys(keys_);
    sample.hostKeys = takeHostKeys(keys_.queue, bindings_);
    if (waitForEvent) {
        while (!takeSteppedInput(keys_, bindings_, sample.input) && !quitRequested(keys_) && sample.hostKeys == 0) {
            waitForKeyEvent();
            sample.hostKeys = takeHostKeys(keys_.queue, bindings_);
        }
    } else {
        takeFrameInput(keys_, bindings_, sample.input, monotonicNs());
    }
    // An Escape typed while the game waited out of sight belongs to this frame.
    if (leftWhileHidden && sample.input.eventCount < MaxFrameEvents)
        sample.input.events[sample.input.eventCount++] = Vk::Escape;
    sample.quit = quitRequested(keys_);
    return sample;
}

void TerminalPlatform::present(const CellBuffer& cells, const GameSummary& summary) {
    if (screen_.curses == nullptr) return;
    keepPicture(screen_, cells, summary);
    handleSignalsNoted();
    updateScreen(screen_, keysLabel());
}

bool TerminalPlatform::report(const char16_t* text, const char16_t* caption) {
    const std::u16string title = caption;
    const std::vector<std::u16string> lines = layoutReport(text);
    if (screen_.curses == nullptr) return false;
    pumpKeys(keys_);
    dropQueuedKeys(keys_.queue);  // keys typed before the box was up do not close it
    bool closed = false;
    bool again = false;
    while (!closed && !quitRequested(keys_)) {
        handleSignalsNoted();
        showReportBox(screen_, keysLabel(), title, lines, playAgainOffered_);
        waitForInput(keys_, keyWaitMs(keys_));
        pumpKeys(keys_);
        const KeyQueue& queue = keys_.queue;
        again = playAgainOffered_ && queuedPress(queue, 'R');
        closed = again || queuedPress(queue, Vk::Return) || queuedPress(queue, VkX::Space) ||
                 queuedPress(queue, Vk::Escape);
        dropQueuedKeys(keys_.queue);
    }
    screen_.shownValid = false;
    return again && !quitRequested(keys_);
}

uint32_t TerminalPlatform::tickCount() {
    if (seed_ && !seedUsed_) {
        seedUsed_ = true;
        return *seed_;
    }
    return static_cast<uint32_t>(monotonicNs() / 1'000'000);
}

int64_t TerminalPlatform::now() { return monotonicNs(); }

void TerminalPlatform::sleepUntil(int64_t ns) { sleepUntilNs(ns); }

// What the signal handlers noted since: a continue after a stop (the shell
// may have changed the modes), a resize; without SIGWINCH, the size once a
// second.
void TerminalPlatform::handleSignalsNoted() {
    if (screen_.curses == nullptr) return;
    if (takeContinued()) {
        takeBackAfterStop(restore_, out_, takenModes());
        resumeScreen(screen_);
        applyKeySourceMode(keys_);
    }
    if (takeResized()) applyResize(false);
    else if (sizePollDue(screen_.sizePoll, monotonicNs())) applyResize(true);
}

void TerminalPlatform::applyResize(bool onlyIfChanged) {
    if (resizeScreen(screen_, out_, onlyIfChanged)) noteGivenSize(restore_);
}

// Between frames (stepping): what a signal noted is drawn at once.
void TerminalPlatform::redrawIfNoted() {
    if (screen_.curses == nullptr) return;
    handleSignalsNoted();
    if (!screen_.shownValid) updateScreen(screen_, keysLabel());
}

// While the picture fits in no mode the size notice shows, redrawn on every
// resize; at the start the game waits to begin, during play no frame runs.
// Returns true when Escape was pressed meanwhile.
bool TerminalPlatform::waitUntilPictureFits(bool starting) {
    bool escape = false;
    bool waited = false;
    while (!pictureFits(screen_) && !quitRequested(keys_) && !escape) {
        waited = true;
        showSizeNotice(screen_, starting, keysLabel());
        waitForInput(keys_, NoticeWaitMs);
        pumpKeys(keys_);
        escape = queuedPress(keys_.queue, Vk::Escape);
        dropQueuedKeys(keys_.queue);
        handleSignalsNoted();
    }
    if (waited) clearScreen(screen_);
    return escape;
}

// Stepping: waits until the terminal sends something (or a lone Escape
// expires), showing what a signal noted meanwhile.
void TerminalPlatform::waitForKeyEvent() {
    int timeoutMs = keyWaitMs(keys_);
    if (screen_.sizePoll.needed && (timeoutMs < 0 || timeoutMs > 1000)) timeoutMs = 1000;
    waitForInput(keys_, timeoutMs);
    redrawIfNoted();  // a resize or a continue shows at once
    pumpKeys(keys_);
}

#include "host/headless/runner.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/headless/headless_platform.h"
#include "host/headless/invariants.h"
#include "host/headless/state_json.h"
#include "host/session.h"
#include "host/utf8.h"

namespace {

// Without --trace or --dump: the report, or how and when the run ended.
std::string summaryText(const HeadlessResult& result) {
    if (result.hasReport) return utf8Of(result.report.data(), result.report.size()) + "\n";
    return "kova: run ended by " + std::string(runEndName(result.end)) + " after " + std::to_string(result.frames) +
           (result.frames == 1 ? " frame\n" : " frames\n");
}

void writeText(std::FILE* out, const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); }

// Writes the trace, and checks the game's invariants in builds that ask for it.
class HeadlessWatcher final : public FrameWatcher {
public:
    explicit HeadlessWatcher(const HeadlessSettings& settings) : settings_(settings) {}

    void frameDone(const Game& game, const FrameInput&) override {
#ifdef KOVA_CHECK_INVARIANTS
        checkFrame(game);
#endif
        if (settings_.trace && settings_.out != nullptr) writeText(settings_.out, traceLine(trace_, game));
        if (settings_.afterFrame) settings_.afterFrame(game);
    }

private:
#ifdef KOVA_CHECK_INVARIANTS
    // A broken invariant stops the run at once, where it can be debugged.
    // The baseline is the game as its first frame set it up.
    void checkFrame(const Game& game) {
        if (!haveBaseline_) takeInvariantBaseline(game, baseline_);
        haveBaseline_ = true;
        char problem[160];
        if (checkInvariants(game, baseline_, problem, sizeof problem)) return;
        std::fprintf(stderr, "kova: invariant broken after frame %u: %s\n", game.loopCounter, problem);
        std::abort();
    }
    InvariantBaseline baseline_{};
    bool haveBaseline_ = false;
#endif
    const HeadlessSettings& settings_;
    TraceWriter trace_;
};

}  // namespace

HeadlessResult runReplay(const Replay& replay, const HeadlessSettings& settings, Game& game) {
    auto session = std::make_unique<Session>();
    session->game = &game;  // the caller looks at it as it goes
    session->replay = replay;
    session->watching = true;
    session->offerPlayAgain = false;
    session->seed = settings.seed;
    session->frames = settings.frames;
    session->presents = false;
    // Pictures only where someone reads them: every frame for a caller that
    // watches, else the frames that can be a dump's last.
    session->gamePictures = settings.everyPicture ? GamePictures::Every
                            : settings.dump       ? GamePictures::DumpOnly
                                                  : GamePictures::None;
    HeadlessWatcher watcher(settings);
    session->watcher = &watcher;
    HeadlessPlatform platform(settings.seed);
    bool frozen = false;
    if (startSession(*session, platform))
        while (stepSession(*session, platform) == RunEnd::Running)
            if (settings.stopAtEnding && game.players[0].phase == PhaseEnding) {
                frozen = true;
                break;
            }
    platform.close();

    HeadlessResult result{session->end, game.loopCounter, platform.hasReport(), {}, session->loop.stepMode,
                          session->stepped};
    if (frozen) {
        result.end = RunEnd::Script;
        result.frames = static_cast<uint32_t>(settings.frames ? std::min(*settings.frames, replay.totalFrames)
                                                              : replay.totalFrames);
    }
    if (result.hasReport) result.report.assign(platform.reportText(), platform.reportLength());
    if (settings.out != nullptr) {
        if (settings.dump) writeText(settings.out, dumpText(game, result));
        else if (!settings.trace) writeText(settings.out, summaryText(result));
    }
    return result;
}

int runHeadless(const Options& options, std::FILE* out, std::FILE* err) {
    Replay replay;
    std::string error;
    if (!loadReplay(options.headlessFile, replay, error)) {
        printMessage(err, error);
        return 2;
    }
    HeadlessSettings settings;
    settings.seed = options.seed ? *options.seed : replay.seed;
    settings.frames = options.frames;
    settings.trace = options.trace;
    settings.dump = options.dump;
    settings.out = out;
    auto game = std::make_unique<Game>();
    runReplay(replay, settings, *game);
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err, "kova: cannot write the output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

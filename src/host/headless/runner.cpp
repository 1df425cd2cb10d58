#include "host/headless/runner.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/frame_loop.h"
#include "host/headless/headless_platform.h"
#include "host/headless/invariants.h"
#include "host/headless/state_json.h"
#include "host/keys.h"
#include "host/utf8.h"

namespace {

// Without --trace or --dump: the report, or how and when the run ended.
std::string summaryText(const HeadlessResult& result) {
    if (result.hasReport) return utf8Of(result.report.data(), result.report.size()) + "\n";
    return "kova: run ended by " + std::string(runEndName(result.end)) + " after " + std::to_string(result.frames) +
           (result.frames == 1 ? " frame\n" : " frames\n");
}

void writeText(std::FILE* out, const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); }

// Ends the run where the replay says, writes the trace, and asks for a
// picture only in frames whose picture someone reads: every frame for a
// caller that watches, else the last one for a dump. The last frame is the
// end of the script, a frame whose input quits, or one that can top out
// player 0 (a piece about to enter).
class ReplayObserver final : public FrameObserver {
public:
    ReplayObserver(const Replay& replay, const HeadlessSettings& settings, HeadlessPlatform& platform,
                   LoopState& loop)
        : replay_(replay), settings_(settings), platform_(platform), loop_(loop) {}

    RunEnd end() const { return end_; }

    void frameDone(const Game& game, const FrameInput&) override {
#ifdef KOVA_CHECK_INVARIANTS
        checkFrame(game);
#endif
        if (settings_.trace && settings_.out != nullptr) writeText(settings_.out, traceLine(trace_, game));
        if (settings_.afterFrame) settings_.afterFrame(game);
    }

    bool keepGoing(const Game& game) override {
        const uint64_t last = settings_.frames ? *settings_.frames : replay_.totalFrames;
        if (game.loopCounter >= last) {
            end_ = settings_.frames ? RunEnd::Frames : RunEnd::Script;
            return false;
        }
        choosePicture(game, game.loopCounter + 1 >= last);
        return true;
    }

    void choosePicture(const Game& game, bool lastByScript) {
        bool wanted = settings_.everyPicture;
        if (settings_.dump) wanted = wanted || mayEndReplayedRun(game, platform_.peekInput(), lastByScript);
        loop_.picture = wanted ? Picture::Draw : Picture::Skip;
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
    const Replay& replay_;
    const HeadlessSettings& settings_;
    HeadlessPlatform& platform_;
    LoopState& loop_;
    TraceWriter trace_;
    RunEnd end_ = RunEnd::Script;
};

}  // namespace

HeadlessResult runReplay(const Replay& replay, const HeadlessSettings& settings, Game& game) {
    HeadlessPlatform platform(replay, settings.seed);
    LoopState loop;
    ReplayObserver observer(replay, settings, platform, loop);
    loop.picture = settings.dump || settings.everyPicture ? Picture::Draw : Picture::Skip;
    LoopEnd loopEnd = runGame(platform, game, &observer, loop);

    HeadlessResult result{observer.end(), game.loopCounter, platform.hasReport(), {}, loop.stepMode};
    if (loopEnd == LoopEnd::GameOver) result.end = RunEnd::GameOver;
    if (loopEnd == LoopEnd::Quit) result.end = RunEnd::Quit;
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
        std::fprintf(err, "kova: %s\n", error.c_str());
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

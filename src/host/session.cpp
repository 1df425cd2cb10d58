#include "host/session.h"

#include <cstdio>
#include <exception>
#include <filesystem>

#include "host/keys.h"

bool openSession(const Options& options, Session& session, std::string& error) {
    session.watching = !options.replayFile.empty();
    session.recording = !options.recordFile.empty();
    if (session.watching && !loadReplay(options.replayFile, session.replay, error)) return false;
    if (session.recording && !openRecording(session.recorder, options.recordFile, options.force, error)) return false;
    if (!loadBindings(options.configFile, session.bindings, error)) return false;
    session.seed = options.seed;
    if (session.watching && !session.seed) session.seed = session.replay.seed;
    return true;
}

bool checkPlayArguments(const Options& options, std::string& error) {
    Replay replay;
    // Standard input ("-") is read once, by the session itself.
    if (!options.replayFile.empty() && options.replayFile != "-" && !loadReplay(options.replayFile, replay, error))
        return false;
    std::error_code failure;
    const auto target = std::filesystem::status(options.recordFile, failure).type();
    if (!options.recordFile.empty() && target == std::filesystem::file_type::directory) {
        error = options.recordFile + ": is a directory";
        return false;
    }
    if (!options.recordFile.empty() && !options.force && target != std::filesystem::file_type::not_found &&
        target != std::filesystem::file_type::none) {
        error = options.recordFile + ": already exists (add --force to replace it)";
        return false;
    }
    KeyBindings bindings;
    return loadBindings(options.configFile, bindings, error);
}

void printError(const std::string& message) { std::fprintf(stderr, "kova: %s\n", message.c_str()); }

int runGameGuarded(Platform& platform, Game& game, FrameObserver* observer, LoopState& loop, std::string& error) {
    try {
        runGame(platform, game, observer, loop);
        return 0;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unexpected failure";
    }
    return 1;
}

int playSession(Session& session, std::optional<uint64_t> frames, Platform& live, Game& game, LoopState& loop,
                std::string& error) {
    if (session.watching) {
        ReplayPlatform replay(live, session.replay, frames);
        return runGameGuarded(replay, game, &replay, loop, error);
    }
    RecordingObserver recorder(live, session.recorder);
    return runGameGuarded(live, game, session.recording ? &recorder : nullptr, loop, error);
}

void RecordingObserver::frameDone(const Game& game, const FrameInput& input) {
    recordFrame(recorder_, game.startTick, input, platform_.now());
}

FrameSample ReplayPlatform::sample(bool) {
    // The live keyboard never blocks a replay: its frames are all there.
    const FrameSample live = live_.sample(false);
    FrameSample sample{cursor_.next(), live.quit};
    for (int i = 0; i < live.input.eventCount; ++i) {
        if (live.input.events[i] != Vk::Escape || sample.input.eventCount >= MaxFrameEvents) continue;
        sample.input.events[sample.input.eventCount++] = Vk::Escape;
        break;
    }
    return sample;
}

bool ReplayPlatform::keepGoing(const Game& game) {
    return game.loopCounter < (frames_ ? *frames_ : replay_.totalFrames);
}

#include "host/session.h"

#include <cstdio>
#include <exception>

#include "game/globals.h"

bool openSession(const Options& options, Session& session, std::string& error) {
    session.watching = !options.replayFile.empty();
    session.recording = !options.recordFile.empty();
    if (session.watching && !loadReplay(options.replayFile, session.replay, error)) return false;
    if (session.recording && !openRecording(session.recorder, options.recordFile, options.force, error)) return false;
    session.seed = options.seed;
    if (session.watching && !session.seed) session.seed = session.replay.seed;
    return true;
}

void printError(const std::string& message) { std::fprintf(stderr, "kova: %s\n", message.c_str()); }

int runGameGuarded(ConsoleHost& host, FrameObserver* observer, std::string& error) {
    try {
        runGame(host, observer);
        return 0;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unexpected failure";
    }
    return 1;
}

FrameInput recordedInput(uint8_t rawButtons, const KeyEvent* events, int count) {
    FrameInput input{rawButtons, 0, {}};
    for (int i = 0; i < count; ++i) {
        const uint16_t key = events[i].virtualKey;
        const bool command = key == Vk::Escape || key == Vk::F3 || key == Vk::F4;
        if (command && input.eventCount < MaxFrameEvents) input.events[input.eventCount++] = key;
    }
    return input;
}

ReplayFeed::ReplayFeed(const Replay& replay, std::optional<uint64_t> frames, Sink sink)
    : replay_(replay), cursor_(replay), frames_(frames), sink_(std::move(sink)) {}

bool ReplayFeed::keepGoing() {
    if (loopCounter >= (frames_ ? *frames_ : replay_.totalFrames)) return false;
    sink_(cursor_.next());
    return true;
}

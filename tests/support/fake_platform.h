// A scripted platform for tests of the session and the frame loop: it records every call in
// order and lets the test set the input, quit requests and time.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/platform.h"

namespace kovatest {

// How a report is closed.
constexpr bool PlayAgain = true;
constexpr bool Leave = false;

class FakePlatform : public Platform {
public:
    std::vector<std::string> calls;
    bool opens = true;  // what open() answers
    int64_t clock = 5'000'000'000;
    int64_t clockStep = 1000;  // ns added to `clock` after each read
    std::vector<int64_t> sleptUntil;
    uint32_t tick = 0;
    uint32_t tickStep = 0;  // added to `tick` after each reading
    FrameInput input{};             // every frame's input, unless `script` has one
    std::deque<FrameInput> script;  // the next frames' inputs, first first
    std::deque<uint8_t> hostKeys;   // the next samples' HostKey bits, first first (else none)
    bool quit = false;
    int presents = 0;
    std::vector<Cell> lastPicture;  // what the last present showed
    GameSummary lastSummary{};
    std::u16string reportText;
    int reports = 0;
    std::deque<bool> afterReports;  // how the next reports are closed: PlayAgain or Leave (else Leave)

    bool open() override {
        calls.push_back("open");
        return opens;
    }
    void close() override { calls.push_back("close"); }
    FrameSample sample(bool waitForEvent) override {
        calls.push_back(waitForEvent ? "sample waiting" : "sample");
        FrameInput next = input;
        if (!script.empty()) {
            next = script.front();
            script.pop_front();
        }
        uint8_t host = 0;
        if (!hostKeys.empty()) {
            host = hostKeys.front();
            hostKeys.pop_front();
        }
        return FrameSample{next, quit, false, host};
    }
    void present(const CellBuffer& cells, const GameSummary& summary) override {
        lastPicture.assign(cells, cells + ScreenCols * ScreenRows);
        lastSummary = summary;
        ++presents;
        calls.push_back("present");
    }
    int64_t now() override {
        int64_t value = clock;
        clock += clockStep;
        return value;
    }
    void sleepUntil(int64_t target) override {
        sleptUntil.push_back(target);
        if (target > clock) clock = target;
    }
    uint32_t tickCount() override {
        const uint32_t value = tick;
        tick += tickStep;
        return value;
    }
    bool report(const char16_t* text, const char16_t* caption) override {
        reportText = text;
        calls.push_back("report " + std::string(caption, caption + std::char_traits<char16_t>::length(caption)));
        ++reports;
        if (!afterReports.empty()) {
            const bool after = afterReports.front();
            afterReports.pop_front();
            return after;
        }
        return false;
    }
};

// One frame's input with the given keys and key events.
inline FrameInput frameInput(ButtonBits keys, std::initializer_list<uint16_t> events = {}) {
    FrameInput input{keys, 0, {}};
    for (uint16_t key : events) input.events[input.eventCount++] = key;
    return input;
}

}  // namespace kovatest

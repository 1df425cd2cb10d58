// The headless backend of the platform layer: no terminal, no pacing, no
// keyboard. The runner hands it each frame's input before the frame samples it;
// the time advances by one whole frame per counter read, so frames never wait.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/platform.h"
#include "host/replay.h"
#include "host/report.h"

class HeadlessPlatform : public Platform {
public:
    // `seed` is what tickCount() answers, and so becomes startTick.
    explicit HeadlessPlatform(uint32_t seed) : seed_(seed) {}

    // The polled keys and key events of the frame about to run.
    void setFrameInput(const FrameInput& input) { input_ = input; }

    bool hasReport() const { return hasReport_; }
    const char16_t* reportText() const { return report_; }
    size_t reportLength() const { return reportLength_; }

    void setTitle(const char16_t*) override {}
    ConsoleHandle standardOutput() override { return 1; }
    ConsoleHandle standardInput() override { return 2; }
    uint32_t inputMode(ConsoleHandle) override { return 0; }
    void setInputMode(ConsoleHandle, uint32_t) override {}
    ConsoleHandle createScreen() override { return 3; }
    void setScreenSize(ConsoleHandle, int16_t, int16_t) override {}
    void setCursor(ConsoleHandle, uint32_t, bool) override {}
    void setOutputMode(ConsoleHandle, uint32_t) override {}
    bool present(ConsoleHandle, const Cell*, int16_t, int16_t) override { return true; }
    void activateScreen(ConsoleHandle) override {}
    void setWindow(ConsoleHandle, int16_t, int16_t, int16_t, int16_t) override {}
    void setControlHandler(ControlHandler, bool) override {}
    bool setWindowedMode(ConsoleHandle, int16_t&, int16_t&) override { return true; }

    uint64_t processAffinityMask() override { return 0; }
    void pinThread(uint64_t) override {}
    // One count per frame, and every read moves on by one: a frame wait ends at once.
    bool counterFrequency(int64_t& perSecond) override {
        perSecond = 60;
        return true;
    }
    int64_t counter() override { return ++counter_; }
    void sleepUntil(int64_t) override {}
    void sleepMs(uint32_t) override {}
    uint32_t tickCount() override { return seed_; }

    bool keyDown(uint16_t virtualKey) override;
    int peekKeyEvents(ConsoleHandle input, KeyEvent* events, int max) override;
    // Returns at once, also with nothing pending: a step-mode wait does not block here.
    int readKeyEvents(ConsoleHandle input, KeyEvent* events, int max) override;
    void flushKeyEvents(ConsoleHandle) override { input_.eventCount = 0; }

    void showReport(const char16_t* text, const char16_t* caption) override;

private:
    uint32_t seed_;
    FrameInput input_{};
    int64_t counter_ = 0;
    bool hasReport_ = false;
    size_t reportLength_ = 0;
    char16_t report_[ReportBufferSize] = {};
};

// The headless backend of the platform layer: no terminal, no pacing, no
// keyboard. Its runs are watched replays (the session reads their frames);
// its clock moves on by one frame at every reading, so frame waits end at
// once; it keeps the report.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/frame_loop.h"
#include "host/platform.h"
#include "host/report.h"

class HeadlessPlatform final : public Platform {
public:
    // `seed` is what tickCount() answers.
    explicit HeadlessPlatform(uint32_t seed) : seed_(seed) {}

    bool hasReport() const { return report_.shown; }
    const char16_t* reportText() const { return report_.text; }
    size_t reportLength() const { return report_.length; }

    bool open() override;
    void close() override {}
    // No keyboard: nothing held, no event, never an end asked for.
    FrameSample sample(bool) override { return FrameSample{}; }
    void present(const CellBuffer&, const GameSummary&) override {}
    int64_t now() override { return clock_.now(); }
    void sleepUntil(int64_t ns) override { clock_.sleepUntil(ns); }
    uint32_t tickCount() override { return seed_; }
    bool report(const char16_t* text, const char16_t* caption) override;

private:
    uint32_t seed_;
    FrameStepClock clock_;
    KeptReport report_{};
};

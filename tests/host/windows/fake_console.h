// A scripted console for tests of the console host: it records every call in
// order and lets the test set keys, events and time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/windows/console.h"

namespace kovatest {

// Every override appends its name, and the arguments that matter, to calls, so tests compare whole
// sequences. Handles are fixed: input 10, output 11 and the created screen 12.
class FakeConsole : public Console {
public:
    std::vector<std::string> calls;
    // affinity is what processAffinityMask reports. pinnedMask keeps the last mask passed to
    // pinThread.
    uint64_t affinity = 0;
    uint64_t pinnedMask = 0;
    bool hasCounter = true;
    // counterFrequency hands out frequency but returns hasCounter, so a test can refuse the
    // counter while a frequency is still set.
    int64_t frequency = 1000000;
    int64_t now = 5000000;
    // Because each read advances now, two counter() calls in a row differ by counterStep, 1 by
    // default.
    int64_t counterStep = 1;  // added to `now` after each read
    std::vector<int64_t> sleptUntil;
    std::vector<uint32_t> sleptMs;
    // tick only advances inside sleepMs, so tick-based waiting sees time pass only by sleeping.
    uint32_t tick = 0;
    // keyDown looks up these bits through GameKeys, one bit per game key.
    uint8_t keys = 0;  // raw button bits held
    std::vector<KeyEvent> events;
    int presents = 0;
    // Holds a copy, so it stays valid after the caller's buffer changes.
    std::vector<Cell> lastCells;  // what the last present wrote
    // Set by setControlHandler when adding and reset to nullptr when removing, so a test can
    // invoke the registered handler directly.
    ControlHandler handler = nullptr;
    std::u16string report;

    void setTitle(const char16_t*) override { calls.push_back("setTitle"); }
    ConsoleHandle standardOutput() override { calls.push_back("standardOutput"); return 11; }
    ConsoleHandle standardInput() override { calls.push_back("standardInput"); return 10; }
    // The same 0x1F7 arrives back in setInputMode as 503 when the host restores it.
    uint32_t inputMode(ConsoleHandle) override { calls.push_back("inputMode"); return 0x1F7; }
    void setInputMode(ConsoleHandle h, uint32_t mode) override {
        calls.push_back("setInputMode " + std::to_string(h) + " " + std::to_string(mode));
    }
    ConsoleHandle createScreen() override { calls.push_back("createScreen"); return 12; }
    void setScreenSize(ConsoleHandle, int16_t c, int16_t r) override {
        calls.push_back("setScreenSize " + std::to_string(c) + "x" + std::to_string(r));
    }
    void setCursor(ConsoleHandle, uint32_t size, bool visible) override {
        calls.push_back("setCursor " + std::to_string(size) + (visible ? " shown" : " hidden"));
    }
    void setOutputMode(ConsoleHandle, uint32_t mode) override { calls.push_back("setOutputMode " + std::to_string(mode)); }
    bool present(ConsoleHandle h, const Cell* cells, int16_t c, int16_t r) override {
        ++presents;
        // Copies c * r cells, so the caller must pass at least that many.
        lastCells.assign(cells, cells + c * r);
        calls.push_back("present " + std::to_string(h) + " " + std::to_string(c) + "x" + std::to_string(r));
        return true;
    }
    void activateScreen(ConsoleHandle h) override { calls.push_back("activateScreen " + std::to_string(h)); }
    void setWindow(ConsoleHandle, int16_t l, int16_t t, int16_t r, int16_t b) override {
        calls.push_back("setWindow " + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," +
                        std::to_string(b));
    }
    void setControlHandler(ControlHandler h, bool add) override {
        handler = add ? h : nullptr;
        calls.push_back(add ? "addControlHandler" : "removeControlHandler");
    }
    // Writes 120x30 into the caller's size and returns false, so a test can see whether the host
    // keeps that reported size or puts its own back.
    bool setWindowedMode(ConsoleHandle, int16_t& c, int16_t& r) override {
        calls.push_back("setWindowedMode");
        c = 120;  // as if the display reported another size
        r = 30;
        return false;
    }
    uint64_t processAffinityMask() override { calls.push_back("processAffinityMask"); return affinity; }
    void pinThread(uint64_t mask) override { pinnedMask = mask; calls.push_back("pinThread"); }
    bool counterFrequency(int64_t& f) override {
        calls.push_back("counterFrequency");
        f = frequency;
        return hasCounter;
    }
    int64_t counter() override {
        int64_t value = now;
        now += counterStep;
        return value;
    }
    void sleepUntil(int64_t target) override {
        sleptUntil.push_back(target);
        // The clock only moves forward. A target already passed leaves now unchanged but is still
        // recorded.
        if (target > now) now = target;
    }
    void sleepMs(uint32_t ms) override {
        sleptMs.push_back(ms);
        tick += ms;  // the tick count moves on while asleep
    }
    uint32_t tickCount() override { return tick; }
    std::vector<uint16_t> keysAsked;
    // Each query is recorded in keysAsked in the order asked. The first GameKeys entry with a
    // matching virtual key decides, and a key not in GameKeys reads up.
    bool keyDown(uint16_t vk) override {
        keysAsked.push_back(vk);
        for (int i = 0; i < ButtonKeyCount; ++i)
            if (GameKeys[i].virtualKey == vk) return keys & GameKeys[i].bit;
        return false;
    }
    // Peeking copies up to max events but leaves them queued. readKeyEvents removes exactly the n
    // it copied, and flushKeyEvents drops everything.
    int peekKeyEvents(ConsoleHandle, KeyEvent* out, int max) override {
        calls.push_back("peekKeyEvents");
        return copyEvents(out, max);
    }
    int readKeyEvents(ConsoleHandle, KeyEvent* out, int max) override {
        calls.push_back("readKeyEvents");
        int n = copyEvents(out, max);
        events.erase(events.begin(), events.begin() + n);
        return n;
    }
    void flushKeyEvents(ConsoleHandle) override {
        calls.push_back("flushKeyEvents");
        events.clear();
    }
    void showReport(const char16_t* text, const char16_t* caption) override {
        report = text;
        // Each char16_t unit of the caption becomes one char, which keeps ASCII captions readable
        // in calls.
        calls.push_back("showReport " + std::string(caption, caption + std::char_traits<char16_t>::length(caption)));
    }

private:
    // Copies events from the front in queue order until max is reached. A max of 0 copies nothing.
    int copyEvents(KeyEvent* out, int max) {
        int n = 0;
        for (const KeyEvent& e : events) {
            if (n == max) break;
            out[n++] = e;
        }
        return n;
    }
};

}  // namespace kovatest

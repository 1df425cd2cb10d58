#include "host/headless/headless_platform.h"

#include <algorithm>

#include "game/player.h"

namespace {

struct PolledKey {
    uint16_t virtualKey;
    ButtonBits bit;
};

constexpr PolledKey PolledKeys[] = {
    {Vk::Return, BtnEnter}, {Vk::D, BtnD},         {Vk::S, BtnS},       {Vk::A, BtnA},
    {Vk::Left, BtnLeft},    {Vk::Right, BtnRight}, {Vk::Down, BtnDown}, {Vk::Up, BtnUp},
};

}  // namespace

bool HeadlessPlatform::keyDown(uint16_t virtualKey) {
    for (const PolledKey& key : PolledKeys)
        if (key.virtualKey == virtualKey) return (input_.keys & key.bit) != 0;
    return false;
}

int HeadlessPlatform::peekKeyEvents(ConsoleHandle, KeyEvent* events, int max) {
    int count = std::clamp<int>(input_.eventCount, 0, std::max(max, 0));
    for (int i = 0; i < count; ++i) events[i] = KeyEvent{input_.events[i], 1};
    return count;
}

int HeadlessPlatform::readKeyEvents(ConsoleHandle input, KeyEvent* events, int max) {
    int count = peekKeyEvents(input, events, max);
    std::copy(input_.events + count, input_.events + input_.eventCount, input_.events);
    input_.eventCount = static_cast<uint8_t>(input_.eventCount - count);
    return count;
}

void HeadlessPlatform::showReport(const char16_t* text, const char16_t*) {
    size_t length = 0;
    while (length + 1 < ReportBufferSize && text[length] != 0) {
        report_[length] = text[length];
        ++length;
    }
    report_[length] = 0;
    reportLength_ = length;
    hasReport_ = true;
}

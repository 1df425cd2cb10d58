#include "host/report.h"

#include "data/report_tables.h"

const char16_t ReportCaption[] = u"KOVA Game Over";

namespace {

// A small writer for the report's fixed format, bounded by the buffer.
struct ReportWriter {
    char16_t* out;
    size_t length = 0;

    void put(char16_t c) {
        if (length + 1 < ReportBufferSize) out[length++] = c;
    }
    void text(const char16_t* s) {
        while (*s) put(*s++);
    }
    void ascii(const char* s) {
        while (*s) put(static_cast<char16_t>(*s++));
    }
    // Signed decimal, at least `width` digits with leading zeros.
    void number(int64_t value, int width = 1) {
        char digits[24];
        int n = 0;
        uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) put(u'-');
        for (int i = n; i < width; ++i) put(u'0');
        while (n > 0) put(static_cast<char16_t>(digits[--n]));
    }
};

}  // namespace

size_t formatReport(const PlayerState& player, char16_t* buffer) {
    const char16_t* name = gradeNames[player.grade < 20 ? player.grade : 19];
    const char16_t grade[3] = {name[0], name[1], 0};
    ReportWriter w{buffer};
    w.ascii("Grade:\t\t");
    w.text(grade);
    w.ascii("\nLevel:\t\t");
    w.number(player.level);
    w.ascii("\nScore:\t\t");
    w.number(static_cast<int32_t>(player.score));  // printed as a signed 32-bit value
    w.ascii("\nTime:\t\t");
    w.number(player.clock.minutes, 2);
    w.put(u':');
    w.number(player.clock.seconds, 2);
    w.put(u':');
    w.number(frameToHundredths[player.clock.frames % 60], 2);
    const struct {
        const char* label;
        uint8_t medal;
    } medals[6] = {
        {"\nMedal AllClear:\t", player.medalAllClear},     {"\nMedal SectionTime:\t", player.medalSectionTime},
        {"\nMedal SKill:\t", player.medalSkill},           {"\nMedal REcovery:\t", player.medalRecovery},
        {"\nMedal ROtate:\t", player.medalRotate},         {"\nMedal COmbo:\t", player.medalCombo},
    };
    for (const auto& m : medals) {
        w.ascii(m.label);
        w.text(medalNames[m.medal & 3]);
    }
    buffer[w.length] = 0;
    return w.length;
}

AfterReport showReport(Platform& platform, const PlayerState& player) {
    char16_t text[ReportBufferSize];
    formatReport(player, text);
    return platform.report(text, ReportCaption);
}

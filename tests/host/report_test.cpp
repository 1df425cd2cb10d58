/*
 * Checks the game-over report, which formatReport writes into a UTF-16 buffer as fixed
 * tab-separated lines for grade, level, score, time and six medals.
 */
#include "host/report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string reportOf(const PlayerState& p) {
    char16_t buffer[ReportBufferSize];
    size_t n = formatReport(p, buffer);
    // The count returned must land on the terminating zero, so it excludes the terminator.
    EXPECT_EQ(buffer[n], 0);
    return std::u16string(buffer, n);
}

TEST(Report, FormatsGradeLevelScoreTimeAndMedals) {
    PlayerState p{};
    // Grade 0 prints as " 9" and grade 17 as "S9" below, so the stored grade is not printed as is.
    p.grade = 0;
    p.level = 57;
    p.score = 1234;
    // The third clock field is not printed as stored: 30 prints as 50, 59 as 98 below, and 1 as
    // 01.
    p.clock = {1, 2, 30};
    EXPECT_EQ(reportOf(p),
              u"Grade:\t\t 9\nLevel:\t\t57\nScore:\t\t1234\nTime:\t\t01:02:50\nMedal AllClear:\tNone\n"
              u"Medal SectionTime:\tNone\nMedal SKill:\tNone\nMedal REcovery:\tNone\nMedal ROtate:\tNone\n"
              u"Medal COmbo:\tNone");
}

TEST(Report, HundredthsGradesAndMedalNames) {
    PlayerState p{};
    p.grade = 17;
    p.level = 999;
    p.score = 999999;
    p.clock = {40, 39, 59};
    p.medalAllClear = 1;
    p.medalSectionTime = 2;
    p.medalSkill = 3;
    std::u16string text = reportOf(p);
    // Only fragments are searched here, so the other lines may change without failing this test.
    EXPECT_NE(text.find(u"Grade:\t\tS9\n"), std::u16string::npos);
    EXPECT_NE(text.find(u"Time:\t\t40:39:98\n"), std::u16string::npos);
    EXPECT_NE(text.find(u"AllClear:\tBronze\nMedal SectionTime:\tSilver\nMedal SKill:\tGold\n"), std::u16string::npos);
    p.clock = {0, 0, 1};
    EXPECT_NE(reportOf(p).find(u"00:00:01"), std::u16string::npos);
}

}  // namespace

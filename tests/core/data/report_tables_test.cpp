/*
 * Checks the report tables against literal expectations: frames to hundredths, the two-character
 * grade names and the medal names.
 */
#include "core/data/report_tables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Integer division truncates, so frame 59 gives 5900 / 60 = 98, not 99.
TEST(ReportTablesTest, FramesToHundredthsRoundDown) {
    for (int f = 0; f < 60; ++f) EXPECT_EQ(frameToHundredths[f], f * 100 / 60) << f;
    EXPECT_EQ(frameToHundredths[59], 98);
    EXPECT_EQ(frameToHundredths[30], 50);
}

// The names are char16_t, so each ASCII expectation is widened one character at a time, and only
// the first two characters are compared.
TEST(ReportTablesTest, GradeNamesAreTwoCharacters) {
    const char* const want[20] = {" 9", " 8", " 7", " 6", " 5", " 4", " 3", " 2", " 1", "S1",
                                  "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", " m", "Gm"};
    for (int g = 0; g < 20; ++g) {
        EXPECT_EQ(gradeNames[g][0], static_cast<char16_t>(want[g][0])) << g;
        EXPECT_EQ(gradeNames[g][1], static_cast<char16_t>(want[g][1])) << g;
    }
}

TEST(ReportTablesTest, MedalNames) {
    EXPECT_EQ(std::u16string(medalNames[0]), u"None");
    EXPECT_EQ(std::u16string(medalNames[1]), u"Bronze");
    EXPECT_EQ(std::u16string(medalNames[2]), u"Silver");
    EXPECT_EQ(std::u16string(medalNames[3]), u"Gold");
}

}  // namespace

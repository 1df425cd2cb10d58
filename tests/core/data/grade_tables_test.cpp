#include "core/data/grade_tables.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The point table as ranges of internal grades sharing one row.
struct GradeRange {
    int first;
    int last;
    uint8_t row[5];
};

TEST(GradeTablesTest, PointTableRowsByInternalGrade) {
    const std::vector<GradeRange> ranges = {
        {0, 0, {10, 20, 40, 50, 125}},  {1, 2, {10, 20, 30, 40, 80}},   {3, 3, {10, 15, 30, 40, 50}},
        {4, 4, {10, 15, 20, 40, 45}},   {5, 5, {5, 15, 20, 30, 45}},    {6, 6, {5, 10, 20, 30, 45}},
        {7, 9, {5, 10, 15, 30, 40}},    {10, 11, {2, 12, 13, 30, 40}},  {12, 14, {2, 12, 13, 30, 30}},
        {15, 19, {2, 12, 13, 30, 20}},  {20, 29, {2, 12, 13, 30, 15}},  {30, 50, {2, 12, 13, 30, 10}},
    };
    int covered = 0;
    for (const GradeRange& r : ranges) {
        for (int g = r.first; g <= r.last; ++g, ++covered) {
            for (int j = 0; j < 5; ++j) EXPECT_EQ(gradePointTable[g][j], r.row[j]) << "grade " << g << " column " << j;
        }
    }
    EXPECT_EQ(covered, 51);
}

TEST(GradeTablesTest, ComboMultipliersGrowAlongTheChain) {
    for (int chain = 0; chain < 10; ++chain) {
        EXPECT_EQ(comboMultiplier[chain][0], 10) << chain;  // singles are never multiplied
        if (chain > 0) {
            for (int rows = 1; rows < 4; ++rows)
                EXPECT_GE(comboMultiplier[chain][rows], comboMultiplier[chain - 1][rows]) << chain << "/" << rows;
        }
    }
    EXPECT_EQ(comboMultiplier[1][3], 15);
    EXPECT_EQ(comboMultiplier[6][2], 19);
    EXPECT_EQ(comboMultiplier[9][1], 20);
}

TEST(GradeTablesTest, ThresholdsGiveTheInternalGradeEachDisplayedGradeNeeds) {
    // Displayed grades 1 to 17 need these internal grades.
    const int needs[18] = {0, 1, 2, 3, 4, 5, 7, 9, 12, 15, 18, 19, 20, 23, 25, 27, 29, 31};
    for (int g = 0; g < 17; ++g) EXPECT_EQ(gradeThresholds[g] + 1, needs[g + 1]) << "grade " << g;
}

}  // namespace

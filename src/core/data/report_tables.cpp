/*
 * Lookup tables for the game-over report: hundredths of a second for each of 60 frames,
 * two-character grade labels, and medal names.
 */
#include "core/data/report_tables.h"

// Entry f = f * 100 / 60, rounded down.
const uint8_t frameToHundredths[60] = {
    0,  1,  3,  5,  6,  8,  10, 11, 13, 15, 16, 18, 20, 21, 23, 25, 26, 28, 30, 31,
    33, 35, 36, 38, 40, 41, 43, 45, 46, 48, 50, 51, 53, 55, 56, 58, 60, 61, 63, 65,
    66, 68, 70, 71, 73, 75, 76, 78, 80, 81, 83, 85, 86, 88, 90, 91, 93, 95, 96, 98,
};

// Two characters each, no terminator.
const char16_t gradeNames[20][2] = {
    {u' ', u'9'}, {u' ', u'8'}, {u' ', u'7'}, {u' ', u'6'}, {u' ', u'5'},
    {u' ', u'4'}, {u' ', u'3'}, {u' ', u'2'}, {u' ', u'1'}, {u'S', u'1'},
    {u'S', u'2'}, {u'S', u'3'}, {u'S', u'4'}, {u'S', u'5'}, {u'S', u'6'},
    {u'S', u'7'}, {u'S', u'8'}, {u'S', u'9'}, {u' ', u'm'}, {u'G', u'm'},
};

// Seven units fit the longest names, Bronze and Silver, with their terminators; None and Gold are
// padded with zeros.
const char16_t medalNames[4][7] = {u"None", u"Bronze", u"Silver", u"Gold"};

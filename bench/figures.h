// One line per measured figure: what, the figure, its target, PASS or FAIL.
#pragma once
#include <cstdio>
#include <string>

inline bool printFigure(std::FILE* out, const std::string& what, const std::string& figure,
                        const std::string& target, bool pass) {
    std::fprintf(out, "  %-46s %16s   target %-16s %s\n", what.c_str(), figure.c_str(), target.c_str(),
                 pass ? "PASS" : "FAIL");
    std::fflush(out);
    return pass;
}

// An informative figure with no target of its own.
inline void printInfo(std::FILE* out, const std::string& what, const std::string& figure) {
    std::fprintf(out, "  %-46s %16s\n", what.c_str(), figure.c_str());
    std::fflush(out);
}

inline std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

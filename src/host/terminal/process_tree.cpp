#include "host/terminal/process_tree.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The parent of `pid`, 0 when /proc does not say.
long parentOf(long pid) {
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) return 0;
    char line[1024];
    const size_t length = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[length] = '\0';
    return parentFromStat(line);
}

}  // namespace

long parentFromStat(const char* stat) {
    const char* close = std::strrchr(stat, ')');
    if (close == nullptr) return 0;
    // ") S 1234 ...": the state, then the parent.
    const char* field = close + 1;
    while (*field == ' ') ++field;
    if (*field == '\0') return 0;
    ++field;  // the state letter
    char* end = nullptr;
    const long parent = std::strtol(field, &end, 10);
    return end != field && parent > 0 ? parent : 0;
}

int processAncestors(long pid, long pids[MaxAncestors]) {
    int count = 0;
    for (long parent = parentOf(pid); parent > 1 && count < MaxAncestors; parent = parentOf(parent)) {
        for (int i = 0; i < count; ++i)
            if (pids[i] == parent) return count;  // a loop: the tree changed under us
        pids[count++] = parent;
    }
    return count;
}

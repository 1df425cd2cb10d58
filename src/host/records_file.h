// The system side of the records index: appends that land whole, a replace in
// one step, the file times and the process id. One implementation per system
// (records_file_posix.cpp, records_file_windows.cpp), called by records.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Appends `text` in one write to the end of `path` (created if missing) and
// flushes it to the disk; false with a message. Concurrent appends from other
// processes never interleave with it.
bool appendWhole(const std::string& path, std::string_view text, std::string& error);
// Renames `from` over `to`, replacing it in one step.
bool replaceFile(const std::string& from, const std::string& to);
// The file's last change, milliseconds since 1970-01-01 UTC; 0 when unknown.
int64_t fileModifiedMs(const std::string& path);
uint32_t currentProcessId();

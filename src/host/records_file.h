// The system side of the records index: appends that land whole, a replace in
// one step, reads that never wait, the file times and the process id. One implementation per system
// (records_file_posix.cpp, records_file_windows.cpp), called by records.cpp.
#pragma once
#include <cstdint>
#include <cstdio>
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
// Opens a file the program reads (kova.conf, the index, a replay file of the
// games folder) without ever waiting on it: a FIFO without a writer or a
// device is refused, as anything but a regular file is. Null with a message
// and, when it could not be opened at all, the system's error code in
// `openError` (ENOENT: not there); else `openError` is 0.
std::FILE* openRegularFile(const std::string& path, int& openError, std::string& error);
// A write past the file size limit fails with an error instead of killing
// the program (SIGXFSZ ignored; nothing to do on Windows).
void reportFileSizeLimitAsError();

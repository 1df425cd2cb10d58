// The file calls of the recorder, one implementation per system
// (recorder_file_posix.cpp, recorder_file_windows.cpp). Those that the crash
// path uses (writeAt, truncateTo, closeFile, renameOver, renameNew) make no
// allocation, so they may run in a fatal-signal handler.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace recorderFile {

// What a path names (itself, not what a link points to). Other: a device, a
// pipe, a socket; never replaced.
enum class PathKind { Missing, File, Link, Directory, Other };

PathKind inspect(const std::string& path);
// A new file beside `path` that no one else uses, open for writing; -1 with errno set.
int createTemporary(const std::string& path, std::string& tempPath);
// Writes all of `bytes` at `offset`; false with errno set.
bool writeAt(int fd, const char* bytes, size_t length, int64_t offset);
bool truncateTo(int fd, int64_t size);
bool syncFile(int fd);
bool closeFile(int fd);
// Replaces `to` if it exists; false with errno set.
bool renameOver(const std::string& from, const std::string& to);
// Moves `from` to `to` only while nothing is there, in one step (no window in
// which another program's file could be replaced); false with errno set,
// EEXIST when `to` exists.
bool renameNew(const std::string& from, const std::string& to);
void removeFile(const std::string& path);

}  // namespace recorderFile

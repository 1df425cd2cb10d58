/*
 * Implements the recorder's file calls on Windows with C runtime descriptors for the file and
 * Win32 moves for the renames. The paths for MoveFileExW are converted into fixed stack buffers,
 * so the calls the crash path uses allocate nothing. Win32 error codes are turned into errno
 * values, so the recorder's messages and its EEXIST check work as on other systems.
 */
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

#include "host/recorder_file.h"

namespace recorderFile {

namespace {

constexpr int TempNameTries = 100;

int errnoOfLastError() {
    // Each existence error becomes EEXIST, which placeRecording needs to go on to a free name.
    // Codes not listed become EIO.
    switch (GetLastError()) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: return EACCES;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return ENOENT;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return EEXIST;
        default: return EIO;
    }
}

// The paths come in the ANSI code page, as the C runtime's own calls take them.
// A fixed buffer: the crash path allocates nothing.
constexpr int WidePathLength = 4096;
bool widePath(const std::string& path, wchar_t (&wide)[WidePathLength]) {
    // The length -1 converts the terminating NUL too. A result of 0 means the path did not fit in
    // 4096 wide characters or could not be converted, and is reported as ENAMETOOLONG.
    const int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, WidePathLength);
    if (n == 0) errno = ENAMETOOLONG;
    return n != 0;
}

bool moveFile(const std::string& from, const std::string& to, DWORD flags) {
    wchar_t wideFrom[WidePathLength], wideTo[WidePathLength];
    if (!widePath(from, wideFrom) || !widePath(to, wideTo)) return false;
    if (MoveFileExW(wideFrom, wideTo, flags)) return true;
    errno = errnoOfLastError();
    return false;
}

}  // namespace

PathKind inspect(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Directory;
    // A reparse point that is not a directory counts as Link.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::Link;
    // A device (NUL, CON, COM1...) answers with attributes too: only a disk file is a file.
    const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    // The path is opened with no access rights only to ask its type. When it cannot be opened at
    // all, it is taken to be a file.
    if (handle == INVALID_HANDLE_VALUE) return PathKind::File;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type == FILE_TYPE_DISK ? PathKind::File : PathKind::Other;
}

int createTemporary(const std::string& path, std::string& tempPath) {
    // Names are the path followed by ".partial-", the process id and a counter. _O_EXCL makes a
    // taken name fail with EEXIST and moves on to the next number; any other failure returns at
    // once with errno from _open.
    const std::string stem = path + ".partial-" + std::to_string(GetCurrentProcessId()) + "-";
    for (int i = 0; i < TempNameTries; ++i) {
        tempPath = stem + std::to_string(i);
        const int fd = _open(tempPath.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                             _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    // After TempNameTries taken names, errno is still EEXIST from the last try.
    return -1;
}

bool writeAt(int fd, const char* bytes, size_t length, int64_t offset) {
    // An empty write succeeds without seeking; the recorder writes an empty provisional line when
    // no run is open.
    if (length == 0) return true;
    if (_lseeki64(fd, offset, SEEK_SET) != offset) return false;
    while (length > 0) {
        // _write takes an unsigned int count, so the bytes go out in chunks of at most 1 MiB.
        const size_t chunk = length < (1u << 20) ? length : (1u << 20);
        const int n = _write(fd, bytes, static_cast<unsigned>(chunk));
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// _chsize_s takes a 64-bit size, so files past 2 GiB can be cut too.
bool truncateTo(int fd, int64_t size) { return _chsize_s(fd, size) == 0; }

// _commit flushes the file's buffers to disk, the counterpart of fsync.
bool syncFile(int fd) { return _commit(fd) == 0; }

bool closeFile(int fd) { return _close(fd) == 0; }

bool renameOver(const std::string& from, const std::string& to) {
    return moveFile(from, to, MOVEFILE_REPLACE_EXISTING);
}

// Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists.
bool renameNew(const std::string& from, const std::string& to) { return moveFile(from, to, 0); }

void removeFile(const std::string& path) { _unlink(path.c_str()); }

}  // namespace recorderFile

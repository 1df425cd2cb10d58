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
    switch (GetLastError()) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: return EACCES;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return ENOENT;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        default: return EIO;
    }
}

}  // namespace

PathKind inspect(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Directory : PathKind::File;
}

int createTemporary(const std::string& path, std::string& tempPath) {
    const std::string stem = path + ".partial-" + std::to_string(GetCurrentProcessId()) + "-";
    for (int i = 0; i < TempNameTries; ++i) {
        tempPath = stem + std::to_string(i);
        const int fd = _open(tempPath.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                             _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool writeAt(int fd, const char* bytes, size_t length, int64_t offset) {
    if (length == 0) return true;
    if (_lseeki64(fd, offset, SEEK_SET) != offset) return false;
    while (length > 0) {
        const size_t chunk = length < (1u << 20) ? length : (1u << 20);
        const int n = _write(fd, bytes, static_cast<unsigned>(chunk));
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool truncateTo(int fd, int64_t size) { return _chsize_s(fd, size) == 0; }

bool syncFile(int fd) { return _commit(fd) == 0; }

bool closeFile(int fd) { return _close(fd) == 0; }

bool renameOver(const std::string& from, const std::string& to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    errno = errnoOfLastError();
    return false;
}

void removeFile(const std::string& path) { _unlink(path.c_str()); }

}  // namespace recorderFile

/*
 * Windows side of the records index. Appends go through a handle with append-only access, are
 * flushed with FlushFileBuffers, and report their failure through FormatMessage text. A replace is
 * MoveFileEx with write-through. File times are converted from FILETIME to Unix milliseconds.
 * Reads open through the C runtime and are checked for a regular file afterwards, since no open
 * flag avoids waiting here.
 */
#include <windows.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "host/records_file.h"

namespace {

// Turns a system error code into a short message. Trailing newlines, carriage returns and periods
// are trimmed so the text fits after "path: cannot open: ". When the system has no text for the
// code, it falls back to "error N".
std::string describe(DWORD code) {
    char text[256] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.')) --length;
    return length > 0 ? std::string(text, length) : "error " + std::to_string(code);
}

}  // namespace

bool appendWhole(const std::string& path, std::string_view text, std::string& error) {
    // Append-only access (FILE_APPEND_DATA without FILE_WRITE_DATA): the system
    // places every write at the end of the file atomically, as O_APPEND does.
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = path + ": cannot open: " + describe(GetLastError());
        return false;
    }
    DWORD wrote = 0;
    // A short write counts as a failure, as does a failed call, so a torn line is never reported
    // as written.
    bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) && wrote == text.size();
    // The flush runs only after a whole write; either failure yields one "cannot write" message.
    if (ok) ok = FlushFileBuffers(file) != 0;
    if (!ok) error = path + ": cannot write: " + describe(GetLastError());
    CloseHandle(file);
    return ok;
}

bool replaceFile(const std::string& from, const std::string& to) {
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move is on the disk;
    // MOVEFILE_REPLACE_EXISTING lets it go over the old index.
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

int64_t fileModifiedMs(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info)) return 0;
    // 100 ns steps since 1601-01-01; 11644473600 s earlier than 1970-01-01.
    const uint64_t ticks = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                           info.ftLastWriteTime.dwLowDateTime;
    // Worked example: ticks 116444736000000000 divide to 11644473600000 ms, which is exactly the
    // offset, so the result is 0 (1970-01-01).
    return static_cast<int64_t>(ticks / 10000) - 11644473600000LL;
}

uint32_t currentProcessId() { return GetCurrentProcessId(); }

std::FILE* openRegularFile(const std::string& path, int& openError, std::string& error) {
    openError = 0;
    // A missing file leaves ENOENT in errno and thus in openError, which callers read as "not
    // there".
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        openError = errno;
        error = path + ": cannot open: " + std::strerror(errno);
        return nullptr;
    }
    struct _stat64 info {};
    // A directory or device opened here is closed again with a message, as on POSIX; the check
    // runs on the opened file's descriptor.
    if (_fstat64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        error = path + ((info.st_mode & _S_IFMT) == _S_IFDIR ? ": cannot read: it is a directory"
                                                        : ": cannot read: not a regular file (a pipe, a device or a socket)");
        std::fclose(file);
        return nullptr;
    }
    return file;
}

// Windows has no SIGXFSZ, so there is nothing to set.
void reportFileSizeLimitAsError() {}

/*
 * Implements the recorder's file calls on POSIX with plain descriptors. Writes and truncations act
 * at explicit offsets, so no file position is shared, and renameNew moves a file into place only
 * where nothing is.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "host/recorder_file.h"

namespace recorderFile {

PathKind inspect(const std::string& path) {
    struct stat status{};
    // Any lstat failure, not only a missing path, reads as Missing.
    if (lstat(path.c_str(), &status) != 0) return PathKind::Missing;
    if (S_ISREG(status.st_mode)) return PathKind::File;
    if (S_ISLNK(status.st_mode)) return PathKind::Link;
    return S_ISDIR(status.st_mode) ? PathKind::Directory : PathKind::Other;
}

int createTemporary(const std::string& path, std::string& tempPath) {
    std::vector<char> temp(path.begin(), path.end());
    const char suffix[] = ".partial-XXXXXX";
    // sizeof suffix counts its terminating NUL, so mkstemp gets a terminated template that ends in
    // six X's.
    temp.insert(temp.end(), suffix, suffix + sizeof suffix);
    const int fd = mkstemp(temp.data());
    if (fd < 0) return -1;
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    // umask can only be read by setting it, so it is set to 0 and restored at once.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);  // as an ordinary new file, not mkstemp's 0600
    tempPath = temp.data();
    return fd;
}

bool writeAt(int fd, const char* bytes, size_t length, int64_t offset) {
    while (length > 0) {
        const ssize_t n = pwrite(fd, bytes, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes also fails, so the loop cannot spin without progress.
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

bool truncateTo(int fd, int64_t size) { return ftruncate(fd, static_cast<off_t>(size)) == 0; }

bool syncFile(int fd) { return fsync(fd) == 0; }

bool closeFile(int fd) { return close(fd) == 0; }

bool renameOver(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

bool renameNew(const std::string& from, const std::string& to) {
#ifdef __linux__
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;  // else the file system cannot: link instead
#endif
    // link fails with EEXIST when `to` exists, so this path also never replaces a file. The
    // temporary name is removed only after the new name holds the file.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

void removeFile(const std::string& path) { unlink(path.c_str()); }

}  // namespace recorderFile

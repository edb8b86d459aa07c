/*
 * Opens files through OpenRegularFile, which checks the descriptor it has opened and not the path,
 * so the file cannot be exchanged between check and use. The read and stream helpers build on it
 * and pass its errno on.
 */
#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int OpenRegularFile(const char* path, int flags, unsigned mode)
{
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;   // a socket already refuses here (ENXIO)
    struct stat info{};
    const bool stated = ::fstat(fd, &info) == 0;
    if (!stated || !S_ISREG(info.st_mode)) {
        // Saved because close may overwrite errno.
        const int error = !stated ? errno : (S_ISDIR(info.st_mode) ? EISDIR : ENXIO);
        ::close(fd);
        errno = error;
        return -1;
    }
    // A caller that asked for O_NONBLOCK itself keeps it.
    if (!(flags & O_NONBLOCK))
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int OpenRegularFileToRead(const char* path)
{
    return OpenRegularFile(path, O_RDONLY);
}

void CloseFileDescriptor(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

std::FILE* OpenRegularFileStream(const char* path)
{
    const int fd = OpenRegularFileToRead(path);
    if (fd < 0)
        return nullptr;
    // On success the stream owns the descriptor and fclose closes it; on failure it must be closed
    // here.
    std::FILE* stream = ::fdopen(fd, "rb");
    if (!stream) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return stream;
}

}  // namespace platform

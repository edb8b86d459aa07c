#pragma once

#include "platform/WinTypes.h"

#include <cstdio>

// The error CreateFileA and CopyFileA give for a FIFO, socket or device where a file is meant.
constexpr DWORD ERROR_BAD_FILE_TYPE = 222;

namespace platform {

// Every reader of the program's files opens them here. A FIFO, socket or device named like a
// picture would hold an open() until a writer comes (forever) or hand out endless bytes: only a
// regular file is opened. The open itself never blocks (O_NONBLOCK, dropped again once fstat
// has found a regular file, so reads behave as usual).

// open(2) of a regular file with `flags` (O_CLOEXEC is added); -1 with errno set otherwise:
// EISDIR for a folder, ENXIO for any other kind of file.
int OpenRegularFile(const char* path, int flags, unsigned mode = 0666);

// A regular file opened for reading: a descriptor (for libraries that take one), or -1.
int OpenRegularFileToRead(const char* path);

// Closes a descriptor of OpenRegularFile that no library took over.
void CloseFileDescriptor(int fd);

// A regular file opened for reading as a binary stdio stream, or null with errno set.
std::FILE* OpenRegularFileStream(const char* path);

}  // namespace platform

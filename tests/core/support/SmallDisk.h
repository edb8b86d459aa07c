// A small file system of its own (tmpfs) mounted on a scratch folder, for tests of what the
// program says and keeps when a disk is full. Mounting needs the superuser; where it is not
// allowed, IsMounted() is false and the test says it was skipped.
#pragma once

#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

class SmallDisk
{
public:
    SmallDisk(const std::filesystem::path& folder, const char* size) : folder(folder)
    {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        mounted = ::mount("tovixtest", folder.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(folder.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool IsMounted() const { return mounted; }
    const std::filesystem::path& Folder() const { return folder; }

    // Writes a file until the disk refuses more; `keep` bytes of room are given back.
    void Fill(size_t keep = 0)
    {
        const auto filler = folder / "filler";
        {
            std::ofstream out(filler, std::ios::binary);
            const std::string block(4096, 'x');
            while (out.write(block.data(), std::streamsize(block.size())) && out.flush()) {
            }
        }
        std::error_code ignored;
        const auto size = std::filesystem::file_size(filler, ignored);
        std::filesystem::resize_file(filler, size > keep ? size - keep : 0, ignored);
    }

    // Gives back what Fill took.
    void Clear()
    {
        std::error_code ignored;
        std::filesystem::remove(folder / "filler", ignored);
    }

private:
    std::filesystem::path folder;
    bool mounted = false;
};

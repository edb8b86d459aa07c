// Picture data files come from disk and may be cut or damaged: the record reads, the search
// and the picture store's entry read over arbitrary bytes.
#include "catalogue/CPictureRecord.h"
#include "catalogue/CPictureStoreFile.h"
#include "platform/Kernel.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace fs = std::filesystem;
    static const fs::path path =
        fs::temp_directory_path() / ("tovix-fuzz-datafile-" + std::to_string(GetCurrentProcessId()) + ".database");
    std::ofstream(path.string(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    CPictureStoreFile file(nullptr);
    if (!file.OpenPath(path.c_str()))
        return 0;
    for (int32_t position : {0, 1, 8})
        std::unique_ptr<CPictureRecord>(file.ReadPictureRecordAt(position));
    std::unique_ptr<CPictureRecord>(file.FindPictureRecord(0, 3, "img_2.jpg"));
    file.Seek(0);
    int32_t consumed = 0;
    while (file.ReadString(&consumed) || (consumed > 0 && !file.ShortRead())) {
    }
    PictureStoreEntry entry;
    if (file.ReadEntry(8, &entry))
        delete[] entry.pixels;
    return 0;
}

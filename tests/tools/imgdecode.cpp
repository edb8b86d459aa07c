// imgdecode FILE OUT.pam: decodes any supported picture through the image loader (camera raw
// files through the plug-ins of the build's "importfilter" folder), writes it as a PAM (RGB,
// top row first) and prints the size fields of its image information.
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/CImageLoader.h"
#include "imaging/ImageInfo.h"
#include "platform/Kernel.h"
#include "ui/CDibBitmap.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: imgdecode FILE OUT.pam\n");
        return 2;
    }
    // The program folder is the build folder above tools/, where importfilter/ lives.
    char self[4096] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    const std::string program = std::filesystem::path(self).parent_path().parent_path().string() + "/";

    CFileTypeRegistry registry(program.c_str(), nullptr, 0);
    const int32_t type = registry.TypeForFileName(argv[1]);
    if (type == 0) {
        std::fprintf(stderr, "imgdecode: %s: not a supported picture file\n", argv[1]);
        return 1;
    }
    CImageLoader loader(&registry);
    int32_t width = 0, height = 0;
    if (!loader.CreateDecoder(type) || !loader.Open(argv[1], &width, &height)) {
        std::fprintf(stderr, "imgdecode: %s: cannot be opened\n", argv[1]);
        return 1;
    }
    CDibBitmap sink(width, height, false);
    if (!sink.Create() || !loader.Decode(&sink, false, nullptr)) {
        std::fprintf(stderr, "imgdecode: %s: cannot be decoded\n", argv[1]);
        return 1;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(argv[2], "wb"), std::fclose);
    if (!out) {
        std::fprintf(stderr, "imgdecode: %s: cannot be written\n", argv[2]);
        return 1;
    }
    std::fprintf(out.get(), "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", width, height);
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* pixel = sink.GetRow(y);
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                row[size_t(x) * 3 + size_t(c)] = pixel[size_t(x) * 4 + size_t(c)];
        if (std::fwrite(row.data(), 1, row.size(), out.get()) != row.size()) {
            std::fprintf(stderr, "imgdecode: %s: cannot be written\n", argv[2]);
            return 1;
        }
    }
    std::printf("width %d\nheight %d\n", width, height);
    if (ImageInfo* info = loader.ReadImageInfo(new CStringObject(argv[1]))) {
        std::printf("orig_breite %d\norig_hoehe %d\ncolorspace %d\norientation %d\n", info->orig_breite,
                    info->orig_hoehe, int(info->colorspace), info->orientation);
        DiscardImageInfo(info);
    }
    return 0;
}

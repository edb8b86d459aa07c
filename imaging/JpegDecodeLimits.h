// What one libjpeg decompression may cost, for every decoder of the program that reads a JPEG
// stream. A multi-scan stream (progressive, or baseline with a scan per component) keeps every
// coefficient of the whole picture in memory, 128 bytes a block, whatever the scale the picture
// is decoded at: a small file then costs gigabytes and many seconds. Such a stream is refused
// when its coefficients would pass kMaxMemory, and a stream of more scans than any encoder writes
// ends at the scan past kMaxScans (each scan is another pass over those coefficients).
// Include after <cstdio>, <jpeglib.h> and <jerror.h>.
#pragma once

#include <cstdint>
#include <cstdio>

struct JpegDecodeLimits
{
    // 192 MB still takes a progressive photo of 33 megapixels without chroma subsampling (67 with
    // the usual 4:2:0), so that a person's own large pictures are not refused with the bombs.
    static constexpr int64_t kMaxMemory = int64_t(192) << 20;
    static constexpr int kMaxScans = 64;

    jpeg_progress_mgr progress{};

    // After jpeg_create_decompress: libjpeg's own large buffers are held to kMaxMemory (it
    // refuses what would pass it, having no backing store), and the scans are counted.
    void Install(jpeg_decompress_struct& info)
    {
        info.mem->max_memory_to_use = long(kMaxMemory);
        progress.progress_monitor = [](j_common_ptr common) {
            if (common->is_decompressor &&
                reinterpret_cast<j_decompress_ptr>(common)->input_scan_number > kMaxScans)
                ERREXIT(common, JERR_NOTIMPL);
        };
        info.progress = &progress;
    }

    // The bytes a decode of this stream holds for its coefficients (after jpeg_read_header):
    // 0 for a single-scan stream, which is decoded a row of blocks at a time.
    static int64_t CoefficientBytes(const jpeg_decompress_struct& info)
    {
        if (!jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&info)))
            return 0;
        int64_t bytes = 0;
        for (int c = 0; c < info.num_components; ++c) {
            const jpeg_component_info& component = info.comp_info[c];
            const int64_t across = (int64_t(component.width_in_blocks) + component.h_samp_factor - 1) /
                                   component.h_samp_factor * component.h_samp_factor;
            const int64_t down = (int64_t(component.height_in_blocks) + component.v_samp_factor - 1) /
                                 component.v_samp_factor * component.v_samp_factor;
            bytes += across * down * int64_t(sizeof(JBLOCK));
        }
        return bytes;
    }

    // False, and the reason told, when the stream's coefficients would pass kMaxMemory.
    static bool WithinMemoryLimit(const jpeg_decompress_struct& info)
    {
        const int64_t bytes = CoefficientBytes(info);
        if (bytes <= kMaxMemory)
            return true;
        std::fprintf(stderr,
                     "tovix: picture too large: a multi-scan JPEG of %u x %u holds %lld MB of coefficients, over the "
                     "%lld MB limit\n",
                     info.image_width, info.image_height, static_cast<long long>(bytes >> 20),
                     static_cast<long long>(kMaxMemory >> 20));
        return false;
    }
};

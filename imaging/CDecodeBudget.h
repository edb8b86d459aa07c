// The memory the decodes of the whole process may hold at once. A picture file of a few hundred
// kilobytes may declare a picture under the pixel limit that takes most of a gigabyte decoded,
// and the import's readers, the web server and the grabber decode on several threads at once.
// Each decode reserves what it will hold (its sink and the decoder's own buffers, counted in
// bytes) before anything is allocated and gives it back when its loader goes:
//  - a reduced decode (for a box smaller than the picture: a thumbnail, a preview) that would
//    hold more than kMaxReducedBytes, or kBytesPerDataByte times the bytes its decoder reads
//    as the picture's data where that is more (CImageDecoder::GetImageDataBytes: not the
//    file's size, which bytes appended after the picture would raise at no cost), is refused:
//    a file of a few megabytes costs at most that for its thumbnail, while a 100-megapixel
//    camera file of a hundred megabytes is still read;
//  - reservations wait until what the others hold leaves room under kTotalBytes, so that eight
//    large files in one folder take their turns instead of adding up. A decode larger than the
//    whole budget (a panorama exported at full size) waits until it is alone, then runs;
//  - a thread that already holds a reservation is never made to wait for a second one, so a
//    caller that opens a second loader while it holds a first cannot wait for itself.
#pragma once

#include <cstdint>

class CDecodeBudget
{
public:
    static constexpr int64_t kTotalBytes = int64_t(512) << 20;
    // 64 megapixels of 4 bytes: a person's own 50-megapixel photo is still decoded whole
    // where its format cannot decode it smaller.
    static constexpr int64_t kMaxReducedBytes = int64_t(256) << 20;
    static constexpr int64_t kBytesPerDataByte = 16;

    // Whether a reduced decode of `bytes` is held to its picture's data (it holds more than any
    // picture may without them); the loader looks for them only then.
    static bool NeedsDataBytes(int64_t bytes) { return bytes > kMaxReducedBytes; }

    // One reservation, given back by the destructor or Release.
    class Reservation
    {
    public:
        Reservation() = default;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        ~Reservation() { Release(); }

        // Waits for room for `bytes` (see above); false, holding nothing, when a reduced decode
        // of a picture of `dataBytes` bytes of data asks for more than it may hold. A
        // reservation already held is given back first.
        bool Take(int64_t bytes, bool reduced, int64_t dataBytes);
        void Release();
        int64_t Bytes() const { return held; }

    private:
        int64_t held = 0;
        bool taken = false;
    };

    // What all decodes hold now, and the most they held at once since the last reset (for
    // tests and benchmarks).
    static int64_t HeldBytes();
    static int64_t PeakBytes();
    static void ResetPeak();
};

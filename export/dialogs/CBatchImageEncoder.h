// Re-encodes a run of image files into fitted JPEGs (stored previews, thumbnails) on every
// core, handing the results back in list order on the calling thread, which stores them on
// its own catalogue connection. At most two pictures per thread are decoded ahead, so a long
// list never holds more than that in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CFileTypeRegistry;

struct BatchEncodedImage
{
    std::unique_ptr<uint8_t[]> data;   // null when the file gave no picture
    int32_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mode = 0;   // storage kind as the load job reports it
};

class CBatchImageEncoder
{
public:
    // box: the square the picture is fitted into; toSrgb: an embedded colour profile is
    // converted into sRGB (pictures without one are stored as they are).
    CBatchImageEncoder(CFileTypeRegistry* registry, int32_t box, int32_t quality, bool toSrgb, int32_t threads);

    // For i = 0 .. count - 1 in order: pathOf(i) names the file to encode ("" passes the
    // image over); store(i, result) receives each result in list order. stop() is asked
    // before each image: once true, no further image starts and the ones already started
    // are still stored. Returns the number of images handed to store.
    int32_t Run(int32_t count, const std::function<std::string(int32_t)>& pathOf,
                const std::function<void(int32_t, BatchEncodedImage&)>& store, const std::function<bool()>& stop);

    // One file, on the calling thread, turned by `rotation` quarter turns.
    BatchEncodedImage Encode(const std::string& path, int32_t rotation = 0) const;

    int32_t GetThreadCount() const { return threads; }

private:
    CFileTypeRegistry* registry;
    int32_t box;
    int32_t quality;
    bool toSrgb;
    int32_t threads;
};

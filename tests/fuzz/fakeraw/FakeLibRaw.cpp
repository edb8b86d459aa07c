// The stand-in LibRaw (see FakeLibRaw.h): the entry points the camera-raw plug-in binds.
#include "FakeLibRaw.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

// Answers LibRaw's C calls from one script held in a global, without ever opening or decoding a
// picture. fakeraw_use sets the script, libraw_init hands out a zeroed handle, and opening copies
// the scripted sizes, texts and numbers into it. The later steps return scripted results, and the
// picture and thumbnail calls build heap records that the caller gives back through
// libraw_dcraw_clear_mem. Script and progress callback are shared by all handles.
#define FAKERAW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FakeRawScript gScript;
progress_callback gProgress = nullptr;
void* gProgressData = nullptr;

void TellProgress()
{
    if (gProgress != nullptr)
        gProgress(gProgressData, LIBRAW_PROGRESS_LOAD_RAW, gScript.progressIteration, gScript.progressExpected);
}

// A record as LibRaw makes it: the header followed by exactly dataSize bytes.
libraw_processed_image_t* MakeRecord(uint16_t type, uint16_t height, uint16_t width, uint16_t colors,
                                     uint16_t bits, uint32_t dataSize)
{
    // At least one data byte is allocated, even for a dataSize of 0. Beyond that the block ends
    // exactly with the data, so a sanitizer can catch a read past data_size.
    auto* record = static_cast<libraw_processed_image_t*>(
        std::malloc(offsetof(libraw_processed_image_t, data) + std::max<size_t>(dataSize, 1)));
    if (record == nullptr)
        return nullptr;
    // LibRaw makes only its two kinds of record.
    record->type = (type & 1) != 0 ? LIBRAW_IMAGE_JPEG : LIBRAW_IMAGE_BITMAP;
    record->height = height;
    record->width = width;
    record->colors = colors;
    record->bits = bits;
    record->data_size = dataSize;
    // A repeatable pattern that wraps at 256: 7, 38, 69 and so on, with index 8 giving 255 and
    // index 9 giving 30.
    for (uint32_t i = 0; i < dataSize; ++i)
        record->data[i] = uint8_t(i * 31 + 7);
    return record;
}

} // namespace

FAKERAW_EXPORT void fakeraw_use(const FakeRawScript* script)
{
    // Copied by value, so the caller's script need not outlive this call.
    gScript = *script;
}

FAKERAW_EXPORT int libraw_versionNumber()
{
    return LIBRAW_VERSION;
}

FAKERAW_EXPORT const char* libraw_version()
{
    return LIBRAW_VERSION_STR "-fuzz";
}

FAKERAW_EXPORT libraw_data_t* libraw_init(unsigned)
{
    if (gScript.initFails != 0)
        return nullptr;
    // Forgets the callback of an earlier handle, whose listener may be gone by now.
    gProgress = nullptr;
    return static_cast<libraw_data_t*>(std::calloc(1, sizeof(libraw_data_t)));
}

FAKERAW_EXPORT void libraw_set_progress_handler(libraw_data_t*, progress_callback callback, void* data)
{
    gProgress = callback;
    gProgressData = data;
}

FAKERAW_EXPORT int libraw_open_file(libraw_data_t* raw, const char*)
{
    // The fields are filled even when openResult reports a failure.
    raw->sizes.width = gScript.width;
    raw->sizes.height = gScript.height;
    raw->sizes.iwidth = gScript.iwidth;
    raw->sizes.iheight = gScript.iheight;
    raw->sizes.flip = gScript.flip;
    // Copies the full field, so scripted text without a terminator arrives without one.
    std::memcpy(raw->idata.make, gScript.make, sizeof raw->idata.make);
    std::memcpy(raw->idata.model, gScript.model, sizeof raw->idata.model);
    raw->other.iso_speed = gScript.isoSpeed;
    raw->other.shutter = gScript.shutter;
    raw->other.aperture = gScript.aperture;
    raw->other.focal_len = gScript.focalLength;
    raw->other.timestamp = time_t(gScript.timestamp);
    return gScript.openResult;
}

FAKERAW_EXPORT int libraw_adjust_sizes_info_only(libraw_data_t*)
{
    return gScript.adjustResult;
}

FAKERAW_EXPORT int libraw_unpack(libraw_data_t*)
{
    // Progress is reported before the result, so the callback runs even for a step that then
    // fails.
    TellProgress();
    return gScript.unpackResult;
}

FAKERAW_EXPORT int libraw_dcraw_process(libraw_data_t*)
{
    TellProgress();
    return gScript.processResult;
}

FAKERAW_EXPORT libraw_processed_image_t* libraw_dcraw_make_mem_image(libraw_data_t*, int* error)
{
    *error = gScript.imageError;
    if (gScript.imageMissing != 0)
        return nullptr;
    return MakeRecord(gScript.imageType, gScript.imageHeight, gScript.imageWidth, gScript.imageColors,
                      gScript.imageBits, gScript.imageDataSize);
}

FAKERAW_EXPORT int libraw_unpack_thumb(libraw_data_t*)
{
    return gScript.thumbUnpackResult;
}

FAKERAW_EXPORT libraw_processed_image_t* libraw_dcraw_make_mem_thumb(libraw_data_t*, int* error)
{
    *error = gScript.thumbError;
    if (gScript.thumbMissing != 0)
        return nullptr;
    // A thumbnail record carries only its type and data; height, width, colors and bits are 0.
    return MakeRecord(gScript.thumbType, 0, 0, 0, 0, gScript.thumbDataSize);
}

FAKERAW_EXPORT void libraw_dcraw_clear_mem(libraw_processed_image_t* record)
{
    std::free(record);
}

FAKERAW_EXPORT void libraw_recycle(libraw_data_t*) {}

FAKERAW_EXPORT void libraw_close(libraw_data_t* raw)
{
    // Releases the block that libraw_init allocated.
    std::free(raw);
}

FAKERAW_EXPORT int libraw_cameraCount()
{
    // Comes from the script and need not match the three names that libraw_cameraList returns.
    return gScript.cameraCount;
}

FAKERAW_EXPORT const char** libraw_cameraList()
{
    static const char* names[] = {"Tovix TestCam 1", "Tovix TestCam 2", "", nullptr};
    return names;
}

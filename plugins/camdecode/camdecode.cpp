// camdecode: the camera-raw import plug-in. It recognises 22 raw file extensions, reports a
// picture's size, decodes it row by row into the host's bitmap and fills the host's
// image-information record; every raw operation goes to LibRaw, loaded at run time by
// absolute path from the plug-in folder, else the system's LibRaw, and bound by name. The
// strings and lists handed to the host are this library's own copies of the core classes.
#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "imaging/CProgressListener.h"
#include "imaging/ImageInfo.h"
#include "imaging/ImportPluginEntry.h"
#include "platform/RegularFile.h"
#include "ui/CDibBitmap.h"

#include <libraw/libraw.h>

#include <dlfcn.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#define CAMDECODE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kExtensionTypeId = 10;
constexpr const char* kExtensions[] = {
    ".mrw", ".cr2", ".crw", ".nef", ".pef", ".arw", ".raw", ".raf", ".orf", ".dng", ".dcr",
    ".x3f", ".rw2", ".kdc", ".sr2", ".erf", ".3fr", ".mos", ".mef", ".fff", ".nrw", ".srf",
};
constexpr int32_t kExtensionCount = int32_t(sizeof(kExtensions) / sizeof(kExtensions[0]));

// The LibRaw functions bound by name; each null while unbound or missing.
struct LibRawApi
{
    libraw_data_t* (*init)(unsigned) = nullptr;
    void (*set_progress_handler)(libraw_data_t*, progress_callback, void*) = nullptr;
    int (*open_file)(libraw_data_t*, const char*) = nullptr;
    int (*adjust_sizes_info_only)(libraw_data_t*) = nullptr;
    void (*close)(libraw_data_t*) = nullptr;
    int (*unpack)(libraw_data_t*) = nullptr;
    int (*dcraw_process)(libraw_data_t*) = nullptr;
    libraw_processed_image_t* (*dcraw_make_mem_image)(libraw_data_t*, int*) = nullptr;
    void (*dcraw_clear_mem)(libraw_processed_image_t*) = nullptr;
    void (*recycle)(libraw_data_t*) = nullptr;
    const char* (*version)() = nullptr;
    libraw_processed_image_t* (*dcraw_make_mem_thumb)(libraw_data_t*, int*) = nullptr;
    int (*unpack_thumb)(libraw_data_t*) = nullptr;
    int (*cameraCount)() = nullptr;
    const char** (*cameraList)() = nullptr;
    int (*versionNumber)() = nullptr;
};

void* gModule = nullptr;
LibRawApi gApi;
char gVersionText[1024] = "";
char gCurrentPath[2048] = "";
int32_t gWidth = 0;
int32_t gHeight = 0;
CProgressListener* gProgress = nullptr;
ImageInfo gInfo;

template <typename T>
void BindName(T& target, const char* name)
{
    target = reinterpret_cast<T>(dlsym(gModule, name));
}

void ClearLibRawEntryPoints()
{
    gApi = LibRawApi{};
}

int UnloadLibRaw()
{
    if (gModule != nullptr)
        dlclose(gModule);
    gModule = nullptr;
    ClearLibRawEntryPoints();
    return 0;
}

// Loads one LibRaw build and binds it. The data records are read through this build's
// header, so a library of another release is refused.
bool TryLoadLibRaw(const char* path)
{
    gModule = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (gModule == nullptr)
        return false;
    BindName(gApi.versionNumber, "libraw_versionNumber");
    if (gApi.versionNumber == nullptr ||
        gApi.versionNumber() / 256 != LIBRAW_VERSION / 256) {   // major and minor must agree
        UnloadLibRaw();
        return false;
    }
    BindName(gApi.init, "libraw_init");
    BindName(gApi.set_progress_handler, "libraw_set_progress_handler");
    BindName(gApi.open_file, "libraw_open_file");
    BindName(gApi.adjust_sizes_info_only, "libraw_adjust_sizes_info_only");
    BindName(gApi.close, "libraw_close");
    BindName(gApi.unpack, "libraw_unpack");
    BindName(gApi.dcraw_process, "libraw_dcraw_process");
    BindName(gApi.dcraw_make_mem_image, "libraw_dcraw_make_mem_image");
    BindName(gApi.dcraw_clear_mem, "libraw_dcraw_clear_mem");
    BindName(gApi.recycle, "libraw_recycle");
    BindName(gApi.version, "libraw_version");
    BindName(gApi.dcraw_make_mem_thumb, "libraw_dcraw_make_mem_thumb");
    BindName(gApi.unpack_thumb, "libraw_unpack_thumb");
    BindName(gApi.cameraCount, "libraw_cameraCount");
    BindName(gApi.cameraList, "libraw_cameraList");
    if (gApi.version != nullptr) {
        std::snprintf(gVersionText, sizeof gVersionText, "%s", gApi.version());
    }
    return true;
}

// The system's LibRaw through the ordinary library search (which never looks in the
// current folder); the unversioned name first, then the release this plug-in was built for.
bool LoadSystemLibRaw()
{
    char versioned[64];
    std::snprintf(versioned, sizeof versioned, "libraw.so.%d", LIBRAW_MINOR_VERSION);
    return TryLoadLibRaw("libraw.so") || TryLoadLibRaw(versioned);
}

// folder: the plug-in folder (absolute, ending with a separator) or null for the system's.
int LoadLibRaw(const char* folder)
{
    if (gModule != nullptr)
        return 2;
    if (folder != nullptr) {
        if (folder[0] != '/')
            return 0;   // a relative folder would depend on the current folder
        char path[1024];
        const int n = std::snprintf(path, sizeof path, "%slibraw.so", folder);
        if (n < 0 || size_t(n) >= sizeof path)
            return 0;
        if (TryLoadLibRaw(path))
            return 1;
    }
    return LoadSystemLibRaw() ? 1 : 0;
}

int LibRawProgressCallback(void*, enum LibRaw_progress, int iteration, int expected)
{
    if (gProgress != nullptr)
        gProgress->SetPercent(int32_t(int64_t(iteration) * 100 / (expected == 0 ? 1 : expected)));
    return 0;
}

// Width and height as the picture is shown. After adjust_sizes_info_only LibRaw's iwidth and
// iheight are already exchanged for the quarter turns (flips 5 and 6).
void ShownSize(const libraw_data_t* raw, int32_t& width, int32_t& height)
{
    const int flip = raw->sizes.flip;
    if (flip == 5 || flip == 6) {
        width = raw->sizes.iwidth;
        height = raw->sizes.iheight;
    } else {
        width = raw->sizes.width;
        height = raw->sizes.height;
    }
}

// LibRaw's ISO is a float taken from the file: a value no int32_t holds (or not a number)
// is unknown, 0, rather than an undefined conversion.
int32_t WholeNumber(float value)
{
    constexpr float kLimit = 2147483520.0f;   // the largest float below 2^31
    return std::isfinite(value) && value >= -kLimit && value <= kLimit ? int32_t(value) : 0;
}

template <size_t N>
void CopyText(char (&target)[N], const char* text)
{
    std::strncpy(target, text, N - 1);
    target[N - 1] = '\0';
}

__attribute__((constructor)) void OnLoad()
{
    std::memset(&gInfo, 0, sizeof gInfo);
    gWidth = gHeight = 0;
    gProgress = nullptr;
    LoadLibRaw(nullptr);
}

__attribute__((destructor)) void OnUnload()
{
    UnloadLibRaw();
}

// LibRaw opens by name, and would wait for a writer in opening a FIFO named like a raw file:
// it is handed only what opens as a regular file.
int OpenRawFile(libraw_data_t* raw, const char* path)
{
    const int fd = platform::OpenRegularFileToRead(path);
    if (fd >= 0)
        platform::CloseFileDescriptor(fd);
    else if (errno == ENXIO || errno == EISDIR)
        return LIBRAW_IO_ERROR;   // a FIFO, socket, device or folder: nothing LibRaw may open
    // Any other failure (a missing or unreadable file) is LibRaw's to report, as before.
    return gApi.open_file(raw, path);
}

} // namespace

CAMDECODE_EXPORT int32_t load_dll(const char* folder)
{
    return LoadLibRaw(folder);
}

CAMDECODE_EXPORT int32_t getVersion()
{
    return 2;
}

CAMDECODE_EXPORT int32_t isRAWFormat()
{
    return 1;
}

CAMDECODE_EXPORT const char* getVersionString()
{
    return gVersionText;
}

CAMDECODE_EXPORT int32_t getMagic()
{
    return kImportPluginMagic;
}

CAMDECODE_EXPORT bool openImage(const char* path)
{
    if (path == nullptr)
        return false;
    std::snprintf(gCurrentPath, sizeof gCurrentPath, "%s", path);
    if (std::strlen(path) >= sizeof gCurrentPath || gApi.init == nullptr ||
        gApi.open_file == nullptr || gApi.adjust_sizes_info_only == nullptr || gApi.close == nullptr)
        return false;
    libraw_data_t* raw = gApi.init(0);
    if (raw == nullptr)
        return false;
    if (gApi.set_progress_handler != nullptr)
        gApi.set_progress_handler(raw, LibRawProgressCallback, nullptr);
    bool ok = OpenRawFile(raw, gCurrentPath) == 0 && gApi.adjust_sizes_info_only(raw) == 0;
    if (ok) {
        ShownSize(raw, gWidth, gHeight);
        ok = gWidth > 0 && gHeight > 0;
    }
    gApi.close(raw);
    return ok;
}

CAMDECODE_EXPORT bool getInfo(int32_t* width, int32_t* height)
{
    if (width != nullptr)
        *width = gWidth;
    if (height != nullptr)
        *height = gHeight;
    return true;
}

// Delivers the current file's rows; false when nothing could be delivered.
CAMDECODE_EXPORT bool decode(CDibBitmap* sink, bool, const ColorTransformSpec*)
{
    if (sink == nullptr || gApi.init == nullptr || gApi.open_file == nullptr ||
        gApi.unpack == nullptr || gApi.dcraw_process == nullptr ||
        gApi.dcraw_make_mem_image == nullptr || gApi.dcraw_clear_mem == nullptr || gApi.close == nullptr)
        return false;
    libraw_data_t* raw = gApi.init(0);
    if (raw == nullptr)
        return false;
    if (OpenRawFile(raw, gCurrentPath) != 0) {
        gApi.close(raw);
        return false;
    }
    if (gApi.set_progress_handler != nullptr)
        gApi.set_progress_handler(raw, LibRawProgressCallback, nullptr);
    int error = 0;
    libraw_processed_image_t* image = nullptr;
    if (gApi.unpack(raw) == 0 && gApi.dcraw_process(raw) == 0)
        image = gApi.dcraw_make_mem_image(raw, &error);
    bool ok = image != nullptr && image->type == LIBRAW_IMAGE_BITMAP && image->bits == 8 &&
              image->colors == 3 && image->width == uint32_t(gWidth) && image->height == uint32_t(gHeight) &&
              size_t(image->data_size) >= size_t(image->width) * image->height * 3;
    if (ok) {
        const size_t step = size_t(image->width) * image->colors;
        const int32_t rows = image->height;
        for (int32_t row = 0; row < rows; ++row) {
            if (gProgress != nullptr)
                gProgress->SetPercent(int32_t(int64_t(row) * 100 / (rows == 0 ? 1 : rows)));
            sink->AppendRow(image->data + size_t(row) * step, 3);
        }
    }
    if (image != nullptr)
        gApi.dcraw_clear_mem(image);
    gApi.close(raw);
    if (ok)
        sink->UpdateHandle();
    return ok;
}

CAMDECODE_EXPORT ImageInfo* hasExif(const char* path, uint8_t* buffer, uint32_t capacity)
{
    if (path == nullptr || gApi.init == nullptr || gApi.open_file == nullptr ||
        gApi.adjust_sizes_info_only == nullptr || gApi.close == nullptr)
        return nullptr;
    libraw_data_t* raw = gApi.init(0);
    if (raw == nullptr)
        return nullptr;
    if (OpenRawFile(raw, path) != 0) {
        gApi.close(raw);
        return nullptr;
    }
    // A file without an embedded thumbnail still has its camera data.
    libraw_processed_image_t* thumb = nullptr;
    int error = 0;
    if (gApi.unpack_thumb != nullptr && gApi.dcraw_make_mem_thumb != nullptr &&
        gApi.unpack_thumb(raw) == 0)
        thumb = gApi.dcraw_make_mem_thumb(raw, &error);
    if (gApi.adjust_sizes_info_only(raw) != 0) {
        if (thumb != nullptr && gApi.dcraw_clear_mem != nullptr)
            gApi.dcraw_clear_mem(thumb);
        gApi.close(raw);
        return nullptr;
    }
    std::memset(&gInfo, 0, sizeof gInfo);
    gInfo.IsExif = 1;
    gInfo.ThumbnailData = nullptr;
    gInfo.ThumbnailSize = 0;
    if (thumb != nullptr && error == 0 && buffer != nullptr && thumb->data_size <= capacity) {
        std::memcpy(buffer, thumb->data, thumb->data_size);
        gInfo.ThumbnailSize = int32_t(thumb->data_size);
    }
    if (raw->idata.make[0] != '\0')
        CopyText(gInfo.cameramake, raw->idata.make);
    if (raw->idata.model[0] != '\0')
        CopyText(gInfo.cameramodel, raw->idata.model);
    gInfo.orig_breite = raw->sizes.width;
    gInfo.orig_hoehe = raw->sizes.height;
    gInfo.ISOequivalent = WholeNumber(raw->other.iso_speed);
    gInfo.ExposureTime = raw->other.shutter;
    gInfo.ApertureFNumber = raw->other.aperture;
    gInfo.FocalLength = raw->other.focal_len;
    const int flip = raw->sizes.flip;
    if (flip == 3 || flip == 5 || flip == 6) {
        gInfo.orientation = flip == 3 ? 3 : (flip == 5 ? 8 : 6);
        gInfo.orig_breite = raw->sizes.iwidth;
        gInfo.orig_hoehe = raw->sizes.iheight;
    }
    const time_t stamp = raw->other.timestamp;
    std::tm local{};
    if (stamp != 0 && localtime_r(&stamp, &local) != nullptr) {   // the reentrant form
        char date[512];
        if (std::strftime(date, sizeof date, "%Y:%m:%d %H:%M:%S", &local) > 0)
            CopyText(gInfo.datum, date);
    }
    if (thumb != nullptr && gApi.dcraw_clear_mem != nullptr)
        gApi.dcraw_clear_mem(thumb);
    gApi.close(raw);
    return &gInfo;
}

CAMDECODE_EXPORT int32_t getNumSupportedExtensions()
{
    return kExtensionCount;
}

CAMDECODE_EXPORT CObjectList* getSupportedExtensions()
{
    auto* list = new (std::nothrow) CObjectList();
    if (list == nullptr)
        return nullptr;
    for (const char* extension : kExtensions)
        list->Add(new CStringObject(extension), kExtensionTypeId, 0);
    return list;
}

CAMDECODE_EXPORT int32_t setProgressValue(CProgressListener* listener)
{
    gProgress = listener;
    return 0;
}

CAMDECODE_EXPORT CObjectList* getCameraList()
{
    if (gApi.init == nullptr || gApi.cameraCount == nullptr || gApi.cameraList == nullptr)
        return nullptr;
    const int count = gApi.cameraCount();
    if (count <= 0)
        return nullptr;
    const char** names = gApi.cameraList();
    auto* list = new (std::nothrow) CObjectList();
    if (list == nullptr || names == nullptr) {
        delete list;
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        if (names[i] == nullptr || names[i][0] == '\0')
            break;
        list->Add(new CStringObject(names[i]), 0, 0);
    }
    return list;
}

// The exports keep the host's signatures.
static_assert(std::is_same_v<decltype(&openImage), PluginOpenImage>);
static_assert(std::is_same_v<decltype(&decode), PluginDecode>);
static_assert(std::is_same_v<decltype(&hasExif), PluginHasExif>);
static_assert(std::is_same_v<decltype(&getSupportedExtensions), PluginGetSupportedExtensions>);
static_assert(std::is_same_v<decltype(&setProgressValue), PluginSetProgressValue>);
static_assert(std::is_same_v<decltype(&load_dll), PluginLoadDll>);

// The export pipeline of UDialogImageExport: runs on the dialog's worker thread.
#include "export/UDialogImageExport.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "ui/host/CImportHost.h"
#include "core/CFileOps.h"
#include "core/CBoundedCounter.h"
#include "core/CDirectoryOps.h"
#include "core/CPtrList.h"
#include "core/CSecurityAttributes.h"
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/CImageAdjuster.h"
#include "imaging/CImageDecoder.h"
#include "imaging/CImageLoadJob.h"
#include "imaging/CImageLoader.h"
#include "imaging/CImageRecord.h"
#include "imaging/CImageWriter.h"
#include "imaging/CJpeg2000Writer.h"
#include "imaging/CJpegWriter.h"
#include "imaging/CPsdWriter.h"
#include "imaging/ImageAdjustments.h"
#include "imaging/ImageInfo.h"
#include "platform/Kernel.h"
#include "ui/CDibBitmap.h"
#include "ui/CGdiFont.h"

#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

namespace
{
// The format table, indexed by the selected format item's value.
constexpr const char* kFormatExtensions[ImageExportSettings::kFormatCount] = {"nix", ".jpg", ".psd", ".jp2", ".bmp"};
// The profile table: the BINARY resource of each target profile (sRGB, Adobe RGB, ProPhoto).
constexpr int32_t kProfileResources[ImageExportSettings::kProfileCount] = {4006, 4008, 4007};

bool EndsWithNoCase(const std::string& text, const char* tail)
{
    const size_t n = std::strlen(tail);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) !=
            std::tolower(static_cast<unsigned char>(tail[i])))
            return false;
    return true;
}

// The file name after the last '/' or '\', cut at its last '.'.
std::string BaseName(const char* path)
{
    std::string name = path;
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

bool IsNeutral(const ImageAdjustments& a)
{
    return a.brightness == 50 && a.hue == 50 && a.saturation == 50 && a.contrast == 50 && a.red == 50 &&
           a.green == 50 && a.blue == 50;
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The target profile's bytes (the program's embedded resource), or empty.
std::vector<uint8_t> TargetProfile(int32_t profile)
{
    if (profile < 0 || profile >= ImageExportSettings::kProfileCount)
        profile = 0;
    HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(kProfileResources[profile]), "BINARY");
    if (!resource)
        return {};
    HGLOBAL handle = LoadResource(nullptr, resource);
    const auto* data = handle ? static_cast<const uint8_t*>(LockResource(handle)) : nullptr;
    const DWORD size = SizeofResource(nullptr, resource);
    if (!data || size == 0)
        return {};
    return std::vector<uint8_t>(data, data + size);
}

// The decoders deliver the top row first with the bytes R, G, B; drawing (the band), turning,
// the adjuster and the writers work on the device layout: bottom row first, B, G, R.
void ToDeviceLayout(CDibBitmap* bitmap, int32_t width, int32_t height)
{
    const size_t stride = size_t(width) * 4;
    std::vector<uint8_t> row(stride);
    for (int32_t y = 0; y < (height + 1) / 2; ++y) {
        uint8_t* top = bitmap->GetRow(y);
        uint8_t* bottom = bitmap->GetRow(height - 1 - y);
        for (size_t x = 0; x < stride; x += 4) {
            std::swap(top[x], top[x + 2]);
            if (bottom != top)
                std::swap(bottom[x], bottom[x + 2]);
        }
        if (bottom != top) {
            std::memcpy(row.data(), top, stride);
            std::memcpy(top, bottom, stride);
            std::memcpy(bottom, row.data(), stride);
        }
    }
}

// The path with links and "." or ".." resolved, or the path itself when it cannot be.
std::string ResolvedPath(const char* path)
{
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? std::string(path) : resolved.string();
}

// Both paths name one file (same device and inode).
bool SameFile(const std::string& a, const char* b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

struct ExportTask
{
    CImageRecord* picture;
    std::string outputPath;
};
}  // namespace

const char* UDialogImageExport::FormatExtension(int32_t format)
{
    return kFormatExtensions[(format < 0 || format >= ImageExportSettings::kFormatCount) ? 0 : format];
}

const char* UDialogImageExport::WriterExtension(int32_t format)
{
    switch (format) {
    case 1: return ".jpg";
    case 2: return ".psd";
    case 3: return ".jp2";
    default: return ".bmp";
    }
}

void UDialogImageExport::FitToBox(int32_t w, int32_t h, int32_t* boxWidth, int32_t* boxHeight)
{
    if (w < 1 || h < 1)
        return;
    const int32_t W = *boxWidth;
    const int32_t H = *boxHeight;
    if (w <= W && h <= H) {
        *boxWidth = w;
        *boxHeight = h;
        return;
    }
    auto ratio = [](float a, float b) {
        const float r = a / b;
        return r == 0.0f ? 1.0f : r;
    };
    if (w > W) {
        const float r = ratio(float(w), float(W));
        const int32_t h1 = int32_t(float(h) / r);
        if (h1 > H) {
            const float r2 = ratio(float(h1), float(W));
            *boxWidth = int32_t(float(H) / r2);
            *boxHeight = H;
        } else {
            *boxWidth = W;
            *boxHeight = h1;
        }
    } else {
        const float r = ratio(float(h), float(H));
        const int32_t w1 = int32_t(float(w) / r);
        if (w1 > W) {
            const float r2 = ratio(float(w1), float(W));
            *boxWidth = W;
            *boxHeight = int32_t(float(H) / r2);
        } else {
            *boxWidth = w1;
            *boxHeight = H;
        }
    }
}

ImageExportResult UDialogImageExport::ExportAll(const ImageExportSettings& given, CPtrList* pictures,
                                                CBoundedCounter* counter, const std::atomic<int32_t>* stop)
{
    ImageExportResult result;
    if (!pictures || pictures->Count() <= 0)
        return result;
    ImageExportSettings settings = given;
    settings.boxWidth = std::max(settings.boxWidth, 32);
    settings.boxHeight = std::max(settings.boxHeight, 32);
    settings.quality = std::clamp(settings.quality, 1, 100);
    if (settings.bandText.empty())
        settings.band = false;
    if (settings.folder.empty() || settings.folder.back() != '/')
        settings.folder += '/';
    {
        CDirectoryOps directories;   // takes the paths over
        if (!directories.Exists(new CStringObject(settings.folder.c_str()))) {
            SECURITY_ATTRIBUTES* attributes = nullptr;
            if (application)
                if (CSecurityAttributes* security = application->GetImportSecurityAttributes())
                    attributes = security->GetNullDaclAttributes();
            directories.CreatePath(new CStringObject(settings.folder.c_str()), attributes);
        }
    }

    // Names are settled before any work starts, so that they do not depend on which worker
    // finishes first: the running number counts list entries, and a name already taken in
    // this run (or, unless replacing was chosen, on disk) gets a free one.
    const int32_t count = pictures->Count();
    std::vector<ExportTask> tasks;
    std::set<std::string> claimed;
    const std::string extension = FormatExtension(settings.format);
    const std::string writerExtension = WriterExtension(settings.format);
    // A target that replaces an existing file must never be one of the run's sources: the
    // picture would be destroyed while it is read. Sources are compared by their resolved
    // paths, and a target's own source also by device and inode (a hard link).
    std::set<std::string> sources;
    if (settings.replaceExisting)
        for (int32_t i = 0; i < count; ++i)
            if (auto* picture = static_cast<CImageRecord*>(pictures->GetAt(i)))
                sources.insert(ResolvedPath(picture->filename));
    int32_t number = settings.startNumber;
    for (int32_t i = 0; i < count; ++i) {
        auto* picture = static_cast<CImageRecord*>(pictures->GetAt(i));
        if (!picture)
            continue;
        std::string stem = settings.nameMode == 1 ? settings.nameTemplate + std::to_string(number)
                                                  : BaseName(picture->filename);
        ++number;
        // "nix" (no format chosen) stays in the name before the writer's extension.
        if (extension == "nix")
            stem += extension;
        std::string path = settings.folder + stem + writerExtension;
        for (int k = 2; claimed.count(path) || (!settings.replaceExisting && FileExists(path)); ++k)
            path = settings.folder + stem + "_" + std::to_string(k) + writerExtension;
        claimed.insert(path);
        if (settings.replaceExisting && FileExists(path) &&
            (sources.count(ResolvedPath(path.c_str())) || SameFile(path, picture->filename))) {
            result.refusedFiles.push_back(picture->filename);
            continue;
        }
        tasks.push_back({picture, path});
    }
    if (counter)
        counter->SetUpper(int32_t(tasks.size()));

    const std::vector<uint8_t> targetProfile = TargetProfile(settings.profile);
    CMainCatalog* catalogue = application ? application->GetCatalogue() : nullptr;
    std::vector<char> written(tasks.size(), 0);
    std::vector<char> attempted(tasks.size(), 0);
    std::atomic<size_t> next{0};
    std::atomic<bool> connectionFailed{false};

    auto worker = [&]() {
        CScopedConnection conn(catalogue);
        if (catalogue && !conn) {
            connectionFailed = true;
            return;
        }
        CImageAdjuster adjuster(4);
        for (;;) {
            if ((stop && stop->load() != 0) || StopRequested())
                return;
            const size_t t = next.fetch_add(1);
            if (t >= tasks.size())
                return;
            attempted[t] = 1;
            if (counter)
                counter->Set(int32_t(t));
            CImageRecord* picture = tasks[t].picture;
            ImageAdjustments adjustments = ImageAdjustments::Neutral();
            ImageInfo* info = SourceRecord(picture, catalogue, conn.get(), &adjustments);
            if (!info)
                continue;
            // The record's own profile is replaced by the target's.
            ReleaseImageInfoBlocks(info);
            ColorTransformSpec conversion;
            if (!targetProfile.empty()) {
                info->IccProfileData = static_cast<uint8_t*>(std::malloc(targetProfile.size()));
                if (info->IccProfileData) {
                    std::memcpy(info->IccProfileData, targetProfile.data(), targetProfile.size());
                    info->IccProfileSize = int32_t(targetProfile.size());
                    conversion.outputProfile =
                        cmsOpenProfileFromMem(info->IccProfileData, cmsUInt32Number(info->IccProfileSize));
                }
                info->colorspace = settings.profile == 0 ? 1 : 0;
            }
            written[t] = ExportOne(picture, settings, tasks[t].outputPath, info, &adjustments, &conversion, &adjuster)
                             ? 1
                             : 0;
            if (conversion.inputProfile)
                cmsCloseProfile(conversion.inputProfile);
            if (conversion.outputProfile)
                cmsCloseProfile(conversion.outputProfile);
            DiscardImageInfo(info);
        }
    };

    // The calling thread works too. The helpers inherit its scheduling: started from the
    // dialog's idle-priority worker they run at idle priority as well, so that an export over
    // all processors leaves the desktop responsive.
    int32_t threads = settings.threads > 0 ? settings.threads : int32_t(std::thread::hardware_concurrency());
    threads = std::clamp(threads, 1, std::max(1, int32_t(tasks.size())));
    std::vector<std::thread> helpers;
    for (int32_t i = 1; i < threads; ++i)
        helpers.emplace_back(worker);
    worker();
    for (std::thread& helper : helpers)
        helper.join();

    for (size_t t = 0; t < tasks.size(); ++t) {
        if (written[t]) {
            ++result.written;
            result.writtenFiles.push_back(tasks[t].outputPath);
        } else if (attempted[t] || connectionFailed) {
            result.failedFiles.push_back(tasks[t].picture->filename);
        } else {
            result.stopped = true;
        }
    }
    // The failures' likeliest cause: a full disk is named as such.
    result.diskFull = !result.failedFiles.empty() && CDirectoryOps::IsDiskFull(settings.folder.c_str());
    return result;
}

ImageInfo* UDialogImageExport::SourceRecord(CImageRecord* picture, CMainCatalog* catalogue, DbConnection* conn,
                                            ImageAdjustments* adjustments)
{
    ImageInfo* info = NewImageInfo();
    if (!info)
        return nullptr;
    bool loaded = false;
    if (catalogue) {
        if (picture->sourceKind != 0 && picture->folderId > 0) {
            loaded = catalogue->LoadVirtualMetadata(picture->folderId, conn, info);
            catalogue->LoadVirtualAdjustments(picture->folderId, conn, adjustments);
        } else if (picture->sourceKind == 0 && picture->fileId > 0) {
            loaded = catalogue->LoadMetadata(picture->fileId, conn, info);
            catalogue->LoadAdjustments(picture->fileId, conn, adjustments);
        }
    }
    if (loaded)
        return info;
    // Not in the catalogue (or its row is gone): the file's own data, so that the copy still
    // carries the photo's values and never invented ones.
    CFileTypeRegistry* registry = application ? application->GetFileTypeRegistry() : nullptr;
    const int32_t type = registry ? registry->TypeForFileName(picture->filename) : 0;
    if (type == 0)
        return info;
    CImageLoader loader(registry);
    if (!loader.CreateDecoder(type))
        return info;
    ImageInfo* fromFile = loader.ReadImageInfo(std::string_view(picture->filename)).release();
    if (!fromFile)
        return info;
    DiscardImageInfo(info);
    return fromFile;
}

bool UDialogImageExport::ExportOne(CImageRecord* picture, const ImageExportSettings& settings,
                                   const std::string& outputPath, ImageInfo* info,
                                   const ImageAdjustments* adjustments, ColorTransformSpec* conversion,
                                   CImageAdjuster* adjuster)
{
    int32_t rotation = picture->rotation;
    if (rotation < 0 || rotation > 3)
        rotation = 0;
    CFileTypeRegistry* registry = application ? application->GetFileTypeRegistry() : nullptr;
    if (!registry)
        return false;
    const int32_t type = registry->TypeForFileName(picture->filename);
    if (type == 0)
        return false;

    // The source's own colour space: its embedded profile, else sRGB.
    {
        CImageLoadJob job(registry, 1024, 1024, new CStringObject(picture->filename), 10);
        int32_t length = 0;
        std::unique_ptr<uint8_t[]> profile(job.GetEmbeddedIccProfile(&length));
        if (profile && length > 0) {
            conversion->inputProfile = cmsOpenProfileFromMem(profile.get(), cmsUInt32Number(length));
            conversion->enabled = conversion->inputProfile && conversion->outputProfile ? 1 : 0;
        } else if (!profile && settings.profile != 0) {
            // No profile of its own: the picture is sRGB. Into an sRGB target nothing changes,
            // so the transform is left out.
            conversion->inputProfile = cmsCreate_sRGBProfile();
            conversion->enabled = conversion->inputProfile && conversion->outputProfile ? 1 : 0;
        }
    }

    CImageLoader loader(registry);
    if (!loader.CreateDecoder(type))
        return false;
    // The decoder may deliver a smaller picture that still covers the box: the scaling below
    // brings it to the same target size, with far less work for large sources.
    loader.SetDecodeBox(settings.boxWidth, settings.boxHeight);
    int32_t w = 0, h = 0;
    if (!loader.Open(picture->filename, &w, &h))
        return false;
    int32_t dw = w, dh = h;
    if (!loader.GetDecodeSize(&dw, &dh) || dw <= 0 || dh <= 0) {
        dw = w;
        dh = h;
    }
    auto bitmap = std::make_unique<CDibBitmap>(dw, dh, false);
    if (!bitmap->Create() || !loader.Decode(bitmap.get(), false, conversion))
        return false;
    ToDeviceLayout(bitmap.get(), dw, dh);
    // A mirrored orientation is mirrored here, as the program shows it; the rotation below
    // then turns the picture upright. The copy is written upright.
    if (CImageLoadJob::MirrorsForOrientation(info->orientation))
    {
        CImageLoadJob::MirrorRows(bitmap->GetBits(), dw, dh, 4);
        bitmap->UpdateHandle();
    }
    info->orientation = 1;

    ExportSizeRecord size{dw, dh, 0, 0, settings.boxWidth, settings.boxHeight};
    FitToBox(w, h, &size.targetWidth, &size.targetHeight);

    if (adjustments && !IsNeutral(*adjustments)) {
        const size_t pixels = size_t(dw) * size_t(dh);
        std::unique_ptr<uint32_t[]> adjusted(new (std::nothrow) uint32_t[pixels]);
        if (!adjusted)
            return false;
        adjuster->ApplyAdjustments(bitmap->GetBits(), adjusted.get(), dw, dh, -1, adjustments, false);
        // The adjuster writes the top row first; the bitmap keeps the bottom row first.
        for (int32_t y = 0; y < dh; ++y)
            std::memcpy(bitmap->GetRow(y), adjusted.get() + size_t(dh - 1 - y) * size_t(dw), size_t(dw) * 4);
        bitmap->UpdateHandle();
    }

    if (rotation == 0)
        return WriteImage(&size, bitmap.get(), outputPath, settings, info);

    // The box applies to the picture as stored; turning swaps the target size with it.
    const bool quarter = rotation == 1 || rotation == 3;
    const int32_t tw = quarter ? dh : dw;
    const int32_t th = quarter ? dw : dh;
    if (quarter) {
        std::swap(size.targetWidth, size.targetHeight);
        size.sourceWidth = tw;
        size.sourceHeight = th;
    }
    auto turned = std::make_unique<CDibBitmap>(tw, th, false);
    if (!turned->Create())
        return false;
    const int32_t mode = rotation == 1 ? 3 : rotation == 3 ? 1 : 2;
    std::unique_ptr<uint8_t[]> buffer(bitmap->RotatePixelBuffer(bitmap->GetBits(), 4, mode, dw, dh, tw, th, false));
    if (!buffer)
        return false;
    std::memcpy(turned->GetBits(), buffer.get(), size_t(tw) * size_t(th) * 4);
    turned->UpdateHandle();
    bitmap.reset();
    return WriteImage(&size, turned.get(), outputPath, settings, info);
}

void UDialogImageExport::DrawBand(CDibBitmap* target, int32_t width, int32_t height, const std::string& text)
{
    std::lock_guard<std::mutex> guard(bandLock);
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return;
    HGDIOBJ oldBitmap = SelectObject(dc, target->GetHandle());
    HGDIOBJ oldFont = bandFont ? SelectObject(dc, bandFont->GetHandle()) : nullptr;
    if (oldBitmap && oldFont) {
        const int oldMode = SetBkMode(dc, OPAQUE);
        const COLORREF oldColor = SetTextColor(dc, 0xF0F0F0);
        SetBkColor(dc, 0x000000);
        RECT rect{1, height - 25, width - 2, height - 1};
        // Room for the ellipsis that DT_MODIFYSTRING may write back.
        std::vector<char> buffer(text.begin(), text.end());
        buffer.resize(text.size() + 8, '\0');
        DrawTextA(dc, buffer.data(), int(text.size()), &rect,
                  DT_WORD_ELLIPSIS | DT_MODIFYSTRING | DT_SINGLELINE | DT_BOTTOM);
        SetTextColor(dc, oldColor);
        SetBkMode(dc, oldMode);
    }
    if (oldFont)
        SelectObject(dc, oldFont);
    if (oldBitmap)
        SelectObject(dc, oldBitmap);
    DeleteDC(dc);
}

bool UDialogImageExport::WriteImage(ExportSizeRecord* size, CDibBitmap* source, const std::string& outputPath,
                                    const ImageExportSettings& settings, ImageInfo* info)
{
    const int32_t tw = size->targetWidth;
    const int32_t th = size->targetHeight;
    CBitmapPixelReader reader(*size);
    auto target = std::make_unique<CDibBitmap>(tw, th, false);
    if (!target->Create())
        return false;
    std::unique_ptr<uint8_t[]> scaled(reader.ReadScaled(source, target.get(), false));
    if (!scaled)
        return false;
    if (settings.band && !settings.bandText.empty())
        DrawBand(target.get(), tw, th, settings.bandText);

    std::unique_ptr<CImageWriter> writer;
    const std::string extension = FormatExtension(settings.format);
    if (EndsWithNoCase(extension, ".jp2"))
        writer = std::make_unique<CJpeg2000Writer>(".jp2", settings.quality, info, settings.writeMetadata);
    else if (EndsWithNoCase(extension, ".jpg"))
        writer = std::make_unique<CJpegWriter>(".jpg", settings.quality, info, settings.writeMetadata);
    else if (EndsWithNoCase(extension, ".psd"))
        writer = std::make_unique<CPsdWriter>(".psd", info, settings.writeMetadata);
    else
        writer = std::make_unique<CBmpWriter>(".bmp");
    writer->SetSize(tw, th);
    writer->SetSource(target.get());

    // Written under a hidden temporary name beside the target and renamed when complete, so
    // that an interrupted run never leaves a half file under the real name.
    const std::string writerExtension = WriterExtension(settings.format);
    const size_t slash = outputPath.find_last_of('/');
    const std::string folder = outputPath.substr(0, slash + 1);
    const std::string name = outputPath.substr(slash + 1);
    CFileOps::RemoveStaleTemporaries(folder);   // what a killed export left here
    static std::atomic<uint32_t> serial{0};
    const std::string temporary = folder + ".~" + name + "." + std::to_string(GetCurrentProcessId()) + "-" +
                                  std::to_string(serial.fetch_add(1));
    SECURITY_ATTRIBUTES* attributes = nullptr;
    if (application)
        if (CSecurityAttributes* security = application->GetImportSecurityAttributes())
            attributes = security->GetNullDaclAttributes();
    const std::string temporaryFile = temporary + writerExtension;
    if (!writer->Write(new CStringObject(temporary.c_str()), attributes)) {
        DeleteFileA(temporaryFile.c_str());
        return false;
    }
    writer.reset();
    const BOOL moved = settings.replaceExisting
                           ? MoveFileExA(temporaryFile.c_str(), outputPath.c_str(), MOVEFILE_REPLACE_EXISTING)
                           : MoveFileA(temporaryFile.c_str(), outputPath.c_str());
    if (!moved) {
        DeleteFileA(temporaryFile.c_str());
        return false;
    }
    return true;
}

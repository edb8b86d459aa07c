// The camera-raw plug-in's own handling of what LibRaw reports: sizes and orientation, the
// processed picture's record, the thumbnail, camera texts, numbers and time stamp, progress
// and the camera list. LibRaw is the stand-in of fakeraw/, answering from the input; the
// plug-in's exports are called through the host's CRawPluginDecoder as the program calls them,
// and its image information with thumbnail buffers of every size.
#include "DecoderFuzzSupport.h"
#include "fakeraw/CamdecodeExports.h"
#include "fakeraw/FakeLibRaw.h"

#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "imaging/CProgressListener.h"
#include "imaging/CRawPluginDecoder.h"
#include "imaging/ImageInfo.h"
#include "imaging/ImportPluginEntry.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads the input front to back; past its end every value is zero.
class InputReader
{
public:
    InputReader(const uint8_t* bytes, size_t count) : data(bytes), size(count) {}

    template <typename T>
    T Next()
    {
        T value{};
        const size_t n = std::min(sizeof value, size - offset);
        std::memcpy(&value, data + offset, n);
        offset += n;
        return value;
    }
    void Fill(char* target, size_t count)
    {
        const size_t n = std::min(count, size - offset);
        std::memcpy(target, data + offset, n);
        offset += n;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t offset = 0;
};

FakeRawScript ReadScript(InputReader& in)
{
    FakeRawScript s;
    const auto failures = in.Next<uint8_t>();
    s.initFails = failures & 1;
    s.openResult = (failures & 2) ? -2 : 0;
    s.adjustResult = (failures & 4) ? -1 : 0;
    s.unpackResult = (failures & 8) ? -4 : 0;
    s.processResult = (failures & 16) ? -100009 : 0;
    s.thumbUnpackResult = (failures & 32) ? -3 : 0;
    s.imageMissing = (failures & 64) ? 1 : 0;
    s.thumbMissing = (failures & 128) ? 1 : 0;
    s.width = in.Next<uint16_t>();
    s.height = in.Next<uint16_t>();
    s.iwidth = in.Next<uint16_t>();
    s.iheight = in.Next<uint16_t>();
    s.flip = in.Next<int32_t>();
    s.imageType = in.Next<uint16_t>();
    s.imageHeight = in.Next<uint16_t>();
    s.imageWidth = in.Next<uint16_t>();
    s.imageColors = in.Next<uint16_t>();
    s.imageBits = in.Next<uint16_t>();
    s.imageDataSize = in.Next<uint32_t>() % (1u << 16);    // a record's bytes are really there
    s.imageError = in.Next<int32_t>();
    s.thumbType = in.Next<uint16_t>();
    s.thumbDataSize = in.Next<uint32_t>() % (1u << 16);
    s.thumbError = in.Next<int32_t>();
    s.progressIteration = in.Next<int32_t>();
    s.progressExpected = in.Next<int32_t>();
    s.cameraCount = in.Next<int32_t>();
    s.isoSpeed = in.Next<float>();
    s.shutter = in.Next<float>();
    s.aperture = in.Next<float>();
    s.focalLength = in.Next<float>();
    s.timestamp = in.Next<int64_t>();
    in.Fill(s.make, sizeof s.make);
    in.Fill(s.model, sizeof s.model);
    return s;
}

struct DiscardingProgress : CProgressListener
{
    void SetPercent(int32_t) override {}
};

// The texts the plug-in hands over are terminated inside their fields.
template <size_t N>
void CheckTerminated(const char (&text)[N])
{
    if (std::memchr(text, '\0', N) == nullptr)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputReader in(data, size);
    const FakeRawScript script = ReadScript(in);
    fakeraw_use(&script);

    ImportPluginEntry entry;
    entry.openImage = openImage;
    entry.getInfo = getInfo;
    entry.decode = decode;
    entry.hasExif = hasExif;
    entry.setProgressValue = setProgressValue;
    entry.getCameraList = getCameraList;
    entry.load_dll = load_dll;
    if (entry.load_dll(nullptr) == 0 || std::strstr(getVersionString(), "-fuzz") == nullptr)
        std::abort();   // the plug-in is not bound to the stand-in

    DiscardingProgress progress;
    CRawPluginDecoder decoder(&entry);
    decoder.SetProgress(&progress);
    decoderfuzz::DecodeBytes(decoder, data, size, ".dng");

    // The image information straight from the plug-in, into a buffer of the input's size (the
    // host's own buffer is large enough for any thumbnail LibRaw makes, and slow to fuzz with).
    std::vector<uint8_t> buffer(in.Next<uint16_t>() % ((1u << 16) + 16));
    if (const ImageInfo* info = hasExif(decoderfuzz::ScratchPath(".dng").c_str(), buffer.data(),
                                        uint32_t(buffer.size()))) {
        CheckTerminated(info->cameramake);
        CheckTerminated(info->cameramodel);
        CheckTerminated(info->datum);
        if (info->ThumbnailSize < 0 || size_t(info->ThumbnailSize) > buffer.size())
            std::abort();
    }

    // A path longer than the plug-in keeps is refused, not cut.
    const std::string longPath(size_t(in.Next<uint16_t>() % 4096), 'x');
    if (openImage(longPath.c_str()) && longPath.size() >= 2048)
        std::abort();

    std::unique_ptr<CObjectList> cameras(getCameraList());
    return 0;
}

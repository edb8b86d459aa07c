/*
 * Gives the decoder tests two ways to a Picture, one through CImageLoader and one through
 * ImageMagick, and a measure of how far two pictures differ. Files go into scratch folders private
 * to the process, and outside tools run through the shell, with their output either discarded or
 * captured as bytes. Decoding and parsing report failure through the ok flag of the Picture rather
 * than by throwing, so a caller checks that flag before it looks at pixels.
 */
#include "DecoderTestSupport.h"

#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/CImageLoader.h"
#include "ui/CDibBitmap.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

namespace dectest {

namespace {

// CTest runs every test case as a process of its own, several at once: each process works in
// a folder of its own, removed when the process ends.
const std::filesystem::path& ProcessScratch()
{
    // Deletes the folder when the static object is destroyed at normal process exit. The
    // error_code overload keeps a failed removal from throwing out of the destructor.
    struct Folder
    {
        std::filesystem::path path;
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    // Initialised once, on the first call, so the random name stays the same for the rest of the
    // process. Nothing is created on disk here.
    static const Folder folder{[] {
        std::random_device random;
        return std::filesystem::path(TOVIX_BINARY_DIR) / "testscratch" / "imaging" /
               ("p" + std::to_string(random()));
    }()};
    return folder.path;
}

} // namespace

// A second call with the same name empties the folder, so files of the first call are gone.
// Missing parent folders are created as well.
std::string ScratchDir(const std::string& name)
{
    const std::filesystem::path dir = ProcessScratch() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// The redirection is appended to the end of the text, so in a list of commands it covers only the
// last one.
bool RunTool(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Only the error output is discarded. Bytes read before a failure are still returned, so the
// result counts only when ok is true.
std::vector<uint8_t> Capture(const std::string& command, bool* ok)
{
    std::vector<uint8_t> out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        if (ok)
            *ok = false;
        return out;
    }
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    const int status = pclose(pipe);
    if (ok)
        *ok = status == 0;
    return out;
}

// Asks the shell to look the name up without running the tool. It only reports the answer; the
// caller decides what to do.
bool HaveTool(const char* tool)
{
    return RunTool(std::string("command -v ") + tool);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

Picture DecodeWithLoader(const std::string& path, int32_t typeId, int32_t boxWidth, int32_t boxHeight)
{
    Picture picture;
    CFileTypeRegistry registry("", nullptr, 0);
    if (typeId == 0)
        typeId = registry.TypeForFileName(path.c_str());
    CImageLoader loader(&registry);
    if (!loader.CreateDecoder(typeId))
        return picture;
    // The box is set before Open, and the size is asked for afterwards: GetDecodeSize replaces the
    // size from Open, and the bitmap is created with that final size.
    if (boxWidth > 0)
        loader.SetDecodeBox(boxWidth, boxHeight);
    int32_t w = 0, h = 0;
    if (!loader.Open(path.c_str(), &w, &h) || !loader.GetDecodeSize(&w, &h))
        return picture;
    CDibBitmap sink(w, h, false);
    if (!sink.Create() || !loader.Decode(&sink, false, nullptr))
        return picture;
    picture.width = w;
    picture.height = h;
    picture.rgb.resize(size_t(w) * size_t(h) * 3);
    // Packs 4-byte pixels into 3 bytes. At width 5, pixel x=2, y=1 is read from byte 8 of its row
    // and stored from byte (5 + 2) * 3 = 21.
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = sink.GetRow(y);
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                picture.rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)] = row[size_t(x) * 4 + size_t(c)];
    }
    picture.ok = true;
    return picture;
}

std::vector<uint8_t> ColourBytes(const uint8_t* bits, size_t pixels)
{
    std::vector<uint8_t> colours;
    colours.reserve(pixels * 3);
    for (size_t i = 0; i < pixels; ++i)
        colours.insert(colours.end(), bits + i * 4, bits + i * 4 + 3);
    return colours;
}

Picture ParseNetpbm(const std::vector<uint8_t>& bytes)
{
    Picture picture;
    size_t at = 0;
    // Takes exactly one whitespace byte after a token. After the maximum, the position is thus on
    // the first sample; skipping further would swallow samples that happen to equal a space or a
    // newline.
    auto token = [&]() {
        std::string t;
        while (at < bytes.size()) {
            const char c = char(bytes[at]);
            if (c == '#') {
                while (at < bytes.size() && bytes[at] != '\n')
                    ++at;
            } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
                ++at;
                if (!t.empty())
                    return t;
            } else {
                t += c;
                ++at;
            }
        }
        return t;
    };
    const std::string magic = token();
    // Only binary colour (P6) and grey (P5) are read; any other magic returns with ok false.
    int channels = magic == "P6" ? 3 : (magic == "P5" ? 1 : 0);
    if (channels == 0)
        return picture;
    picture.width = std::atoi(token().c_str());
    picture.height = std::atoi(token().c_str());
    const int maximum = std::atoi(token().c_str());
    const size_t sampleBytes = maximum > 255 ? 2 : 1;
    const size_t count = size_t(picture.width) * size_t(picture.height);
    if (bytes.size() - at < count * size_t(channels) * sampleBytes)
        return picture;
    picture.rgb.resize(count * 3);
    for (size_t i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) {
            // A grey picture has one sample per pixel, which is repeated for all three channels.
            const size_t s = at + (i * size_t(channels) + size_t(channels == 3 ? c : 0)) * sampleBytes;
            unsigned v = bytes[s];
            // Two-byte samples are big-endian. Adding half the maximum rounds to nearest: 7 of 15
            // becomes (1785 + 7) / 15 = 119.
            if (sampleBytes == 2)
                v = unsigned(((bytes[s] << 8) | bytes[s + 1]) * 255 + maximum / 2) / unsigned(maximum);
            else if (maximum != 255)
                v = (v * 255 + unsigned(maximum) / 2) / unsigned(maximum);
            picture.rgb[i * 3 + size_t(c)] = uint8_t(v);
        }
    }
    picture.ok = true;
    return picture;
}

// The path is put in single quotes for the shell, so it may hold spaces but no single quote. "[0]"
// picks the first picture of a file with several.
Picture ImageMagickRgb(const std::string& path)
{
    bool ok = false;
    // PPM through ImageMagick; "-depth 8" rounds 16-bit samples.
    const std::vector<uint8_t> bytes = Capture("convert '" + path + "[0]' -depth 8 ppm:-", &ok);
    Picture picture = ok ? ParseNetpbm(bytes) : Picture{};
    return picture;
}

// The ok flags are not consulted: two failed, empty pictures compare as 0, so check ok first.
int MaxDifference(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size())
        return -1;
    int worst = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        worst = std::max(worst, std::abs(int(a.rgb[i]) - int(b.rgb[i])));
    return worst;
}

} // namespace dectest

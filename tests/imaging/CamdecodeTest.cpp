// The camera-raw plug-in as the program meets it: loaded by the plug-in host from the build's
// "importfilter" folder, its extensions filed under type 10, and a small DNG written here
// (a TIFF with DNG tags over a Bayer pattern) measured, decoded and described the way LibRaw's
// own raw-identify sees it.
#include "support/DecoderTestSupport.h"
#include "imaging/support/DngFile.h"
#include "core/support/SpecialFiles.h"

#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/CImageDecoder.h"
#include "imaging/CImageLoader.h"
#include "imaging/CImportPluginManager.h"
#include "imaging/CProgressListener.h"
#include "imaging/ImageInfo.h"
#include "ui/CDibBitmap.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace dectest;
using dngtest::WriteDng;

namespace {

// Finds the first place where the label is directly followed by a colon and returns the rest of
// that line, so "Output size: 256 x 192" gives "256 x 192". The label goes into the pattern as
// regex text, so characters special to a regex would need escaping. An absent label gives an empty
// string: the sscanf below then cannot count 2 numbers, while atoi reads it as 0.
std::string RawIdentifyField(const std::string& text, const std::string& label)
{
    std::smatch match;
    const std::regex pattern(label + ":\\s*([^\\n]*)");
    return std::regex_search(text, match, pattern) ? match[1].str() : std::string();
}

// Keeps the reports in the order they arrive. The DNG test relies on that order, because it tells
// the row reports from LibRaw's own stages only by their position at the end.
struct Percentages : CProgressListener
{
    std::vector<int32_t> seen;
    void SetPercent(int32_t percent) override { seen.push_back(percent); }
};

// Each test gets a freshly built registry, which loads the plug-in from the build tree. Members
// are destroyed in reverse order, so the registry, which was given a raw pointer to the version
// string, goes before that string does.
class CamdecodeTest : public ::testing::Test
{
protected:
    // A failed ASSERT here keeps the test body from running, so the tests may use dir, version and
    // registry without checking them.
    void SetUp() override
    {
        const std::string plugin = std::string(TOVIX_BINARY_DIR) + "/importfilter/libcamdecode.so";
        ASSERT_TRUE(std::filesystem::exists(plugin)) << "build the camdecode target first";
        ASSERT_TRUE(HaveTool("raw-identify")) << "raw-identify (libraw-bin) is needed";
        dir = ScratchDir("camdecode");
        version = std::make_unique<CStringObject>("");
        // The version string starts empty and is filled while the registry is built, which the
        // first test checks by looking for a dot in it. The "/" is joined to the macro at compile
        // time, so TOVIX_BINARY_DIR must be a string literal.
        registry = std::make_unique<CFileTypeRegistry>(TOVIX_BINARY_DIR "/", version.get(), 0);
    }
    std::string dir;
    std::unique_ptr<CStringObject> version;
    std::unique_ptr<CFileTypeRegistry> registry;
};

TEST_F(CamdecodeTest, HostAcceptsItAndFilesItsExtensionsUnderTypeTen)
{
    CImportPluginManager* manager = registry->GetPluginManager();
    ASSERT_EQ(manager->Count(), 1);
    ImportPluginEntry* entry = manager->Entry(0);
    ASSERT_NE(entry->getNumSupportedExtensions, nullptr);
    EXPECT_EQ(entry->getNumSupportedExtensions(), 22);
    CObjectList* list = entry->extensions;
    ASSERT_EQ(list->Count(), 22);
    int32_t value = 0, extra = 0;
    auto* first = static_cast<CStringObject*>(list->GetBySequenceWithValue(0, &value, &extra));
    EXPECT_STREQ(first->CStr(), ".mrw");
    EXPECT_EQ(value, 10);
    // The mixed case is deliberate: the list holds ".mrw", yet "x.MRW" and "b.NEF" must be found
    // too.
    for (const char* name : {"x.MRW", "a.cr2", "b.NEF", "shot.dng", "z.srf"}) {
        EXPECT_EQ(registry->TypeForFileName(name), 10) << name;
        EXPECT_TRUE(registry->IsSupportedListed(name)) << name;
    }
    EXPECT_EQ(registry->TypeForFileName("a.jpg"), 1);     // built-in rows follow
    EXPECT_EQ(manager->FindByType(10), entry);
    EXPECT_EQ(manager->FindByType(9), nullptr);
    // LibRaw is bound already: a second binding is not made.
    ASSERT_NE(entry->load_dll, nullptr);
    // The return value 2 means "already bound". The folder given is the right one, so the answer
    // cannot be put down to a bad path.
    EXPECT_EQ(entry->load_dll((std::string(TOVIX_BINARY_DIR) + "/importfilter/").c_str()), 2);
    // The caller owns the list that getCameraList returns, hence the unique_ptr. Its length
    // depends on the installed LibRaw, so only a lower bound is checked.
    std::unique_ptr<CObjectList> cameras(entry->getCameraList());
    ASSERT_NE(cameras, nullptr);
    EXPECT_GT(cameras->Count(), 100);
    EXPECT_EQ(entry->isRAWFormat(), 1);
    // The version text is LibRaw's, taken from the first camera-raw plug-in.
    EXPECT_NE(std::string(version->CStr()).find('.'), std::string::npos) << version->CStr();
}

TEST_F(CamdecodeTest, DngAgreesWithRawIdentify)
{
    // Width and height are those stored in the file, before any turn; orientation is the value
    // written to its TIFF tag. The size to expect is not listed, because raw-identify supplies it.
    struct Case { uint32_t width, height; uint16_t orientation; };
    for (const Case& c : {Case{256, 192, 1}, Case{256, 192, 6}, Case{200, 136, 3}}) {
        const std::string path = dir + "/shot" + std::to_string(c.orientation) + ".dng";
        ASSERT_TRUE(WriteDng(path, c.width, c.height, c.orientation));
        bool ok = false;
        const std::vector<uint8_t> out = Capture("raw-identify -v '" + path + "'", &ok);
        ASSERT_TRUE(ok);
        const std::string text(out.begin(), out.end());
        int outW = 0, outH = 0, flip = -1;
        // Both numbers must be read before they serve as the reference; otherwise the whole tool
        // output is printed. For orientation 6 the sides come swapped, just as the 96 x 64 file in
        // the thread test opens as 64 x 96.
        ASSERT_EQ(std::sscanf(RawIdentifyField(text, "Output size").c_str(), "%d x %d", &outW, &outH), 2) << text;
        flip = std::atoi(RawIdentifyField(text, "Image flip").c_str());

        CImageLoader loader(registry.get());
        ASSERT_TRUE(loader.CreateDecoder(registry->TypeForFileName(path.c_str())));
        int32_t w = 0, h = 0;
        ASSERT_TRUE(loader.Open(path.c_str(), &w, &h));
        EXPECT_EQ(w, outW) << c.orientation;
        EXPECT_EQ(h, outH) << c.orientation;

        // The record belongs to the caller and has to be released with DiscardImageInfo rather
        // than plain delete, so the unique_ptr carries that function as its deleter.
        std::unique_ptr<ImageInfo, void (*)(ImageInfo*)> info(
            loader.ReadImageInfo(new CStringObject(path.c_str())), DiscardImageInfo);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->cameramake, "Tovix");
        EXPECT_STREQ(info->cameramodel, "TestCam 1");
        EXPECT_STREQ(info->datum, "2024:05:06 07:08:09");
        // rfind with start position 0 can match only at the very beginning, which makes this a
        // "starts with" test; text after the model name is allowed.
        EXPECT_EQ(RawIdentifyField(text, "Camera").rfind("Tovix TestCam 1", 0), 0u);
        // LibRaw's flip and the record's orientation number the turns differently. A half turn is
        // 3 in both and a clockwise quarter turn 6 in both, but a counter-clockwise quarter turn
        // is flip 5 and orientation 8. An upright picture has flip 0 and is recorded as 0, not as
        // the 1 written in the file's tag.
        const int expectedOrientation = flip == 3 ? 3 : (flip == 5 ? 8 : (flip == 6 ? 6 : 0));
        EXPECT_EQ(info->orientation, expectedOrientation) << "flip " << flip;
        EXPECT_EQ(info->orig_breite, outW);
        EXPECT_EQ(info->orig_hoehe, outH);

        Percentages progress;
        // The listener has to be in place before Decode, since the reports are made during that
        // call.
        loader.GetDecoder()->SetProgress(&progress);
        CDibBitmap sink(w, h, false);
        ASSERT_TRUE(sink.Create());
        ASSERT_TRUE(loader.Decode(&sink, false, nullptr));
        // LibRaw's own stages report first; then one report before each row.
        ASSERT_GE(progress.seen.size(), size_t(h));
        // How many reports LibRaw's stages make is not fixed here, so the row reports are counted
        // back from the end. The check above keeps this unsigned subtraction from wrapping round.
        const size_t rowsFrom = progress.seen.size() - size_t(h);
        // Each report comes before its row and is cut to a whole percent. With h = 192, rows 0 and
        // 1 both give 0, row 96 gives 50 and the last row, 191, gives 99, so 100 is never
        // reported.
        for (int32_t row = 0; row < h; ++row)
            ASSERT_EQ(progress.seen[rowsFrom + size_t(row)], row * 100 / h) << row;
        // Rows arrived: the picture is not left blank.
        bool anyLit = false;
        // Rows hold 4 bytes a pixel, hence w * 4. Both loops stop at the first byte that is not
        // zero.
        for (int32_t y = 0; y < h && !anyLit; ++y)
            for (int32_t x = 0; x < w * 4 && !anyLit; ++x)
                anyLit = sink.GetRow(y)[x] != 0;
        EXPECT_TRUE(anyLit);
    }
}

TEST_F(CamdecodeTest, EmbeddedPreviewBecomesTheRecordsThumbnail)
{
    const std::string path = dir + "/preview.dng";
    // The last two arguments add a 32 x 24 preview. raw-identify confirms it below, so a later
    // failure points to the plug-in's side and not to the file written here.
    ASSERT_TRUE(WriteDng(path, 128, 96, 1, 32, 24));
    bool ok = false;
    const std::vector<uint8_t> out = Capture("raw-identify -v '" + path + "'", &ok);
    ASSERT_TRUE(ok);
    const std::string text(out.begin(), out.end());
    EXPECT_NE(RawIdentifyField(text, "Thumb size").find("32 x 24"), std::string::npos) << text;

    CImageLoader loader(registry.get());
    ASSERT_TRUE(loader.CreateDecoder(10));
    int32_t w = 0, h = 0;
    ASSERT_TRUE(loader.Open(path.c_str(), &w, &h));
    EXPECT_EQ(w, 128);
    std::unique_ptr<ImageInfo, void (*)(ImageInfo*)> info(
        loader.ReadImageInfo(new CStringObject(path.c_str())), DiscardImageInfo);
    ASSERT_NE(info, nullptr);
    // LibRaw hands the preview over as raw R, G, B rows: 32 x 24 x 3 bytes, the host's copy.
    ASSERT_EQ(info->ThumbnailSize, 32 * 24 * 3);
    ASSERT_NE(info->ThumbnailData, nullptr);
    EXPECT_EQ(info->ThumbnailData[0], 0x80);

    // A buffer one byte too small gets no thumbnail; an exact one gets it.
    ImportPluginEntry* entry = registry->GetPluginManager()->Entry(0);
    std::vector<uint8_t> buffer(32 * 24 * 3);
    // This calls the plug-in directly, with the test's own buffer of 2304 bytes. Unlike the
    // loader's record, the one returned is const and is not released here; its fields are checked
    // before hasExif is called again.
    const ImageInfo* exact = entry->hasExif(path.c_str(), buffer.data(), uint32_t(buffer.size()));
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(exact->ThumbnailSize, 32 * 24 * 3);
    // With 2303 bytes the preview is left out altogether, not cut short: its size is 0, while the
    // call still succeeds and the camera fields are filled.
    const ImageInfo* tight = entry->hasExif(path.c_str(), buffer.data(), uint32_t(buffer.size() - 1));
    ASSERT_NE(tight, nullptr);
    EXPECT_EQ(tight->ThumbnailSize, 0);
    EXPECT_STREQ(tight->cameramodel, "TestCam 1");
}

TEST_F(CamdecodeTest, TwoThreadsDecodingDifferentFilesEachGetTheirOwnPicture)
{
    // The plug-in keeps one current file; the host serialises each open-and-decode.
    const std::string wide = dir + "/wide.dng", tall = dir + "/tall.dng";
    ASSERT_TRUE(WriteDng(wide, 160, 96, 1));
    ASSERT_TRUE(WriteDng(tall, 96, 64, 6));
    // Failures are counted rather than asserted, and each thread has its own counter, so no lock
    // is needed for them. The registry is shared by both threads; the loader and the sink are made
    // anew in each round.
    auto work = [&](const std::string& path, int32_t expectedW, int32_t expectedH, int* failures) {
        for (int round = 0; round < 6; ++round) {
            CImageLoader loader(registry.get());
            int32_t w = 0, h = 0;
            if (!loader.CreateDecoder(10) || !loader.Open(path.c_str(), &w, &h) || w != expectedW ||
                h != expectedH) {
                ++*failures;
                // Skips the decode, so a round that failed to open counts once.
                continue;
            }
            CDibBitmap sink(w, h, false);
            if (!sink.Create() || !loader.Decode(&sink, false, nullptr))
                ++*failures;
        }
    };
    int wideFailures = 0, tallFailures = 0;
    // The expected widths, 160 and 64, differ, so a size taken from the other thread's file would
    // be noticed. The second file is stored as 96 x 64 and turned by orientation 6, which makes it
    // 64 x 96.
    std::thread first(work, wide, 160, 96, &wideFailures);
    std::thread second(work, tall, 64, 96, &tallFailures);
    // Both joins must come before the counters are read and before the locals that the threads use
    // go out of scope.
    first.join();
    second.join();
    EXPECT_EQ(wideFailures, 0);
    EXPECT_EQ(tallFailures, 0);
}

// A file of garbage, a FIFO and a socket named like raw files fail at once; LibRaw is never
// left waiting for a writer of the FIFO (past a limit the test frees it, failing).
TEST_F(CamdecodeTest, FilesLibRawCannotReadFailCleanly)
{
    const std::string garbage = dir + "/broken.nef";
    WriteFile(garbage, std::vector<uint8_t>(300, 0x42));
    const std::string fifo = dir + "/waiting.nef";
    ASSERT_TRUE(special_files::MakeFifo(fifo));
    // Has to stay alive through the loop, so that the path still names a bound socket when LibRaw
    // is given it.
    const special_files::BoundSocket listener(dir + "/socket.nef");
    ASSERT_TRUE(listener.IsBound());
    for (const std::string& path : {garbage, fifo, dir + "/socket.nef"}) {
        SCOPED_TRACE(path);
        // The result is true only if the work ended without the FIFO having to be freed. The
        // FIFO's path is passed for all three files, though only one case opens it.
        EXPECT_TRUE(special_files::RunFreeingFifo(
            [&] {
                CImageLoader loader(registry.get());
                ASSERT_TRUE(loader.CreateDecoder(10));
                int32_t w = 0, h = 0;
                EXPECT_FALSE(loader.Open(path.c_str(), &w, &h));
                // Reading the record after a failed Open must give null, and Decode below must
                // return false. The 4 x 4 sink is an arbitrary size, as no picture size is known.
                EXPECT_EQ(loader.ReadImageInfo(new CStringObject(path.c_str())), nullptr);
                CDibBitmap sink(4, 4, false);
                ASSERT_TRUE(sink.Create());
                EXPECT_FALSE(loader.Decode(&sink, false, nullptr));
            },
            fifo))
            << "LibRaw waited for a writer of the FIFO";
    }
}

} // namespace

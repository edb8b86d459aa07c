// The loader: which decoder each type id gets, what it is told, and failures without one.
#include "support/DecoderTestSupport.h"

#include "core/CStringObject.h"
#include "imaging/CBmpDecoder.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/CImageLoader.h"
#include "imaging/CJpegDecoder.h"
#include "imaging/CPsdDecoder.h"
#include "imaging/CTiffDecoder.h"
#include "imaging/CXmpIptcAssignmentTable.h"
#include "imaging/ImageInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace {

// Returns the same address on every call, so a test can compare what a decoder holds with what was
// passed in.
CXmpIptcAssignmentTable* FakeAssignments()
{
    // Never dereferenced: only passed along.
    static int marker;
    return reinterpret_cast<CXmpIptcAssignmentTable*>(&marker);
}

TEST(ImageLoaderTest, TypeIdsChooseTheirDecoders)
{
    CFileTypeRegistry registry("", nullptr, 0);
    struct Case { int32_t type; bool created; };
    // Each id gets a fresh loader, so a decoder from an earlier round cannot hide a refusal. A
    // refused id must also leave GetDecoder null.
    for (const Case& c : {Case{0, false}, Case{6, false}, Case{7, false}, Case{10, false},
                          Case{13, false}, Case{1, true}, Case{2, true}, Case{12, true}}) {
        CImageLoader loader(&registry);
        EXPECT_EQ(loader.CreateDecoder(c.type), c.created) << c.type;
        EXPECT_EQ(loader.GetDecoder() != nullptr, c.created) << c.type;
    }
    CImageLoader jpeg(&registry);
    jpeg.CreateDecoder(1);
    EXPECT_NE(dynamic_cast<CJpegDecoder*>(jpeg.GetDecoder()), nullptr);
    CImageLoader large(&registry);
    // Names ending in .psd map to type 5, yet 12 has to yield a CPsdReader, so the class is
    // checked and not just that a decoder exists.
    large.CreateDecoder(12);
    EXPECT_NE(dynamic_cast<CPsdReader*>(large.GetDecoder()), nullptr);
}

TEST(ImageLoaderTest, SidecarSettingReachesTheDecodersThatReadMetadata)
{
    CFileTypeRegistry registry("", nullptr, 1);
    CImageLoader tiff(&registry);
    // The assignments are set before CreateDecoder, which hands them and the registry's sidecar
    // setting on to the new decoder.
    tiff.SetXmpAssignments(FakeAssignments());
    ASSERT_TRUE(tiff.CreateDecoder(3));
    EXPECT_EQ(tiff.GetDecoder()->GetReadXmpSidecar(), 1);
    EXPECT_EQ(tiff.GetDecoder()->GetXmpAssignments(), FakeAssignments());

    // The registry still says 1 here, but a BMP decoder is told nothing: its setting stays 0 and
    // its table null.
    CImageLoader bmp(&registry);
    bmp.SetXmpAssignments(FakeAssignments());
    ASSERT_TRUE(bmp.CreateDecoder(2));
    EXPECT_EQ(bmp.GetDecoder()->GetReadXmpSidecar(), 0);
    EXPECT_EQ(bmp.GetDecoder()->GetXmpAssignments(), nullptr);

    // The same TIFF decoder with the setting off shows that the 1 above came from the registry and
    // is no default.
    CFileTypeRegistry off("", nullptr, 0);
    CImageLoader tiffOff(&off);
    tiffOff.SetXmpAssignments(FakeAssignments());
    ASSERT_TRUE(tiffOff.CreateDecoder(3));
    EXPECT_EQ(tiffOff.GetDecoder()->GetReadXmpSidecar(), 0);
}

TEST(ImageLoaderTest, WithoutADecoderEverythingFailsQuietly)
{
    // Neither a registry nor a decoder is present. Calls report failure by false, null or 0, and a
    // failed Open leaves the caller's width and height at 5.
    CImageLoader loader(nullptr);
    int32_t w = 5, h = 5;
    EXPECT_FALSE(loader.Open("/nonexistent.jpg", &w, &h));
    EXPECT_EQ(w, 5);
    EXPECT_FALSE(loader.Decode(nullptr, false, nullptr));
    EXPECT_EQ(loader.ReadImageInfo(new CStringObject("/nonexistent.jpg")), nullptr);
    EXPECT_EQ(loader.ReadImageInfo(nullptr), nullptr);
    EXPECT_EQ(loader.IsReadXmpSidecarOn(), 0);
    // A decoder can be made without a registry; Open then fails because of the missing file.
    ASSERT_TRUE(loader.CreateDecoder(1));   // a JPEG decoder without a registry
    EXPECT_FALSE(loader.Open("/nonexistent.jpg", &w, &h));
}

TEST(ImageLoaderTest, DecoderBaseContract)
{
    CBmpDecoder bmp;
    int32_t w = -1, h = -1;
    EXPECT_FALSE(bmp.Open("/nonexistent.bmp"));
    // After a failed Open the BMP decoder still answers true, with a size of 0 by 0, so the result
    // of GetSize does not tell whether a file is open.
    EXPECT_TRUE(bmp.GetSize(&w, &h));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    // The base's StoreRow keeps three bytes a pixel and writes 0 in the fourth.
    struct Plain : CImageDecoder
    {
        // Sets the size by hand, because CreateBitmap takes it from these members and therefore
        // has to come after Open.
        bool Open(const char*) override { width = 2; height = 1; return true; }
        bool Decode(CDibBitmap*, bool, const ColorTransformSpec*) override { return false; }
    } plain;
    int32_t bw = 7, bh = 7;
    // With no size set yet, the base's GetSize returns false and leaves both arguments alone.
    EXPECT_FALSE(plain.GetSize(&bw, &bh));
    EXPECT_EQ(bw, 7);
    plain.Open("");
    ASSERT_TRUE(plain.CreateBitmap());
    const uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The 4 is the number of bytes per source pixel; the source's fourth bytes, 4 and 8, are
    // dropped.
    EXPECT_TRUE(plain.StoreRow(source, 4));
    const uint8_t expected[8] = {1, 2, 3, 0, 5, 6, 7, 0};
    EXPECT_EQ(std::memcmp(plain.GetRow(0), expected, 8), 0);
    EXPECT_EQ(plain.ReadImageInfo(new CStringObject("x")), nullptr);
}

TEST(ImageLoaderTest, XmpFromSidecarsAndTiffPackets)
{
    const std::string dir = dectest::ScratchDir("xmp");
    const std::string png = dir + "/photo.png";
    ASSERT_TRUE(dectest::RunTool("convert -size 4x3 xc:blue '" + png + "'"));
    // The stream is a temporary, so the sidecar is written out and closed at the end of this
    // statement, before any loader looks for it.
    std::ofstream(dir + "/photo.xmp")
        << "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
           "<rdf:RDF><rdf:Description rdf:about=''><photoshop:City>Berlin</photoshop:City>"
           "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    // A real table this time, since here the XMP is actually mapped to fields of the record.
    CXmpIptcAssignmentTable assignments;
    // Lent, the path is only the front of the caller's text: the file and its sidecar are
    // found by that part alone.
    auto cityOf = [&](int32_t readXmp, const std::string& path, bool lent = false) {
        // The sidecar setting is a constructor argument, so each call builds its own registry and
        // loader.
        CFileTypeRegistry registry("", nullptr, readXmp);
        CImageLoader loader(&registry);
        loader.SetXmpAssignments(&assignments);
        int32_t w = 0, h = 0;
        if (!loader.CreateDecoder(registry.TypeForFileName(path.c_str())) || !loader.Open(path.c_str(), &w, &h))
            return std::string("(not opened)");
        // The lent view ends where "|elsewhere.png" begins and has no zero byte there, so code
        // that took it for a C string would look for the wrong file.
        const std::string line = path + "|elsewhere.png";
        const ImageInfoPtr info = lent ? loader.ReadImageInfo(std::string_view(line).substr(0, path.size()))
                                       : ImageInfoPtr(loader.ReadImageInfo(new CStringObject(path.c_str())));
        return info ? std::string(info->city) : std::string("(no record)");
    };
    EXPECT_EQ(cityOf(1, png), "Berlin");
    EXPECT_EQ(cityOf(1, png, true), "Berlin");
    // An empty city, not "(no record)": with the setting off the record is still made and only the
    // sidecar is left out.
    EXPECT_EQ(cityOf(0, png), "");

    // A TIFF's own XMP packet is read whatever the sidecar setting says.
    const std::string tif = dir + "/packet.tif";
    // No packet.xmp is written beside this file, so "Paris" can only come from inside the TIFF.
    ASSERT_TRUE(dectest::RunTool("convert -size 4x3 xc:red -compress none '" + tif + "'"));
    ASSERT_TRUE(dectest::RunTool("exiftool -q -overwrite_original -XMP-photoshop:City=Paris '" + tif + "'"));
    EXPECT_EQ(cityOf(0, tif), "Paris");
    EXPECT_EQ(cityOf(0, tif, true), "Paris");
}

} // namespace

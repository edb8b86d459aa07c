/*
 * Checks how skin pictures are loaded, premultiplied, masked, drawn, cloned and shared, by
 * comparing both their pixel bytes and what they leave on a grey test canvas. Expected values come
 * from a plain load of the same resource, whose unmultiplied bytes are run through the same
 * arithmetic, or from a small picture painted in the test itself. Pixel buffers run bottom-up in
 * blue, green, red, alpha order, while canvas coordinates run top-down, so comparisons between the
 * two flip the rows. The later tests rely on premultiplied skins of one resource and mask sharing
 * a picture until one of them writes to it.
 */
#include "ui/CSkinBitmap.h"

#include "SkinTestCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Equal channels (64 each) let a blend be checked on one channel alone, and make the value read
// the same in either colour byte order.
constexpr COLORREF kBack = 0x404040;
const HINSTANCE kProgram = nullptr;

// The picture's own pixels (bottom-up, blue, green, red, fourth byte) as the loader gives them.
std::vector<uint8_t> RawPixels(int resource)
{
    // A plain load does not fill the pixel buffer, so ReadPixels has to run before the copy. The
    // bytes are returned in a vector because the skin and its buffer end with this function.
    CSkinBitmap plain(kProgram, resource);
    HDC dc = CreateCompatibleDC(nullptr);
    plain.ReadPixels(dc);
    DeleteDC(dc);
    // Rows of four-byte pixels need no padding, so the size is simply width x height x 4: 139 x
    // 112 x 4 = 62272 bytes for picture 9048.
    const size_t bytes = size_t(plain.GetWidth()) * size_t(plain.GetHeight()) * 4;
    return std::vector<uint8_t>(plain.GetPixels(), plain.GetPixels() + bytes);
}

// A 4 x 4 blank skin with four coloured quadrants: TL red, TR green, BL blue, BR white.
std::unique_ptr<CSkinBitmap> Quadrants()
{
    auto skin = std::make_unique<CSkinBitmap>(4, 4);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, skin->GetHandle());
    // COLORREF keeps red in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue. The right
    // and bottom edges are exclusive, which makes each quadrant 2 x 2.
    skin->FillRect(dc, 0x0000FF, CRectangle(0, 0, 2, 2));
    skin->FillRect(dc, 0x00FF00, CRectangle(2, 0, 4, 2));
    skin->FillRect(dc, 0xFF0000, CRectangle(0, 2, 2, 4));
    skin->FillRect(dc, 0xFFFFFF, CRectangle(2, 2, 4, 4));
    // The bitmap must leave this context before the skin is handed out: GDI allows a bitmap to be
    // selected into only one context at a time, and later draws need it.
    SelectObject(dc, old);
    DeleteDC(dc);
    return skin;
}

// The controls index into these pictures by fixed sizes and state counts.
TEST(SkinBitmapTest, ProgramSkinsHaveTheSizesTheControlsReadThemBy)
{
    struct Size {
        int id, width, height;
    };
    const Size sizes[] = {
        {8006, 600, 400}, {8009, 600, 12},  {9000, 6, 45},    {9003, 15, 18},   {9042, 6, 45},   {9041, 15, 18},
         {9004, 6, 442},   {9005, 300, 30},  {9044, 6, 442},  {9045, 300, 30},
        {9010, 11, 22},   {9011, 96, 3120}, {9023, 16, 32},   {9026, 17, 68},   {9028, 16, 16},  {9036, 16, 16},
        {9037, 10, 11},   {9038, 11, 10},   {9039, 17, 13},   {9048, 139, 112}, {9053, 11, 11},  {9056, 20, 19},
        {9062, 11, 10},   {9063, 11, 10},   {9067, 19, 17},   {9068, 18, 22},   {9070, 16, 45},  {9071, 10, 10},
        {9072, 11, 11},   {9073, 11, 22},   {9074, 22, 88},   {9075, 22, 88},   {9076, 22, 88},  {9077, 22, 88},
        {9078, 22, 88},   {9079, 16, 64},   {9080, 16, 16},
    };
    for (const Size& size : sizes) {
        CSkinBitmap skin(kProgram, size.id);
        EXPECT_EQ(skin.GetWidth(), size.width) << size.id;
        EXPECT_EQ(skin.GetHeight(), size.height) << size.id;
    }
    // A state is found at state x (height / states). With a remainder the integer division would
    // make each step too short and later states would start inside the one before. Picture 9000 is
    // 45 high with 3 states, so they start at 0, 15 and 30.
    const struct {
        int id, states;
    } strips[] = {{9000, 3}, {9001, 3}, {9002, 3}, {9003, 3}, {9040, 3}, {9041, 3}, {9042, 3}, {9043, 3},
                  {9021, 32}, {9049, 4}, {9050, 4}, {9055, 4}, {9057, 4}, {9064, 4}, {9065, 4}, {9066, 4},
                  {9069, 4}, {9081, 4}, {9082, 4}};
    for (const auto& strip : strips) {
        CSkinBitmap skin(kProgram, strip.id);
        // A picture that failed to load has height 0, and 0 % states is 0, so the next check alone
        // would pass for it.
        ASSERT_GT(skin.GetHeight(), 0) << strip.id;
        EXPECT_EQ(skin.GetHeight() % strip.states, 0) << strip.id;
    }
    // Not carried by the program: those theme elements stay without a picture.
    for (int id : {9016, 9034}) EXPECT_EQ(CSkinBitmap(kProgram, id).GetHandle(), nullptr);
}

TEST(SkinBitmapTest, GeneratedSkinFilesPassPngcheck)
{
    // A missing tool fails the test here, so it cannot be mistaken for a damaged picture. The
    // shell started by std::system expands the *.png pattern in the command below.
    ASSERT_EQ(std::system("command -v pngcheck >/dev/null 2>&1"), 0) << "pngcheck is not installed";
    const std::string command = std::string("pngcheck -q ") + TOVIX_SOURCE_DIR + "/resources/bitmap/*.png";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(SkinBitmapTest, PremultipliedLoadMultipliesEachPixelByItsOwnAlpha)
{
    const std::vector<uint8_t> raw = RawPixels(9048);
    CSkinBitmap skin(kProgram, 9048, 0, true);
    ASSERT_EQ(skin.GetWidth(), 139);
    ASSERT_EQ(skin.GetHeight(), 112);
    ASSERT_EQ(raw.size(), size_t(139 * 112 * 4));
    const uint8_t* pixels = skin.GetPixels();
    int partial = 0;
    // The comparison is exact, so the expected value repeats the loader's arithmetic: alpha / 255
    // first, then the product cut down to a whole number. A channel of 200 at alpha 128 gives
    // 100.39, stored as 100. Alpha itself stays as it was.
    for (size_t i = 0; i < raw.size(); i += 4) {
        const float x = float(raw[i + 3]) / 255.0f;
        if (raw[i + 3] > 0 && raw[i + 3] < 255) ++partial;
        for (int c = 0; c < 3; ++c) ASSERT_EQ(pixels[i + c], uint8_t(float(raw[i + c]) * x)) << i;
        ASSERT_EQ(pixels[i + 3], raw[i + 3]);
    }
    // With only fully clear or fully opaque pixels the loop above would hardly test the
    // multiplication, so at least one value in between is required.
    EXPECT_GT(partial, 0) << "the button's rounded corners are partly transparent";
}

TEST(SkinBitmapTest, MaskRedChannelBecomesTheAlpha)
{
    const std::vector<uint8_t> picture = RawPixels(9004);
    const std::vector<uint8_t> mask = RawPixels(9044);
    ASSERT_EQ(picture.size(), mask.size());
    CSkinBitmap skin(kProgram, 9004, 9044, true);
    ASSERT_NE(skin.GetMaskPixels(), nullptr);
    const uint8_t* pixels = skin.GetPixels();
    for (size_t i = 0; i < picture.size(); i += 4) {
        // Byte 2 of a pixel is red. The mask's red replaces whatever alpha the picture had, and
        // the colours are multiplied by this new alpha.
        const uint8_t alpha = mask[i + 2];
        ASSERT_EQ(pixels[i + 3], alpha) << i;
        ASSERT_EQ(pixels[i + 1], uint8_t(float(picture[i + 1]) * (float(alpha) / 255.0f))) << i;
    }

    // Drawn with per-pixel alpha: each pixel is the premultiplied picture over the background.
    const int w = skin.GetWidth(), h = skin.GetHeight();
    TestCanvas canvas(w, h, kBack);
    skin.AlphaDraw(canvas.dc, 0, 0, w, h, 0, 0, w, h);
    int blended = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = pixels + (size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4;   // bottom-up copy
            const int alpha = p[3];
            const int back = GetRValue(kBack);
            // The picture's colour is already multiplied, so only the background is scaled here;
            // adding 127 rounds to the nearest value. For red 50 at alpha 128 over 64: 50 + (64 x
            // 127 + 127) / 255 = 50 + 32 = 82. The check allows a difference of 1 for other ways
            // of rounding.
            const int expected = std::min(255, p[2] + (back * (255 - alpha) + 127) / 255);
            ASSERT_NEAR(GetRValue(canvas.At(x, y)), expected, 1) << x << "," << y;
            if (alpha > 0 && alpha < 255) ++blended;
        }
    }
    EXPECT_GT(blended, 0) << "the mask gives partial alpha somewhere";
}

TEST(SkinBitmapTest, PlainLoadReadsPixelsOnlyWhenAsked)
{
    CSkinBitmap skin(kProgram, 9072);
    EXPECT_EQ(skin.GetWidth(), 11);
    const uint8_t* pixels = skin.GetPixels();
    ASSERT_NE(pixels, nullptr);
    // Row 5, column 5 of an 11 x 11 picture: byte 240, with its alpha at 243. The middle row is
    // the same counted from the top or the bottom, so no flip is needed.
    const int centre = (5 * 11 + 5) * 4;
    EXPECT_EQ(pixels[centre + 3], 0);
    HDC dc = CreateCompatibleDC(nullptr);
    skin.ReadPixels(dc);
    DeleteDC(dc);
    // Read through the pointer taken before ReadPixels, so this also requires the buffer to be
    // filled in place and not replaced.
    EXPECT_EQ(pixels[centre + 3], 255);
}

TEST(SkinBitmapTest, MissingResourceDrawsNothing)
{
    CSkinBitmap skin(kProgram, 9016, 0, false);
    EXPECT_EQ(skin.GetHandle(), nullptr);
    EXPECT_EQ(skin.GetWidth(), 0);
    EXPECT_EQ(skin.GetPixels(), nullptr);
    // Both draws must return without touching the canvas even though the skin has no bitmap, size
    // or pixels.
    TestCanvas canvas(8, 8, kBack);
    skin.Draw(canvas.dc, 0, 0);
    skin.AlphaDraw(canvas.dc, 0, 0, 8, 8, 0, 0, 8, 8);
    EXPECT_EQ(canvas.At(0, 0), kBack);
}

TEST(SkinBitmapTest, PlainPartialAndStretchedCopiesHitTheRightPixels)
{
    const auto skin = Quadrants();
    TestCanvas canvas(24, 24, kBack);

    // The 4 x 4 picture covers 1 to 4 on both axes, so canvas column 4 is its last column and (5,
    // 5) is the first pixel beyond its corner.
    skin->Draw(canvas.dc, 1, 1);
    EXPECT_EQ(canvas.At(1, 1), 0x0000FFu);
    EXPECT_EQ(canvas.At(4, 1), 0x00FF00u);
    EXPECT_EQ(canvas.At(1, 4), 0xFF0000u);
    EXPECT_EQ(canvas.At(5, 5), kBack);

    canvas.Fill(kBack);
    skin->DrawPart(canvas.dc, 10, 10, 2, 2, 2, 2);   // the white quadrant only
    EXPECT_EQ(canvas.At(10, 10), 0xFFFFFFu);
    EXPECT_EQ(canvas.At(11, 11), 0xFFFFFFu);
    EXPECT_EQ(canvas.At(12, 10), kBack);
    EXPECT_EQ(canvas.At(9, 10), kBack);

    canvas.Fill(kBack);
    // Only two columns of the picture remain to the right of that start, so just canvas column 0
    // is checked.
    skin->DrawFrom(canvas.dc, 0, 0, 2, 0);   // a picture-sized area from column 2
    EXPECT_EQ(canvas.At(0, 0), 0x00FF00u);
    EXPECT_EQ(canvas.At(0, 3), 0xFFFFFFu);

    canvas.Fill(kBack);
    // Each source pixel grows to 4 x 4 and the quadrants meet at 8. The samples at 2 and 13 lie
    // well away from that seam, and a small colour difference is allowed for smoothing.
    skin->StretchDraw(canvas.dc, RECT{0, 0, 16, 16}, RECT{0, 0, 4, 4});
    EXPECT_LE(ColorDistance(canvas.At(2, 2), 0x0000FF), 4);
    EXPECT_LE(ColorDistance(canvas.At(13, 2), 0x00FF00), 4);
    EXPECT_LE(ColorDistance(canvas.At(2, 13), 0xFF0000), 4);
    EXPECT_LE(ColorDistance(canvas.At(13, 13), 0xFFFFFF), 4);
    EXPECT_EQ(canvas.At(17, 17), kBack);
}

TEST(SkinBitmapTest, AlphaDrawBlendsPerPixelFromTheChosenPart)
{
    // The check box strip: unchecked box above, checked (highlight-filled) below.
    CSkinBitmap box(kProgram, 9010, 0, true);
    ASSERT_EQ(box.GetHeight(), 22);
    TestCanvas canvas(30, 14, kBack);
    box.AlphaDraw(canvas.dc, 0, 0, 11, 11, 0, 0, 11, 11);
    // Source row 11 starts the lower box. The destination starts at 15, leaving columns 11 to 14
    // bare, and column 12 shows that neither draw spills into them.
    box.AlphaDraw(canvas.dc, 15, 0, 11, 11, 0, 11, 11, 11);
    EXPECT_EQ(canvas.At(2, 2), 0x303030u);              // unchecked fill
    EXPECT_EQ(canvas.At(15 + 2, 2), 0xFFBB77u);         // checked fill in the highlight colour
    EXPECT_EQ(canvas.At(12, 5), kBack);

    // Transparent pixels leave the background; opaque ones replace it.
    CSkinBitmap dot(kProgram, 9072, 0, true);
    TestCanvas under(11, 11, kBack);
    dot.AlphaDraw(under.dc, 0, 0, 11, 11, 0, 0, 11, 11);
    EXPECT_EQ(under.At(0, 0), kBack);
    EXPECT_EQ(under.At(5, 5), 0xFFBB77u);
}

TEST(SkinBitmapTest, ClonesDrawLikeTheOriginal)
{
    const auto skin = Quadrants();
    // Clone returns a raw pointer that the caller owns, hence the unique_ptr around it.
    const std::unique_ptr<CSkinBitmap> copy(skin->Clone());
    TestCanvas canvas(4, 4, kBack);
    copy->Draw(canvas.dc, 0, 0);
    EXPECT_EQ(canvas.At(0, 0), 0x0000FFu);
    EXPECT_EQ(canvas.At(3, 3), 0xFFFFFFu);

    CSkinBitmap loaded(kProgram, 9048, 0, true);
    const std::unique_ptr<CSkinBitmap> again(loaded.Clone());
    ASSERT_EQ(again->GetWidth(), 139);
    EXPECT_EQ(0, std::memcmp(again->GetPixels(), loaded.GetPixels(), 139 * 112 * 4));
}

// What a skin shows when alpha-drawn in full over the background.
std::vector<uint32_t> Blended(CSkinBitmap& skin)
{
    const int w = skin.GetWidth(), h = skin.GetHeight();
    TestCanvas canvas(w, h, kBack);
    skin.AlphaDraw(canvas.dc, 0, 0, w, h, 0, 0, w, h);
    // Copied out because the canvas and its bits end with this function. Whole pixels are kept, so
    // two results are equal only if every pixel matches.
    return std::vector<uint32_t>(canvas.bits, canvas.bits + size_t(w) * size_t(h));
}

TEST(SkinBitmapTest, PremultipliedSkinsShareOnePicturePerResourceAndMask)
{
    CSkinBitmap button(kProgram, 9048, 0, true);
    CSkinBitmap again(kProgram, 9048, 0, true);
    EXPECT_TRUE(button.SharesPictureWith(again));
    const std::unique_ptr<CSkinBitmap> clone(button.Clone());
    EXPECT_TRUE(clone->SharesPictureWith(button));
    EXPECT_EQ(Blended(again), Blended(button));

    // Same resource as the button but not premultiplied, so it needs a picture of its own. The
    // mask counts too: 9004 with and without 9044 must stay apart, and the last check shows that
    // the two really look different.
    CSkinBitmap plain(kProgram, 9048);
    CSkinBitmap other(kProgram, 9064, 0, true);
    CSkinBitmap masked(kProgram, 9004, 9044, true);
    CSkinBitmap maskedAgain(kProgram, 9004, 9044, true);
    CSkinBitmap unmasked(kProgram, 9004, 0, true);
    EXPECT_FALSE(plain.SharesPictureWith(button));
    EXPECT_FALSE(other.SharesPictureWith(button));
    EXPECT_TRUE(masked.SharesPictureWith(maskedAgain));
    EXPECT_FALSE(unmasked.SharesPictureWith(masked));
    EXPECT_NE(Blended(unmasked), Blended(masked));
}

// The grids' workers and the interface thread draw the same marks and buttons at once, each
// through a skin of its own on one shared picture; a bitmap is drawn from through one context
// at a time. Every draw shows the picture (a draw that met another used to leave its cell
// without the mark).
TEST(SkinBitmapTest, SkinsOfOnePictureDrawnByManyThreadsAtOnceEachShowIt)
{
    constexpr int kDraws = 3000;
    std::atomic<int> missing{0};
    // Each thread builds its own skin and canvas, so the shared picture and the atomic counter are
    // all that the threads have in common.
    auto draw = [&] {
        CSkinBitmap dot(kProgram, 9072, 0, true);
        TestCanvas canvas(11, 11, kBack);
        for (int i = 0; i < kDraws; ++i) {
            // Wiping the mark of the previous pass is what makes a lost draw visible: the centre
            // would then still be grey.
            canvas.Fill(kBack);
            dot.AlphaDraw(canvas.dc, 0, 0, 11, 11, 0, 0, 11, 11);
            if (canvas.At(5, 5) != 0xFFBB77u) ++missing;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(draw);
    // The threads use locals of this test by reference, so they must end before the count is read
    // and before those locals go away.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(missing.load(), 0) << "of " << 4 * kDraws << " draws";
}

// A skin that changes its pixels changes only its own picture, however it writes into it.
TEST(SkinBitmapTest, ASkinThatChangesItsPixelsLeavesTheOthersOfItsPicture)
{
    constexpr COLORREF kPaint = 0x00FF00;
    const struct {
        const char* how;
        std::function<void(CSkinBitmap&)> change;
    } writers[] = {
        {"new premultiplied pixels",
         [](CSkinBitmap& skin) {
             std::vector<uint8_t> green(size_t(skin.GetWidth()) * size_t(skin.GetHeight()) * 4);
             // Opaque green: bytes 1 and 3 of each pixel are green and alpha. No colour exceeds
             // its alpha, as premultiplied pixels require.
             for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
             HDC dc = CreateCompatibleDC(nullptr);
             skin.SetPremultipliedPixels(dc, green.data());
             DeleteDC(dc);
         }},
        {"drawn into through its handle",
         [](CSkinBitmap& skin) {
             HDC dc = CreateCompatibleDC(nullptr);
             // The skin is not told in advance that it will be painted on, so it has to part from
             // the shared picture by the time the fill lands.
             HGDIOBJ old = SelectObject(dc, skin.GetHandle());
             skin.FillRect(dc, kPaint, CRectangle(0, 0, skin.GetWidth(), skin.GetHeight()));
             SelectObject(dc, old);
             DeleteDC(dc);
         }},
        {"premultiplied once more",
         [](CSkinBitmap& skin) {
             HDC dc = CreateCompatibleDC(nullptr);
             // A second multiplication changes only partly transparent pixels: a channel of 100 at
             // alpha 128 drops to 50, while alpha 0 and 255 change nothing. The change shows
             // because 9048 has such pixels.
             skin.PremultiplyAlpha(dc);
             DeleteDC(dc);
         }},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.how);
        CSkinBitmap changed(kProgram, 9048, 0, true);
        CSkinBitmap kept(kProgram, 9048, 0, true);
        // Both snapshots are taken before the change and copied, since the buffer of the kept skin
        // is the very thing that could be altered.
        const std::vector<uint32_t> original = Blended(kept);
        const std::vector<uint8_t> originalPixels(kept.GetPixels(), kept.GetPixels() + 139 * 112 * 4);

        writer.change(changed);
        EXPECT_FALSE(changed.SharesPictureWith(kept));
        EXPECT_NE(Blended(changed), original);
        EXPECT_EQ(Blended(kept), original);
        EXPECT_EQ(0, std::memcmp(kept.GetPixels(), originalPixels.data(), originalPixels.size()));
        // A skin loaded after the change must join the untouched picture, not the altered one.
        CSkinBitmap later(kProgram, 9048, 0, true);
        EXPECT_TRUE(later.SharesPictureWith(kept));
        EXPECT_EQ(Blended(later), original);
    }
}

}  // namespace

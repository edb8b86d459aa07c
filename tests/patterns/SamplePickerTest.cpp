// The sample picker: where a sample and its square are shown, the square's drags and size
// steps, and the change message it sends.
#include "core/BusCodes.h"
#include "ui/UiTestEnv.h"

#include "catalogue/CPictureRecord.h"
#include "core/CBoundedCounter.h"
#include "patterns/USamplePicker.h"

#include <gtest/gtest.h>

#include <vector>

using uitest::Environment;
using uitest::Recorder;

namespace
{
// Puts a picker into the environment's main window and listens to the bus, so the Environment has
// to be created first and must outlive this object.
struct PickerFixture
{
    explicit PickerFixture(Environment& env) : picker(nullptr, env.mainWindow, 13180, 15, 129, 130, 130, 0)
    {
        picker.Subclass(&picker);
        picker.Show();
        g_controler->AddListener(&recorder);
    }
    // The recorder is a member, so it has to leave the controller's list before it is destroyed.
    ~PickerFixture() { g_controler->RemoveListener(&recorder); }

    // Shows a sample with stored size and rectangle as the configuration does.
    void ShowSample(int32_t id, int32_t width, int32_t height, int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        // The pixel block is 128 x 96 with three bytes per pixel, whatever width and height the
        // record states.
        std::vector<uint8_t> pixels(128 * 96 * 3, 90);
        CPictureRecord record;
        record.sampleId = id;
        record.width = width;
        record.height = height;
        record.pixels = pixels.data();
        record.pixelBytes = uint32_t(pixels.size());
        record.sampleRect[0] = left;
        record.sampleRect[1] = top;
        record.sampleRect[2] = right;
        record.sampleRect[3] = bottom;
        auto* holder = new CPictureRecordHolder(&record);
        // The bytes belong to the local vector, so the record's pointer to them is cleared before
        // both go out of scope.
        record.pixels = nullptr;
        // The holder's address travels as the last word of the event. A failed assertion leaves
        // only this helper, and the calling test runs on.
        ASSERT_TRUE(picker.OnEvent(bus::kShowSample, 0, 0, reinterpret_cast<BusWord>(holder)));
    }
    // Keeps only the change messages, in the order they arrived, so other bus traffic does not
    // disturb the counts.
    std::vector<Recorder::Report> Changes() const
    {
        std::vector<Recorder::Report> found;
        for (const auto& r : recorder.reports)
            if (r.code == bus::kSamplePickerChanged)
                found.push_back(r);
        return found;
    }
    // SendMessageA returns after the window has handled the message, so a test can check the
    // picker at once. On release the left button is no longer reported as held.
    void Send(UINT msg, int x, int y)
    {
        SendMessageA(picker.GetHwnd(), msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
    }

    USamplePicker picker;
    Recorder recorder;
};

void ExpectSquare(const USamplePicker& picker, int left, int top, int right, int bottom)
{
    const RECT square = picker.GetSquare();
    EXPECT_EQ(square.left, left);
    EXPECT_EQ(square.top, top);
    EXPECT_EQ(square.right, right);
    EXPECT_EQ(square.bottom, bottom);
}

TEST(SamplePicker, NewPickerCentresItsSquareAndCountersStayZero)
{
    Environment env;
    PickerFixture fixture(env);
    // A square of 50 in the middle of 130 starts at (130 - 50) / 2 = 40.
    ExpectSquare(fixture.picker, 40, 40, 90, 90);
    CBoundedCounter *x = nullptr, *y = nullptr, *size = nullptr;
    fixture.picker.GetCounters(&x, &y, &size);
    ASSERT_TRUE(x && y && size);
    EXPECT_EQ(x->Get() + y->Get() + size->Get(), 0);
    // An origin of -1 means that no sample is shown.
    EXPECT_EQ(fixture.picker.GetOriginX(), -1);
}

TEST(SamplePicker, StoredRectangleIsShownAtThePictureOrigin)
{
    Environment env;
    PickerFixture fixture(env);
    struct Case { int left, top, right, bottom; RECT expected; };
    // The picture is centred in the 130 x 130 window, so its origin is (130 - 128) / 2 = 1 and
    // (130 - 96) / 2 = 17, and stored coordinates are shifted by that. In the last case 121 and
    // 107 are too far out: the left edge is held at 1 + 128 - 50 = 79 and the top at 17 + 96 - 50
    // = 63.
    const Case cases[] = {
        {10, 20, 60, 70, {11, 37, 61, 87}},
        {10, 20, 20, 30, {11, 37, 36, 62}},     // 10 wide: raised to 25
        {120, 90, 170, 140, {79, 63, 129, 113}}, // beyond the picture: clamped to its edges
    };
    for (const Case& c : cases) {
        fixture.ShowSample(7, 128, 96, c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(fixture.picker.GetOriginX(), 1);
        EXPECT_EQ(fixture.picker.GetOriginY(), 17);
        ExpectSquare(fixture.picker, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom);
    }
    EXPECT_TRUE(fixture.Changes().empty());   // showing reports nothing
}

TEST(SamplePicker, DragStopsAtThePictureEdgeAndReleaseReportsTheOrigin)
{
    Environment env;
    PickerFixture fixture(env);
    fixture.ShowSample(42, 128, 96, 10, 20, 60, 70);   // square (11,37)-(61,87)
    fixture.Send(WM_LBUTTONDOWN, 20, 40);
    ASSERT_TRUE(fixture.picker.IsDragging());
    // The grab point lies 9 to the right of the square's left edge, so the move asks for 200 - 9 =
    // 191 and is stopped at 79. The y value has not changed, so the top stays at 37.
    fixture.Send(WM_MOUSEMOVE, 200, 40);
    ExpectSquare(fixture.picker, 79, 37, 129, 87);     // right edge on 1 + 128
    CBoundedCounter *x = nullptr, *y = nullptr, *size = nullptr;
    fixture.picker.GetCounters(&x, &y, &size);
    // The counters hold window coordinates: less the origin (1, 17), the square lies at (78, 20)
    // in the picture.
    EXPECT_EQ(x->Get(), 79);
    EXPECT_EQ(y->Get(), 37);
    EXPECT_EQ(size->Get(), 50);
    fixture.Send(WM_LBUTTONUP, 200, 40);
    EXPECT_FALSE(fixture.picker.IsDragging());
    // The message carries the sample id and the picture's origin, with y = 17 in the high half and
    // x = 1 in the low half. The square's own position is not in it.
    EXPECT_EQ(fixture.Changes(), (std::vector<Recorder::Report>{{13186, 42, (17 << 16) | 1, 0}}));

    // A click outside the square drags nothing, but its release still reports.
    fixture.Send(WM_LBUTTONDOWN, 3, 3);
    EXPECT_FALSE(fixture.picker.IsDragging());
    // The button is held during this move, but no drag began at (3, 3), so the square must stay
    // where it is.
    fixture.Send(WM_MOUSEMOVE, 50, 50);
    fixture.Send(WM_LBUTTONUP, 50, 50);
    ExpectSquare(fixture.picker, 79, 37, 129, 87);
    EXPECT_EQ(fixture.Changes().size(), 2u);
}

TEST(SamplePicker, SizeStepsMoveByTwoAndNeverGoBelowTwentyFive)
{
    Environment env;
    PickerFixture fixture(env);
    fixture.ShowSample(5, 128, 96, 30, 30, 57, 57);     // size 27 at (31,47)
    // The corner moves in by 2 to (33, 49), while 27 - 4 = 23 is raised to 25, so the right and
    // bottom edges end at 58 and 74.
    fixture.picker.Shrink();
    EXPECT_EQ(fixture.picker.GetSquareSize(), 25);
    ExpectSquare(fixture.picker, 33, 49, 58, 74);
    fixture.picker.Shrink();
    EXPECT_EQ(fixture.picker.GetSquareSize(), 25);
    // A step changes the size by 4, two on each side. After this pair of Shrink and Grow the top
    // left corner is at (33, 49) again, with size 29.
    fixture.picker.Grow();
    EXPECT_EQ(fixture.picker.GetSquareSize(), 29);
    ExpectSquare(fixture.picker, 33, 49, 62, 78);
    // One message comes from each of the three steps, including the Shrink that left the size at
    // 25.
    EXPECT_EQ(fixture.Changes().size(), 3u);
}

TEST(SamplePicker, WithoutASampleNothingIsReportedAndTheOriginIsCleared)
{
    Environment env;
    PickerFixture fixture(env);
    fixture.picker.Grow();
    fixture.Send(WM_LBUTTONDOWN, 60, 60);
    fixture.Send(WM_LBUTTONUP, 60, 60);
    EXPECT_TRUE(fixture.Changes().empty());
    fixture.ShowSample(9, 128, 96, 10, 20, 60, 70);
    // A null holder is still a handled event: it takes the sample away and sets id and origin back
    // to -1, after which Grow is silent again.
    EXPECT_TRUE(fixture.picker.OnEvent(bus::kShowSample, 0, 0, 0));
    EXPECT_EQ(fixture.picker.GetSampleId(), -1);
    EXPECT_EQ(fixture.picker.GetOriginX(), -1);
    EXPECT_EQ(fixture.picker.GetOriginY(), -1);
    fixture.picker.Grow();
    EXPECT_TRUE(fixture.Changes().empty());
    // A code the picker does not handle returns false.
    EXPECT_FALSE(fixture.picker.OnEvent(13172, 0, 0, 0));
}
} // namespace

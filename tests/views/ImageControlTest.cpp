// The adjustment sliders: labels show the value less 50, the big preview's record sets the
// sliders, reset brings every slider back to 50; inside the side panel a slider change goes
// into the shared record and reset stores 50 for all seven values of the shown picture.
#include "views/browse/sidepanel/UImageControlView.h"
#include "core/BusCodes.h"

#include "imaging/ImageAdjustments.h"
#include "ui/UControlHelpers.h"
#include "ui/ULabel.h"
#include "ui/USlider.h"
#include "ui/UiTestEnv.h"
#include "views/support/ViewHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string LabelText(UImageControlView& view, int i) { return view.GetLabel(i)->GetText(); }

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(ImageControlView, LabelsFollowTheSlidersAndTheShownRecord)
{
    uitest::Environment env;
    TestApplication app(env.mainWindow, nullptr);
    CRootObject listener;
    UImageControlView view(&app, env.mainWindow, 30193, 0, 26, 400, UImageControlView::kHeight, &listener);
    for (int i = 0; i < UImageControlView::kSliderCount; ++i)
        EXPECT_TRUE(EndsWith(LabelText(view, i), "   0")) << LabelText(view, i);

    ImageAdjustments record = ImageAdjustments::Neutral();
    record.brightness = 0;
    record.hue = 100;
    record.unused2 = 7;   // no slider
    record.blue = 61;
    EXPECT_TRUE(view.HandleMessage(bus::kShowAdjustments, 0, 0, reinterpret_cast<BusWord>(&record)));
    const int expected[] = {0, 100, 50, 50, 50, 50, 61};
    for (int i = 0; i < UImageControlView::kSliderCount; ++i) EXPECT_EQ(view.GetSlider(i)->GetValue(), expected[i]);
    EXPECT_EQ(LabelText(view, 0), std::string(ui::LanguageText(662)) + "   -50");
    EXPECT_EQ(LabelText(view, 1), std::string(ui::LanguageText(663)) + "   50");
    EXPECT_EQ(LabelText(view, 6), std::string(ui::LanguageText(672)) + "   11");

    EXPECT_TRUE(view.HandleMessage(bus::kShowAdjustments, 0, 0, 0));   // no record: nothing changes
    EXPECT_EQ(view.GetSlider(0)->GetValue(), 0);

    view.ResetValues();
    for (int i = 0; i < UImageControlView::kSliderCount; ++i) {
        EXPECT_EQ(view.GetSlider(i)->GetValue(), 50);
        EXPECT_TRUE(EndsWith(LabelText(view, i), "   0")) << LabelText(view, i);
    }
}

}  // namespace

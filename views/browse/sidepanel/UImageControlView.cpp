/*
 * Builds a title bar, a row of four buttons and seven labelled sliders, and keeps each label's
 * number in step with its slider. User input leaves through the listener given to the constructor;
 * the values come back through SetValues, ResetValues and UpdateValueLabels, which move or read
 * the sliders but never write an adjustment record. One index ties together a slider, its label,
 * its text id and its record value, so the tables and ValueOf must keep the same order.
 */
#include "views/browse/sidepanel/UImageControlView.h"

#include "core/ApplicationGlobals.h"
#include "core/BusCodes.h"
#include "core/CControler.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "imaging/ImageAdjustments.h"
#include "ui/CApplicationBase.h"
#include "ui/CSkinBitmap.h"
#include "ui/UControlHelpers.h"
#include "ui/UImageButton.h"
#include "ui/ULabel.h"
#include "ui/USlider.h"

#include <cstdio>

namespace {

constexpr COLORREF kBackground = 0x373737;
constexpr int32_t kLabelTexts[UImageControlView::kSliderCount] = {662, 663, 664, 667, 670, 671, 672};
struct ButtonText {
    int32_t caption, tooltip;
};
// The side panel acts on ids 13051 to 13054 by number, so swapping two entries here would put a
// caption on another button's action.
constexpr ButtonText kButtonTexts[UImageControlView::kButtonCount] = {{536, 533}, {537, 538}, {539, 540}, {991, 541}};

}  // namespace

// Slider 3 has id 13044 and yields contrast, as in the side panel's own switch over the slider
// codes; the two orders must agree. An index outside 0 to 6 gives null, but the record itself must
// exist, because its members are addressed before the index is checked.
int32_t* UImageControlView::ValueOf(ImageAdjustments* v, int32_t slider)
{
    int32_t* const values[kSliderCount] = {&v->brightness, &v->hue, &v->saturation, &v->contrast,
                                           &v->red,        &v->green, &v->blue};
    return slider >= 0 && slider < kSliderCount ? values[slider] : nullptr;
}

UImageControlView::UImageControlView(CApplicationBase* application, HWND parent, int32_t id, int32_t x, int32_t y,
                                     int32_t width, int32_t height, CRootObject* listener)
    // A child of the side panel: it hides with the panel and scrolls with it.
    : USwitchableView(application ? application->GetInstance() : nullptr, parent, id, x, y, width, height, 0, true),
      application(application), listener(listener)
{
    // The base constructor receives only the instance, and this class's member of the same name
    // hides the base's, so the base's is set separately.
    USwitchableView::application = application;
    HINSTANCE owner = application ? application->GetInstance() : GetInstance();
    ShowTitleBar(true, nullptr);
    SetTitle(ui::LanguageText(535), false);
    if (UImageButton* bar = GetTitleBar()) {
        bar->Enable(true);
        bar->SetListener(this);
        bar->SetIcon(new CSkinBitmap(owner, 9054), 19, 7);
    }
    CRootObject* reportTo = listener ? listener : this;
    for (int32_t i = 0; i < kButtonCount; ++i) {
        auto* button = new UImageButton(owner, GetHwnd(), kFirstButtonId + i, 4 + 85 * i, 30, 80, 22, 0,
                                        new CSkinBitmap(owner, 9064));
        button->SetBackgroundColor(kBackground);
        button->Create();
        button->Subclass(button);
        button->SetListener(reportTo);
        button->SetText(ui::LanguageText(kButtonTexts[i].caption));
        button->AddTooltip(ui::LanguageText(kButtonTexts[i].tooltip), 250, nullptr);
        // The on/off button starts checked; SetValues and ResetValues leave its state alone.
        if (i == 1) {
            button->SetToggle(1);
            button->SetChecked(true);
        }
        if (g_controler) g_controler->AddListener(button);
        AdoptChild(button);
        button->Show();
        buttons[size_t(i)] = button;
    }
    for (int32_t i = 0; i < kSliderCount; ++i) {
        // Rows are 23 apart for sliders 22 high: the last starts at 198 and ends at 220, inside
        // kHeight.
        const int32_t sy = 60 + 23 * i;
        auto* slider = new USlider(owner, GetHwnd(), kFirstSliderId + i, 130, sy, 250, 22, 1, nullptr);   // horizontal
        slider->SetBackgroundColor(kBackground);
        slider->Subclass(slider);
        slider->SetListener(reportTo);
        if (g_controler) g_controler->AddListener(slider);
        AdoptChild(slider);
        slider->Show();
        slider->SetValue(50);
        sliders[size_t(i)] = slider;

        auto* label = new ULabel(owner, GetHwnd(), -1, 10, sy + 2, 105, 18,
                                 ui::LanguageText(kLabelTexts[i]));
        label->SetBackgroundColor(kBackground);
        label->Create();
        label->SetListener(this);
        label->SetAlignment("left");
        label->Enable(false);
        if (g_controler) g_controler->AddListener(label);
        AdoptChild(label);
        label->Show();
        labels[size_t(i)] = label;
    }
    if (g_controler) g_controler->AddListener(this);
    // Adds the numbers to the labels, which needs all sliders and labels to exist.
    UpdateValueLabels();
}

UImageControlView::~UImageControlView()
{
    if (g_controler) g_controler->RemoveListener(this);
}

void UImageControlView::UpdateValueLabels()
{
    for (int32_t i = 0; i < kSliderCount; ++i) {
        char text[256];
        // The label shows the distance from neutral: a slider at 80 reads 30, one at 20 reads -30.
        std::snprintf(text, sizeof text, "%s   %d", ui::LanguageText(kLabelTexts[i]), sliders[size_t(i)]->GetValue() - 50);
        labels[size_t(i)]->SetText(text);
        labels[size_t(i)]->Invalidate(false);
        labels[size_t(i)]->Update();
    }
}

// Moves only the controls; the side panel neutralises the record itself before calling this.
void UImageControlView::ResetValues()
{
    for (USlider* slider : sliders) {
        slider->SetValue(50);
        slider->Invalidate(false);
        slider->Update();
    }
    UpdateValueLabels();
}

// The side panel's worker calls this too, after fetching a picture's values. Null leaves the
// sliders where they are and just rewrites the labels.
void UImageControlView::SetValues(const ImageAdjustments* values)
{
    if (values) {
        // ValueOf takes a mutable record, so the constant input is read through a copy.
        ImageAdjustments copy = *values;
        for (int32_t i = 0; i < kSliderCount; ++i) {
            sliders[size_t(i)]->SetValue(*ValueOf(&copy, i));
            sliders[size_t(i)]->Invalidate(false);
            sliders[size_t(i)]->Update();
        }
    }
    UpdateValueLabels();
}

bool UImageControlView::HandleMessage(int32_t code, BusWord, BusWord, BusWord object)
{
    if (code == GetId() + 1) {
        ShrinkOrExpand(!IsShrunk());
        Update();
        return true;
    }
    if (code == bus::kShowAdjustments) {
        if (object) SetValues(bus::Take<bus::kShowAdjustments>(object));
        return true;
    }
    return false;
}

void UImageControlView::SetSize(int32_t width, int32_t height)
{
    USwitchableView::SetSize(width, height);
    if (UImageButton* bar = GetTitleBar()) {
        bar->SetSize(width, bar->GetHeight());
        bar->Invalidate(false);
    }
    // Sliders start at x 130, which leaves 15 pixels at the right: width 400 gives 255, and a very
    // narrow view still gets 10.
    for (USlider* slider : sliders) slider->SetSize(std::max(width - 145, 10), 22);
}

bool UImageControlView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc) return true;
    FillRect(paint->hdc, kBackground, CRectangle(0, 0, GetWidth(), GetHeight()));
    Bevel(paint->hdc, 0x5E5E5E, 0x282828, CRectangle(0, 26, GetWidth(), GetHeight() - 1));
    return true;
}

// OnPaint fills the whole area, so erasing first would only add flicker.
bool UImageControlView::OnEraseBackground(WPARAM, LPARAM) { return true; }

bool UImageControlView::OnLButtonDown(WPARAM, LPARAM)
{
    // A listener that is no control, or none at all, leaves the focus to this view.
    if (auto* control = dynamic_cast<UControl*>(listener))
        control->Focus();
    else
        Focus();
    return true;
}

bool UImageControlView::OnRButtonDown(WPARAM, LPARAM)
{
    Focus();
    return true;
}

// The wheel climbs to the side panel, which scrolls its column.
bool UImageControlView::OnMouseWheel(WPARAM, LPARAM) { return false; }

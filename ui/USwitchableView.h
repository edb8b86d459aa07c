// The base of the program's views: a control with an optional caption bar (a disabled image
// button that shows the view's title), a title and a collapsed ("shrunk") state in which only
// the caption bar shows. The background picture (resource 8000) is loaded for the derived
// views to draw.
#pragma once

#include "ui/UControl.h"

#include <string_view>

class CApplicationBase;
class CStringObject;
class UImageButton;

class USwitchableView : public UControl
{
public:
    static constexpr int32_t kShrunkHeight = 26;
    static constexpr int32_t kCaptionWidth = 139;
    static constexpr int32_t kCaptionSkin = 9049;
    static constexpr int32_t kBackgroundResource = 8000;

    // A view on the application's main window.
    USwitchableView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                    DWORD exStyle, bool createNow);
    USwitchableView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                    DWORD exStyle, bool createNow);
    ~USwitchableView() override;

    void SetSize(int32_t width, int32_t height) override;

    // With flag set: replaces the caption bar by one drawn from the bitmap (owned), or from
    // the default caption skin when null. A false flag leaves an existing bar in place.
    virtual void ShowTitleBar(bool flag, CSkinBitmap* bitmap);
    // Takes the title over.
    virtual void SetTitle(CStringObject* title, bool repaint);
    // Keeps a copy of the title.
    void SetTitle(std::string_view title, bool repaint);
    virtual void Expand();
    virtual void Shrink();
    virtual UImageButton* GetTitleBar();
    virtual bool IsShrunk();
    // -1 keeps that value.
    virtual void SetInitialSize(int32_t width, int32_t height);
    virtual void GetInitialSize(int32_t* width, int32_t* height);

    int32_t GetTitleBarHeight();
    CStringObject* GetTitle() const { return title; }
    CSkinBitmap* GetBackgroundBitmap() const { return backgroundBitmap; }

protected:
    // A button on the caption bar (which must exist) drawn from the skin's four stacked states
    // on the caption face, reporting to this view and registered with the bus, shown; the
    // tooltip text id 0 gives none; kCentred as y centres it in the bar. The caller owns it and
    // enters it in its child table where it keeps its buttons there.
    static constexpr int32_t kCentred = -1;
    UImageButton* AddTitleBarButton(int32_t id, int32_t skin, int32_t x, int32_t y, int32_t tooltip);
    // Takes a button AddTitleBarButton made off the bus and deletes it; the pointer is left null.
    static void DeleteTitleBarButton(UImageButton*& button);
    // The caption bar's switch: shrinks or expands the view, has the main window lay its views
    // out again around the new height, and repaints the view.
    void ShrinkOrExpand(bool shrink);

    CApplicationBase* application = nullptr;
    UImageButton* captionBar = nullptr;
    CSkinBitmap* backgroundBitmap = nullptr;
    int32_t captionHeight = 0;
    bool shrunk = false;
    int32_t fullWidth;
    int32_t fullHeight;
    bool captionFlag = false;
    CStringObject* title = nullptr;
};

// The GPS position dialog: shows the image information view's degree/minute/second texts as
// decimal degrees, lets the user change them and, on OK, sends them back (bus::kGpsTexts) as
// degree/minute/second texts. Opened by the application's dialog factory on bus::kGpsPosition.
#pragma once

#include "ui/UDialog.h"

#include <cstdint>

class CApplicationBase;
class UButton;
class ULabel;
class UTextView;
struct GpsTextPair;

class UDialogDms : public UDialog
{
public:
    static constexpr int32_t kOkButton = 13664;
    static constexpr int32_t kCancelButton = 13665;
    static constexpr int32_t kTitle = 13666;
    static constexpr int32_t kLatitudeLabel = 13667;
    static constexpr int32_t kLongitudeLabel = 13668;
    static constexpr int32_t kLatitudeEdit = 13669;
    static constexpr int32_t kLongitudeEdit = 13670;
    static constexpr int32_t kClientWidth = 250;
    static constexpr int32_t kClientHeight = 150;

    UDialogDms(CApplicationBase* application, HINSTANCE instance, HWND parent);
    ~UDialogDms() override;

    // The screen point the dialog opens above and to the left of.
    void SetCursorPosition(int32_t x, int32_t y);
    // Takes the block over (null: the edits start empty).
    void SetTextPair(GpsTextPair* pair);

    void OnInitDialog(HWND hwnd) override;
    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    int32_t OnEraseBackground(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;

    UTextView* GetLatitudeEdit() const { return latitudeEdit; }
    UTextView* GetLongitudeEdit() const { return longitudeEdit; }

private:
    UTextView* AddEdit(int32_t id, int32_t y);
    ULabel* AddCaption(int32_t id, int32_t y, const char* text);

    CApplicationBase* application;
    int32_t cursorX = 10;
    int32_t cursorY = 10;
    GpsTextPair* pair = nullptr;
    UButton* okButton = nullptr;
    UButton* cancelButton = nullptr;
    ULabel* title = nullptr;
    ULabel* latitudeLabel = nullptr;
    ULabel* longitudeLabel = nullptr;
    UTextView* latitudeEdit = nullptr;
    UTextView* longitudeEdit = nullptr;
};

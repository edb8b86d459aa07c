// The program's information window: modeless and topmost, 600 x 400, the information text
// over the splash picture with a short sprite animation (UInfoTextPanel). Its close box and
// Escape post bus::kInfoClosed; the application then closes and deletes it, so the next request
// builds a fresh window.
#pragma once

#include "ui/UDialogMessage.h"

class UInfoTextPanel;

class UDialogInfo : public UDialogMessage
{
public:
    static constexpr int32_t kTemplate = 2005;
    static constexpr int32_t kPanelId = 1405;

    UDialogInfo(HINSTANCE instance, HWND parent);
    ~UDialogInfo() override;

    int32_t OnCommand(UINT msg, WPARAM wParam, LPARAM lParam) override;
    INT_PTR Run(int32_t templateId, bool modal) override;
    void Focus() override;
    using UDialogMessage::SetText;
    // Shows the text in the window and on its panel.
    void SetText(std::string_view text) override;
    virtual void CloseAndRelease();

    UInfoTextPanel* GetPanel() const { return panel; }

private:
    void* reserved = nullptr;
    UInfoTextPanel* panel = nullptr;
};

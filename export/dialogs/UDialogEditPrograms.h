// The external programs dialog: one row per entry of the application's external programs
// registry in a scrolling panel; OK writes every entry's program under "editprogram" +
// extension, cancel writes nothing.
#pragma once

#include "export/dialogs/UBatchDialog.h"

#include <cstdint>

class CEditProgramList;
class UEditProgramPanel;
class ULabel;
class UPanel;
class UScrollBar;

class UDialogEditPrograms : public UBatchDialog
{
public:
    static constexpr int32_t kTitleText = 1466;   // the headline, without the menu's "…"
    static constexpr int32_t kOk = 13728;
    static constexpr int32_t kCancel = 13729;
    static constexpr int32_t kTitle = 13730;
    static constexpr int32_t kListPanel = 13731;
    static constexpr int32_t kScrollBar = 13733;
    static constexpr int32_t kEditor = 13735;
    static constexpr int32_t kUnused = 13732;   // the frame's completion code; nothing posts it

    UDialogEditPrograms(CImportHost* application, HINSTANCE instance, HWND parent);
    ~UDialogEditPrograms() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;

    UEditProgramPanel* GetEditor() const { return editor; }
    UScrollBar* GetScrollBar() const { return scrollBar; }
    UPanel* GetListPanel() const { return listPanel; }

protected:
    void BuildControls(int32_t clientWidth, int32_t clientHeight) override;
    int32_t RunWorker() override { return 0; }
    void Recolor() override;

private:
    void Confirm();

    CEditProgramList* registry = nullptr;
    ULabel* titleLabel = nullptr;
    UPanel* listPanel = nullptr;
    UEditProgramPanel* editor = nullptr;
    UScrollBar* scrollBar = nullptr;
};

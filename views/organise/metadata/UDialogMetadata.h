// The metadata dialog: gives one or many catalogued images the same IPTC and GPS texts. It
// shows the IPTC form, fills it from the image when one image was chosen or from a saved set,
// and on the write button stores the ticked fields into the images' metadata rows, all images
// in one transaction. The picture files themselves are never written: the export writes the
// texts into the new files it makes. Opened by the application's dialog factory on bus
// bus::kMetadata with an owning list of image record copies.
#pragma once

#include "catalogue/IptcFieldSet.h"
#include "ui/UDialog.h"

#include <cstdint>

class CApplicationBase;
class CMainCatalog;
class CPtrList;
class UButton;
class UChoiceBox;
class ULabel;
class UMetadataIptcPanel;
class UMetadataScrollPanel;
class UScrollBar;

class UDialogMetadata : public UDialog
{
public:
    static constexpr int32_t kScrollPanel = 13397;
    static constexpr int32_t kIptcPanel = 13396;
    static constexpr int32_t kScrollBar = 13399;
    static constexpr int32_t kWriteButton = 13393;
    static constexpr int32_t kCancelButton = 13394;
    static constexpr int32_t kTitle = 13395;
    static constexpr int32_t kSetLabel = 13477;
    static constexpr int32_t kSetChoice = 13478;
    static constexpr int32_t kNewSetKey = -1;
    static constexpr int32_t kSeparatorKey = -2;
    static constexpr int32_t kClientWidth = 410;
    static constexpr int32_t kClientHeight = 700;
    static constexpr int32_t kPanelHeight = 557;
    static constexpr int32_t kPanelTop = 77;

    UDialogMetadata(CApplicationBase* application, HINSTANCE instance, HWND parent);
    ~UDialogMetadata() override;

    // Takes the list (of CImageRecord copies) over.
    virtual void SetImageList(CPtrList* list);

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;
    void OnTick() override {}
    int32_t OnEraseBackground(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // The wheel scrolls the form wherever the focus is (the dialog, a button, the set choice).
    int32_t OnMouseWheel(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void OnInitDialog(HWND hwnd) override;

    void ListSavedSets();
    // A new copy of the saved set with this id (the caller deletes it), or null.
    IptcPresetRecord* FetchSavedSet(int64_t id);
    void WriteBack();
    void DetachControls();

    UMetadataIptcPanel* GetIptcPanel() const { return iptcPanel; }
    UChoiceBox* GetSetChoice() const { return setChoice; }
    UButton* GetWriteButton() const { return writeButton; }
    UMetadataScrollPanel* GetScrollPanel() const { return scrollPanel; }
    bool GetKeywordsChanged() const { return keywordsChanged != 0; }

private:
    void Broadcast();
    int32_t ListCount() const;

    CApplicationBase* application;
    CMainCatalog* catalogue = nullptr;
    CPtrList* images = nullptr;
    uint8_t keywordsChanged = 0;
    UMetadataScrollPanel* scrollPanel = nullptr;
    UMetadataIptcPanel* iptcPanel = nullptr;
    UScrollBar* scrollBar = nullptr;
    UButton* writeButton = nullptr;
    UButton* cancelButton = nullptr;
    ULabel* title = nullptr;
    ULabel* setLabel = nullptr;
    UChoiceBox* setChoice = nullptr;
};

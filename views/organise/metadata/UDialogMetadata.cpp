/*
 * Gives the texts of one form to each image in a list by updating the images' catalogue rows.
 * OnInitDialog builds the scrolling form, fills it from the catalogue when the list holds exactly
 * one image, and lists the saved sets. The image list must be set before that, since the write
 * button's caption and state are derived from it there. HandleMessage then drives everything: the
 * scroll bar moves the form, a picked set refills it, and the write button stores, announces,
 * detaches and closes, in that order. Each catalogue access opens a connection of its own for just
 * that step.
 */
#include "views/organise/metadata/UDialogMetadata.h"

#include "catalogue/CMainCatalog.h"
#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"
#include "core/CBoundedCounter.h"
#include "core/CBroadcastTable.h"
#include "core/CControler.h"
#include "core/CObjectDeleter.h"
#include "core/CObjectList.h"
#include "core/CPrefsStore.h"
#include "core/CPtrList.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "imaging/ImageInfo.h"
#include "ui/CGdiFont.h"
#include "ui/CSkinBitmap.h"
#include "ui/UButton.h"
#include "ui/UChoiceBox.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"
#include "ui/UScrollBar.h"
#include "catalogue/CScopedConnection.h"
#include "views/organise/metadata/UMetadataIptcPanel.h"
#include "views/organise/metadata/UMetadataScrollPanel.h"

#include <cstdio>
#include <memory>

namespace
{
constexpr const char* kLeftKey = "dlgmetadata.left";
constexpr const char* kTopKey = "dlgmetadata.top";
constexpr int32_t kContentHeight = UMetadataIptcPanel::kHeight;

class PresetRecordDeleter : public CObjectDeleter
{
public:
    // The list holds untyped pointers, so the cast is needed for the record to be deleted as its
    // real type.
    void DeleteItem(void* item) override { delete static_cast<IptcPresetRecord*>(item); }
};

// The saved sets, by lower-cased name, in an owning list (null when the catalogue failed).
std::unique_ptr<CPtrList> LoadSavedSets(CMainCatalog* catalogue)
{
    if (catalogue == nullptr)
        return nullptr;
    auto list = std::make_unique<CPtrList>(true, new PresetRecordDeleter());
    CScopedConnection session(catalogue);
    // A failure gives null rather than an empty list, so that callers can tell it from a catalogue
    // without saved sets.
    if (!session.IsOpen() || catalogue->ListIptcPresets(session.get(), list.get()) != 0)
        return nullptr;
    return list;
}
}

UDialogMetadata::UDialogMetadata(CApplicationBase* app, HINSTANCE instance, HWND parentWindow)
    : UDialog(instance, parentWindow), application(app)
{
    // Without a host the catalogue stays null; the dialog still opens, but it lists no sets, fills
    // nothing in and writes nothing.
    CAppHost* host = CAppHost::From(application);
    catalogue = host ? host->GetCatalogue() : nullptr;
    SetName("dialogmetadata");
}

UDialogMetadata::~UDialogMetadata()
{
    // The parents must let go of the controls before these are deleted, or their child lists would
    // hold dangling pointers.
    DetachControls();
    delete writeButton;
    delete cancelButton;
    delete title;
    delete setLabel;
    delete images;
    // The form goes before the scroll panel, in whose client window it was created.
    delete iptcPanel;
    delete scrollBar;
    delete scrollPanel;
    delete setChoice;
}

void UDialogMetadata::SetImageList(CPtrList* list)
{
    // Being handed the list it already holds must not delete it.
    if (list != images)
        delete images;
    images = list;
}

int32_t UDialogMetadata::ListCount() const
{
    return images != nullptr ? images->Count() : 0;
}

void UDialogMetadata::OnInitDialog(HWND window)
{
    UDialog::OnInitDialog(window);
    // The result is the height the dialog really gets. At 600 instead of 700 the panel below
    // becomes 557 - (700 - 600) = 457 high, and the buttons, placed from h, move up with the lower
    // edge.
    const int32_t h =
        ui::PlaceDialog(this, window, kLeftKey, kTopKey, kClientWidth, kClientHeight, kClientWidth, kClientHeight);
    const int32_t w = kClientWidth;
    // On a screen lower than the dialog the form's panel is lower by as much: the form scrolls.
    const int32_t panelHeight = kPanelHeight - (kClientHeight - h);

    scrollPanel = new UMetadataScrollPanel(GetInstance(), window, kScrollPanel, 2, kPanelTop, w - 10, panelHeight);
    scrollPanel->Subclass(scrollPanel);
    scrollPanel->SetBackgroundColor(ui::ThemeColor(1));
    scrollPanel->SetContentSize(w - 10, kContentHeight);
    scrollPanel->Show();
    AddChild(scrollPanel);

    // The form is created in the scroll panel's client window, not in the dialog, so that moving
    // the client carries the form along.
    iptcPanel = new UMetadataIptcPanel(application, scrollPanel->GetClientHandle(), kIptcPanel, 0, 0, w,
                                       kContentHeight, 0, false, nullptr);
    iptcPanel->SetListener(this);
    iptcPanel->Show();
    scrollPanel->GetClientWindow()->AddChild(iptcPanel);

    scrollBar = new UScrollBar(GetInstance(), window, kScrollBar, w - 7, kPanelTop, 6, panelHeight, 0, 0);
    CSkinBitmap* skins[8];
    for (int32_t i = 0; i < 8; ++i)
        skins[i] = new CSkinBitmap(GetInstance(), 9040 + i, 0, false);
    scrollBar->SetSkinBitmaps(skins);
    scrollBar->Subclass(scrollBar);
    scrollBar->SetWheelStep(30);
    // The range is the part of the form that does not fit, so at the last position the form's
    // lower edge meets the panel's. A panel 100 pixels lower gives a range 100 longer.
    scrollBar->GetPosition()->SetUpper(kContentHeight - panelHeight);
    scrollBar->SetPage(80);
    scrollBar->SetListener(this);
    scrollBar->Show();
    AddChild(scrollBar);
    scrollPanel->SetMouseTarget(scrollBar);
    iptcPanel->SetMouseTarget(scrollBar);
    iptcPanel->SetScrollTarget(scrollBar);

    char caption[256];
    const int32_t count = ListCount();
    // The noun follows the number: text 324 for one image, text 321 for more. An empty list leaves
    // the brackets out.
    if (count > 0)
        std::snprintf(caption, sizeof caption, "%s (%d %s)", ui::LanguageText(1039), count,
                      ui::LanguageText(count == 1 ? 324 : 321));
    else
        std::snprintf(caption, sizeof caption, "%s", ui::LanguageText(1039));
    writeButton = ui::AddDialogButton(this, kWriteButton, 47, h - 47, 150, 28, caption);
    if (count == 0) {
        writeButton->SetGreyed(true);
        writeButton->Enable(false);
    }
    cancelButton = ui::AddDialogButton(this, kCancelButton, 300, h - 47, 87, 28, ui::LanguageText(26));
    title = ui::AddDialogLabel(this, kTitle, 49, 9, 312, 33, ui::LanguageText(1034), "left", "top", false,
                               ui::MakeHeadlineFont());
    char setText[256];
    std::snprintf(setText, sizeof setText, "%s:", ui::LanguageText(1040));
    setLabel = ui::AddDialogLabel(this, kSetLabel, 49, 52, 115, 17, setText, "left", "top", false, nullptr);

    setChoice = new UChoiceBox(GetInstance(), window, kSetChoice, 166, 48, 221, 21, 0);
    setChoice->SetBackgroundColor(ui::ThemeColor(1));
    setChoice->Subclass(setChoice);
    setChoice->SetListener(this);
    if (g_controler)
        g_controler->AddListener(setChoice);
    AddChild(setChoice);
    setChoice->Show();

    // Only a single image has one set of texts to show; with several the form is not filled from
    // the catalogue.
    if (count == 1 && catalogue != nullptr) {
        auto* record = static_cast<CImageRecord*>(images->GetAt(0));
        CScopedConnection session(catalogue, true);
        if (record != nullptr && session.IsOpen()) {
            auto info = std::make_unique<ImageInfo>();
            // Images with sourceKind 1 are looked up by their catalogue key, the others by file
            // id. WriteBack makes the same choice, and the two must stay in step.
            const bool found = record->sourceKind == 1
                                   ? catalogue->LoadVirtualMetadata(record->CatalogKey(), session.get(), info.get())
                                   : catalogue->LoadMetadata(record->fileId, session.get(), info.get());
            if (found)
                iptcPanel->FillFromImageInfo(info.get());
        }
    }
    ListSavedSets();
    // Row 0 is the new-set entry, which ListSavedSets puts first.
    setChoice->Select(0);
}

void UDialogMetadata::ListSavedSets()
{
    std::unique_ptr<CPtrList> sets = LoadSavedSets(catalogue);
    // When the sets cannot be read, the entries already shown stay.
    if (!sets || setChoice == nullptr)
        return;
    auto* entries = new CObjectList();
    // The two numbers are the low and high halves of a 64-bit key. A high half of -1 makes the
    // fixed keys negative, which keeps them apart from the saved sets' ids.
    entries->AddWithPair(new CStringObject(ui::LanguageText(1037)), kNewSetKey, -1, 0);
    entries->AddWithPair(new CStringObject("-"), kSeparatorKey, -1, 0);
    for (void* item = sets->Iterate(true); item != nullptr; item = sets->Iterate(false)) {
        const auto* set = static_cast<const IptcPresetRecord*>(item);
        // The id is split into its halves: 5 gives 5 and 0, and 4294967301 gives 5 and 1.
        entries->AddWithPair(new CStringObject(set->presetname), static_cast<int32_t>(set->id & 0xFFFFFFFF),
                             static_cast<int32_t>(set->id >> 32), 0);
    }
    setChoice->SetItems(entries);
    setChoice->Invalidate(true);
}

IptcPresetRecord* UDialogMetadata::FetchSavedSet(int64_t id)
{
    // Reads the sets afresh, so the caller gets what the catalogue holds now and not what it held
    // when the choice was filled.
    std::unique_ptr<CPtrList> sets = LoadSavedSets(catalogue);
    if (!sets)
        return nullptr;
    for (void* item = sets->Iterate(true); item != nullptr; item = sets->Iterate(false)) {
        const auto* set = static_cast<const IptcPresetRecord*>(item);
        // A copy is needed because the list frees its own records on return.
        if (set->id == id)
            return new IptcPresetRecord(*set);
    }
    return nullptr;
}

void UDialogMetadata::WriteBack()
{
    if (images == nullptr || catalogue == nullptr || images->Count() == 0)
        return;
    // The form is read once, before the connection opens, so each image gets the same texts.
    const auto record = std::make_unique<IptcPresetRecord>();
    iptcPanel->CollectRecord(record.get());
    // The images' metadata rows only, all in one transaction; the picture files stay as they are.
    {
        CScopedConnection session(catalogue, true);
        if (session.IsOpen()) {
            for (void* item = images->Iterate(true); item != nullptr; item = images->Iterate(false)) {
                const auto* image = static_cast<const CImageRecord*>(item);
                // Table, key column and key must change together: a catalogue key belongs to
                // vfolderexifiptc, a file id to exifiptc. One keywordsChanged flag is passed for
                // the whole list.
                if (image->sourceKind == 1)
                    catalogue->UpdateMetadataFieldsInTable(session.get(), "vfolderexifiptc", "vfolderdata_id",
                                                           image->CatalogKey(), record.get(), 1, &keywordsChanged);
                else
                    catalogue->UpdateMetadataFieldsInTable(session.get(), "exifiptc", "files_id", image->fileId,
                                                           record.get(), 0, &keywordsChanged);
            }
        }
    }
    // Sent after the block above has ended its connection, so a receiver that reads the catalogue
    // does not meet the open transaction. It goes out even if the connection failed to open.
    if (g_controler)
        g_controler->Send(bus::kRefreshFilterColumns, 0, 0, 0);
}

void UDialogMetadata::Broadcast()
{
    CAppHost* host = CAppHost::From(application);
    CBroadcastTable* table = host ? host->GetBroadcastTable() : nullptr;
    if (table == nullptr)
        return;
    // The entry is there for this one broadcast only; taking it out again leaves no pointer to a
    // dialog that is about to close.
    table->Add(this, 259, 0, 0);
    table->Broadcast(this);
    table->Remove(this);
}

void UDialogMetadata::DetachControls()
{
    // Runs before each Close here and again in the destructor, so it has to bear being called
    // twice, and also with null controls if the dialog was never initialised.
    ui::RemoveDialogControls(this, {scrollPanel, scrollBar, writeButton, cancelButton, title, setLabel, setChoice});
    if (iptcPanel != nullptr && scrollPanel != nullptr && scrollPanel->GetClientWindow() != nullptr)
        scrollPanel->GetClientWindow()->RemoveChild(iptcPanel);
}

bool UDialogMetadata::HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord)
{
    switch (code) {
    case UScrollBar::kPositionChanged:
        if (word1 != 0 || scrollPanel == nullptr)
            return false;
        // The client moves against the bar: position 120 puts the form's top at y -120.
        scrollPanel->MoveClient(0, -static_cast<int32_t>(word2));
        scrollPanel->Invalidate(true);
        scrollPanel->Update();
        if (iptcPanel)
            iptcPanel->FocusName(-1);
        return true;
    case bus::kColoursChanged:
        ui::RecolorDialogControls(this, {writeButton, cancelButton});
        return false;
    case bus::kMetadataWritten:
        DetachControls();
        if (writeButton)
            writeButton->SetGreyed(false);
        if (cancelButton)
            cancelButton->SetGreyed(false);
        Broadcast();
        // The sender's word1 becomes the dialog's result, whereas both buttons close with 0.
        Close(static_cast<INT_PTR>(word1));
        return true;
    case bus::kMetadataSetsChanged:
        // The entries are rebuilt, so the old selection no longer counts and the choice returns to
        // its first row.
        ListSavedSets();
        if (setChoice)
            setChoice->Select(0);
        return true;
    case bus::kMetadataNameMissing:
        if (scrollPanel) {
            scrollPanel->MoveClient(0, 0);
            scrollPanel->Invalidate(true);
            scrollPanel->Update();
        }
        return true;
    case kWriteButton:
        // The rows are stored before the broadcast, so a listener that reloads finds the new
        // texts.
        WriteBack();
        Broadcast();
        DetachControls();
        Close(0);
        return true;
    case kCancelButton:
        DetachControls();
        Close(0);
        return true;
    case kSetChoice: {
        if (word1 != UChoiceBox::kPicked || setChoice == nullptr || iptcPanel == nullptr)
            return true;
        // The separator's key, -2, fits neither branch below, so picking it leaves the form alone.
        const int64_t key = setChoice->GetSelectedPair();
        if (key == kNewSetKey) {
            iptcPanel->OnNewSet(1);
            iptcPanel->FocusName(-1);
            iptcPanel->Clear();
            // A new set is not stored yet, so there is nothing to delete.
            iptcPanel->EnableDelete(false);
        } else if (key >= 0) {
            std::unique_ptr<IptcPresetRecord> set(FetchSavedSet(key));
            // Null when the set has gone or the catalogue failed; the form then keeps its texts.
            if (set) {
                iptcPanel->FillFromRecord(set.get());
                iptcPanel->EnableDelete(true);
            }
        }
        return true;
    }
    default:
        return false;
    }
}

int32_t UDialogMetadata::OnEraseBackground(UINT, WPARAM wParam, LPARAM)
{
    ui::PaintDialogFrame(this, reinterpret_cast<HDC>(wParam));
    return 1;
}

int32_t UDialogMetadata::OnMouseWheel(UINT, WPARAM wParam, LPARAM lParam)
{
    return scrollBar != nullptr && scrollBar->OnMouseWheel(wParam, lParam) ? 1 : 0;
}

void UDialogMetadata::OnDestroy()
{
    // Uses the same two keys that OnInitDialog passes to PlaceDialog.
    ui::SaveDialogPosition(this, kLeftKey, kTopKey);
}

// The e-mail dialog's edit page: one address with its picture and its counters.
#include "core/BusCodes.h"
#include "mail/UDialogEmailRecipients.h"

#include "catalogue/AddressBookEntry.h"
#include "ui/host/CImportHost.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageLoadJob.h"
#include "imaging/CImageRecord.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "ui/CFileChooser.h"
#include "ui/UControlHelpers.h"
#include "ui/ULabel.h"
#include "ui_catalogue/UImageView.h"

#include <cstdio>
#include <cstring>

// Fills the edit page from the selected address, saves its texts and handles its picture, which
// can come from the catalogue, from the first of the dialog's images or from a chosen file.
// editedAddressId decides where changes go: 0 means a new address, whose picture waits in
// pendingPicture until SaveAddress has added the row; another id is updated directly.
// ChoosePicture only records a path and a worker state, and StoreChosenPicture later decodes and
// stores the file at that path. A buffer given to ShowPicture stays with the caller, which frees
// it or leaves it to pendingPicture.
void UDialogEmailRecipients::ShowPicture(const uint8_t* data, int32_t length, int32_t width, int32_t height, int32_t algo)
{
    if (pictureView == nullptr) return;
    if (data != nullptr && length > 0) pictureView->SetImage(data, length, width, height, algo);
    else pictureView->Clear();
}

// A null path becomes the empty string, which LoadPictureFile takes as no file chosen; a path too
// long for the buffer is cut.
void UDialogEmailRecipients::SetPicturePath(const char* path)
{
    std::snprintf(picturePath, sizeof(picturePath), "%s", path != nullptr ? path : "");
}

// Takes the texts from the selected entry, then asks the catalogue for counters, picture and
// history, each over a connection of its own. Without a selected entry nothing changes.
void UDialogEmailRecipients::EditSelectedAddress()
{
    AddressBookEntry* entry = selectedEntry;
    if (entry == nullptr) return;
    SetFieldText(kFirstNameField, entry->firstName);
    SetFieldText(kLastNameField, entry->lastName);
    SetFieldText(kEmailField, entry->email);
    editedAddressId = entry->id;
    // Drops a picture still waiting for a new address, since this address already has a row to
    // store under.
    pendingPicture.reset();

    if (CMainCatalog* catalogue = Catalogue()) {
        CScopedConnection connection(catalogue);
        int32_t mails = 0, imagesSent = 0;
        // A result of 0 means success. After a failure the entry keeps its earlier numbers, and
        // those are shown below.
        if (connection && catalogue->ListSendDates(connection.get(), entry->id, &mails, &imagesSent) == 0) {
            entry->mailsSent = mails;
            entry->imagesSent = imagesSent;
        }
    }
    ShowSentCounts(entry->mailsSent, entry->imagesSent);
    if (mode != 2) {
        int32_t length = 0, width = 0, height = 0, algo = 0;
        uint8_t* data = LoadAddressPicture(entry->id, &length, &width, &height, &algo);
        ShowPicture(data, length, width, height, algo);
        if (data != nullptr) entry->hasPicture = 1;
        delete[] data;
        // Arms TakePictureFromImage, which does nothing unless this flag is set.
        if (mode == 1) pictureFromImage = 1;
    }
    RefreshHistory(entry->id);
    SlideTo(kEditPage, bus::kSlideEnded);
}

void UDialogEmailRecipients::ShowSentCounts(int32_t mails, int32_t images)
{
    char text[256];
    if (auto* label = dynamic_cast<ULabel*>(FindControl(kMailsSentLabel))) {
        std::snprintf(text, sizeof(text), "%s: %d", ui::LanguageText(1112), mails);
        SetLabel(label, text);
    }
    if (auto* label = dynamic_cast<ULabel*>(FindControl(kImagesSentLabel))) {
        std::snprintf(text, sizeof(text), "%s: %d", ui::LanguageText(1113), images);
        SetLabel(label, text);
    }
}

// Prepares the page for a new address: with the id at 0, SaveAddress adds a row instead of
// updating one.
void UDialogEmailRecipients::ClearEditFields()
{
    SetFieldText(kFirstNameField, "");
    SetFieldText(kLastNameField, "");
    SetFieldText(kEmailField, "");
    editedAddressId = 0;
    pendingPicture.reset();
    // Nothing was sent to a new address yet: its counters say so instead of staying blank or
    // showing the address edited before.
    ShowSentCounts(0, 0);
}

// Returns 0 on success, and 1 when there is no catalogue or connection. Texts longer than their
// editTexts buffer are cut before they are stored.
int UDialogEmailRecipients::SaveAddress()
{
    std::snprintf(editTexts[0], sizeof(editTexts[0]), "%s", FieldText(kFirstNameField).c_str());
    std::snprintf(editTexts[1], sizeof(editTexts[1]), "%s", FieldText(kLastNameField).c_str());
    std::snprintf(editTexts[2], sizeof(editTexts[2]), "%s", FieldText(kEmailField).c_str());
    CMainCatalog* catalogue = Catalogue();
    if (catalogue == nullptr) return 1;
    CScopedConnection connection(catalogue);
    if (!connection) return 1;
    int result = 1;
    if (editedAddressId != 0) {
        result = catalogue->UpdateAddress(connection.get(), editedAddressId, new CStringObject(editTexts[0]),
                                          new CStringObject(editTexts[1]), new CStringObject(editTexts[2]));
    } else {
        result = catalogue->AddAddress(connection.get(), new CStringObject(editTexts[0]),
                                       new CStringObject(editTexts[1]), new CStringObject(editTexts[2]));
        // A picture chosen before the address existed is stored under its new row.
        if (result == 0 && pendingPicture) {
            // AddAddress gives back a result code and not the new id, so the row is looked up by
            // its e-mail address.
            const int64_t id = catalogue->FindAddressByEmail(connection.get(), nullptr, nullptr,
                                                             new CStringObject(editTexts[2]));
            if (id > 0)
                catalogue->StoreAddressPicture(connection.get(), id, pendingPicture.get(), pendingPictureLength,
                                               pendingPictureWidth, pendingPictureHeight, pendingPictureAlgo);
        }
    }
    pendingPicture.reset();
    if (result == 0 && selectedEntry != nullptr) {
        for (int i = 0; i < 3; ++i) {
            char* field = i == 0 ? selectedEntry->firstName : i == 1 ? selectedEntry->lastName : selectedEntry->email;
            // field is a plain pointer, so sizeof would give the pointer's size; each of the three
            // entry buffers must hold at least 512 bytes.
            std::snprintf(field, 512, "%s", editTexts[i]);
        }
        selectedEntry = nullptr;
    }
    return result;
}

// Works once per request: the flag is cleared on every path, so a second call stops at the first
// test until it is set again. The picture is the catalogue thumbnail of the first image only.
void UDialogEmailRecipients::TakePictureFromImage()
{
    if (pictureView == nullptr || !pictureFromImage || images == nullptr || images->Count() < 1) {
        pictureFromImage = 0;
        return;
    }
    pictureFromImage = 0;
    auto* record = static_cast<CImageRecord*>(images->GetAt(0));
    CMainCatalog* catalogue = Catalogue();
    if (record == nullptr || catalogue == nullptr) return;
    CScopedConnection connection(catalogue);
    if (!connection) return;
    int32_t length = 0, width = 0, height = 0, algo = 0;
    uint8_t* data = record->sourceKind != 0
                        ? catalogue->LoadVirtualThumbnail(record->CatalogKey(), connection.get(), &length, &width,
                                                          &height, &algo)
                        : catalogue->LoadThumbnail(record->fileId, connection.get(), &length, &width, &height, &algo);
    if (data == nullptr) return;
    if (editedAddressId == 0) {
        // A new address: the picture waits for its row, as a chosen file does.
        ShowPicture(data, length, width, height, algo);
        // pendingPicture owns the buffer from here on, so this branch must return before the
        // delete[] below.
        pendingPicture.reset(data);
        pendingPictureLength = length;
        pendingPictureWidth = width;
        pendingPictureHeight = height;
        pendingPictureAlgo = algo;
        return;
    }
    // The view changes only when the catalogue has taken the picture; after a failed store the old
    // one stays on show.
    if (catalogue->StoreAddressPicture(connection.get(), editedAddressId, data, length, width, height, algo) == 0)
        ShowPicture(data, length, width, height, algo);
    delete[] data;
    if (selectedEntry != nullptr) selectedEntry->hasPicture = 1;
}

void UDialogEmailRecipients::ChoosePicture()
{
    // Cleared first, so that a cancelled dialog leaves no earlier path behind for LoadPictureFile.
    picturePath[0] = 0;
    CFileChooser chooser(this);
    chooser.SetDefaultExtension(new CStringObject("jpg"));
    // Name and pattern pairs are separated by zero bytes, so the length has to be passed with
    // sizeof; a string copy would stop after the first name.
    static const char kFilter[] = "JPG (*.jpg)\0*.jpg\0All (*.*)\0*.*\0\0";
    chooser.SetFilterBytes(kFilter, sizeof(kFilter));
    if (!chooser.ChooseOpen(false)) return;
    SetPicturePath(chooser.GetFileBuffer());
    busy = true;
    EnableButtons(false);
    // A chosen file replaces a picture that was still to be taken from the images.
    pictureFromImage = 0;
    // Set last, when the path, the busy flag and the buttons are ready for the job.
    workerState = kStorePicture;
}

// Returns a buffer the caller must free with delete[]. Without a path or an application it returns
// null and leaves all four outputs at 0.
uint8_t* UDialogEmailRecipients::LoadPictureFile(int32_t* length, int32_t* width, int32_t* height, int32_t* algo)
{
    *length = *width = *height = *algo = 0;
    if (picturePath[0] == 0 || application == nullptr) return nullptr;
    // Same argument order as in MakeAttachments: 128 by 128 for the size, 60 for the quality.
    CImageLoadJob job(application->GetFileTypeRegistry(), 128, 128, new CStringObject(picturePath), 60);
    int32_t encoding = 0;
    uint8_t* data = job.Run(&encoding, width, height, length, nullptr, false, nullptr, 0, nullptr);
    *algo = encoding;
    return data;
}

// Needs the path left by ChoosePicture. If the file gives no picture, both the view and the stored
// picture stay as they are.
void UDialogEmailRecipients::StoreChosenPicture()
{
    int32_t length = 0, width = 0, height = 0, algo = 0;
    uint8_t* data = LoadPictureFile(&length, &width, &height, &algo);
    if (data == nullptr) return;
    if (editedAddressId == 0) {
        // No row yet: kept until SaveAddress has made it.
        pendingPicture.reset(data);
        pendingPictureLength = length;
        pendingPictureWidth = width;
        pendingPictureHeight = height;
        pendingPictureAlgo = algo;
        ShowPicture(data, length, width, height, algo);
        return;
    }
    if (CMainCatalog* catalogue = Catalogue()) {
        CScopedConnection connection(catalogue, true);
        if (connection) catalogue->StoreAddressPicture(connection.get(), editedAddressId, data, length, width, height, algo);
    }
    ShowPicture(data, length, width, height, algo);
    delete[] data;
}

int UDialogEmailRecipients::RemovePicture(int64_t addressId)
{
    CMainCatalog* catalogue = Catalogue();
    if (catalogue == nullptr) return 1;
    pendingPicture.reset();
    CScopedConnection connection(catalogue);
    if (!connection) return 1;
    // A null buffer of length 0 takes the stored picture away. The view is cleared only if that
    // succeeded, so it does not run ahead of the catalogue.
    const int result = catalogue->StoreAddressPicture(connection.get(), addressId, nullptr, 0, 0, 0, 0);
    if (result == 0 && pictureView != nullptr) pictureView->Clear();
    return result;
}

// The caller owns the returned buffer and frees it with delete[]. The outputs are set to 0 first,
// so they are defined even when no connection can be opened.
uint8_t* UDialogEmailRecipients::LoadAddressPicture(int64_t addressId, int32_t* length, int32_t* width,
                                                    int32_t* height, int32_t* algo)
{
    *length = *width = *height = *algo = 0;
    CMainCatalog* catalogue = Catalogue();
    if (catalogue == nullptr) return nullptr;
    CScopedConnection connection(catalogue);
    if (!connection) return nullptr;
    return catalogue->LoadAddressPicture(connection.get(), addressId, length, width, height, algo);
}

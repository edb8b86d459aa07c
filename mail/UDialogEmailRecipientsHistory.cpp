// The e-mail dialog's history page: the mails sent to one address and the images of one mail.
#include "mail/UDialogEmailRecipients.h"

#include "catalogue/AddressBookEntry.h"
#include "core/CNamedMutex.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "mail/CSentMailListAdapter.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "ui/CDibBitmap.h"
#include "ui/UListView.h"
#include "ui/UScrollBar.h"
#include "ui_catalogue/UMultiImageView.h"

#include <algorithm>

// Lists the mails sent to one address and shows the pictures of the chosen one. RefreshHistory
// reads the mails into a new list and swaps the adapter; LoadCurrentMail makes pendingMail the
// current mail, fetches its encoded pictures through LoadSentImages and decodes them for the view.
// Both mail pointers refer to mails on show, so they are reset before the adapter is replaced.
// historyImages points to a list the view owns and is changed with the history mutex held.
int UDialogEmailRecipients::RefreshHistory(int64_t addressId)
{
    CMainCatalog* catalogue = Catalogue();
    if (catalogue == nullptr || historyList == nullptr) return 1;
    auto* mails = new CPtrList(true);
    int result = 1;
    {
        CScopedConnection connection(catalogue);
        if (connection) result = catalogue->ListSentMails(connection.get(), mails, addressId);
    }
    if (result != 0) {
        // A failed query may already have added mails, and their image chains are released one by
        // one before the list goes. The mails on show are untouched.
        for (int32_t i = 0; i < mails->Count(); ++i) FreeSentImages(static_cast<SentMailEntry*>(mails->GetAt(i)));
        delete mails;
        return result;
    }
    // The mails shown so far go with the old adapter.
    currentMail = nullptr;
    pendingMail = nullptr;
    auto* adapter = new CSentMailListAdapter();
    adapter->SetRows(mails);
    historyList->SetAdapter(adapter, true);
    historyList->Refresh();
    if (UScrollBar* bar = historyList->GetVerticalScrollBar()) bar->Invalidate(false);
    return result;
}

// Returns what the catalogue reports, or 0 without a mail, catalogue or connection;
// LoadCurrentMail takes 0 or less as nothing to show.
int32_t UDialogEmailRecipients::LoadSentImages(SentMailEntry* mail)
{
    CMainCatalog* catalogue = Catalogue();
    if (catalogue == nullptr || mail == nullptr) return 0;
    CScopedConnection connection(catalogue);
    return connection ? catalogue->LoadSentImageBlobs(connection.get(), mail) : 0;
}

// Frees only the encoded pictures and keeps the nodes with their dimensions. The null pointer and
// zero size make LoadCurrentMail skip a node that has not been loaded again.
void UDialogEmailRecipients::FreeSentImageData(SentMailEntry* mail)
{
    if (mail == nullptr) return;
    for (SentImageNode* node = mail->images; node != nullptr; node = node->next) {
        delete[] node->picture;
        node->picture = nullptr;
        node->pictureSize = 0;
    }
}

// Worker state 6, with the history mutex held.
void UDialogEmailRecipients::LoadCurrentMail()
{
    // Without a pending mail the current one is loaded again and the text field is left alone.
    if (pendingMail != nullptr) {
        currentMail = pendingMail;
        pendingMail = nullptr;
        SetFieldText(kHistoryText, currentMail->comment);
    }
    if (currentMail == nullptr) return;
    if (LoadSentImages(currentMail) <= 0 || currentMail->images == nullptr) return;
    // The image view owns the records it shows and frees the previous ones.
    historyImages = new CPtrList(true, new CImageRecordDeleter());
    for (SentImageNode* node = currentMail->images; node != nullptr; node = node->next) {
        if (node->picture == nullptr || node->pictureSize <= 0 || node->width <= 0 || node->height <= 0) continue;
        auto* record = new CImageRecord();
        // Four zeroed bytes a pixel, but at least 5000: 160 by 120 gives 76800, while 20 by 20
        // would give 1600 and is raised to 5000. The product is formed in 64 bits so that large
        // sizes do not overflow 32.
        record->pixels = new uint8_t[std::max<int64_t>(int64_t(node->width) * node->height * 4, 5000)]();
        historyDecoder.DecodeBlob(record, node->picture, node->pictureSize, node->width, node->height, node->algo);
        auto* bitmap = new CDibBitmap(node->width, node->height, true);
        if (bitmap->Create()) {
            bitmap->SetPixelsRGB(record->pixels, 3);
            bitmap->UpdateHandle();
        }
        record->bitmap = bitmap;
        // The bitmap has been filled by now, so the raw pixels can go; null keeps the record from
        // pointing at freed memory.
        delete[] record->pixels;
        record->pixels = nullptr;
        historyImages->Add(record);
    }
    if (historyView) {
        historyView->SetList(historyImages);
        historyView->Refresh();
    } else {
        // No view is there to take the list over, so it is freed here.
        delete historyImages;
        historyImages = nullptr;
    }
}

void UDialogEmailRecipients::ClearHistoryImages()
{
    // If the mutex cannot be had in time, the images on show stay.
    if (historyView == nullptr || !historyMutex->Lock(1000)) return;
    // An empty list replaces the shown one, which the view frees.
    historyImages = nullptr;
    historyView->SetList(new CPtrList(true, new CImageRecordDeleter()));
    historyView->Refresh();
    historyMutex->Unlock();
}

void UDialogEmailRecipients::DeleteCurrentMail(SentMailEntry* mail)
{
    CMainCatalog* catalogue = Catalogue();
    if (catalogue == nullptr || mail == nullptr) return;
    {
        CScopedConnection connection(catalogue, true);
        if (!connection) return;
        if (catalogue->DeleteSentMail(connection.get(), mail) != 0) {
            // Undoes what the failed deletion may have changed; list, text and images stay as they
            // were.
            connection.RollBack();
            return;
        }
    }
    // The block above has closed its connection before this call opens another. The mail may
    // belong to the list being replaced, so it must not be used from here on.
    RefreshHistory(selectedEntry != nullptr ? selectedEntry->id : editedAddressId);
    SetFieldText(kHistoryText, "");
    ClearHistoryImages();
    if (historyList) historyList->ClearSelection();
}

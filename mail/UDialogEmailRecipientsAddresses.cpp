// The e-mail dialog's address book: the list, its refresh, marks, deleting and the LDIF import.
#include "mail/UDialogEmailRecipients.h"

#include "catalogue/AddressBookEntry.h"
#include "core/CPrefsStore.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "mail/CAddressBookListAdapter.h"
#include "mail/CLdifReader.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "ui/CFileChooser.h"
#include "ui/UCheckBox.h"
#include "ui/UControlHelpers.h"
#include "ui/UListView.h"
#include "ui/UScrollBar.h"

#include <cstdio>

// Builds the address list and keeps it in step with the address book in the catalogue.
// SetupAddressList creates the control and must run before RefreshAddressList, which reads the
// rows through the current filter and hands them to the list in a new adapter. Marks live in two
// places: the catalogue's selected flag, written and counted by the flag methods here, and the
// check boxes that the list itself counts. Deleting changes the catalogue first and then the list,
// while an LDIF import writes to the catalogue alone, so its addresses show after the next
// refresh.
void UDialogEmailRecipients::SetupAddressList(HWND parent)
{
    addressList = new UListView(GetInstance(), parent, kAddressList, 0, 30, 798, 341, nullptr,
                                mode == 2 ? UListView::kStyleCheckBoxes : 0);
    addressList->Subclass(addressList);
    addressList->SetRowHeight(20);
    addressList->SetColumnCount(3);
    addressList->SetMaxColumnWidth(400);
    CPrefsStore* prefs = GetPrefs();
    const int32_t titles[3] = {195, 196, 197};
    for (int32_t c = 0; c < 3; ++c) {
        char key[64];
        // The keys run from vemailslistview.a to vemailslistview.c, one for each column.
        std::snprintf(key, sizeof(key), "vemailslistview.%c", 'a' + c);
        const int32_t stored = prefs ? prefs->GetInt(key, -1) : -1;
        addressColumnKept[c] = stored >= 0;
        // A missing key reads as -1 and gives 120, which RefreshAddressList may widen later. A
        // stored 0 counts as the person's choice and becomes 10; a stored 900 becomes 400.
        addressList->SetColumnWidth(c, Clamp(addressColumnKept[c] ? stored : 120, 10, 400));
        addressList->AddColumnTitle(c, new CStringObject(ui::LanguageText(titles[c])));
        addressList->SetColumnOrder(c, c);
    }
    addressList->SetListener(this);
    addressList->Show();
    Register(addressList);
}

void UDialogEmailRecipients::RefreshAddressList()
{
    CMainCatalog* catalogue = Catalogue();
    if (catalogue == nullptr || addressList == nullptr) return;
    const bool selectedOnly = selectedOnlyBox != nullptr && selectedOnlyBox->IsChecked();
    auto* rows = new CPtrList(true);
    // Stays 1 without a connection, so the address count and header keep their old values.
    int result = 1;
    {
        // The inner block ends the connection's scope before the work on the list begins.
        CScopedConnection connection(catalogue);
        if (connection) result = catalogue->ListAddresses(connection.get(), rows, filter, selectedOnly);
    }
    if (result == 0) {
        addressCount = rows->Count();
        SetHeaderText();
    }
    // The rows of the old adapter go with it: the selection pointed into them.
    selectedEntry = nullptr;
    auto* adapter = new CAddressBookListAdapter();
    adapter->SetRows(rows);
    // Every name and address whole, unless the person chose the column's width.
    for (int32_t c = 0; c < 3; ++c)
        if (!addressColumnKept[c])
            addressList->WidenColumnToHoldAll(c, adapter);
    addressList->SetAdapter(adapter, true);
    addressList->Refresh();
    if (UScrollBar* bar = addressList->GetVerticalScrollBar()) bar->Invalidate(false);
}

void UDialogEmailRecipients::StoreSelectedFlag(AddressBookEntry* entry)
{
    CMainCatalog* catalogue = Catalogue();
    if (catalogue == nullptr || entry == nullptr) return;
    CScopedConnection connection(catalogue);
    // The caller sets entry->selected first; this only carries the flag to the catalogue, as 0 or
    // 1.
    if (connection) catalogue->SetAddressSelected(connection.get(), entry->id, entry->selected ? 1 : 0);
}

// Changes the catalogue only: rows already loaded keep their flags until RefreshAddressList reads
// them again.
void UDialogEmailRecipients::SetAllSelected(int32_t flag)
{
    CMainCatalog* catalogue = Catalogue();
    if (catalogue == nullptr) return;
    CScopedConnection connection(catalogue);
    if (connection) catalogue->SetAllAddressesSelected(connection.get(), flag);
}

// Asks the catalogue without passing the search filter, so the count is not tied to the rows on
// show. Without a catalogue or connection it is 0.
int32_t UDialogEmailRecipients::CountSelected()
{
    CMainCatalog* catalogue = Catalogue();
    int32_t count = 0;
    if (catalogue == nullptr) return 0;
    CScopedConnection connection(catalogue);
    if (connection) catalogue->CountSelectedAddresses(connection.get(), &count);
    return count;
}

// Counts in the list control, not the catalogue; a list built outside mode 2 has no check boxes
// and gives 0.
int32_t UDialogEmailRecipients::GetMarkedCount()
{
    if (addressList == nullptr || !(addressList->GetStyleFlags() & UListView::kStyleCheckBoxes)) return 0;
    return addressList->GetMarkedCount();
}

// Returns the result of deleting the sent images, or 1 when there is no catalogue, no connection,
// or no selected entry for a single delete.
int UDialogEmailRecipients::DeleteAddresses(bool all)
{
    CMainCatalog* catalogue = Catalogue();
    if (catalogue == nullptr || (!all && selectedEntry == nullptr)) return 1;
    int result = 1;
    {
        CScopedConnection connection(catalogue);
        if (connection) {
            if (all) {
                catalogue->DeleteAllAddresses(connection.get());
                // Here -1 takes the place of an address id, for the sent images of the whole
                // address book.
                result = catalogue->DeleteSentImages(connection.get(), -1);
            } else {
                catalogue->DeleteAddress(connection.get(), selectedEntry->id);
                result = catalogue->DeleteSentImages(connection.get(), selectedEntry->id);
            }
        }
    }
    if (addressList != nullptr) {
        // Only a single delete takes its row out here, under the list's lock. After deleting all,
        // the old rows stay in the adapter until a refresh replaces it.
        if (!all && addressList->Lock(1000)) {
            if (CListViewAdapter* adapter = addressList->GetAdapter()) adapter->RemoveRow(selectedEntry);
            addressList->Unlock();
        }
        // Cleared only now, because the catalogue calls and RemoveRow above still need the entry.
        selectedEntry = nullptr;
        addressList->ClearSelection();
        addressList->Refresh();
    }
    return result;
}

int UDialogEmailRecipients::ImportLdif(int32_t* count)
{
    if (count != nullptr) *count = 0;
    // Checked before the chooser opens, so that nobody picks a file that cannot be imported.
    if (Catalogue() == nullptr) return 1;
    CFileChooser chooser(this);
    chooser.SetDefaultExtension(new CStringObject("ldif"));
    static const char kFilter[] = "LDIF (*.ldif)\0*.ldif\0\0";
    // The filter is a label and a pattern separated by zero bytes, so its length must come from
    // sizeof; strlen would stop after the label's 13 characters.
    chooser.SetFilterBytes(kFilter, sizeof(kFilter));
    if (!chooser.ChooseOpen(false)) return 1;
    return ImportLdifFile(chooser.GetFileBuffer(), count);
}

int UDialogEmailRecipients::ImportLdifFile(const char* path, int32_t* count)
{
    if (count != nullptr) *count = 0;
    CMainCatalog* catalogue = Catalogue();
    if (catalogue == nullptr) return 1;
    CScopedConnection connection(catalogue);
    if (!connection) return 1;
    int result = 1;
    // One connection serves the whole file. The callback overwrites result for each address, while
    // the count comes from the reader and says nothing about what was stored.
    const int32_t read = CLdifReader::ReadFile(path, [&](const char* first, const char* last, const char* email) {
        result = catalogue->AddAddress(connection.get(), new CStringObject(first), new CStringObject(last),
                                       new CStringObject(email));
    });
    if (count != nullptr) *count = read;
    return result;
}

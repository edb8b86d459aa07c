/*
 * Adds keywords to the current list and attaches them to the marked images, from typed text or a
 * click on a recent keyword. HandleMessage is the entrance: the bus brings marked images and list
 * type, the controls send their ids. Typed text runs through AddKeywords, a click through
 * AssignKeyword, and both attach through AssignToSelection, which also renews each image's stored
 * keyword text. Afterwards a broadcast goes out and the keyword adapter gets a copy of the marks.
 * The mutex guards the selection and its side, and is held around AssignToSelection and
 * CopySelection.
 */
#include "views/organise/keywords/USwitchableEditKeyWordsView.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CBroadcastTable.h"
#include "core/CControler.h"
#include "core/CMarkedKeys.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CRectangle.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "ui/CSkinBitmap.h"
#include "ui/UControlHelpers.h"
#include "ui/UImageButton.h"
#include "ui/UTextView.h"
#include "views/organise/keywords/CKeyWordsViewDataAdapter.h"
#include "views/organise/keywords/CLastKeywordsList.h"

#include <cassert>
#include <cstring>
#include <string>

namespace {

constexpr COLORREF kBackground = 0x373737;
constexpr COLORREF kLightEdge = 0x5E5E5E;
constexpr COLORREF kDarkEdge = 0x282828;
constexpr COLORREF kLightText = 0xF0F0F0;
constexpr int32_t kRecentSkin = 9064;

// Three columns share the width less 10 on each side: a view 320 wide gives (320 - 20) / 3 = 100.
int32_t RecentWidth(int32_t viewWidth) { return (viewWidth - 20) / 3; }

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

USwitchableEditKeyWordsView::USwitchableEditKeyWordsView(CApplicationBase* application, HWND parent, int32_t id,
                                                         int32_t x, int32_t y, int32_t width, int32_t height,
                                                         DWORD exStyle, bool flag, CRootObject* host)
    : USwitchableView(application ? application->GetInstance() : nullptr, parent, id, x, y, width, height, exStyle,
                      flag),
      application(application), host(host)
{
    if (CAppHost* appHost = CAppHost::From(application)) catalogue = appHost->GetCatalogue();
    recentList = std::make_unique<CLastKeywordsList>(catalogue);
    if (CAppHost* appHost = CAppHost::From(application); appHost && appHost->GetPrefsStore())
        recentList->SetPrefs(appHost->GetPrefsStore());
    else if (application)
        recentList->SetPrefs(application->GetPrefs());

    ShowTitleBar(true, nullptr);
    SetTitle(ui::LanguageText(kTitleText), false);
    if (UImageButton* bar = GetTitleBar()) {
        bar->Enable(true);
        bar->SetListener(this);
    }

    field = new UTextView(this, kFieldId, 10, 36, 200, 18, 0, true);
    field->SetStyle(0x10080);
    field->SetListener(this);
    field->Show();
    // Entry stays off until a list type message turns it on through EnableEntry; the recent
    // buttons below wait for marked images instead.
    field->Enable(false);
    field->SetGreyed(true);
    if (g_controler) g_controler->AddListener(field);
    AdoptChild(field);
    field->SetLimit(256);

    addButton = new UButton(this, kAddButtonId, 10, 61, 190, 28, 0);
    addButton->SetBackgroundColor(kBackground);
    addButton->Subclass(addButton);
    addButton->SetListener(this);
    addButton->SetText(ui::LanguageText(kAddText));
    addButton->SetTextColor(kLightText);
    AdoptChild(addButton);
    addButton->Show();
    addButton->SetGreyed(true);
    addButton->Enable(false);

    const int32_t buttonWidth = RecentWidth(width);
    for (int32_t i = 0; i < kRecentCount; ++i) {
        // Fills rows of three: at a view width of 320, button 4 sits in row 1, column 1, at x 110
        // and y 119. SetSize repeats this formula, so both must change together.
        const int32_t row = i / 3, column = i % 3;
        auto* button = new UImageButton(this, kFirstRecentId + i, 10 + column * buttonWidth, 96 + row * 23,
                                        buttonWidth, 22, 0, new CSkinBitmap(GetInstance(), kRecentSkin, 0, true));
        button->SetBackgroundColor(kBackground);
        button->Subclass(button);
        button->SetListener(this);
        // The dash marks an empty slot: a button without a row keeps it, and HandleMessage ignores
        // a click on it.
        button->SetText("-");
        button->SetTextColor(kLightText);
        AdoptChild(button);
        button->Show();
        button->SetGreyed(true);
        button->Enable(false);
        recentList->SetButton(i, button);
        recent[i] = button;
    }
    // Has to follow the loop, since captions go only to buttons already registered.
    recentList->TrimAndRefresh(true);
    if (g_controler) g_controler->AddListener(this);
}

USwitchableEditKeyWordsView::~USwitchableEditKeyWordsView()
{
    if (g_controler) g_controler->RemoveListener(this);
}

bool USwitchableEditKeyWordsView::HandleMessage(int32_t code, BusWord value, BusWord, BusWord object)
{
    if (code == GetId() + 1) {
        ShrinkOrExpand(!IsShrunk());
        if (host) host->HandleMessage(bus::kKeywordListResized, 0, 0, 0);
        return true;
    }
    if (code == kAddButtonId) {
        // Copied, because AfterTypedKeywords empties the field the text came from.
        const std::string text = field && field->GetText() ? field->GetText() : "";
        if (!text.empty()) AfterTypedKeywords(text.c_str());
        return true;
    }
    if (code == kFieldId) {
        // The object arrives with its ownership and is freed on return, after the text has been
        // used.
        std::unique_ptr<CStringObject> text(reinterpret_cast<CStringObject*>(object));
        if (text) AfterTypedKeywords(text->CStr() ? text->CStr() : "");
        return true;
    }
    if (code >= kFirstRecentId && code < kFirstRecentId + kRecentCount) {
        UImageButton* button = recent[code - kFirstRecentId];
        const std::string caption = button && button->GetText() ? button->GetText() : "";
        if (!caption.empty() && caption != "-" &&
            recentList->IsUsable(code - kFirstRecentId, new CStringObject(caption.c_str()))) {
            AssignKeyword(caption.c_str());
            RefreshPanes();
            NotifyKeywordAdapter();
        }
        return true;
    }
    switch (code) {
    case bus::kMarkedToKeywordEntry: {
        // The grid's worker hands the marked images over; the keyword operations read them
        // under the same mutex, so the replacement waits for a running one.
        const bool locked = mutex.Lock(INFINITE) != 0;
        // The old marks go even when no new ones came; the list type then stays as it was.
        selection.reset();
        auto* images = bus::Take<bus::kMarkedToKeywordEntry>(object).release();
        if (images) {
            listType = static_cast<int32_t>(value);
            // Kept apart from listType, which kKeywordListType may change while these images stay
            // marked. With marks of type 1 and then list type 0, new keywords go into list 0 but
            // are attached to images of side 1.
            selectionSide = listType;
            selection.reset(images);
        }
        if (locked) mutex.Unlock();
        EnableRecentButtons(images != nullptr);
        return true;
    }
    case bus::kKeywordListType:
        listType = static_cast<int32_t>(value);
        EnableEntry(listType == 0 || listType == 1);
        return true;
    case bus::kKeywordEntryNoOp:
        return true;
    default:
        return false;
    }
}

void USwitchableEditKeyWordsView::AfterTypedKeywords(const char* text)
{
    if (!AddKeywords(text)) {
        // Nothing of the text was kept: it stays in the field and the user learns why.
        if (CAppHost* appHost = CAppHost::From(application)) {
            std::string why = ui::LanguageText(kSaveFailedText);
            appHost->ShowAlert(new CStringObject((why + "\n" + text).c_str()));
        }
        return;
    }
    // Only a saved text is cleared. AddKeywords has released the mutex by now, and
    // NotifyKeywordAdapter takes it again.
    if (field) field->SetText("");
    RefreshPanes();
    NotifyKeywordAdapter();
}

bool USwitchableEditKeyWordsView::AddKeywords(const char* text)
{
    if ((listType != 0 && listType != 1) || !text || !*text || !catalogue) return false;
    // Waits one second at most; a timeout counts as not saved, so the text stays in the field.
    if (mutex.Lock(1000) == 0) return false;
    bool saved = false;
    {
        // One transaction covers all pieces. The block ends it before TrimAndRefresh opens a
        // connection of its own, which has to see the new rows.
        CScopedConnection conn(catalogue, true);
        if (conn) {
            saved = true;
            CStringObject whole(text);
            std::unique_ptr<CObjectList> pieces(whole.Split(','));
            int32_t value = 0, extra = 0;
            for (CRootObject* item = pieces ? pieces->IterateWithValue(true, &value, &extra) : nullptr; item && saved;
                 item = pieces->IterateWithValue(false, &value, &extra)) {
                const char* piece = static_cast<CStringObject*>(item)->CStr();
                // Blank pieces are passed over: "sea, ,sun" stores two keywords.
                if (!piece || !*piece || IsBlank(piece)) continue;
                if (catalogue->AddKeyword(conn.get(), listType, new CStringObject(piece)) != 0) {
                    saved = false;
                    break;
                }
                AssignToSelection(conn.get(), piece);
                recentList->Add(conn.get(), listType, new CStringObject(piece));
            }
            // A half-saved text is not kept: it stays in the field to be tried again.
            if (!saved) conn.RollBack();
        }
    }
    // Runs after a failure as well, so the buttons show what the catalogue holds after the
    // rollback.
    recentList->TrimAndRefresh(true);
    mutex.Unlock();
    return saved;
}

int32_t USwitchableEditKeyWordsView::AssignKeyword(const char* keyword)
{
    // A click does not queue behind a running operation: it is dropped with 0 when the mutex is
    // taken. The lock can still fail after that look, as another thread may get in between.
    if (!catalogue || mutex.IsLocked() || mutex.Lock(1000) == 0) return 0;
    if (CScopedConnection conn(catalogue, true); conn) {
        // The recent keywords are read without regard to a list type, so this one may be missing
        // from the current list and is added first.
        if (listType == 0 || listType == 1) catalogue->AddKeyword(conn.get(), listType, new CStringObject(keyword));
        AssignToSelection(conn.get(), keyword);
    }
    mutex.Unlock();
    return 1;
}

int32_t USwitchableEditKeyWordsView::AssignToSelection(DbConnection* conn, const char* keyword)
{
    if (!selection || selection->Count() == 0) return 0;
    const int32_t side = selectionSide;
    for (const int64_t id : selection->Keys()) {
        // The side the images came with counts here, not listType. The text is rebuilt only where
        // the assignment succeeded.
        if (catalogue->SetKeywordAssigned(conn, side, id, new CStringObject(keyword), true) == 0)
            RebuildKeywordText(conn, side, id);
    }
    return 1;
}

int USwitchableEditKeyWordsView::RebuildKeywordText(DbConnection* conn, int32_t side, int64_t image)
{
    CStringObject text("");
    // Reads over the same connection, so the link just made in the open transaction is included.
    // If the read fails, the stored text is not overwritten.
    int rc = catalogue->GetImageKeywords(conn, side, image, &text);
    if (rc == 0) rc = catalogue->SetKeywordsText(conn, side != 0, image, new CStringObject(text.CStr()));
    return rc;
}

void USwitchableEditKeyWordsView::RefreshPanes()
{
    CAppHost* appHost = CAppHost::From(application);
    if (CBroadcastTable* table = appHost ? appHost->GetBroadcastTable() : nullptr) table->Broadcast(this);
}

void USwitchableEditKeyWordsView::NotifyKeywordAdapter()
{
    CAppHost* appHost = CAppHost::From(application);
    CKeyWordsViewDataAdapter* adapter = appHost ? appHost->GetKeyWordsViewDataAdapter() : nullptr;
    if (!adapter) return;
    if (mutex.Lock(1000) == 0) return;
    // Copy and side are read under one lock, so they belong together. The mutex is released before
    // the adapter is called, and the copy goes over to the adapter.
    CMarkedKeys* copy = CopySelection();
    const int32_t side = selectionSide;
    mutex.Unlock();
    if (copy) adapter->HandleMessage(bus::kMarkedImagesChanged, side, 0, bus::Release<bus::kMarkedImagesChanged>(std::unique_ptr<CMarkedKeys>(copy)));
}

CMarkedKeys* USwitchableEditKeyWordsView::CopySelection()
{
    assert(mutex.HeldByCallingThread() && "the view's mutex must be held");
    // Null stands for no marks, and NotifyKeywordAdapter then sends nothing; otherwise the caller
    // owns the copy.
    if (!selection || selection->Count() <= 0) return nullptr;
    return new CMarkedKeys(*selection);   // shares the keys
}

void USwitchableEditKeyWordsView::EnableRecentButtons(bool on)
{
    for (UImageButton* button : recent) {
        if (!button) continue;
        button->SetGreyed(!on);
        button->Enable(on);
    }
}

void USwitchableEditKeyWordsView::EnableEntry(bool on)
{
    for (UControl* control : {static_cast<UControl*>(field), static_cast<UControl*>(addButton)}) {
        if (!control) continue;
        control->Enable(on);
        control->SetGreyed(!on);
    }
}

void USwitchableEditKeyWordsView::SetSize(int32_t width, int32_t height)
{
    USwitchableView::SetSize(width, height);
    // The changes are gathered and applied in one step, so the controls do not shift one after
    // another. The 11 is only a starting size, which Windows enlarges when needed.
    HDWP positions = BeginDeferWindowPos(11);
    if (positions && field && field->GetHwnd())
        positions = DeferWindowPos(positions, field->GetHwnd(), nullptr, 0, 0, width - 20, field->GetHeight(),
                                   SWP_NOMOVE | SWP_NOZORDER);
    const int32_t buttonWidth = RecentWidth(width);
    for (int32_t i = 0; i < kRecentCount && positions; ++i) {
        if (!recent[i] || !recent[i]->GetHwnd()) continue;
        // Each call may return another handle, so the result replaces the old one. Null means the
        // batch has failed: the loop stops and EndDeferWindowPos must not be called.
        positions = DeferWindowPos(positions, recent[i]->GetHwnd(), nullptr, 10 + (i % 3) * buttonWidth,
                                   96 + (i / 3) * 23, buttonWidth, 22, SWP_NOZORDER);
    }
    if (positions) EndDeferWindowPos(positions);
}

bool USwitchableEditKeyWordsView::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc) return true;
    const int32_t w = GetWidth(), h = GetHeight();
    FillRect(paint->hdc, kBackground, CRectangle(0, 0, w, h));
    Bevel(paint->hdc, kLightEdge, kDarkEdge, CRectangle(0, 26, w, h - 1));
    return true;
}

// OnPaint fills the whole area itself; erasing it first would only cause flicker.
bool USwitchableEditKeyWordsView::OnEraseBackground(WPARAM, LPARAM) { return true; }

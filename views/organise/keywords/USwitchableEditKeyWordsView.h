// The keyword entry of the side panel: a one-line field for keywords separated by commas, an
// add button and nine buttons with the keywords added most recently. Keywords are stored for
// the list type of the shown images (0 catalogue files, 1 virtual-folder images), linked to
// every marked image, copied into each image's keyword text and remembered as recent. Then the
// other keyword panes are told to refresh and the keyword adapter reloads the marks.
//
// Everything runs in the message handler; the kept selection arrives from the grid's worker
// (bus::kMarkedToKeywordEntry) and is replaced under the view's mutex, which the keyword operations also hold.
// Typed keywords that cannot be saved stay in the field and an alert says why.
#pragma once

#include "core/CNamedMutex.h"
#include "core/CThreadBase.h"
#include "ui/USwitchableView.h"

#include <cstdint>
#include <memory>

class CApplicationBase;
class CLastKeywordsList;
class CMainCatalog;
class CMarkedKeys;
class CPtrList;
class UButton;
class UImageButton;
class UTextView;
struct DbConnection;

class USwitchableEditKeyWordsView : public USwitchableView, public CThreadBase
{
public:
    static constexpr int32_t kAddButtonId = 14010;
    static constexpr int32_t kFieldId = 14011;
    static constexpr int32_t kFirstRecentId = 14012;
    static constexpr int32_t kRecentCount = 9;
    static constexpr int32_t kTitleText = 1210;
    static constexpr int32_t kAddText = 1211;
    static constexpr int32_t kSaveFailedText = 1212;

    // host receives 199 when the view collapses or expands (null: nobody).
    USwitchableEditKeyWordsView(CApplicationBase* application, HWND parent, int32_t id, int32_t x, int32_t y,
                                int32_t width, int32_t height, DWORD exStyle, bool flag, CRootObject* host);
    ~USwitchableEditKeyWordsView() override;

    bool HandleMessage(int32_t code, BusWord value, BusWord data, BusWord object) override;
    void SetSize(int32_t width, int32_t height) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;

    // The typed keywords: stored, linked to the kept selection and remembered. False when
    // nothing could be saved (nothing is then kept of this text) or the list type is unusable.
    virtual bool AddKeywords(const char* text);
    // A recent keyword given to the kept selection; 0 when the view is busy.
    virtual int32_t AssignKeyword(const char* keyword);

    UTextView* GetField() { return field; }
    UButton* GetAddButton() { return addButton; }
    UImageButton* GetRecentButton(int32_t index) { return recent[index]; }
    CLastKeywordsList* GetRecentList() { return recentList.get(); }

private:
    int32_t AssignToSelection(DbConnection* conn, const char* keyword);
    int RebuildKeywordText(DbConnection* conn, int32_t side, int64_t image);
    void RefreshPanes();
    void NotifyKeywordAdapter();
    // An owning, indexed copy of the kept selection (same order and user value); null when
    // nothing is kept. The caller holds the view's mutex (asserted in debug builds).
    CMarkedKeys* CopySelection();
    void EnableRecentButtons(bool on);
    void EnableEntry(bool on);
    void AfterTypedKeywords(const char* text);

    CApplicationBase* application;
    CRootObject* host;
    CMainCatalog* catalogue = nullptr;
    UTextView* field = nullptr;
    UButton* addButton = nullptr;
    CNamedMutex mutex{"MutexUSwitchableEditKeyWordsView", false};
    int32_t listType = -1;
    std::unique_ptr<CLastKeywordsList> recentList;
    std::unique_ptr<CMarkedKeys> selection;
    int32_t selectionSide = 0;   // the list type of the selection's keys
    UImageButton* recent[kRecentCount] = {};
};

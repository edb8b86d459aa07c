// The keyword list of the side panel: every keyword of one list type with the number of images
// linked to it, the keywords of the marked images in green with a mark. A click on a keyword
// gives it to every marked image or takes it from all of them; a click on the count strip
// shows the keyword's images in the small strip; the context menu deletes keywords that no
// image carries; two title-bar buttons choose the sort column and direction.
//
// The keyword data adapter feeds it from its own thread (260 keyword list, 264 no marks, 265
// keywords of the marked images); the handler only queues those, and the view's worker
// installs them. The user-interface thread changes the catalogue on a connection of its own
// and then has the change broadcast, so that the counts are reloaded from the catalogue.
#pragma once

#include "core/CNamedMutex.h"
#include "core/CRingQueue.h"
#include "core/CThreadBase.h"
#include "ui/USwitchableView.h"
#include "views/organise/keywords/CKeywordListClient.h"

#include <atomic>
#include <cstdint>
#include <string>

class CApplicationBase;
class CKeyWordsListAdapter;
class CMainCatalog;
class CPrefsStore;
class UImageButton;
class UKeywordListView;
struct KeywordListRow;

class USwitchableKeyWordsView : public USwitchableView, public CThreadBase, public CKeywordListClient
{
public:
    static constexpr int32_t kListId = 14008;
    static constexpr int32_t kTitleText = 967;
    static constexpr int32_t kCountHeadingText = 724;
    static constexpr int32_t kStopCommand = 2;
    static constexpr int32_t kDeleteUnused = 1400;
    static constexpr int32_t kDeleteAllUnused = 1401;

    // sidePanel receives 199 when the view collapses or expands (null: nobody).
    USwitchableKeyWordsView(CApplicationBase* application, HWND parent, int32_t id, int32_t x, int32_t y,
                            int32_t width, int32_t height, DWORD exStyle, bool flag, CRootObject* sidePanel);
    ~USwitchableKeyWordsView() override;

    bool HandleMessage(int32_t code, BusWord value, BusWord data, BusWord extra) override;
    void SetSize(int32_t width, int32_t height) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;
    void RefreshDisplay() override;
    // The receiver of 277 (the small thumbnail strip; not owned).
    virtual void SetThumbnailStrip(CRootObject* strip);
    DWORD Run() override;

    // Gives the row's keyword to every marked image (or takes it from all); the row's marked
    // flag afterwards, which is also the list's answer.
    virtual int32_t ToggleKeyword(KeywordListRow* row);
    // 277 to the strip with the list type and the keyword (a CStringObject the strip owns and
    // binds into its query); false for an empty keyword or no strip.
    virtual bool ShowImagesWithKeyword(KeywordListRow* row);
    // The context menu's deletions: the row's keyword (1400) or every keyword of the list
    // (1401), each only when no image links it in the catalogue. True when something went.
    virtual bool DeleteUnusedKeywords(KeywordListRow* row, bool all);

    // For the owner and the tests: what the list shows.
    CKeyWordsListAdapter* GetCurrentAdapter();
    UKeywordListView* GetList() { return list; }
    std::string GetTitleText();
    int32_t GetPendingCommands() { return queue.Pending(); }

private:
    void LoadKeywordRows(int32_t typeOfList, void* keywords);
    void ClearMarks();
    void ApplyImageKeywords(void* record);
    void UpdateTitle(int32_t rows);
    void SortList();
    void BroadcastChange(CRootObject* except);
    void RequestMarksAgain(int32_t typeOfList);
    // The application's preferences store.
    CPrefsStore* PrefsStore();
    void CreateSortButtons();
    void CreateList(int32_t width, int32_t height);
    bool QueueCommand(int32_t code, int32_t value, void* object);
    static void DeleteCommandObject(int32_t code, void* object);

    CApplicationBase* application;
    CRootObject* sidePanel;
    CMainCatalog* catalogue = nullptr;
    UKeywordListView* list = nullptr;
    CRootObject* strip = nullptr;
    CNamedMutex titleMutex{"MutexUSwitchableKeyWordsView", false};
    CNamedMutex messageMutex{"MutexUSwitchableKeyWordsViewMessage", false};
    CRingQueue queue{1024, "MutexUSwitchableKeyWordsViewFifo"};
    CKeyWordsListAdapter* currentAdapter = nullptr;   // owned by the list; guarded by messageMutex
    UImageButton* sortColumnButton = nullptr;
    UImageButton* sortOrderButton = nullptr;
    int32_t sortColumn = 0;
    bool descending = false;
    std::string titleText;
    std::atomic<bool> running{false};
};

// The virtual folder list: how its rows are shown, and the view's jobs against a real
// catalogue (first fill, create, open, rename, delete with its question, recount).
#include "core/BusCodes.h"
#include "views/organise/CVirtualFolderListAdapter.h"
#include "views/organise/UVirtualFolderView.h"

#include "catalogue/VirtualFolderEntry.h"
#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "ui/CDeferredMessage.h"
#include "core/CInt64Range.h"
#include "ui/RenameRequest.h"
#include "ui/UControlHelpers.h"
#include "ui/UListView.h"
#include "ui/ListCellInk.h"
#include "core/CLanguageStore.h"
#include "views/support/ViewsTestApp.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using viewstest::TestApp;
using viewstest::WaitFor;

namespace {

VirtualFolderEntry* Entry(int64_t id, int32_t num, int32_t active, const char* name)
{
    auto* entry = new VirtualFolderEntry{};
    entry->id = id;
    entry->num = num;
    entry->aktiviert = active;
    std::strncpy(entry->foldername, name, sizeof entry->foldername - 1);
    return entry;
}

std::string Cell(CVirtualFolderListAdapter& adapter, int row, int column)
{
    char buffer[1024] = "unchanged";
    adapter.GetCellText(buffer, row, column);
    return buffer;
}

// An application whose yes/no answer the test sets.
class AnsweringApp : public TestApp
{
public:
    bool AskQuestion(CStringObject* text) override
    {
        if (text) asked = text->CStr();
        delete text;
        return answer;
    }
    bool answer = true;
    std::string asked;
};

// Notes the codes sent on the bus and the folder id of 251, read while the message is
// delivered (the sender keeps the range).
class BusLog : public CRootObject
{
public:
    BusLog() { g_controler->AddListener(this); }
    ~BusLog() override { g_controler->RemoveListener(this); }
    bool HandleMessage(int32_t code, BusWord value, BusWord, BusWord extra) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        codes.push_back(code);
        if (code == bus::kFilterFolderChosen && extra) {
            opened.push_back({static_cast<int32_t>(value), reinterpret_cast<CInt64Range*>(extra)->GetValue()});
        }
        return false;
    }
    std::vector<int32_t> Codes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return codes;
    }
    std::mutex mutex;
    std::vector<int32_t> codes;
    std::vector<std::pair<int32_t, int64_t>> opened;
};

struct Fixture {
    explicit Fixture(AnsweringApp& app)
        : view(new UVirtualFolderView(&app, UVirtualFolderView::kViewId, 0, 0, 200, 300, 0, true))
    {
        view->CreateTitleControls(true);
        g_controler->AddListener(view);
        Settle();
    }
    ~Fixture()
    {
        g_controler->RemoveListener(view);
        delete view;
    }
    // Waits until the job ended and its closing message re-enabled the list.
    void Settle()
    {
        ASSERT_TRUE(WaitFor([&] { return view->GetJob() == 0 && view->GetList()->IsEnabled(); }));
    }
    std::string Title() { return view->GetTitle() ? view->GetTitle()->CStr() : ""; }
    int32_t Rows() { return view->GetList()->GetAdapter()->GetRowCount(); }
    VirtualFolderEntry* Row(int i) { return static_cast<VirtualFolderEntry*>(view->GetList()->GetAdapter()->GetRow(i)); }
    UVirtualFolderView* view;
};

std::string TitleWith(int count) { return std::string(ui::LanguageText(800)) + " (" + std::to_string(count) + ")"; }

}  // namespace

TEST(VirtualFolderListAdapter, ShowsNameCountAndActiveState)
{
    TestApp app;
    auto* rows = new CPtrList(true);
    rows->Add(Entry(4, 12, 1, "Holiday 2019"));
    rows->Add(Entry(9, 0, 0, "Kids' pictures"));
    CVirtualFolderListAdapter adapter(rows);
    EXPECT_EQ(adapter.GetColumnCount(), 2);
    EXPECT_EQ(Cell(adapter, 0, 0), "Holiday 2019");
    EXPECT_EQ(Cell(adapter, 0, 1), "12");
    EXPECT_EQ(Cell(adapter, 1, 0), "Kids' pictures");
    EXPECT_EQ(Cell(adapter, 1, 1), "0");
    EXPECT_EQ(Cell(adapter, 2, 0), "unchanged");   // no such row
    EXPECT_EQ(Cell(adapter, 0, 2), "unchanged");   // no such column

    void* active = adapter.GetRow(0);
    void* inactive = adapter.GetRow(1);
    EXPECT_EQ(adapter.GetRowTextColor(active), COLORREF(0xDCDCDC));
    EXPECT_EQ(adapter.GetRowTextColor(inactive), CVirtualFolderListAdapter::kInactiveColor);
    EXPECT_EQ(adapter.GetRowFillColor(inactive), adapter.GetBackgroundColor());
    EXPECT_TRUE(adapter.IsRowMarked(active));
    EXPECT_FALSE(adapter.IsRowMarked(inactive));
    EXPECT_NE(adapter.ToggleRowMark(inactive), 0);
    EXPECT_TRUE(adapter.IsRowMarked(inactive));
    EXPECT_EQ(adapter.GetRowTextColor(inactive), COLORREF(0xDCDCDC));

    CVirtualFolderListAdapter empty(nullptr);
    EXPECT_EQ(empty.GetRowCount(), 0);
    EXPECT_EQ(Cell(empty, 0, 0), "unchanged");
}

TEST(VirtualFolderView, FirstFillCreateOpenRenameDeleteAndRecount)
{
    AnsweringApp app;
    Fixture f(app);
    EXPECT_EQ(f.Title(), TitleWith(0));
    EXPECT_EQ(f.Rows(), 0);

    // The title button creates a folder with the default name each time, also a second one.
    const std::string defaultName = ui::LanguageText(990);
    for (int pressed = 1; pressed <= 2; ++pressed) {
        f.view->HandleMessage(UVirtualFolderView::kViewId + 2, 0, 0, 0);
        f.Settle();
        EXPECT_EQ(f.Title(), TitleWith(pressed));
        ASSERT_EQ(f.Rows(), pressed);
        EXPECT_EQ(f.Row(pressed - 1)->foldername, defaultName);
    }
    const int64_t first = f.Row(0)->id;

    // A click on a row clears the other selections and opens the folder as source 1.
    {
        BusLog log;
        f.view->HandleMessage(UVirtualFolderView::kListId, UListView::kRowClicked, 0,
                              reinterpret_cast<BusWord>(f.Row(0)));
        EXPECT_EQ(log.Codes(), (std::vector<int32_t>{176, 257, 279, 178, 262, 264, 251}));
        ASSERT_EQ(log.opened.size(), 1u);
        EXPECT_EQ(log.opened[0], std::make_pair(1, first));
    }

    // The rename dialog's answer: an unchanged request does nothing, a changed one stores the
    // name as typed, apostrophe included.
    for (const bool changed : {false, true}) {
        RenameRequest request{};
        std::strcpy(request.name, "Mum's \"best\" shots");
        request.changed = changed ? 1 : 0;
        request.requesterValues[0] = static_cast<int32_t>(first);
        f.view->HandleMessage(bus::kVirtualFolderRenameReply, UVirtualFolderView::kRenameReplyValue, 0,
                              reinterpret_cast<BusWord>(&request));
        f.Settle();
        std::vector<std::string> names;
        for (int i = 0; i < f.Rows(); ++i) names.push_back(f.Row(i)->foldername);
        EXPECT_EQ(std::count(names.begin(), names.end(), "Mum's \"best\" shots"), changed ? 1 : 0);
    }

    // The recount takes the images from vfolderdata.
    app.Sql("insert into vfolderdata (vfolder_id,filename) values (?,'/a.jpg'),(?,'/b.jpg')", {first, first});
    f.view->HandleMessage(bus::kVirtualFoldersChanged, 0, 0, 0);
    f.Settle();
    int32_t shown = -1;
    for (int i = 0; i < f.Rows(); ++i)
        if (f.Row(i)->id == first) shown = f.Row(i)->num;
    EXPECT_EQ(shown, 2);

    // Deleting asks first: no keeps the folder, yes removes it.
    VirtualFolderEntry copy = *f.Row(0);
    app.answer = false;
    f.view->RunMenuItem(1401, &copy);
    f.Settle();
    EXPECT_NE(app.asked.find(copy.foldername), std::string::npos);
    EXPECT_EQ(f.Rows(), 2);
    app.answer = true;
    f.view->RunMenuItem(1401, &copy);
    f.Settle();
    EXPECT_EQ(f.Rows(), 1);
    EXPECT_EQ(f.Title(), TitleWith(1));
    EXPECT_NE(f.Row(0)->id, copy.id);
}

TEST(VirtualFolderView, ALongNameIsWholeWhereThereIsRoomAndTheCountAlways)
{
    // The name column starts at its default width (no stored one) and widens to the names and
    // titles it shows, in either language, as far as the list's width leaves the count column
    // in sight: in the narrow left column the name ends in an ellipsis instead.
    struct Case {
        int32_t viewWidth;
        bool nameWhole;
    };
    for (const char* language : {"en", "de"}) {
        AnsweringApp app;   // it holds the language store
        ASSERT_TRUE(g_languageStore->SelectLanguageByKey(language));
        Fixture f(app);
        f.view->HandleMessage(UVirtualFolderView::kViewId + 2, 0, 0, 0);
        f.Settle();
        ASSERT_EQ(f.Rows(), 1);
        RenameRequest request{};
        std::strcpy(request.name, "Summer holidays at the lake with Grandma 2026");
        request.changed = 1;
        request.requesterValues[0] = static_cast<int32_t>(f.Row(0)->id);
        f.view->HandleMessage(bus::kVirtualFolderRenameReply, UVirtualFolderView::kRenameReplyValue, 0,
                              reinterpret_cast<BusWord>(&request));
        f.Settle();
        UListView& list = *f.view->GetList();
        list.Render();   // the reloaded rows become current
        ASSERT_STREQ(f.Row(0)->foldername, request.name);
        for (const Case& c : {Case{200, false}, Case{600, true}, Case{200, false}}) {
            SCOPED_TRACE(std::string(language) + " at " + std::to_string(c.viewWidth));
            f.view->SetSize(c.viewWidth, 300);
            // Both columns beside the vertical bar: nothing to scroll sideways to.
            EXPECT_LE(list.GetColumnWidth(0) + list.GetColumnWidth(1), list.GetWidth() - UListView::kBarThickness);
            // A cell's text room ends two margins of 2 pixels before the column's edge.
            EXPECT_LT(RightmostCellInk(list, -1, 0), list.GetColumnWidth(0) - 4) << "the name title is cut";
            EXPECT_LT(CellInkWidth(list, -1, 1), list.GetColumnWidth(1) - 6) << "the count title is cut";
            EXPECT_LT(CellInkWidth(list, 0, 1), list.GetColumnWidth(1) - 6) << "the count is cut";
            if (c.nameWhole)
                EXPECT_LT(RightmostCellInk(list, 0, 0), list.GetColumnWidth(0) - 4) << "the name is cut";
            else   // shortened, in all the room the count leaves
                EXPECT_EQ(list.GetColumnWidth(0), list.GetWidth() - UListView::kBarThickness - list.GetColumnWidth(1));
        }
    }
}

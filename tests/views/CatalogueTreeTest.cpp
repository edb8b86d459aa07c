// The catalogue tree: the folder tree builder on its own (parents by path, subtree totals,
// any number of media), and the tree view with its frame on a real catalogue (what a folder
// click sends, the expanded state kept in the catalogue, folder colours, medium deletion).
#include "views/browse/tree/CFolderTree.h"
#include "core/BusCodes.h"
#include "views/browse/tree/MainCatalogTreeView.h"
#include "views/browse/tree/USwitchableMainCatalogView.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CatalogTreeNode.h"
#include "ui/host/CImportHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CLanguageStore.h"
#include "core/CStringObject.h"
#include "ui/CApplicationBase.h"
#include "ui/CDeferredMessage.h"
#include "core/CInt64Range.h"
#include "ui/SkinTestCanvas.h"
#include "ui/UImageButton.h"
#include "ui/UiTestEnv.h"
#include "views/support/ViewHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The depth is passed in and not worked out from the path, so a caller has to keep the two in
// step, or make them differ on purpose.
CatalogTreeNode Node(const char* path, int32_t depth, int64_t count, int64_t folderId = 0)
{
    CatalogTreeNode node{};
    // The node is zeroed and the last byte is never written, so the name stays terminated even
    // when a long path is cut.
    std::strncpy(node.name, path, sizeof node.name - 1);
    node.depth = depth;
    node.imageCount = count;
    node.folderId = folderId;
    return node;
}

// Node names are full paths, so the result lists whole paths in the order of the children.
std::vector<std::string> ChildNames(const FolderTreeNode* node)
{
    std::vector<std::string> names;
    for (const auto& child : node->children) names.push_back(child->name);
    return names;
}

TEST(FolderTree, FoldersHangUnderTheirParentDirectoryAndCarryTheirSubtreeTotals)
{
    CFolderTree tree;
    // With no root begun there is no last index, and summing an empty tree still succeeds.
    EXPECT_EQ(tree.GetLastRootIndex(), -1);
    EXPECT_TRUE(tree.SumAll());

    // BeginRoot opens the next root place, and the AddNode calls after it fill that place.
    tree.BeginRoot();
    // Parents come before their children. "/data/other/lost" has no "/data/other" in the list, so
    // it finds nowhere to hang and its 100 images must not show up in a total.
    const CatalogTreeNode nodes[] = {
        Node("/data/photos", 1, 1),         Node("/data/photos/2019", 2, 2),  Node("/data/photos/2020", 2, 3),
        Node("/data/photos/2019/Trip", 3, 4), Node("/data/other/lost", 3, 100), Node("/data/photos/2020/x", 3, 5),
    };
    // The last two arguments are the depth of the medium's root folder and the greatest depth
    // among its folders, here 1 and 3.
    for (const auto& node : nodes) tree.AddNode(&node, 1, 3);
    // A medium with no folders keeps its (empty) place.
    tree.BeginRoot();
    tree.BeginRoot();
    const CatalogTreeNode lone = Node("/mnt/card", 0, 7);
    tree.AddNode(&lone, 0, 0);
    tree.SumAll();

    // Three roots were begun, so the last index is 2, the empty one in the middle included.
    ASSERT_EQ(tree.GetLastRootIndex(), 2);
    FolderTreeNode* root = tree.GetRoot(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"/data/photos/2019", "/data/photos/2020"}));
    EXPECT_EQ(ChildNames(root->children[0].get()), (std::vector<std::string>{"/data/photos/2019/Trip"}));
    // The folder without a parent in the tree is left out of the totals.
    EXPECT_EQ(root->imageTotal, 1 + 2 + 3 + 4 + 5);
    EXPECT_EQ(root->children[0]->imageTotal, 2 + 4);
    EXPECT_EQ(root->children[1]->imageTotal, 3 + 5);
    // A begun but empty root gives null and a sum of 0. An index past the last root gives null
    // too, so a caller has to check GetRoot before using it.
    EXPECT_EQ(tree.GetRoot(1), nullptr);
    EXPECT_EQ(tree.SumRoot(1), 0);
    EXPECT_EQ(tree.GetRoot(2)->imageTotal, 7);
    EXPECT_EQ(tree.GetRoot(3), nullptr);
}

TEST(FolderTree, ParentPathsMatchWithTrailingSeparatorsAndLetterCase)
{
    struct Case {
        const char* parent;
        const char* child;
        bool attached;
    };
    // "/data/photosX/a" starts with the text "/data/photos", so comparing beginnings alone would
    // attach it wrongly. The directory part has to match as a whole.
    const Case cases[] = {
        {"/", "/photos", true},                   // the file system's root ends in its separator
        {"/media/card/", "/media/card/DCIM", true},
        {"C:\\", "C:\\Bilder", true},
        {"/Data/Photos", "/data/photos/a", true},   // letter case alone does not part them
        {"/data/photos", "/data/photosX/a", false},
        {"/data", "/data/photos/a", false},         // two levels down: no parent at depth + 1
    };
    for (const Case& c : cases) {
        CFolderTree tree;
        tree.BeginRoot();
        // Depth 2 puts the child right below its parent. Only the "/data" case gets 3, which
        // leaves a missing level between the two.
        const int32_t childDepth = std::string(c.child) == "/data/photos/a" && std::string(c.parent) == "/data" ? 3 : 2;
        const CatalogTreeNode parent = Node(c.parent, 1, 0);
        const CatalogTreeNode child = Node(c.child, childDepth, 0);
        tree.AddNode(&parent, 1, childDepth);
        tree.AddNode(&child, 1, childDepth);
        EXPECT_EQ(tree.GetRoot(0)->children.size(), c.attached ? 1u : 0u) << c.parent << " / " << c.child;
    }
}

TEST(FolderTree, AnExactPathWinsOverOneThatDiffersInCase)
{
    CFolderTree tree;
    tree.BeginRoot();
    // "/p/A" comes first, so a search that ignores case and stops at the first hit would hang
    // "/p/a/x" there. It has to end up under "/p/a", the second child.
    const CatalogTreeNode nodes[] = {Node("/p", 1, 0), Node("/p/A", 2, 0), Node("/p/a", 2, 0), Node("/p/a/x", 3, 0)};
    for (const auto& node : nodes) tree.AddNode(&node, 1, 3);
    FolderTreeNode* root = tree.GetRoot(0);
    EXPECT_TRUE(root->children[0]->children.empty());
    ASSERT_EQ(root->children[1]->children.size(), 1u);
}

TEST(FolderTree, ManyMediaAndManySubfoldersAllTakeTheirPlaces)
{
    CFolderTree tree;
    // 300 media with a single folder each take the indexes 0 to 299, and "/big" follows at 300.
    for (int i = 0; i < 300; ++i) {
        tree.BeginRoot();
        const std::string path = "/m" + std::to_string(i);
        const CatalogTreeNode node = Node(path.c_str(), 1, 1);
        tree.AddNode(&node, 1, 1);
    }
    tree.BeginRoot();
    const CatalogTreeNode big = Node("/big", 1, 0);
    tree.AddNode(&big, 1, 2);
    for (int i = 0; i < 300; ++i) {
        const std::string path = "/big/" + std::to_string(i);
        const CatalogTreeNode node = Node(path.c_str(), 2, 1);
        tree.AddNode(&node, 1, 2);
    }
    tree.SumAll();
    EXPECT_EQ(tree.GetLastRootIndex(), 300);
    EXPECT_STREQ(tree.GetRoot(299)->name, "/m299");
    EXPECT_EQ(tree.GetRoot(300)->children.size(), 300u);
    // "/big" has no images of its own, so the total is 300 subfolders with one image each.
    EXPECT_EQ(tree.GetRoot(300)->imageTotal, 300);
}

// --- the view and its frame on a catalogue ---

// Takes the listed bus codes (and their objects) and records them in order.
class BusRecorder : public CRootObject
{
public:
    // Returning true takes the message and with it the object it carries, so this recorder must
    // free or keep that object. With false the message is left to others.
    bool HandleMessage(int32_t code, BusWord a, BusWord, BusWord object) override
    {
        // codes and values grow together, so values[i] is the first argument of codes[i].
        codes.push_back(code);
        values.push_back(int32_t(a));
        if (code == bus::kFilterFolderChosen) {
            auto* range = reinterpret_cast<CInt64Range*>(object);
            // The number is read before the range is deleted. After that only the folder id is
            // left for the tests.
            chosenFolder = range->GetValue();
            delete range;
            return true;
        }
        if ((code == bus::kGridLetGo || code == bus::kStripLetGo) && object) {
            // The deferred message is kept alive because a test plays the other side and sends its
            // reply later. That test then deletes it.
            deferred.push_back(reinterpret_cast<CDeferredMessage*>(object));
            return true;
        }
        return false;
    }
    std::vector<int32_t> codes;
    std::vector<int32_t> values;
    int64_t chosenFolder = -1;
    std::vector<CDeferredMessage*> deferred;
};

class CatalogueTreeView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application gets a bare pointer to the catalogue, so the catalogue is made first and
        // TearDown releases it last, after the frame and the application.
        catalogue = std::make_unique<CMainCatalog>(new CStringObject(env.folder.string().c_str()), false);
        app = std::make_unique<TestApplication>(env.mainWindow, catalogue.get());
    }
    void TearDown() override
    {
        if (g_controler) g_controler->RemoveListener(&bus);
        frame.reset();
        app.reset();
        catalogue.reset();
    }

    // A medium with its root folder and subfolders; each folder gets `files` files.
    MediumKey AddMedium(const std::string& root, const std::vector<std::string>& subfolders, int files = 2)
    {
        DbConnection conn{};
        // All rows of the medium go into one transaction, begun when the connection opens and
        // committed when it closes.
        conn.beginOnOpen = 1;
        conn.commitOnClose = 1;
        EXPECT_EQ(catalogue->OpenConnection(&conn), 0);
        MediumKey medium = catalogue->AddMedium(new CStringObject(root.c_str()), &conn);
        // The root is a folder too and gets files like the others: "/photos" with two subfolders
        // and 2 files each makes 3 folders and 6 files.
        std::vector<std::string> folders{root};
        for (const auto& sub : subfolders) folders.push_back(root + "/" + sub);
        for (const auto& folder : folders) {
            // The depth is the number of slashes: 1 for "/photos", 2 for "/photos/2019". Files are
            // stored one level deeper than their folder.
            const int32_t depth = int32_t(std::count(folder.begin(), folder.end(), '/'));
            FolderKey id = catalogue->AddFolder(medium, depth, new CStringObject(folder.c_str()), &conn);
            for (int i = 0; i < files; ++i) {
                // Zeroed find data is enough, as the test makes no such files on disk.
                WIN32_FIND_DATAA data{};
                bool changed = false, existed = false;
                const std::string file = folder + "/img" + std::to_string(i) + ".jpg";
                catalogue->AddFile(medium, id, new CStringObject(file.c_str()), depth + 1, &data, &conn, &changed,
                                   &existed);
            }
        }
        // Has to follow the last AddFile, so that the stored counts cover every file added above.
        catalogue->UpdateFolderImageCounts(medium, &conn);
        catalogue->CloseConnection(&conn);
        return medium;
    }

    void MakeFrame(int height = 400)
    {
        frame = std::make_unique<USwitchableMainCatalogView>(app.get(), 30000, 0, 0, 300, height);
        frame->SetSize(300, height);
        frame->GetTree()->Invalidate(true);   // the first paint builds the tree
        // bus joins last, so what is sent while the frame is built stays out of its record and a
        // test can compare the whole list of codes after its first click.
        g_controler->AddListener(&bus);
    }

    std::string Scalar(const std::string& sql)
    {
        DbConnection conn{};
        catalogue->OpenConnection(&conn);
        // A query that sets nothing comes back as "-1", which no expected value here equals.
        int64_t value = -1;
        catalogue->QueryInt64(&conn, sql, &value);
        catalogue->CloseConnection(&conn);
        return std::to_string(value);
    }

    // Left click at x on the row index (counted from the first visible row).
    void ClickRow(int32_t row, int32_t x = 100)
    {
        // 10 pixels below the top edge of the row keeps the click off the boundary, where it would
        // hit nothing. The default x of 100 lies right of both the check box and the triangle.
        frame->GetTree()->OnLButtonDown(0, MAKELPARAM(x, row * MainCatalogTreeView::kRowHeight + 10));
        frame->GetTree()->OnLButtonUp();
    }

    uitest::Environment env;
    std::unique_ptr<CMainCatalog> catalogue;
    std::unique_ptr<TestApplication> app;
    std::unique_ptr<USwitchableMainCatalogView> frame;
    BusRecorder bus;
};

TEST_F(CatalogueTreeView, TheTitleKeepsClearOfTheAddMediumButton)
{
    // A column narrow enough that the centred title would reach the "+" button.
    frame = std::make_unique<USwitchableMainCatalogView>(app.get(), 30000, 0, 0, 200, 300);
    frame->CreateTitleBar(true);
    frame->SetSize(200, 300);
    frame->SetTitle(new CStringObject("Catalogue (1095 Images)"), false);
    UImageButton* bar = frame->GetTitleBar();
    UImageButton* add = frame->GetAddMediumButton();
    ASSERT_TRUE(bar && add);
    RECT barRect{}, addRect{};
    GetWindowRect(bar->GetHwnd(), &barRect);
    GetWindowRect(add->GetHwnd(), &addRect);
    // Both rectangles are in screen coordinates. The difference is the button's left edge as the
    // title bar, and so the canvas, counts it.
    const int addLeft = addRect.left - barRect.left;
    // The two checks make sure the button really lies over the right part of the bar. Otherwise
    // the pixel counts below would prove nothing.
    ASSERT_GT(addLeft, 100);
    ASSERT_LT(addLeft, bar->GetWidth());

    TestCanvas canvas(bar->GetWidth(), bar->GetHeight());
    // Only the bar is drawn, not the "+" button, so the sign on that button can't be counted as
    // title text.
    bar->DrawItem(canvas.dc);
    auto text = [&](int from, int to) {
        int n = 0;
        // Counts the pixels close to the light text colour in the columns from up to but not
        // including to.
        for (int y = 0; y < canvas.height; ++y)
            for (int x = from; x < to; ++x) n += ColorDistance(canvas.At(x, y), 0xDCDCDC) < 60;
        return n;
    };
    // Without this an empty bar would pass the check that follows. That one starts 2 pixels left
    // of the button, so the title may not even touch it.
    EXPECT_GT(text(0, addLeft), 20) << "no title drawn";
    EXPECT_EQ(text(addLeft - 2, canvas.width), 0) << "the title runs under the add-medium button";
}

TEST_F(CatalogueTreeView, ALongRootNameEndsAGapBeforeItsCount)
{
    // A root whose path is cut in its middle and a four-digit count: "...photos1000" must not
    // run into "1000".
    AddMedium("/mnt/archive/holidays/family/scans/photos1000", {}, 1000);
    MakeFrame();
    MainCatalogTreeView* tree = frame->GetTree();
    tree->PaintOffscreen();
    ASSERT_EQ(tree->GetRowCount(), 1);
    ASSERT_EQ(tree->GetRow(0)->imageTotal, 1000);
    // A pixel near the top of the row, above the lines scanned for text, serves as the background
    // colour.
    const COLORREF plain = tree->GetOffscreenPixel(60, 1);
    std::vector<bool> inked;
    for (int x = 0; x < tree->GetWidth(); ++x) {
        bool any = false;
        // One differing pixel is enough to make a column inked. The edges of the row are left out
        // so that they don't count as text.
        for (int y = 4; y < MainCatalogTreeView::kRowHeight - 3; ++y)
            any = any || ColorDistance(tree->GetOffscreenPixel(x, y), plain) > 80;
        inked.push_back(any);
    }
    // Between the name's ink and the count's, a blank run wider than any space between letters.
    int last = int(inked.size()) - 1;
    while (last > 0 && !inked[size_t(last)]) --last;
    int widestGap = 0, run = 0, firstInk = -1;
    // Starts at 40 to pass over the check box and the triangle. A blank run counts only once ink
    // follows it: ink, six blank columns, ink gives a gap of 6, while the blanks before the first
    // ink are ignored.
    for (int x = 40; x <= last; ++x) {
        if (inked[size_t(x)]) {
            if (firstInk < 0) firstInk = x;
            if (firstInk >= 0) widestGap = std::max(widestGap, run);
            run = 0;
        } else if (firstInk >= 0) {
            ++run;
        }
    }
    // If only the count were drawn, the ink would span far less than this and the gap would say
    // nothing about the name.
    EXPECT_GT(last - firstInk, 150) << "no name drawn left of the count";
    EXPECT_GE(widestGap, 5) << "the name runs into the count";
}

TEST_F(CatalogueTreeView, AFolderClickSendsTheFolderChoiceInOrder)
{
    AddMedium("/photos", {"2019", "2020"});
    MakeFrame();
    MainCatalogTreeView* tree = frame->GetTree();
    ASSERT_EQ(tree->GetRowCount(), 1);   // collapsed medium root

    ClickRow(0);
    // The whole sequence is compared, so an added, missing or reordered message fails. The filter
    // choice, whose object gives chosenFolder, is part of it.
    EXPECT_EQ(bus.codes, (std::vector<int32_t>{177, 258, 279, 154, 178, 251}));
    // The third value belongs to code 279, which carries 0 for a folder choice.
    EXPECT_EQ(bus.values[2], 0);
    EXPECT_EQ(std::to_string(bus.chosenFolder), Scalar("select id from folder where foldername='/photos'"));
    EXPECT_EQ(tree->GetSelectedNode(), tree->GetRow(0));
    // The row is still collapsed, yet its total covers the subfolders: three folders with 2 files
    // each.
    EXPECT_EQ(tree->GetRow(0)->imageTotal, 6);

    // Clicking exactly on a row boundary, or with Ctrl held, hits nothing.
    bus.codes.clear();
    // y is exactly one row height, the line between the first and the second row.
    frame->GetTree()->OnLButtonDown(0, MAKELPARAM(100, MainCatalogTreeView::kRowHeight));
    EXPECT_TRUE(bus.codes.empty());
    // Message 176 clears the selection.
    g_controler->Send(bus::kClearTreeSelection, 0, 0, 0);
    EXPECT_EQ(tree->GetSelectedNode(), nullptr);
}

TEST_F(CatalogueTreeView, TheExpandedStateLivesInTheCatalogueAndSurvivesARestart)
{
    AddMedium("/photos", {"2019", "2020"});
    MakeFrame();
    MainCatalogTreeView* tree = frame->GetTree();
    // The position comes from the row itself, and the click goes 2 pixels further right to land
    // inside the triangle.
    const int32_t triangle = tree->GetRow(0)->triangleX;
    EXPECT_EQ(triangle, 23);

    bus.codes.clear();
    ClickRow(0, triangle + 2);   // a top row's triangle toggles without a folder choice
    EXPECT_TRUE(bus.codes.empty());
    // The toggle changes the rows that are to be shown, and painting brings the row list up to
    // date before it is counted.
    tree->PaintOffscreen();
    EXPECT_EQ(tree->GetRowCount(), 3);
    EXPECT_EQ(Scalar("select aufgeklappt from folder where foldername='/photos'"), "1");

    // A new frame (as after a restart) reads the state back.
    g_controler->RemoveListener(&bus);
    frame.reset();
    MakeFrame();
    EXPECT_EQ(frame->GetTree()->GetRowCount(), 3);
    EXPECT_STREQ(frame->GetTree()->GetRow(1)->name, "/photos/2019");
}

TEST_F(CatalogueTreeView, ColoursAndTheMediumCheckBoxChangeTheCatalogue)
{
    const MediumKey medium = AddMedium("/photos", {});
    MakeFrame();
    FolderTreeNode* row = frame->GetTree()->GetRow(0);
    ASSERT_NE(row, nullptr);

    frame->SetFolderColour(row, 0);   // black: 0 would mean "no colour"
    EXPECT_EQ(row->color, 0x010101);
    EXPECT_EQ(Scalar("select color from folder where foldername='/photos'"), std::to_string(0x010101));
    frame->SetFolderColour(row, 0x3366CC);
    EXPECT_EQ(Scalar("select color from folder where foldername='/photos'"), std::to_string(0x3366CC));
    // Menu item 1412 takes the colour away. It stores the 0 that SetFolderColour avoids for black.
    frame->RunMenuItem(1412, row);
    EXPECT_EQ(Scalar("select color from folder where foldername='/photos'"), "0");

    // The test doesn't assume how a new medium starts out. It only needs the stored value to
    // differ after the click.
    const std::string before = Scalar("select aktiviert from medien where id=" + std::to_string(medium));
    ClickRow(0, 5);   // the check box
    EXPECT_NE(Scalar("select aktiviert from medien where id=" + std::to_string(medium)), before);
}

TEST_F(CatalogueTreeView, DeletingAMediumWaitsForGridAndStripThenRemovesItsRows)
{
    const MediumKey gone = AddMedium("/photos", {"a"});
    AddMedium("/zeta", {});
    MakeFrame();
    ASSERT_EQ(frame->GetTree()->GetRowCount(), 2);

    // Starts in the middle of the exchange, as if the grid had already let go of the medium. The
    // frame must then ask the strip before it deletes anything.
    frame->HandleMessage(bus::kGridLetGoReply, 0, 0, reinterpret_cast<BusWord>(new CInt64Range(gone)));
    ASSERT_EQ(bus.deferred.size(), 1u);   // the strip is asked to let go
    CDeferredMessage* reply = bus.deferred[0];
    EXPECT_EQ(reply->GetCode(), 151);
    // Two folders with 2 files each, all still there while the strip hasn't answered.
    EXPECT_EQ(Scalar("select count(*) from files where medien_id=" + std::to_string(gone)), "4");

    bus.codes.clear();
    bus.values.clear();
    // The test answers for the strip by sending back the code and the object that the deferred
    // message carries. It deletes only the message afterwards, not the object.
    frame->HandleMessage(reply->GetCode(), 0, 0, reinterpret_cast<BusWord>(reply->GetObject()));
    delete reply;
    EXPECT_EQ(Scalar("select count(*) from files where medien_id=" + std::to_string(gone)), "0");
    EXPECT_EQ(Scalar("select count(*) from folder where medien_id=" + std::to_string(gone)), "0");
    EXPECT_EQ(Scalar("select count(*) from medien where id=" + std::to_string(gone)), "0");
    // 176 is the tree's own (it clears its selection and takes the message).
    EXPECT_EQ(bus.codes, (std::vector<int32_t>{223, 261, 259, 177, 279, 154, 253}));
    // The fifth value belongs to 279 again. Here it is -1, where a folder click sends 0.
    EXPECT_EQ(bus.values[4], -1);
    EXPECT_EQ(frame->GetTree()->GetRowCount(), 1);
    EXPECT_EQ(frame->GetTree()->GetSelectedNode(), nullptr);
    // Only "/zeta" is left, one folder with 2 files, and UpdateTitle returns that number of
    // images.
    EXPECT_EQ(frame->UpdateTitle(), 2);
}

TEST_F(CatalogueTreeView, ThreeHundredMediaLoadAndScroll)
{
    DbConnection conn{};
    conn.beginOnOpen = 1;
    conn.commitOnClose = 1;
    ASSERT_EQ(catalogue->OpenConnection(&conn), 0);
    for (int i = 0; i < 300; ++i) {
        char root[32];
        // The number is padded to three digits, so order by name and order by number agree and row
        // 299 is "/m299".
        std::snprintf(root, sizeof root, "/m%03d", i);
        MediumKey medium = catalogue->AddMedium(new CStringObject(root), &conn);
        catalogue->AddFolder(medium, 1, new CStringObject(root), &conn);
    }
    catalogue->CloseConnection(&conn);
    // The frame is far too low for 300 rows, so there is something to scroll.
    MakeFrame(200);
    MainCatalogTreeView* tree = frame->GetTree();
    EXPECT_EQ(tree->GetRowCount(), 300);
    EXPECT_STREQ(tree->GetRow(299)->name, "/m299");
    frame->HandleMessage(16, 0, 295, 0);   // the scroll bar's new position
    EXPECT_EQ(tree->GetFirstVisibleRow(), 295);
    bus.codes.clear();
    // Row 0 means the first visible row. After scrolling to 295 the click must choose "/m295" and
    // not "/m000".
    ClickRow(0);
    EXPECT_EQ(bus.chosenFolder, std::stoll(Scalar("select id from folder where foldername='/m295'")));
}

}  // namespace

namespace {
// The menu hook receives nothing but the menu, so what it finds has to be left in a global. A test
// clears it before each menu.
std::vector<std::string> g_offered;
UINT KeepItemsAndDismiss(HMENU menu)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[1024] = {};
        // Set up afresh for each item, because GetMenuItemInfoA writes the text length back into
        // cch and would otherwise shrink the room for the next item.
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_TYPE;
        info.dwTypeData = text;
        info.cch = sizeof text;
        // TRUE makes the number a position instead of a command id.
        GetMenuItemInfoA(menu, UINT(i), TRUE, &info);
        g_offered.push_back(text);
    }
    // 0 stands for no choice, so the menu closes without running an item.
    return 0;
}
}  // namespace

// A medium's menu begins with its removal from the catalogue, worded for a medium in both
// languages: nothing in the tree's menus speaks of a virtual folder.
TEST_F(CatalogueTreeView, AMediumsMenuOffersItsRemovalAndNothingOfAVirtualFolder)
{
    AddMedium("/photos", {"2019"});
    MakeFrame();
    FolderTreeNode* root = frame->GetTree()->GetRow(0);
    ASSERT_NE(root, nullptr);
    // A value other than 0 marks the row as the root of a medium, and the menu under test is the
    // one for such a row.
    ASSERT_NE(root->mediumRoot, 0);
    const struct {
        const char* language;
        const char* first;
        const char* foreign;
    } cases[] = {{"en", "Remove /photos", "virtual"}, {"de", "/photos entfernen", "virtuell"}};
    platform::SetMenuAnswer(&KeepItemsAndDismiss);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // The language has to be selected before the menu opens, since the items are read as they
        // are when it is shown.
        EXPECT_TRUE(g_languageStore->SelectLanguageByKey(c.language));
        g_offered.clear();
        // Message 1 with the id next to the frame's own and the row as its object opens the menu.
        // The hook answers it at once.
        EXPECT_TRUE(frame->HandleMessage(1, frame->GetId() + 1, 0, reinterpret_cast<BusWord>(root)));
        ASSERT_FALSE(g_offered.empty()) << "no menu was shown";
        EXPECT_EQ(g_offered.front(), c.first);
        for (const std::string& item : g_offered) EXPECT_EQ(item.find(c.foreign), std::string::npos) << item;
    }
    // The hook and the language are global, so both are put back for the tests that follow.
    platform::SetMenuAnswer(nullptr);
    g_languageStore->SelectLanguageByKey("en");
}

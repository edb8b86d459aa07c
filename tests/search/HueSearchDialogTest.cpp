// The hue search dialog on the offscreen platform: the first search stores the features of
// every large enough thumbnail and shows the pictures of the reference's colour layout; a
// second search skips the feature pass; take-over hands a copy to the search result view and
// closes; the tolerance survives a restart.
#include "ui/UiTestEnv.h"
#include "core/BusCodes.h"

#include "catalogue/CMainCatalog.h"
#include "ui/host/CImportHost.h"
#include "core/CPrefsStore.h"
#include "core/CPtrList.h"
#include "imaging/CImageRecord.h"
#include "search/UDialogStartHueSort.h"
#include "search/support/VisualSortTestSupport.h"
#include "ui/UScrollBar.h"
#include "ui/USlider.h"
#include "ui_catalogue/UMultiImageView.h"

#include "views/browse/grid/CPictureList.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using uitest::Click;
using uitest::Environment;
using uitest::Script;

namespace {

// Supplies the dialog with the fixture's catalogue, which it does not own, and with no file type
// registry.
class Host : public CImportHost
{
public:
    explicit Host(CMainCatalog* catalog) : catalog(catalog) {}
    CMainCatalog* GetCatalogue() override { return catalog; }
    CFileTypeRegistry* GetFileTypeRegistry() override { return nullptr; }
    CMainCatalog* catalog;
};

// Takes the result list as the search result view does and records the take-over's order.
class ResultView : public CRootObject
{
public:
    // The list arrives as a raw pointer in a message and belongs to this view from then on.
    ~ResultView() override { delete list; }
    bool HandleMessage(int32_t code, BusWord a, BusWord b, BusWord c) override
    {
        // Other messages on the bus are declined and not recorded, so the codes vector holds just
        // the take-over sequence.
        if (code != 126 && code != 190 && code != 37)
            return false;
        codes.push_back(code);
        if (code == bus::kViewMode)
            EXPECT_TRUE(a == 1 && b == 1 && int32_t(c) == -1);
        if (code == bus::kSearchResults) {
            // A second result replaces the first, which has to be freed here because no one else
            // holds it.
            delete list;
            list = reinterpret_cast<CPictureList*>(c);
        }
        return true;
    }
    std::vector<int32_t> codes;
    CPictureList* list = nullptr;
};

// A set leaves out order and duplicates, so only membership is compared. A null list gives an
// empty set.
std::set<std::string> Names(CPictureList* list)
{
    std::set<std::string> names;
    for (int32_t i = 0; list && i < list->Count(); ++i)
        names.insert(list->At(i)->filename);
    return names;
}

// The same for the untyped list of the result grid; the cast is valid only while its elements are
// CImageRecord objects.
std::set<std::string> Names(CPtrList* list)
{
    std::set<std::string> names;
    for (int32_t i = 0; list && i < list->Count(); ++i)
        names.insert(static_cast<CImageRecord*>(list->GetAt(i))->filename);
    return names;
}

}  // namespace

// Each test gets its own catalogue in the environment's folder, with one medium and one folder to
// hang pictures on. The connection needs its collector before it is opened, and is closed before
// the collector is deleted.
class HueSearchDialogTest : public ::testing::Test
{
protected:
    HueSearchDialogTest()
    {
        catalog = std::make_unique<CMainCatalog>(new CStringObject(env.folder.string().c_str()), false);
        conn.collector = new CRowCollector(&conn);
        catalog->OpenConnection(&conn);
        medium = catalog->AddMedium(new CStringObject("/media/a"), &conn);
        folder = catalog->AddFolder(medium, 1, new CStringObject("/media/a/f"), &conn);
    }
    ~HueSearchDialogTest() override
    {
        catalog->CloseConnection(&conn);
        delete conn.collector;
    }

    // Creates the file entry first, because the thumbnail is stored under the id it returns. The
    // thumbnail is a square JPEG in one colour; its side decides whether the search finds it large
    // enough.
    FileKey AddPicture(const std::string& name, int32_t side, uint8_t r, uint8_t g, uint8_t b)
    {
        bool changed = false, existed = false;
        const FileKey id = catalog->AddFile(medium, folder, new CStringObject(name.c_str()), 1, nullptr, &conn,
                                            &changed, &existed);
        const auto jpeg = visualsorttest::UniformJpeg(side, side, r, g, b);
        catalog->StoreThumbnail(id, &conn, jpeg.data(), int32_t(jpeg.size()), side, side, 0, 100);
        return id;
    }

    // Gives the first column of the last row as text, or an empty string when the statement yields
    // no row.
    std::string Count(const char* sql)
    {
        std::string value;
        catalog->ForEachRow(sql, {}, &conn, [&](const SqlRowView& row) { value = row.Text(0); });
        return value;
    }

    // Runs the dialog modally while the script drives it. The dialog must be the current one,
    // listen on the bus and have its preferences before Run. A step that returns false is tried
    // again later, which lets steps wait for the search.
    INT_PTR RunDialog(UDialogStartHueSort* dialog, std::deque<std::function<bool()>> steps)
    {
        UDialog::SetCurrentDialog(dialog);
        g_controler->AddListener(dialog);
        dialog->SetPrefs(env.prefs.get());
        // Holds back the caller's steps until the window exists, since they look up its controls.
        steps.push_front([dialog] { return dialog->GetHwnd() != nullptr; });
        Script script(std::move(steps));
        const INT_PTR result = dialog->Run(2000, true);
        // The bus keeps a raw pointer, so the dialog is taken off before the caller destroys it.
        g_controler->RemoveListener(dialog);
        return result;
    }

    // One bus tick: the progress timer and one posted message.
    static void Pump()
    {
        if (g_controler->HasTimerClients())
            g_controler->TickTimerClients();
        // One message per call keeps the steps short; a search advances over repeated polls.
        if (g_controler->HasPending())
            g_controler->DispatchOne();
    }

    // Declared first and so destroyed last, after the catalogue that lives in its folder.
    Environment env;
    std::unique_ptr<CMainCatalog> catalog;
    DbConnection conn{};
    MediumKey medium = 0;
    FolderKey folder = 0;
};

TEST_F(HueSearchDialogTest, SearchesStoresFeaturesAndHandsTheResultOver)
{
    // The twin has the colour of the reference at another size. The blue picture has the same
    // brightness of 220 but hue 240 instead of 0, so only hue can exclude it. The tiny one matches
    // in colour and drops out by size alone.
    const FileKey ref = AddPicture("/media/a/f/ref.jpg", 30, 220, 30, 30);
    AddPicture("/media/a/f/twin.jpg", 24, 220, 30, 30);
    AddPicture("/media/a/f/blue.jpg", 30, 30, 30, 220);
    AddPicture("/media/a/f/tiny.jpg", 15, 220, 30, 30);
    // 10 differs from the default of 50, so the slider check proves that the stored value was
    // read.
    env.prefs->SetInt("dialogstarthuesort.accuracy", 10, 50);

    Host host(catalog.get());
    ResultView resultView;
    g_controler->AddListener(&resultView);
    auto dialog = std::make_unique<UDialogStartHueSort>(&host, nullptr, env.mainWindow);
    dialog->SetReference(ref);
    std::set<std::string> firstResult;
    bool secondSearchOnly = false;
    const INT_PTR result = RunDialog(
        dialog.get(),
        {[&] {
             EXPECT_EQ(10, dialog->GetSlider()->GetValue());
             Click(GetDlgItem(dialog->GetHwnd(), UDialogStartHueSort::kStart));
             EXPECT_EQ(UDialogStartHueSort::kFeaturesThenSearch, dialog->GetMode());
             return true;
         },
         [&] {
             Pump();
             if (dialog->IsRunning())
                 return false;
             // Kept as names, because the comparison happens after the dialog has closed.
             firstResult = Names(dialog->GetResultGrid()->GetList());
             Click(GetDlgItem(dialog->GetHwnd(), UDialogStartHueSort::kStart));
             // The mode is read directly after the click: by now the features are stored and the
             // feature pass is left out.
             secondSearchOnly = dialog->GetMode() == UDialogStartHueSort::kSearchOnly;
             return true;
         },
         [&] {
             Pump();
             if (dialog->IsRunning())
                 return false;
             // Changed only after the search, so it does not affect the result but is the value
             // that must be stored on closing.
             dialog->GetSlider()->SetValue(100);
             Click(GetDlgItem(dialog->GetHwnd(), UDialogStartHueSort::kTakeOver));
             return true;
         }});
    // The view is a local object and must leave the bus before the function ends.
    g_controler->RemoveListener(&resultView);

    EXPECT_EQ(0, result);
    EXPECT_EQ((std::set<std::string>{"/media/a/f/ref.jpg", "/media/a/f/twin.jpg"}), firstResult);
    EXPECT_TRUE(secondSearchOnly);
    EXPECT_EQ("3", Count("select count(*) from huesort"));   // the 15 x 15 thumbnail has none
    // The receiver depends on this order, not only on the three codes being present.
    EXPECT_EQ((std::vector<int32_t>{126, 190, 37}), resultView.codes);
    ASSERT_NE(nullptr, resultView.list);
    // The dialog's own run is over here, so the names are read from the list the view now owns.
    EXPECT_EQ(firstResult, Names(resultView.list));
    for (int32_t i = 0; i < resultView.list->Count(); ++i) {
        auto* record = resultView.list->At(i);
        EXPECT_EQ(0, record->marked);
        EXPECT_EQ(nullptr, record->pixels);
        // The features travel with the copied records: the red pictures have a brightness near
        // 220.
        EXPECT_GT(record->brightness[0], 100);
    }
    // The full 100 is stored; the limit applies when a dialog opens, as the next test shows.
    EXPECT_EQ(100, env.prefs->GetInt("dialogstarthuesort.accuracy", 50));
}

TEST_F(HueSearchDialogTest, StoredAccuracyOpensClampedAndEmptyTakeOverSendsNothing)
{
    env.prefs->SetInt("dialogstarthuesort.accuracy", 100, 50);
    // Makes the value come from storage. RunDialog asks for the preferences afterwards and so
    // passes on the reopened ones.
    env.ReopenPrefs();
    Host host(catalog.get());
    ResultView resultView;
    g_controler->AddListener(&resultView);
    auto dialog = std::make_unique<UDialogStartHueSort>(&host, nullptr, env.mainWindow);
    int32_t opened = -1;
    RunDialog(dialog.get(), {[&] {
                  opened = dialog->GetSlider()->GetValue();
                  // No search has run, so there is no result to send.
                  Click(GetDlgItem(dialog->GetHwnd(), UDialogStartHueSort::kTakeOver));
                  return true;
              }});
    g_controler->RemoveListener(&resultView);
    EXPECT_EQ(99, opened);
    EXPECT_TRUE(resultView.codes.empty());
}

// The batch dialogs over a real catalogue and real picture files: making thumbnails again,
// creating and deleting stored previews (twice, stopped), copying into a virtual folder with
// and without skipping, and moving files into the desktop trash.
#include "export/support/ExportFixture.h"

#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CPrefsStore.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "export/dialogs/CBatchImageEncoder.h"
#include "export/dialogs/UDialogAssignImagesToPattern.h"
#include "export/dialogs/UDialogCopyToVirtFolder.h"
#include "export/dialogs/UDialogCreatePreviewImages.h"
#include "export/dialogs/UDialogCreateThumbnails.h"
#include "export/dialogs/UDialogDeleteFiles.h"
#include "imaging/CImageRecord.h"
#include "patterns/CCategoryDatabase.h"
#include "patterns/CCategorySample.h"
#include "views/browse/tree/FolderTreeNode.h"
#include "ui/CDibBitmap.h"
#include "ui/UCheckBox.h"
#include "ui/UChoiceBox.h"
#include "ui/UControlHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

using uitest::Click;
using uitest::Script;
namespace fs = std::filesystem;

namespace
{
std::string Scalar(CMainCatalog& catalog, DbConnection* conn, const std::string& sql)
{
    if (catalog.Query(sql, {}, conn) != 0 || catalog.RowCount(conn) < 1)
        return {};
    return catalog.NextRow(true, conn)->Text(0);
}

std::string Photo() { return MakePicture("batch-1600x1200.jpg", "-size 1600x1200 gradient:red-blue -quality 90"); }
}  // namespace

class BatchImageDialogsTest : public ExportTest
{
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        CScopedConnection conn(catalog.get(), true);
        medium = catalog->AddMedium(new CStringObject(scratch.c_str()), conn.get());
        folder = catalog->AddFolder(medium, 1, new CStringObject(Folder("pics").c_str()), conn.get());
    }

    // A catalogue file with a copy of the photo (or of the given file) in the pictures folder.
    int64_t AddPicture(const std::string& name, const std::string& source = "")
    {
        const std::string path = scratch.string() + "/pics/" + name;
        fs::copy_file(source.empty() ? Photo() : source, path, fs::copy_options::overwrite_existing);
        CScopedConnection conn(catalog.get(), true);
        WIN32_FIND_DATAA data{};
        bool changed = false, existed = false;
        return catalog->AddFile(medium, folder, new CStringObject(path.c_str()), 1, &data, conn.get(), &changed,
                                &existed);
    }

    CImageRecord* Record(const std::string& name, int64_t id, int32_t kind = 0)
    {
        auto* r = new CImageRecord();
        std::snprintf(r->filename, sizeof r->filename, "%s/pics/%s", scratch.c_str(), name.c_str());
        r->fileId = kind == 0 ? id : 0;
        r->folderId = kind == 0 ? folder : id;
        r->sourceKind = kind;
        return r;
    }

    std::string Query(const std::string& sql)
    {
        CScopedConnection conn(catalog.get(), true);
        return Scalar(*catalog, conn.get(), sql);
    }

    // Runs the dialog modally: start (or the given button), then `during` once, then pumps
    // the bus until the run has ended. A run that did everything closes the dialog itself; one
    // that stays open (stopped or with failures, its end line kept in `endLine`) gets `after`
    // and is then closed; the result is the last run's.
    int32_t Run(UBatchDialog* dialog, int32_t button, std::function<void()> during = {},
                std::function<void()> after = {}, std::function<void()> before = {})
    {
        UDialog::SetCurrentDialog(dialog);
        g_controler->AddListener(dialog);
        dialog->SetPrefs(env.prefs.get());
        bool ended = false;
        int32_t idleTicks = 0;
        Script script({[dialog] { return dialog->GetHwnd() != nullptr; },
                       [dialog, button, during, before] {
                           if (before)
                               before();
                           Click(GetDlgItem(dialog->GetHwnd(), button));
                           if (during)
                               during();
                           return true;
                       },
                       [&] {
                           Pump();
                           if (dialog->IsRunning())
                               return false;
                           ended = true;
                           endLine = dialog->GetStatusText();
                           return true;
                       },
                       [&] {
                           // A dialog that closes itself has left the loop before 20 ticks.
                           Pump();
                           if (++idleTicks < 20)
                               return false;
                           if (after)
                               after();
                           dialog->Close(-1);
                           return true;
                       },
                       [] {
                           Pump();
                           return false;
                       }});
        closedItself = dialog->Run(2000, true) != -1;
        g_controler->RemoveListener(dialog);
        EXPECT_TRUE(ended);
        return dialog->GetLastResult();
    }
    bool closedItself = false;
    std::string endLine;
    static void Pump()
    {
        if (g_controler->HasTimerClients())
            g_controler->TickTimerClients();
        while (g_controler->HasPending())
            g_controler->DispatchOne();
    }

    int64_t medium = 0;
    int64_t folder = 0;
};

TEST_F(BatchImageDialogsTest, ThumbnailsAreMadeAgainFromTheFiles)
{
    const int64_t a = AddPicture("a.jpg");
    const int64_t b = AddPicture("b.jpg", Undecodable("b.jpg"));
    int64_t virtualFolder = 0, virtualImage = 0;
    {
        CScopedConnection conn(catalog.get(), true);
        catalog->AddVirtualFolder(conn.get(), new CStringObject("trips"));
        virtualFolder = std::stoll(Scalar(*catalog, conn.get(), "select id from vfolder"));
        const uint8_t tiny[] = {1, 2, 3};
        virtualImage = catalog->AddVirtualImageWithThumbnail(conn.get(), virtualFolder,
                                                             new CStringObject((scratch / "pics/a.jpg").c_str()), 1,
                                                             1, 0, tiny, 3);
        catalog->StoreThumbnail(b, conn.get(), tiny, 3, 1, 1, 0, 55);
    }
    // The opening grid's own record of a.jpg holds a decoded thumbnail.
    CImageRecord own;
    own.bitmap = new CDibBitmap(4, 4, false);
    auto* list = new CPtrList(false);
    list->Add(Record("a.jpg", a));
    list->Add(Record("b.jpg", b));
    list->Add(Record("a.jpg", virtualImage, 1));
    static_cast<CImageRecord*>(list->GetAt(0))->sourceItem = &own;

    auto dialog = std::make_unique<UDialogCreateThumbnails>(this, nullptr, env.mainWindow);
    dialog->SetImageList(list, 1, 0);
    std::string title;
    EXPECT_EQ(2, Run(dialog.get(), UDialogCreateThumbnails::kStart, [&] { title = dialog->GetTitleText(); }));
    EXPECT_FALSE(closedItself) << "a file failed: it stays open with its end line";
    EXPECT_EQ("2 of 3 thumbnails made", endLine);
    EXPECT_EQ(1, dialog->GetFailureCount());
    EXPECT_NE(std::string::npos, title.find("(3)"));
    EXPECT_EQ(nullptr, own.bitmap);   // the grid decodes it again
    // 1600 x 1200 fits 128 x 96; the quality column says 80 whatever the encoder used.
    EXPECT_EQ("128|96|80", Query("select breite||'|'||hoehe||'|'||quality from files where id=" + std::to_string(a)));
    // A file that cannot be read keeps its stored thumbnail.
    EXPECT_EQ("1|1|55", Query("select breite||'|'||hoehe||'|'||quality from files where id=" + std::to_string(b)));
    // The virtual image got its own new thumbnail.
    EXPECT_GT(std::stoi(Query("select length(imagedata) from vfolderdata where id=" + std::to_string(virtualImage))),
              100);

    // One image: the title has no count.
    auto one = std::make_unique<UDialogCreateThumbnails>(this, nullptr, env.mainWindow);
    auto* single = new CPtrList(false);
    single->Add(Record("a.jpg", a));
    one->SetImageList(single, 1, 0);
    EXPECT_EQ(1, Run(one.get(), UDialogCreateThumbnails::kStart, [&] { title = one->GetTitleText(); }));
    EXPECT_EQ(std::string::npos, title.find('('));
    EXPECT_TRUE(closedItself) << "everything done: it closes itself";
}

TEST_F(BatchImageDialogsTest, PreviewsAreCreatedOnceDeletedAndStoppedRunsKeepTheirWork)
{
    std::vector<int64_t> files;
    for (int i = 0; i < 12; ++i)
        files.push_back(AddPicture("p" + std::to_string(i) + ".jpg"));
    AddPicture("broken.jpg", Undecodable("broken.jpg"));
    FolderTreeNode node;
    std::snprintf(node.name, sizeof node.name, "pics");
    node.folderId = folder;
    node.imageTotal = 13;
    auto previews = [&] { return std::stoi(Query("select count(*) from previewimage")); };
    auto run = [&](int32_t button, std::function<void()> during = {}) {
        auto dialog = std::make_unique<UDialogCreatePreviewImages>(this, nullptr, env.mainWindow);
        dialog->SetFolder(&node, 0, 0);
        return Run(dialog.get(), button, during);
    };

    // A stop right after the start: what was stored stays, the rest is made by the next run.
    int32_t stoppedAt = 0;
    {
        auto dialog = std::make_unique<UDialogCreatePreviewImages>(this, nullptr, env.mainWindow);
        dialog->SetFolder(&node, 0, 0);
        bool stayedOpen = false;
        Run(dialog.get(), UDialogCreatePreviewImages::kCreate,
            [&] { Click(GetDlgItem(dialog->GetHwnd(), UDialogCreatePreviewImages::kClose)); },
            [&] { stayedOpen = IsWindow(dialog->GetHwnd()); });
        stoppedAt = dialog->GetLastResult();
        EXPECT_TRUE(stayedOpen);
        EXPECT_LT(stoppedAt, 12);
        EXPECT_EQ(stoppedAt, previews());
        EXPECT_EQ("Stopped: " + std::to_string(stoppedAt) + " of 13 previews made", endLine);
    }
    // The broken file fails in every run: the dialog stays open and says what was made.
    EXPECT_EQ(12 - stoppedAt, run(UDialogCreatePreviewImages::kCreate));
    EXPECT_FALSE(closedItself);
    EXPECT_EQ(12, previews());
    EXPECT_EQ(std::to_string(12 - stoppedAt) + " of 13 previews made", endLine);
    // Stored at 1024 x 768 (the photo is 1600 x 1200) with the quality of the default level.
    EXPECT_EQ("1024|768|90", Query("select breite||'|'||hoehe||'|'||quality from previewimage limit 1"));
    EXPECT_EQ(0, run(UDialogCreatePreviewImages::kCreate));   // nothing new the second time
    EXPECT_FALSE(closedItself);
    EXPECT_EQ("0 of 13 previews made", endLine);
    EXPECT_EQ(12, previews());

    EXPECT_EQ(13, run(UDialogCreatePreviewImages::kDelete));
    EXPECT_TRUE(closedItself) << "every preview deleted: it closes itself";
    EXPECT_EQ(0, previews());
    EXPECT_EQ(12, run(UDialogCreatePreviewImages::kCreate));
    EXPECT_FALSE(closedItself);

    // Once the broken file is a photo too, the run does everything and closes the dialog.
    AddPicture("broken.jpg");
    EXPECT_EQ(1, run(UDialogCreatePreviewImages::kCreate));
    EXPECT_TRUE(closedItself);
    EXPECT_EQ(13, previews());
}

TEST_F(BatchImageDialogsTest, CopyToVirtualFolderWithoutAFolderSaysSoBelowTheSkipChoice)
{
    // Without a virtual folder the end line says why nothing can be copied, on two lines whole:
    // the skip choice's label above it covers none of its first line.
    const int64_t a = AddPicture("a.jpg");
    auto dialog = std::make_unique<UDialogCopyToVirtFolder>(this, nullptr, env.mainWindow);
    auto* list = new CPtrList(false);
    list->Add(Record("a.jpg", a));
    dialog->SetImageList(list, 0, 0);
    std::string reason;
    RECT skip{}, status{};
    UDialog::SetCurrentDialog(dialog.get());
    dialog->SetPrefs(env.prefs.get());
    Script script({[&] { return dialog->GetHwnd() != nullptr; },
                   [&] {
                       reason = dialog->GetStatusText();
                       GetWindowRect(GetDlgItem(dialog->GetHwnd(), UDialogCopyToVirtFolder::kSkipLabel), &skip);
                       GetWindowRect(GetDlgItem(dialog->GetHwnd(), UDialogCopyToVirtFolder::kStatus), &status);
                       Click(GetDlgItem(dialog->GetHwnd(), UDialogCopyToVirtFolder::kClose));
                       return true;
                   },
                   [] {
                       Pump();
                       return false;
                   }});
    dialog->Run(2000, true);
    EXPECT_EQ(reason, ui::LanguageText(1759));
    EXPECT_GT(skip.bottom, skip.top);
    EXPECT_GE(status.top, skip.bottom) << "the skip choice's label covers the top of the end line";
}

TEST_F(BatchImageDialogsTest, CopyToVirtualFolderSkipsWhatTheFolderHolds)
{
    const int64_t a = AddPicture("a.jpg");
    const int64_t b = AddPicture("b.jpg");
    {
        CScopedConnection conn(catalog.get(), true);
        catalog->AddVirtualFolder(conn.get(), new CStringObject("alpha"));
        catalog->AddVirtualFolder(conn.get(), new CStringObject("beta"));
        const uint8_t bytes[] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12};
        catalog->StorePreview(a, conn.get(), bytes, sizeof bytes, 640, 480, 0, 75, new CStringObject("a.jpg"));
        catalog->SetImageRotation(conn.get(), a, 3, false);
    }
    env.prefs->SetInt(UDialogCopyToVirtFolder::kLastSelectedKey, 7, 0);   // beyond the last folder
    auto copy = [&](bool skip, std::string* caption = nullptr) {
        auto dialog = std::make_unique<UDialogCopyToVirtFolder>(this, nullptr, env.mainWindow);
        auto* list = new CPtrList(false);
        list->Add(Record("a.jpg", a));
        if (!caption)
            list->Add(Record("b.jpg", b));
        static_cast<CImageRecord*>(list->GetAt(0))->rating = 4;
        dialog->SetImageList(list, 0, 0);
        return Run(
            dialog.get(), UDialogCopyToVirtFolder::kStart, {}, {}, [&] {
                if (caption)
                    *caption = dialog->GetStartText();
                if (!skip)
                    dialog->GetSkipBox()->SetChecked(false);
            });
    };
    // Not started: the remembered index was lowered to the last folder ("beta") and kept.
    EXPECT_EQ(2, copy(true));
    EXPECT_TRUE(closedItself) << "both copied: it closes itself";
    const std::string beta = Query("select id from vfolder where foldername='beta'");
    EXPECT_EQ("2", Query("select count(*) from vfolderdata where vfolder_id=" + beta));
    EXPECT_EQ(1, env.prefs->GetInt(UDialogCopyToVirtFolder::kLastSelectedKey, -1));
    // The copy of a.jpg carries its preview, rotation and rating.
    const std::string copyOfA = Query("select id from vfolderdata where filename like '%a.jpg'");
    {
        CScopedConnection conn(catalog.get(), true);
        int32_t size = 0, w = 0, h = 0, mode = 0;
        std::unique_ptr<uint8_t[]> preview(
            catalog->LoadVirtualPreview(std::stoll(copyOfA), conn.get(), &size, &w, &h, &mode, nullptr));
        EXPECT_EQ(12, size);
        EXPECT_EQ(3, catalog->GetImageRotation(conn.get(), std::stoll(copyOfA), true));
    }

    EXPECT_EQ(0, copy(true));   // skip: nothing added the second time, and nothing failed
    EXPECT_TRUE(closedItself);
    EXPECT_EQ("2", Query("select count(*) from vfolderdata where vfolder_id=" + beta));
    EXPECT_EQ(2, copy(false));   // not skipping: new entries
    EXPECT_EQ("4", Query("select count(*) from vfolderdata where vfolder_id=" + beta));

    // An entry the catalogue refuses: the dialog stays open and says how many went in.
    Query("create trigger refuse before insert on vfolderdata when new.filename like '%b.jpg' "
          "begin select raise(abort, 'refused'); end");
    EXPECT_EQ(1, copy(false));
    EXPECT_FALSE(closedItself);
    EXPECT_EQ("1 of 2 pictures copied into the virtual folder", endLine);
    EXPECT_EQ("5", Query("select count(*) from vfolderdata where vfolder_id=" + beta));
    Query("drop trigger refuse");

    std::string caption;
    copy(true, &caption);
    EXPECT_NE(std::string::npos, caption.find("(1 "));
}

TEST_F(BatchImageDialogsTest, DeletedFilesGoToTheTrashEmptyAndMissingOnesStay)
{
    const std::string trashHome = Folder("data");
    setenv("XDG_DATA_HOME", trashHome.c_str(), 1);
    const int64_t a = AddPicture("a.jpg");
    const std::string empty = scratch.string() + "/pics/empty.jpg";
    std::ofstream(empty).close();
    auto* list = new CPtrList(false);
    list->Add(Record("a.jpg", a));
    list->Add(Record("empty.jpg", 0));
    list->Add(Record("missing.jpg", 0));
    auto dialog = std::make_unique<UDialogDeleteFiles>(this, nullptr, env.mainWindow);
    dialog->SetImageList(list, 0, 0);
    // The background: a red frame two pixels in, the theme's highlight frame round it.
    std::vector<COLORREF> edge;
    const auto paint = [&] {
        const int32_t w = dialog->GetClientWidth(), h = dialog->GetClientHeight();
        CDibBitmap picture(w, h, true);
        ASSERT_TRUE(picture.Create());
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, picture.GetHandle());
        dialog->OnEraseBackground(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        for (const auto& [x, y] : {std::pair{2, h / 2}, {w - 3, h / 2}, {w / 2, 2}, {w / 2, h - 3}, {4, h / 2}})
            edge.push_back(GetPixel(dc, x, y));
        SelectObject(dc, old);
        DeleteDC(dc);
    };
    EXPECT_EQ(1, Run(dialog.get(), UDialogDeleteFiles::kStart, {}, {}, paint));
    const COLORREF red = UDialogDeleteFiles::kWarningFrameColor;
    ASSERT_EQ(edge.size(), 5u);
    EXPECT_EQ(edge[0], red);   // left
    EXPECT_EQ(edge[1], red);   // right
    EXPECT_EQ(edge[2], red);   // top
    EXPECT_EQ(edge[3], red);   // bottom
    EXPECT_EQ(edge[4], ui::ThemeColor(1));   // the background just inside the frame
    EXPECT_TRUE(closedItself) << "empty and missing files are left alone, not failed: it closes itself";
    EXPECT_FALSE(fs::exists(scratch / "pics/a.jpg"));
    EXPECT_TRUE(fs::exists(trashHome + "/Trash/files/a.jpg"));
    EXPECT_TRUE(fs::exists(trashHome + "/Trash/info/a.jpg.trashinfo"));   // restorable
    EXPECT_TRUE(fs::exists(empty));
    // The catalogue rows stay until the folder is scanned again.
    EXPECT_EQ("1", Query("select count(*) from files where id=" + std::to_string(a)));

    // A trash that cannot be made: the file stays and the dialog says so instead of closing.
    std::ofstream(scratch / "blocker") << "x";
    setenv("XDG_DATA_HOME", (scratch / "blocker/data").c_str(), 1);
    AddPicture("c.jpg");
    auto* second = new CPtrList(false);
    second->Add(Record("c.jpg", 0));
    auto again = std::make_unique<UDialogDeleteFiles>(this, nullptr, env.mainWindow);
    again->SetImageList(second, 0, 0);
    std::string message;
    Run(again.get(), UDialogDeleteFiles::kStart, {}, [&] { message = again->GetMessageText(); });
    unsetenv("XDG_DATA_HOME");
    EXPECT_FALSE(closedItself);
    EXPECT_EQ(1, again->GetFailureCount());
    EXPECT_TRUE(fs::exists(scratch / "pics/c.jpg"));
    EXPECT_NE(std::string::npos, message.find("0 of 1 pictures moved to the trash\n1 files could not be moved"))
        << message;
}

TEST(PatternSample, NearestNeighbourPickOfTheTopLeftPixel)
{
    // A 128 x 128 picture whose red byte is the row and green byte the column.
    std::vector<uint8_t> source(128 * 128 * 3);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            source[size_t(y * 128 + x) * 3] = uint8_t(y);
            source[size_t(y * 128 + x) * 3 + 1] = uint8_t(x);
        }
    auto sample = UDialogAssignImagesToPattern::ResampleTo128x96(source.data(), 128, 128);
    ASSERT_TRUE(sample);
    const std::pair<int, int> rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 5}, {5, 6}, {6, 8}, {95, 126}};
    for (const auto& [row, from] : rows)
        EXPECT_EQ(from, sample[size_t(row) * 384]) << row;
    for (int x : {0, 1, 64, 127})
        EXPECT_EQ(x, sample[size_t(10 * 384 + x * 3 + 1)]) << x;
}

TEST_F(BatchImageDialogsTest, ImagesBecomeSamplesOfTheChosenPattern)
{
    CCategoryDatabase patterns(new CStringObject(Folder("patterns").c_str()));
    int64_t cats = 0, dogs = 0;
    ASSERT_TRUE(patterns.AddCategory("cats", &cats));
    ASSERT_TRUE(patterns.AddCategory("Dogs", &dogs));
    patterns.SetTrained(int32_t(cats), true);

    const int64_t a = AddPicture("a.jpg");
    const int64_t thin = AddPicture("thin.jpg");
    const std::string download = Folder("downloads") + "/web.jpg";
    fs::copy_file(Photo(), download);
    {
        CBatchImageEncoder encoder(registry.get(), 128, 90, false, 1);
        BatchEncodedImage thumb = encoder.Encode(Photo());
        const std::string thinPicture = MakePicture("batch-20x100.jpg", "-size 20x100 gradient:white-black");
        BatchEncodedImage narrow = CBatchImageEncoder(registry.get(), 128, 90, false, 1).Encode(thinPicture);
        ASSERT_TRUE(thumb.data && narrow.data);
        CScopedConnection conn(catalog.get(), true);
        catalog->StoreThumbnail(a, conn.get(), thumb.data.get(), thumb.size, thumb.width, thumb.height, thumb.mode,
                                90);
        catalog->StoreThumbnail(thin, conn.get(), narrow.data.get(), narrow.size, narrow.width, narrow.height,
                                narrow.mode, 90);
    }
    auto* list = new CPtrList(false);
    list->Add(Record("a.jpg", a));
    list->Add(Record("thin.jpg", thin));   // 20 x 100: too small, skipped
    auto* web = new CImageRecord();
    std::snprintf(web->filename, sizeof web->filename, "%s", download.c_str());
    web->sourceKind = 2;
    list->Add(web);

    auto dialog = std::make_unique<UDialogAssignImagesToPattern>(this, &patterns, nullptr, env.mainWindow);
    dialog->SetImageList(list, 0, 0);
    // The patterns by name: "cats" first, which is selected.
    EXPECT_EQ(2, Run(dialog.get(), UDialogAssignImagesToPattern::kStart));
    EXPECT_EQ(2, patterns.CountSamples(int32_t(cats)));
    EXPECT_EQ(0, patterns.CountSamples(int32_t(dogs)));
    EXPECT_FALSE(patterns.IsTrained(int32_t(cats)));
    std::unique_ptr<CPtrList, void (*)(CPtrList*)> samples(patterns.LoadSamples(int32_t(cats), false),
                                                             &CCategoryDatabase::DeleteSampleList);
    ASSERT_TRUE(samples);
    std::vector<std::string> names;
    for (int32_t i = 0; i < samples->Count(); ++i)
        if (auto* sample = static_cast<CCategorySample*>(samples->GetAt(i)); sample && sample->name)
            names.push_back(sample->name->CStr());
    std::sort(names.begin(), names.end());
    // The catalogue image keeps its full path, the downloaded file only its name.
    EXPECT_EQ((std::vector<std::string>{scratch.string() + "/pics/a.jpg", "web.jpg"}), names);
}

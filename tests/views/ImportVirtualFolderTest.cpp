// Adding image files to a virtual folder: thumbnails of at most 128 pixels, the source size
// and the metadata per file, non-images skipped, the folder recounted; the dialog's road from
// the start button to its end (result, reload request) and Cancel before the start.
#include "views/organise/UDialogImportVFolder.h"
#include "core/BusCodes.h"

#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CObjectList.h"
#include "core/CPrefsStore.h"
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "platform/Window.h"
#include "ui/UDialog.h"
#include "ui/ULabel.h"
#include "views/support/ModalSteps.h"
#include "views/support/ViewsTestApp.h"

#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using viewstest::TestApp;

namespace {

// The macro and the text beside it join into one string literal at compile time. The closing slash
// lets the tests append a bare file name.
const std::string kPhotos = TOVIX_SOURCE_DIR "/tests/data/photos/exif-org/";

// Test application that answers with its own file type registry and preferences store, and adds
// helpers to query and fill the catalogue with plain SQL.
class ImportApp : public TestApp
{
public:
    // The inherited folder is set up before these members, so both can take their path from it.
    // The preferences store gets that path with a slash at its end.
    ImportApp() : registry(folder.c_str(), nullptr, 0), prefs((folder + "/").c_str()) {}
    CFileTypeRegistry* GetFileTypeRegistry() override { return &registry; }
    CPrefsStore* GetPrefsStore() override { return &prefs; }

    // Runs a query for a single number on a connection of its own, closed again before returning.
    // The start value -1 comes back when the query writes nothing, so a failed count cannot pass
    // for 0.
    int64_t Scalar(const std::string& sql)
    {
        DbConnection conn{};
        // Collector and connection point at each other, and both are locals here. They must be
        // linked before the connection is opened.
        CRowCollector collector(&conn);
        conn.collector = &collector;
        catalogue->OpenConnection(&conn);
        int64_t value = -1;
        catalogue->QueryInt64(&conn, sql, &value);
        catalogue->CloseConnection(&conn);
        return value;
    }
    int64_t NewFolder(const char* name)
    {
        Sql("insert into vfolder (foldername) values (?)", {name});
        // The row just inserted has the highest id, so this is the new folder as long as nobody
        // else inserts in between.
        return Scalar("select max(id) from vfolder");
    }
    // Owns the paths; the folder id is the list's user value.
    std::unique_ptr<CObjectList> Files(int64_t folderId, const std::vector<std::string>& paths)
    {
        auto files = std::make_unique<CObjectList>();
        for (const std::string& path : paths) files->Add(new CStringObject(path.c_str(), 0), 0, 0);
        // The dialog gets no folder id through SetFiles, only this list, so the id travels with
        // it, narrowed to 32 bits.
        files->SetUserData(nullptr, static_cast<int32_t>(folderId));
        return files;
    }

    CFileTypeRegistry registry;
    CPrefsStore prefs;
};

// Counts the reload requests sent through the controller. It returns false even for the code it
// counts, so the message is not reported as handled.
class ReloadLog : public CRootObject
{
public:
    bool HandleMessage(int32_t code, BusWord, BusWord, BusWord) override
    {
        if (code == bus::kReloadVirtualFolders) ++reloads;
        return false;
    }
    int reloads = 0;
};

}  // namespace

TEST(ImportVirtualFolder, StoresThumbnailSizeAndMetadataAndSkipsNonImages)
{
    ImportApp app;
    const int64_t folder = app.NewFolder("Trip");
    const int64_t other = app.NewFolder("Other");
    const std::string text = app.folder + "/notes.jpg";   // an image name, but text inside
    // The stream is a temporary that ends with this statement, so the text is flushed and the file
    // closed before the import opens it.
    std::ofstream(text) << "not a picture";
    auto files = app.Files(folder, {kPhotos + "canon-ixus.jpg", text, kPhotos + "fujifilm-dx10.jpg",
                                    kPhotos + "fujifilm-mx1700.jpg", app.folder + "/missing.jpg"});

    UDialogImportVFolder dialog(&app, nullptr, app.mainWindow);
    dialog.SetFiles(files.get());
    // The result is 1 although two of the five files are skipped: an unreadable or missing file
    // does not fail the run.
    EXPECT_EQ(dialog.ImportFiles(folder), 1);

    EXPECT_EQ(app.Scalar("select count(*) from vfolderdata where vfolder_id=" + std::to_string(folder)), 3);
    EXPECT_EQ(app.Scalar("select count(*) from vfolderdata where vfolder_id=" + std::to_string(other)), 0);
    EXPECT_EQ(app.Scalar("select num from vfolder where id=" + std::to_string(folder)), 3);
    EXPECT_EQ(app.Scalar("select count(*) from vfolderdata where filename like '%notes.jpg'"), 0);
    // Thumbnails fit 128 x 128 and are stored; the source size is kept apart.
    EXPECT_LE(app.Scalar("select max(max(breite,hoehe)) from vfolderdata"), 128);
    // The longer edge is exactly 128 for each photo. The 640 x 480 source, for instance, becomes
    // 128 x 96, so a smaller thumbnail would fail here although it passes the limit above.
    EXPECT_EQ(app.Scalar("select count(*) from vfolderdata where max(breite,hoehe)=128"), 3);
    EXPECT_EQ(app.Scalar("select count(*) from vfolderdata where length(imagedata)>100"), 3);
    // Width and height are packed into one number to need a single query: 640 x 480 gives 6400480.
    // This is unambiguous while the height stays below 10000.
    EXPECT_EQ(app.Scalar("select orig_breite*10000+orig_hoehe from vfolderdata where filename like '%canon-ixus.jpg'"),
              640 * 10000 + 480);
    EXPECT_EQ(app.Scalar("select orig_breite*10000+orig_hoehe from vfolderdata where filename like '%dx10.jpg'"),
              1024 * 10000 + 768);
    // The metadata row of each image (camera model as exiftool reads it).
    EXPECT_EQ(app.Scalar("select count(*) from vfolderexifiptc"), 3);
    EXPECT_EQ(app.Scalar("select count(*) from vfolderexifiptc x join vfolderdata d on d.id=x.vfolderdata_id "
                         "where d.filename like '%dx10.jpg' and x.cameramodel='DX-10'"),
              1);
    // The progress range counts the listed files, skipped ones included: 5, not the 3 that were
    // stored.
    EXPECT_EQ(dialog.GetProgress()->GetUpper(), 5);
}

// Calls back when a file's source size is stored, the last but one step of adding it: the
// test cancels there, in the importer's own turn, rather than racing it from another thread.
class SizeWatchingCatalog : public CMainCatalog
{
public:
    using CMainCatalog::CMainCatalog;
    // The base call comes first, so the size is already written when the callback runs, and its
    // result is passed on unchanged. Without a callback nothing is counted.
    int SetVirtualOriginalSize(VirtualImageKey image, DbConnection* conn, int32_t width, int32_t height) override
    {
        const int result = CMainCatalog::SetVirtualOriginalSize(image, conn, width, height);
        if (onStored) onStored(++stored);
        return result;
    }
    std::function<void(int)> onStored;
    int stored = 0;
};

TEST(ImportVirtualFolder, CancelStopsBetweenTwoFilesAndKeepsWhatWasAdded)
{
    ImportApp app;
    auto* watching = new SizeWatchingCatalog(new CStringObject(app.folder.c_str()), false);
    // The swap has to come before NewFolder, so that the folder is inserted through the same
    // catalogue the import uses. The application owns the object from here on; the raw pointer
    // only serves to set the callback.
    app.catalogue.reset(watching);
    const int64_t folder = app.NewFolder("Trip");
    // Ten files more than one commit batch, all with the same path. Repeated paths are stored as
    // separate rows, which is why the row count can show how far the import came.
    std::vector<std::string> paths(UDialogImportVFolder::kFilesPerCommit + 10, kPhotos + "canon-ixus.jpg");
    auto files = app.Files(folder, paths);
    UDialogImportVFolder dialog(&app, nullptr, app.mainWindow);
    dialog.SetFiles(files.get());
    watching->onStored = [&](int count) {
        if (count == 3) dialog.RequestCancel();   // while the third file is being added
    };
    // A cancelled import still returns 1, so this value alone does not tell that the whole list
    // was added.
    EXPECT_EQ(dialog.ImportFiles(folder), 1);
    const int64_t stored = app.Scalar("select count(*) from vfolderdata");
    EXPECT_EQ(stored, 3) << "the file being added when the cancel came is finished, no other is begun";
    EXPECT_LT(stored, static_cast<int64_t>(paths.size()));
    // Every stored image is complete: its metadata and its source size came with it.
    EXPECT_EQ(app.Scalar("select count(*) from vfolderexifiptc"), stored);
    EXPECT_EQ(app.Scalar("select count(*) from vfolderdata where orig_breite=640"), stored);
    // The folder's own count is brought up to date after a cancel too, to 3 here.
    EXPECT_EQ(app.Scalar("select num from vfolder where id=" + std::to_string(folder)), stored);
}

TEST(ImportVirtualFolder, WithoutCatalogueNothingHappens)
{
    ImportApp app;
    const int64_t folder = app.NewFolder("Trip");
    auto files = app.Files(folder, {kPhotos + "canon-ixus.jpg"});
    UDialogImportVFolder dialog(nullptr, nullptr, app.mainWindow);   // no application: no catalogue
    dialog.SetFiles(files.get());
    // Folder and file list are valid, so the missing application is the only reason for the 0.
    EXPECT_EQ(dialog.ImportFiles(folder), 0);
    EXPECT_EQ(app.Scalar("select count(*) from vfolderdata"), 0);
}

TEST(ImportVirtualFolder, DialogRunsTheImportOrIsCancelledBeforeIt)
{
    for (const bool start : {true, false}) {
        // Each pass builds a fresh application, so its row count and reload count start from zero.
        ImportApp app;
        ReloadLog log;
        g_controler->AddListener(&log);
        const int64_t folder = app.NewFolder("Trip");
        auto files = app.Files(folder, {kPhotos + "canon-ixus.jpg", kPhotos + "fujifilm-dx10.jpg"});
        auto dialog = std::make_unique<UDialogImportVFolder>(&app, nullptr, app.mainWindow);
        dialog->SetFiles(files.get());
        UDialog::SetCurrentDialog(dialog.get());
        g_controler->AddListener(dialog.get());
        dialog->SetPrefs(&app.prefs);
        std::string countText;
        // The first step holds the button back until the dialog has a window. The second presses
        // it, and the last keeps the controller running while the import works.
        viewstest::Steps steps({[&] { return dialog->GetHwnd() != nullptr; },
                     [&] {
                         // The label is read before the button is sent, while it still shows the
                         // waiting files. A missing label leaves the text empty and fails the
                         // check below instead of crashing.
                         countText = dialog->GetCountLabel() ? dialog->GetCountLabel()->GetText() : "";
                         dialog->HandleMessage(start ? UDialogImportVFolder::kStartButton
                                                     : UDialogImportVFolder::kCancelButton,
                                               0, 0, 0);
                         return true;
                     },
                     [&] {
                         if (g_controler->HasTimerClients()) g_controler->TickTimerClients();
                         if (g_controler->HasPending()) g_controler->DispatchOne();
                         return false;   // the dialog's end leaves the modal loop
                     }});
        const INT_PTR result = dialog->Run(2000, true);
        // The dialog leaves the listener list before it is destroyed, so the controller keeps no
        // pointer to it. The queue is then emptied while the log still listens, because the reload
        // request may still be waiting there.
        g_controler->RemoveListener(dialog.get());
        dialog.reset();
        while (g_controler->HasPending()) g_controler->DispatchOne();
        g_controler->RemoveListener(&log);

        EXPECT_NE(countText.find("(2)"), std::string::npos) << countText;
        EXPECT_EQ(result, start ? 1 : 0);
        EXPECT_EQ(app.Scalar("select count(*) from vfolderdata"), start ? 2 : 0);
        EXPECT_EQ(log.reloads, start ? 1 : 0);
        // The position is kept for the next opening.
        EXPECT_NE(app.prefs.GetInt("dlgimportvfolder.left", -12345), -12345);
    }
}

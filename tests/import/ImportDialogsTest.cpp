// The drive import dialog and the compaction dialog, opened the way the application opens
// them, with the bus pumped by the test: the import's progress, its result, the date recount
// message and the alert of a failed import; the vacuum with its running bar.
#include "support/ImportFixture.h"
#include "ui/UiTestEnv.h"

#include "catalogue/import/CImportDialogFactory.h"
#include "catalogue/import/UDialogDrives.h"
#include "catalogue/import/UDialogMedien.h"
#include "core/CBoundedCounter.h"
#include "core/CPtrList.h"
#include "imaging/CImageRecord.h"
#include "core/CStringObject.h"
#include "ui/UButton.h"
#include "ui/UCheckBox.h"
#include "ui/UChoiceBox.h"
#include "ui/UDialogAlert.h"
#include "ui/ULabel.h"
#include "ui/UControlHelpers.h"
#include "ui/UProgressBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using uitest::Click;
using uitest::Environment;
using uitest::Recorder;
using uitest::Script;

namespace
{
template <class Control>
Control* ChildById(UDialog& dialog, int32_t id)
{
    for (int32_t i = 0; i < dialog.GetChildCount(); ++i)
        if (UControl* child = dialog.GetChild(i); child && child->GetId() == id)
            if (auto* control = dynamic_cast<Control*>(child))
                return control;
    return nullptr;
}

class ImportDialogsTest : public ImportTest
{
protected:
    void RefreshCatalogueView() override { ++refreshes; }

    // Runs the dialog modally; `started` clicks its start button, then the bus is pumped as the
    // main window's timer would: timer clients first, then one message.
    template <class Dialog>
    INT_PTR RunAndPump(Dialog* dialog, int32_t startId, std::function<void()> beforeStart = {})
    {
        UDialog::SetCurrentDialog(dialog);
        g_controler->AddListener(dialog);
        dialog->SetPrefs(env.prefs.get());
        Script script({[&] { return dialog->GetHwnd() != nullptr; },
                       [&] {
                           if (beforeStart)
                               beforeStart();
                           Click(ChildById<UButton>(*dialog, startId)->GetHwnd());
                           return true;
                       },
                       [&] {
                           if (g_controler->HasTimerClients())
                               g_controler->TickTimerClients();
                           if (UProgressBar* bar = dialog->GetProgressBar())
                               highest = std::max(highest, bar->GetCounter()->Get());
                           if (g_controler->HasPending())
                               g_controler->DispatchOne();
                           return false;   // the dialog's end leaves the modal loop
                       }});
        INT_PTR result = dialog->Run(2000, true);
        g_controler->RemoveListener(dialog);
        return result;
    }

    Environment env;
    int refreshes = 0;
    int32_t highest = 0;
};

TEST_F(ImportDialogsTest, ImportRunsToTheEndAndAsksForADateRecount)
{
    const std::string folder = Folder("three");
    CopySample("gps/DSCN0010.jpg", folder + "/a.jpg");
    CopySample("gps/DSCN0012.jpg", folder + "/b.jpg");
    CopySample("gps/DSCN0021.jpg", folder + "/c.jpg");
    Recorder recorder;
    g_controler->AddListener(&recorder);

    auto* dialog = new UDialogDrives(this, nullptr, env.mainWindow);
    dialog->SetPath(folder.c_str());
    dialog->SetReducedMode(0);
    std::string headline;
    bool thumbChecked = false;
    const INT_PTR result = RunAndPump(dialog, UDialogDrives::kStartButton, [&] {
        headline = ChildById<ULabel>(*dialog, UDialogDrives::kHeadlineLabel)->GetText();
        thumbChecked = ChildById<UCheckBox>(*dialog, UDialogDrives::kThumbCheckBox)->IsChecked();
    });
    g_controler->RemoveListener(&recorder);

    EXPECT_EQ(0, result);
    EXPECT_EQ(nullptr, dialog->GetStatusText());
    EXPECT_EQ(100, highest);
    EXPECT_EQ(1, refreshes);
    EXPECT_FALSE(headline.empty());
    EXPECT_FALSE(thumbChecked);
    EXPECT_EQ(1, std::count_if(recorder.reports.begin(), recorder.reports.end(),
                               [](const Recorder::Report& r) { return r.code == UDialogDrives::kDateRecount; }));
    delete dialog;

    EXPECT_EQ("1|1|3|3", Scalar("select (select count(*) from medien)||'|'||(select count(*) from folder)||'|'||"
                                "(select count(*) from files)||'|'||(select count(*) from exifiptc)"));
    OpenConnection conn(*catalog);
    int64_t row = 0;
    EXPECT_EQ(3, catalog->CountImagesOfDay(2008, 10, 22, conn.get(), &row));
    // The options were saved when the import ended.
    EXPECT_EQ(0, env.prefs->GetInt("dlgdrives.checkbox.thumb", -1));
}

TEST_F(ImportDialogsTest, FailedImportHandsBackTheFileNameForTheAlert)
{
    const std::string folder = Folder("failing");
    CopySample("gps/DSCN0010.jpg", folder + "/a.jpg");
    CopySample("gps/DSCN0012.jpg", folder + "/b.jpg");
    {
        OpenConnection conn(*catalog);
        catalog->Query("CREATE TRIGGER refuse BEFORE UPDATE OF orig_breite ON files WHEN NEW.filename LIKE '%/b.jpg' "
                       "BEGIN SELECT RAISE(ABORT,'refused'); END",
                       {}, conn.get());
    }
    auto* dialog = new UDialogDrives(this, nullptr, env.mainWindow);
    dialog->SetPath(folder.c_str());
    dialog->SetReducedMode(1);
    const INT_PTR result = RunAndPump(dialog, UDialogDrives::kStartButton);
    EXPECT_EQ(-3, result);
    CStringObject* status = dialog->GetStatusText();
    ASSERT_NE(nullptr, status);
    EXPECT_STREQ("b.jpg", status->CStr());
    delete dialog;

    std::unique_ptr<CStringObject> alert(UDialogDrives::BuildResultAlert(int32_t(result), status));
    ASSERT_NE(nullptr, alert);
    EXPECT_NE(std::string::npos, std::string(alert->CStr()).find("b.jpg")) << alert->CStr();
    // Every negative result is shown; success is not.
    std::unique_ptr<CStringObject> other(UDialogDrives::BuildResultAlert(-1, nullptr));
    EXPECT_NE(nullptr, other);
    EXPECT_EQ(nullptr, UDialogDrives::BuildResultAlert(0, nullptr));
    EXPECT_EQ("ok", Scalar("PRAGMA integrity_check"));
}

TEST_F(ImportDialogsTest, PresetSelectionAndPathTextsFollowTheirSources)
{
    // "%d %s" of an image list, and the size texts.
    auto* dialog = new UDialogDrives(this, nullptr, env.mainWindow);
    EXPECT_STREQ("1.50 GB", dialog->FormatSize(1536));
    EXPECT_STREQ("1024.00 MB", dialog->FormatSize(1024));
    EXPECT_STREQ("5120.00 TB", dialog->FormatSize(5.0 * 1024 * 1024 * 1024));
    delete dialog;

    // A stored selection beyond the presets selects the last one.
    {
        OpenConnection conn(*catalog);
        for (const char* name : {"alpha", "beta", "gamma"})
            catalog->Query("insert into xmpiptc_assignments (presetname,deleteable) values (?,1)", {name}, conn.get());
    }
    env.prefs->SetInt("updatedialog.selectedxmp", 5, 0);
    dialog = new UDialogDrives(this, nullptr, env.mainWindow);
    dialog->SetPath("/nowhere");
    int32_t selected = -9;
    UDialog::SetCurrentDialog(dialog);
    g_controler->AddListener(dialog);
    dialog->SetPrefs(env.prefs.get());
    Script script({[&] { return dialog->GetHwnd() != nullptr; },
                   [&] {
                       selected = dialog->GetPresetChoice()->GetSelectedIndex();
                       Click(ChildById<UButton>(*dialog, UDialogDrives::kCloseButton)->GetHwnd());
                       return true;
                   }});
    EXPECT_EQ(0, dialog->Run(2000, true));
    g_controler->RemoveListener(dialog);
    delete dialog;
    EXPECT_EQ(2, selected);
}

TEST_F(ImportDialogsTest, CompactionVacuumsWithARunningBarAndClosesItself)
{
    {
        // Free pages for the vacuum to reclaim.
        OpenConnection conn(*catalog, true);
        std::string blob(4000, 'x');
        for (int i = 0; i < 300; ++i)
            catalog->Query("insert into webuser (accountname,comment) values ('u',?)", {blob}, conn.get());
    }
    {
        OpenConnection conn(*catalog);
        catalog->Query("delete from webuser", {}, conn.get());
    }
    ASSERT_NE("0", Scalar("PRAGMA freelist_count"));

    auto* dialog = new UDialogMedien(this, nullptr, env.mainWindow);
    int32_t after999 = -1, after1000 = -1;
    UDialog::SetCurrentDialog(dialog);
    g_controler->AddListener(dialog);
    dialog->SetPrefs(env.prefs.get());
    Script script({[&] { return dialog->GetHwnd() != nullptr; },
                   [&] {
                       Click(ChildById<UButton>(*dialog, UDialogMedien::kStartButton)->GetHwnd());
                       // A second press does nothing: the button is greyed.
                       Click(ChildById<UButton>(*dialog, UDialogMedien::kStartButton)->GetHwnd());
                       return true;
                   },
                   [&] {
                       // The bar advances a tenth of a percent per tick and starts again.
                       for (int i = 0; i < 999; ++i)
                           g_controler->TickTimerClients();
                       after999 = dialog->GetProgressBar()->GetCounter()->Get();
                       g_controler->TickTimerClients();
                       after1000 = dialog->GetProgressBar()->GetCounter()->Get();
                       return true;
                   },
                   [&] {
                       if (g_controler->HasPending())
                           g_controler->DispatchOne();
                       return false;
                   }});
    EXPECT_EQ(0, dialog->Run(2000, true));
    g_controler->RemoveListener(dialog);
    delete dialog;
    EXPECT_EQ(99, after999);
    EXPECT_EQ(0, after1000);
    EXPECT_EQ("0", Scalar("PRAGMA freelist_count"));
    EXPECT_EQ(0, g_controler->GetListenerCount());
}

// The road of an import: a folder dropped on the main window arrives as bus message 134, the
// factory opens the import dialog, the user starts it, and a failure comes back as an alert
// naming the file; a folder that does not exist gets its own alert.
TEST_F(ImportDialogsTest, DroppedFolderTravelsFromTheBusToTheAlert)
{
    const std::string folder = Folder("dropped");
    CopySample("gps/DSCN0010.jpg", folder + "/a.jpg");
    CopySample("gps/DSCN0012.jpg", folder + "/b.jpg");
    CImportDialogFactory factory(this);
    g_controler->AddListener(&factory);

    auto currentAlert = [] { return dynamic_cast<UDialogAlert*>(UDialog::GetCurrentDialog()); };
    auto pump = [] {
        if (g_controler->HasTimerClients())
            g_controler->TickTimerClients();
        if (g_controler->HasPending())
            g_controler->DispatchOne();
    };
    // Presses the import dialog's start button once the dialog is up.
    const std::function<bool()> startImport = [] {
        auto* dialog = dynamic_cast<UDialogDrives*>(UDialog::GetCurrentDialog());
        if (!dialog || !dialog->GetHwnd())
            return false;
        Click(ChildById<UButton>(*dialog, UDialogDrives::kStartButton)->GetHwnd());
        return true;
    };
    std::vector<std::string> alerts;
    auto acknowledge = [&] {
        UDialogAlert* alert = currentAlert();
        if (!alert || !alert->GetHwnd())
            return false;
        alerts.push_back(alert->GetText());
        Click(ChildById<UButton>(*alert, UDialogAlert::kOkButton)->GetHwnd());
        return true;
    };

    // A folder that imports.
    {
        Script script({startImport,
                       [&] {
                           pump();
                           return false;
                       }});
        g_controler->Post(CImportDialogFactory::kImportDropped, 0, 0,
                          reinterpret_cast<BusWord>(new CStringObject(folder.c_str())));
        g_controler->DispatchOne();
    }
    EXPECT_EQ(0, factory.LastResult());
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ("2", Scalar("select count(*) from files"));

    // A folder that is not there.
    {
        Script script({acknowledge});
        g_controler->Post(CImportDialogFactory::kImportDropped, 0, 0,
                          reinterpret_cast<BusWord>(new CStringObject((folder + "-gone").c_str())));
        g_controler->DispatchOne();
        EXPECT_TRUE(script.Done());
    }
    ASSERT_EQ(1u, alerts.size());
    EXPECT_EQ(ui::LanguageText(31), alerts[0]);

    // A file whose store fails: the alert names it.
    {
        OpenConnection conn(*catalog);
        catalog->Query("CREATE TRIGGER refuse BEFORE UPDATE OF orig_breite ON files WHEN NEW.filename LIKE '%/c.jpg' "
                       "BEGIN SELECT RAISE(ABORT,'refused'); END",
                       {}, conn.get());
    }
    CopySample("gps/DSCN0021.jpg", folder + "/c.jpg");
    {
        Script script({startImport,
                       [&] {
                           if (acknowledge())
                               return true;
                           pump();
                           return false;
                       }});
        g_controler->Post(CImportDialogFactory::kImportFolder, 0, 0,
                          reinterpret_cast<BusWord>(new CStringObject(folder.c_str())));
        g_controler->DispatchOne();
        EXPECT_TRUE(script.Done());
    }
    EXPECT_EQ(-3, factory.LastResult());
    ASSERT_EQ(2u, alerts.size());
    EXPECT_NE(std::string::npos, alerts[1].find("c.jpg")) << alerts[1];

    // A refresh of listed images (216) that fails shows no alert: its caller reports.
    {
        OpenConnection conn(*catalog);
        catalog->Query("CREATE TRIGGER refuseTimes BEFORE UPDATE OF lastwritetime ON files "
                       "WHEN NEW.filename LIKE '%/a.jpg' BEGIN SELECT RAISE(ABORT,'refused'); END",
                       {}, conn.get());
    }
    auto* images = new CPtrList(true, new CImageRecordDeleter);
    {
        OpenConnection conn(*catalog);
        ASSERT_TRUE(catalog->ListFolderImages(std::stoll(Scalar("select folder_id from files limit 1")), conn.get(),
                                              images, nullptr));
    }
    ASSERT_EQ(2, images->Count());
    {
        Script script({startImport,
                       [&] {
                           // Never done: it only answers an alert, should one come.
                           if (!acknowledge())
                               pump();
                           return false;
                       }});
        g_controler->Post(CImportDialogFactory::kUpdateImages, 0, 0, reinterpret_cast<BusWord>(images));
        g_controler->DispatchOne();
    }
    EXPECT_EQ(-3, factory.LastResult());
    EXPECT_EQ(2u, alerts.size());
    g_controler->RemoveListener(&factory);
    // The batch with c.jpg was rolled back; the two files imported before stay.
    EXPECT_EQ("2", Scalar("select count(*) from files"));
    EXPECT_EQ("ok", Scalar("PRAGMA integrity_check"));
}
}

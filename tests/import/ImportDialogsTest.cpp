// The drive import dialog and the compaction dialog, opened the way the application opens
// them, with the bus pumped by the test: the import's progress, its result, the date recount
// message and the alert of a failed import; the vacuum with its running bar.
#include "core/BusCodes.h"
#include "support/ImportFixture.h"
#include "ui/UiTestEnv.h"
#include "core/support/SpecialFiles.h"

#include "import/CImportDialogFactory.h"
#include "import/UDialogDrives.h"
#include "import/UDialogMedien.h"
#include "core/CBoundedCounter.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "ui/UButton.h"
#include "ui/UCheckBox.h"
#include "ui/CGdiFont.h"
#include "ui/UChoiceBox.h"
#include "ui/UDialogAlert.h"
#include "ui/ULabel.h"
#include "ui/UControlHelpers.h"
#include "ui/UProgressBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <fstream>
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

    // Opens the dialog the way the application does (current dialog, bus listener, preferences,
    // modal run on 2000) with the given steps running inside its loop; `allRan` tells whether
    // every step ran before the dialog ended.
    template <class Dialog>
    INT_PTR RunWithSteps(Dialog* dialog, std::deque<std::function<bool()>> steps, bool* allRan = nullptr)
    {
        UDialog::SetCurrentDialog(dialog);
        g_controler->AddListener(dialog);
        dialog->SetPrefs(env.prefs.get());
        steps.push_front([dialog] { return dialog->GetHwnd() != nullptr; });
        Script script(std::move(steps));
        INT_PTR result = dialog->Run(2000, true);
        g_controler->RemoveListener(dialog);
        if (allRan)
            *allRan = script.Done();
        return result;
    }

    // Pumps the bus as the main window's timer would: timer clients first, then one message.
    std::function<bool()> PumpStep(UDialog* dialog)
    {
        return [this, dialog] {
            if (g_controler->HasTimerClients())
                g_controler->TickTimerClients();
            if (UProgressBar* bar = ProgressBarOf(dialog))
                highest = std::max(highest, bar->GetCounter()->Get());
            if (g_controler->HasPending())
                g_controler->DispatchOne();
            return false;   // the dialog's end leaves the modal loop
        };
    }

    static UProgressBar* ProgressBarOf(UDialog* dialog)
    {
        if (auto* drives = dynamic_cast<UDialogDrives*>(dialog))
            return drives->GetProgressBar();
        if (auto* medien = dynamic_cast<UDialogMedien*>(dialog))
            return medien->GetProgressBar();
        return nullptr;
    }

    // Runs the dialog modally; its start button is clicked (after `beforeStart`), then
    // `afterStart` runs and the bus is pumped until the dialog ends.
    template <class Dialog>
    INT_PTR RunAndPump(Dialog* dialog, int32_t startId, std::function<void()> beforeStart = {},
                       std::function<void()> afterStart = {})
    {
        return RunWithSteps(dialog, {[&] {
                                         if (beforeStart)
                                             beforeStart();
                                         Click(ChildById<UButton>(*dialog, startId)->GetHwnd());
                                         if (afterStart)
                                             afterStart();
                                         return true;
                                     },
                                     PumpStep(dialog)});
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
                               [](const Recorder::Report& r) { return r.code == bus::kDayCountsChanged; }));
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
    EXPECT_EQ(0, RunWithSteps(dialog, {[&] {
                                  selected = dialog->GetPresetChoice()->GetSelectedIndex();
                                  Click(ChildById<UButton>(*dialog, UDialogDrives::kCloseButton)->GetHwnd());
                                  return true;
                              }}));
    delete dialog;
    EXPECT_EQ(2, selected);
}

// What each mode builds: the reduced dialog has only its buttons, the bar and the two labels;
// a list of images to read again is named by its count; a stored preset choice below 0 picks
// the first preset; the bar shows the counter's share of its upper bound.
TEST_F(ImportDialogsTest, ModesListTextsPresetChoiceAndProgressShare)
{
    {
        OpenConnection conn(*catalog);
        for (const char* name : {"alpha", "beta", "gamma"})
            catalog->Query("insert into xmpiptc_assignments (presetname,deleteable) values (?,1)", {name}, conn.get());
    }
    env.prefs->SetInt("updatedialog.selectedxmp", -4, 0);
    struct Case {
        uint8_t reduced;
        int images;   // 0: a folder
        std::string path;
        int32_t controls;
        int32_t headlineText;
        int32_t selected;   // -2: no preset choice
    };
    const Case cases[] = {
        {1, 0, "/some/folder", 5, 112, -2},
        {0, 1, std::string("1 ") + ui::LanguageText(324), 13, 111, 0},
        {0, 7, std::string("7 ") + ui::LanguageText(321), 13, 111, 0},
    };
    for (const Case& c : cases) {
        auto* dialog = new UDialogDrives(this, nullptr, env.mainWindow);
        if (c.images) {
            auto* list = new CPtrList(true, new CImageRecordDeleter);
            for (int i = 0; i < c.images; ++i)
                list->Add(new CImageRecord());
            dialog->SetFileList(list);
        } else {
            dialog->SetPath(c.path.c_str());
        }
        dialog->SetReducedMode(c.reduced);
        std::string path, headline, start;
        int32_t controls = -1, selected = -2, shown = -1;
        bool allRan = false;
        EXPECT_EQ(0, RunWithSteps(dialog,
                                  {[&] {
                                      path = ChildById<ULabel>(*dialog, UDialogDrives::kPathLabel)->GetText();
                                      headline = ChildById<ULabel>(*dialog, UDialogDrives::kHeadlineLabel)->GetText();
                                      start = ChildById<UButton>(*dialog, UDialogDrives::kStartButton)->GetText();
                                      controls = dialog->GetChildCount();
                                      if (UChoiceBox* choice = dialog->GetPresetChoice()) {
                                          HDC dc = GetDC(choice->GetHwnd());
                                          choice->DrawItem(dc);   // the painted box takes its entries
                                          ReleaseDC(choice->GetHwnd(), dc);
                                          selected = choice->GetSelectedIndex();
                                      }
                                      dialog->GetProgressCounter()->SetUpper(200);
                                      dialog->GetProgressCounter()->Set(37);
                                      dialog->OnTick();
                                      shown = dialog->GetProgressBar()->GetCounter()->Get();
                                      Click(ChildById<UButton>(*dialog, UDialogDrives::kCloseButton)->GetHwnd());
                                      return true;
                                  }},
                                  &allRan));
        delete dialog;
        SCOPED_TRACE(c.path);
        EXPECT_TRUE(allRan);
        EXPECT_EQ(c.path, path);
        EXPECT_EQ(ui::LanguageText(c.headlineText), headline);
        EXPECT_EQ(ui::LanguageText(c.headlineText), start);
        EXPECT_EQ(c.controls, controls);
        EXPECT_EQ(c.selected, selected);
        EXPECT_EQ(18, shown);   // 37 of 200
    }
}

// A folder's path wider than the path label shows whole on its two lines, broken after a
// separator, each line inside the label; a path too long for them keeps its start and its last
// folder, with "..." between.
TEST_F(ImportDialogsTest, ALongPathShowsOnThePathLabelsLinesWithoutBeingCut)
{
    const std::string folders = "/media/photos/photos_from_the_summer_holiday_2019/portugal_algarve_coast_and_lisbon";
    for (const std::string& path : {folders, folders + "/day_one_at_the_beach/evening_pictures_by_the_sea/after_sunset"}) {
        SCOPED_TRACE(path);
        auto* dialog = new UDialogDrives(this, nullptr, env.mainWindow);
        dialog->SetPath(path.c_str());
        dialog->SetReducedMode(1);
        std::string text;
        std::vector<int> widths;
        int labelWidth = 0;
        EXPECT_EQ(0, RunWithSteps(dialog, {[&] {
                                      ULabel* label = ChildById<ULabel>(*dialog, UDialogDrives::kPathLabel);
                                      text = label->GetText();
                                      labelWidth = label->GetWidth();
                                      HDC dc = CreateCompatibleDC(nullptr);
                                      HGDIOBJ previous = SelectObject(dc, label->GetFont()->GetHandle());
                                      size_t start = 0;
                                      while (start <= text.size()) {
                                          const size_t end = std::min(text.find('\n', start), text.size());
                                          SIZE size{};
                                          GetTextExtentPoint32A(dc, text.c_str() + start, int(end - start), &size);
                                          widths.push_back(size.cx);
                                          start = end + 1;
                                      }
                                      SelectObject(dc, previous);
                                      DeleteDC(dc);
                                      Click(ChildById<UButton>(*dialog, UDialogDrives::kCloseButton)->GetHwnd());
                                      return true;
                                  }}));
        delete dialog;
        EXPECT_EQ(2u, widths.size()) << text;
        for (const int width : widths) EXPECT_LE(width, labelWidth) << text;
        std::string joined = text;
        joined.erase(std::remove(joined.begin(), joined.end(), '\n'), joined.end());
        if (path == folders) {
            EXPECT_EQ(path, joined);
        } else {
            EXPECT_EQ(0u, text.rfind("/media/photos/", 0)) << text;
            EXPECT_EQ("/after_sunset", text.substr(text.size() - 13)) << text;
            EXPECT_NE(std::string::npos, text.find("...")) << text;
        }
    }
}

// While a job runs the Exif and IPTC boxes are disabled and the thumbnail box stays usable; a
// change made then is saved when the job ends.
TEST_F(ImportDialogsTest, ThumbnailBoxStaysUsableWhileTheJobRunsAndItsStateIsSaved)
{
    const std::string folder = Folder("one");
    CopySample("gps/DSCN0010.jpg", folder + "/a.jpg");
    env.prefs->SetInt("dlgdrives.checkbox.thumb", 0, 0);
    auto* dialog = new UDialogDrives(this, nullptr, env.mainWindow);
    dialog->SetPath(folder.c_str());
    bool running = false, exifEnabled = true, iptcEnabled = true, thumbEnabled = false;
    // The end of the job arrives on the bus, which only this test pumps: the dialog stays in
    // its running state until the pumping starts.
    EXPECT_EQ(0, RunAndPump(dialog, UDialogDrives::kStartButton, {}, [&] {
                  running = dialog->IsRunning();
                  exifEnabled = ChildById<UCheckBox>(*dialog, UDialogDrives::kExifCheckBox)->IsEnabled();
                  iptcEnabled = ChildById<UCheckBox>(*dialog, UDialogDrives::kIptcCheckBox)->IsEnabled();
                  UCheckBox* thumb = ChildById<UCheckBox>(*dialog, UDialogDrives::kThumbCheckBox);
                  thumbEnabled = thumb->IsEnabled();
                  Click(thumb->GetHwnd());
              }));
    delete dialog;
    EXPECT_TRUE(running);
    EXPECT_FALSE(exifEnabled);
    EXPECT_FALSE(iptcEnabled);
    EXPECT_TRUE(thumbEnabled);
    EXPECT_EQ(1, env.prefs->GetInt("dlgdrives.checkbox.thumb", -1));
}

// The IPTC box asks to leave the IPTC texts out: a checked box imports a picture's keywords
// without links, an unchecked one links them.
TEST_F(ImportDialogsTest, TheIptcBoxLeavesTheIptcTextsOutWhenChecked)
{
    struct Case {
        const char* folder;
        int checked;
        const char* links;
    };
    const Case cases[] = {{"without", 1, "0"}, {"with", 0, "5"}};
    for (const Case& c : cases) {
        const std::string folder = Folder(c.folder);
        CopySample("xmp/BlueSquare.jpg", folder + "/square.jpg");
        env.prefs->SetInt("dlgdrives.checkbox.iptc", c.checked, 0);
        auto* dialog = new UDialogDrives(this, nullptr, env.mainWindow);
        dialog->SetPath(folder.c_str());
        EXPECT_EQ(0, RunAndPump(dialog, UDialogDrives::kStartButton));
        delete dialog;
        EXPECT_EQ(c.links, Scalar("select count(*) from exifkeywords_files k join files f on f.id=k.files_id "
                                  "where f.filename like '%/" + std::string(c.folder) + "/%'"))
            << c.folder;
    }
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
    UButton* start = nullptr;
    const auto pressStartTwice = [&] {
        start = ChildById<UButton>(*dialog, UDialogMedien::kStartButton);
        Click(start->GetHwnd());
        Click(start->GetHwnd());   // does nothing: the first press greyed the button
        return true;
    };
    const auto tickThousandTimes = [&] {
        // The bar advances a tenth of a percent per tick and starts again.
        for (int i = 0; i < 999; ++i)
            g_controler->TickTimerClients();
        after999 = dialog->GetProgressBar()->GetCounter()->Get();
        g_controler->TickTimerClients();
        after1000 = dialog->GetProgressBar()->GetCounter()->Get();
        return true;
    };
    const auto dispatch = [] {
        if (g_controler->HasPending())
            g_controler->DispatchOne();
        return false;
    };
    const INT_PTR result = RunWithSteps(dialog, {pressStartTwice, tickThousandTimes, dispatch});
    EXPECT_EQ(0, result);
    delete dialog;
    EXPECT_EQ(99, after999);
    EXPECT_EQ(0, after1000);
    EXPECT_EQ("0", Scalar("PRAGMA freelist_count"));
    EXPECT_EQ(0, g_controler->GetListenerCount());
}

// A vacuum that cannot run is not reported: the dialog closes with 0 as after a good one.
// Without a catalogue the start button does nothing and the dialog waits for its close button.
TEST_F(ImportDialogsTest, CompactionEndsWithZeroWhenTheVacuumFailsAndWaitsWithoutCatalogue)
{
    std::unique_ptr<CMainCatalog> kept = std::move(catalog);
    catalog = std::make_unique<CMainCatalog>(new CStringObject("/nonexistent-tovix-folder/sub"), false);
    auto* dialog = new UDialogMedien(this, nullptr, env.mainWindow);
    EXPECT_EQ(0, RunAndPump(dialog, UDialogMedien::kStartButton));
    delete dialog;

    catalog.reset();
    dialog = new UDialogMedien(this, nullptr, env.mainWindow);
    bool timerClient = true, allRan = false;
    EXPECT_EQ(0, RunWithSteps(dialog,
                              {[&] {
                                  Click(ChildById<UButton>(*dialog, UDialogMedien::kStartButton)->GetHwnd());
                                  timerClient = g_controler->HasTimerClients();
                                  Click(ChildById<UButton>(*dialog, UDialogMedien::kCloseButton)->GetHwnd());
                                  return true;
                              }},
                              &allRan));
    delete dialog;
    EXPECT_TRUE(allRan);
    EXPECT_FALSE(timerClient);
    catalog = std::move(kept);
}

// An import that goes through but meets a file it cannot read beside a good picture (a few
// bytes of garbage named .jpg, a FIFO or a socket of that name) ends with an alert that says so
// and names the file. A FIFO's reader that waits for a writer is freed past a limit, failing.
TEST_F(ImportDialogsTest, AnImportThatCouldNotReadAFileNamesItInItsAlert)
{
    for (const std::string kind : {"garbage", "FIFO", "socket"}) {
        SCOPED_TRACE(kind);
        catalog.reset();   // a fresh one per kind, so that the files counted are this import's
        const std::string catalogueFolder = Folder("db-" + kind);
        catalog = std::make_unique<CMainCatalog>(new CStringObject(catalogueFolder.c_str()), false);
        const std::string folder = Folder("halfbroken-" + kind);
        CopySample("gps/DSCN0010.jpg", folder + "/a.jpg");
        std::unique_ptr<special_files::BoundSocket> socket;
        if (kind == "garbage")
            std::ofstream(folder + "/b.jpg", std::ios::binary) << "\xff\xd8garbage";
        else if (kind == "FIFO")
            ASSERT_TRUE(special_files::MakeFifo(folder + "/b.jpg"));
        else
            ASSERT_TRUE((socket = std::make_unique<special_files::BoundSocket>(folder + "/b.jpg"))->IsBound());
        special_files::FifoFreer freer(folder + "/b.jpg");
        CImportDialogFactory factory(this);
        g_controler->AddListener(&factory);
        std::vector<std::string> alerts;
        {
            Script script({[] {
                               auto* dialog = dynamic_cast<UDialogDrives*>(UDialog::GetCurrentDialog());
                               if (!dialog || !dialog->GetHwnd())
                                   return false;
                               Click(ChildById<UButton>(*dialog, UDialogDrives::kStartButton)->GetHwnd());
                               return true;
                           },
                           [&] {
                               auto* alert = dynamic_cast<UDialogAlert*>(UDialog::GetCurrentDialog());
                               if (alert && alert->GetHwnd()) {
                                   alerts.push_back(alert->GetText());
                                   Click(ChildById<UButton>(*alert, UDialogAlert::kOkButton)->GetHwnd());
                                   return true;
                               }
                               if (g_controler->HasTimerClients())
                                   g_controler->TickTimerClients();
                               if (g_controler->HasPending())
                                   g_controler->DispatchOne();
                               return false;
                           }});
            g_controler->Post(bus::kImportFolder, 0, 0, reinterpret_cast<BusWord>(new CStringObject(folder.c_str())));
            g_controler->DispatchOne();
            EXPECT_TRUE(script.Done());
        }
        g_controler->RemoveListener(&factory);
        EXPECT_EQ(0, factory.LastResult());   // the run went through: both files are catalogued
        EXPECT_EQ("2", Scalar("select count(*) from files"));
        ASSERT_EQ(1u, alerts.size());
        char expected[256];
        std::snprintf(expected, sizeof expected, ui::LanguageText(1780), "b.jpg");
        EXPECT_EQ(expected, alerts[0]);
        EXPECT_FALSE(freer.Freed()) << "the import waited for a writer of the FIFO";
    }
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
        g_controler->Post(bus::kImportDropped, 0, 0,
                          reinterpret_cast<BusWord>(new CStringObject(folder.c_str())));
        g_controler->DispatchOne();
    }
    EXPECT_EQ(0, factory.LastResult());
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ("2", Scalar("select count(*) from files"));

    // A folder that is not there.
    {
        Script script({acknowledge});
        g_controler->Post(bus::kImportDropped, 0, 0,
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
        g_controler->Post(bus::kImportFolder, 0, 0,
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
        g_controler->Post(bus::kUpdateImages, 0, 0, reinterpret_cast<BusWord>(images));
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

// The image export dialog, opened modally the way the application's dialog factory opens it,
// with the bus pumped by the test: the info text, the format rules, field validation, the
// preferences, a run to its end with a failed file named, and a stopped run.
#include "core/BusCodes.h"
#include "export/support/ExportFixture.h"

#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CStringObject.h"
#include "core/support/SmallDisk.h"
#include "export/UDialogImageExport.h"
#include "ui/UButton.h"
#include "ui/UCheckBox.h"
#include "ui/UChoiceBox.h"
#include "ui/UDialogListNotice.h"
#include "ui/ULabel.h"
#include "ui/UProgressBar.h"
#include "ui/USlider.h"
#include "ui/UTextView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>

namespace fs = std::filesystem;
using uitest::Click;
using uitest::Script;

namespace
{
// The first child with both the id and the wanted type is returned. One with the right id but
// another type is passed over and the search goes on; null means none fits.
template <class Control>
Control* ChildById(UDialog& dialog, int32_t id)
{
    for (int32_t i = 0; i < dialog.GetChildCount(); ++i)
        if (UControl* child = dialog.GetChild(i); child && child->GetId() == id)
            if (auto* control = dynamic_cast<Control*>(child))
                return control;
    return nullptr;
}

std::string Text(UDialog& dialog, int32_t id)
{
    if (auto* field = ChildById<UTextView>(dialog, id))
        return field->GetText() ? field->GetText() : "";
    if (auto* label = ChildById<ULabel>(dialog, id))
        return label->GetText() ? label->GetText() : "";
    return "<none>";
}

// The id must belong to a text view of this dialog, as the result of the search is used unchecked.
void SetText(UDialog& dialog, int32_t id, const std::string& text)
{
    ChildById<UTextView>(dialog, id)->SetText(new CStringObject(text.c_str()));
}
}  // namespace

// The fixture itself is handed to the dialog and answers its requests for a folder chooser and for
// alerts. Both overrides record the request and return at once, so no further window has to be
// operated during a test.
class ImageExportDialogTest : public ExportTest
{
protected:
    CStringObject* BrowseForFolder(const char*, const char* startFolder) override
    {
        // "(none)" tells a call without a start folder from no call at all, which leaves the
        // string empty.
        browseStart = startFolder ? startFolder : "(none)";
        // Null stands for a cancelled chooser and is what a test gets unless it sets chosenFolder.
        return chosenFolder.empty() ? nullptr : new CStringObject(chosenFolder.c_str());
    }
    std::string chosenFolder;
    std::string browseStart;   // where the last folder chooser started
    // The texts are copied here because ShowAlert takes over the string object and deletes it.
    std::vector<std::string> alerts;
    void ShowAlert(CStringObject* text) override
    {
        alerts.push_back(text && text->CStr() ? text->CStr() : "");
        delete text;
    }

    // Runs the dialog modally over template 2000; the steps run inside its loop, then the bus
    // is pumped as the main window's timer would until the dialog ends.
    INT_PTR RunDialog(UDialogImageExport* dialog, std::deque<std::function<bool()>> steps)
    {
        // The dialog must be the current one, listen on the bus and have its preferences before
        // Run, which doesn't return until the dialog has ended.
        UDialog::SetCurrentDialog(dialog);
        g_controler->AddListener(dialog);
        dialog->SetPrefs(env.prefs.get());
        // A step that returns false is tried again later, and one that returns true makes way for
        // the next. This first one holds the test's steps back until the window exists, so they
        // can use its controls.
        steps.push_front([dialog] { return dialog->GetHwnd() != nullptr; });
        // The last step never returns true, so it goes on serving timers and bus once the test's
        // own steps are through. A test that has to wait for something earlier must pump in its
        // own step, because this one isn't reached until then.
        steps.push_back([dialog] {
            if (g_controler->HasTimerClients())
                g_controler->TickTimerClients();
            if (dialog->GetProgressBar())
                highest = std::max(highest, dialog->GetProgressBar()->GetCounter()->Get());
            // One message per turn, so the dialog's window loop gets its share between two bus
            // messages.
            if (g_controler->HasPending())
                g_controler->DispatchOne();
            return false;
        });
        Script script(steps);
        const INT_PTR result = dialog->Run(2000, true);
        // The tests delete the dialog after this call, and the bus must not keep a pointer to it.
        g_controler->RemoveListener(dialog);
        return result;
    }

    // A step: once the list of the pictures left out shows, keeps its message and lines and
    // closes it.
    static std::function<bool()> CloseLeftOutList(std::string& message, std::vector<std::string>& lines)
    {
        // The step writes through references, so the caller's variables have to live until
        // RunDialog returns.
        return [&message, &lines] {
            // The notice becomes the current dialog when it opens. Until then the cast gives null,
            // or its window or list isn't there yet, and the step is simply tried again.
            auto* notice = dynamic_cast<UDialogListNotice*>(UDialog::GetCurrentDialog());
            if (notice == nullptr || notice->GetHwnd() == nullptr || notice->GetList() == nullptr)
                return false;
            message = notice->GetMessageLabel()->GetText() ? notice->GetMessageLabel()->GetText() : "";
            std::istringstream text(notice->GetList()->GetText() ? notice->GetList()->GetText() : "");
            lines.clear();
            // Lines in the control may end in "\r\n", and getline removes only the "\n". For
            // "a.jpg\r" the last other character is at 4, so 5 characters are kept. For an empty
            // line find_last_not_of gives npos, and npos + 1 wraps to 0, which keeps nothing.
            for (std::string line; std::getline(text, line);)
                lines.push_back(line.substr(0, line.find_last_not_of('\r') + 1));
            EXPECT_EQ(notice->GetActionButton(), nullptr) << "nothing to do but read it";
            notice->HandleMessage(UDialogListNotice::kCloseButton, 0, 0, 0);
            return true;
        };
    }

    // The caller deletes the dialog after the run. Zero pictures are passed as a null list rather
    // than an empty one; otherwise the same file is listed as many times as asked for.
    UDialogImageExport* NewDialog(int pictures)
    {
        auto* dialog = new UDialogImageExport(this, nullptr, env.mainWindow);
        std::vector<std::string> paths(size_t(pictures), MakePicture("dialog-800x600.jpg", "-size 800x600 gradient:white-black"));
        dialog->SetImageList(pictures > 0 ? PictureList(paths) : nullptr, 0, 0);
        return dialog;
    }

    // Static, because the pumping step captures only the dialog. The value outlives a test, so a
    // test that reads it has to reset it first.
    static inline int32_t highest = 0;
};

TEST_F(ImageExportDialogTest, InfoTextFollowsTheNumberOfPictures)
{
    struct Case { int pictures; std::string text; };
    // One and none have wordings of their own; other counts are written as a number.
    for (const Case& c : {Case{1, "Export one picture"}, Case{0, "No pictures marked"}, Case{12, "Export 12 pictures"}}) {
        UDialogImageExport* dialog = NewDialog(c.pictures);
        std::string info;
        RunDialog(dialog, {[&] {
                      info = Text(*dialog, UDialogImageExport::kInfoLabel);
                      dialog->Close(0);
                      return true;
                  }});
        EXPECT_EQ(info, c.text);
        delete dialog;
    }
}

TEST_F(ImageExportDialogTest, FormatRulesAndFieldValidation)
{
    // Stored before the dialog opens, so the first check shows that the choice is taken from the
    // preferences.
    env.prefs->SetInt("exportcolorprofile", 2, 0);
    UDialogImageExport* dialog = NewDialog(1);
    RunDialog(dialog, {[&] {
                  UDialog& d = *dialog;
                  auto* format = ChildById<UChoiceBox>(d, UDialogImageExport::kFormatChoice);
                  auto* profile = ChildById<UChoiceBox>(d, UDialogImageExport::kProfileChoice);
                  auto* slider = ChildById<USlider>(d, UDialogImageExport::kQualitySlider);
                  EXPECT_EQ(profile->GetSelectedIndex(), 2);
                  // JPEG 2000: the profile is fixed to sRGB; back to JPG it can be chosen again.
                  format->Select(2);
                  // The message is sent by hand after each Select, as the format rules are applied
                  // when the dialog handles it.
                  dialog->HandleMessage(UDialogImageExport::kFormatChoice, 0, 0, 0);
                  EXPECT_EQ(profile->GetSelectedIndex(), 0);
                  EXPECT_FALSE(profile->IsEnabled());
                  EXPECT_TRUE(IsWindowVisible(slider->GetHwnd()));
                  format->Select(0);
                  dialog->HandleMessage(UDialogImageExport::kFormatChoice, 0, 0, 0);
                  EXPECT_TRUE(profile->IsEnabled());
                  // Going back to JPG frees the choice but doesn't bring back the earlier profile
                  // 2; it stays at sRGB, index 0.
                  EXPECT_EQ(profile->GetSelectedIndex(), 0);
                  // PSD hides the quality.
                  format->Select(1);
                  dialog->HandleMessage(UDialogImageExport::kFormatChoice, 0, 0, 0);
                  EXPECT_FALSE(IsWindowVisible(slider->GetHwnd()));

                  // The message carries the new value and the slider itself; the label has to show
                  // the 55 from it.
                  dialog->HandleMessage(UDialogImageExport::kQualitySlider, 0, 55, reinterpret_cast<BusWord>(slider));
                  EXPECT_EQ(Text(d, UDialogImageExport::kQualityLabel), "Quality 55%");

                  // Each entry breaks a different rule: 10 lies below the smallest size of 32,
                  // "abc" is no number and also becomes 32, and a negative start number is raised
                  // to 0.
                  SetText(d, UDialogImageExport::kWidthField, "10");
                  SetText(d, UDialogImageExport::kHeightField, "abc");
                  SetText(d, UDialogImageExport::kStartNumberField, "-5");
                  SetText(d, UDialogImageExport::kCopyrightField, "Say \"cheese\"");
                  dialog->ValidateFields();
                  EXPECT_EQ(Text(d, UDialogImageExport::kWidthField), "32");
                  EXPECT_EQ(Text(d, UDialogImageExport::kHeightField), "32");
                  EXPECT_EQ(Text(d, UDialogImageExport::kStartNumberField), "0");
                  Click(ChildById<UButton>(d, UDialogImageExport::kCloseButton)->GetHwnd());
                  return true;
              }});
    delete dialog;
    EXPECT_EQ(env.prefs->GetInt("exportwidth", 0), 32);
    // Index 1 is PSD, the format chosen last.
    EXPECT_EQ(env.prefs->GetInt("exportfileformat", 0), 1);
    EXPECT_STREQ(env.prefs->GetString("exportcopyrighttext", ""), "Say 'cheese'");
}

TEST_F(ImageExportDialogTest, StoredValuesOutOfRangeAreClamped)
{
    // 9 is above the last format, index 3, and a quality of 0 is below the smallest, 1. Each is
    // moved to the nearest allowed value.
    env.prefs->SetInt("exportfileformat", 9, 0);
    env.prefs->SetInt("exportquality", 0, 0);
    UDialogImageExport* dialog = NewDialog(1);
    // No valid index, so a step that never ran can't pass for a result.
    int32_t format = -1;
    std::string quality, folder;
    RunDialog(dialog, {[&] {
                  format = ChildById<UChoiceBox>(*dialog, UDialogImageExport::kFormatChoice)->GetSelectedIndex();
                  quality = Text(*dialog, UDialogImageExport::kQualityLabel);
                  folder = Text(*dialog, UDialogImageExport::kFolderField);
                  dialog->Close(0);
                  return true;
              }});
    delete dialog;
    EXPECT_EQ(format, 3);
    EXPECT_EQ(quality, "Quality 1%");
    const char* home = std::getenv("HOME");
    // Without a stored folder the field starts with the home folder and a slash, or just "/" if
    // HOME isn't set.
    EXPECT_EQ(folder, std::string(home ? home : "") + "/");   // no folder stored yet
    // Closed without the close button: the stored settings stay as they were.
    EXPECT_EQ(env.prefs->GetInt("exportfileformat", 0), 9);
}

TEST_F(ImageExportDialogTest, RunExportsAndNamesTheFailedFile)
{
    const std::string out = Folder("out");
    // "old" is 3 bytes long, so the check for more than 3 bytes after the run proves that the file
    // was replaced by a real picture.
    std::ofstream(out + "/Trip3.jpg") << "old";   // an earlier export's file of the same name
    auto* dialog = new UDialogImageExport(this, nullptr, env.mainWindow);
    const std::string good = MakePicture("dialog-800x600.jpg", "-size 800x600 gradient:white-black");
    const std::string bad = Undecodable("bad.jpg");
    // The undecodable file is in the middle to show the numbering: it uses up its number, so the
    // good pictures become Trip1 and Trip3 and there is no Trip2.
    dialog->SetImageList(PictureList({good, bad, good}), 0, 0);
    highest = 0;
    std::string info, message;
    std::vector<std::string> leftOut;
    const INT_PTR result = RunDialog(dialog, {[&] {
                                         UDialog& d = *dialog;
                                         SetText(d, UDialogImageExport::kFolderField, out);
                                         // With this choice the names are built from the template
                                         // text and a running number, "Trip" and 1 giving
                                         // Trip1.jpg.
                                         ChildById<UChoiceBox>(d, UDialogImageExport::kNameModeChoice)->Select(1);
                                         SetText(d, UDialogImageExport::kTemplateField, "Trip");
                                         SetText(d, UDialogImageExport::kStartNumberField, "1");
                                         Click(ChildById<UButton>(d, UDialogImageExport::kStartButton)->GetHwnd());
                                         return true;
                                     },
                                     [&] {
                                         // A run with a failure stays open and names the file.
                                         if (g_controler->HasTimerClients())
                                             g_controler->TickTimerClients();
                                         if (g_controler->HasPending())
                                             g_controler->DispatchOne();
                                         // The step pumps the bus itself and repeats until the run
                                         // is over; closing earlier would stop the run instead of
                                         // ending the dialog.
                                         if (dialog->IsRunning())
                                             return false;
                                         info = Text(*dialog, UDialogImageExport::kEndLineLabel);
                                         Click(ChildById<UButton>(*dialog, UDialogImageExport::kCloseButton)->GetHwnd());
                                         return true;
                                     },
                                     CloseLeftOutList(message, leftOut)});
    // The dialog's own return value is 0 although a file failed. The failure count is asked for
    // separately with GetLastResult.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dialog->GetLastResult(), 1);   // the number of files that failed
    EXPECT_TRUE(fs::exists(out + "/Trip1.jpg"));
    EXPECT_FALSE(fs::exists(out + "/Trip2.jpg"));
    EXPECT_GT(fs::file_size(out + "/Trip3.jpg"), 3u);   // replaced, not written beside under a new name
    EXPECT_FALSE(fs::exists(out + "/Trip3_2.jpg"));
    ASSERT_EQ(dialog->GetLastExport().failedFiles.size(), 1u);
    // The line counts the pictures written, not those in the list: 2 of 3.
    EXPECT_EQ(info, "2 pictures exported to " + out);
    // The one cause stands above the list of its pictures.
    EXPECT_EQ(message, info + "\n1 of the pictures could not be exported:");
    // The list names the source picture, not the target that wasn't written.
    EXPECT_EQ(leftOut, std::vector<std::string>{bad});
    EXPECT_LT(highest, 100);
    delete dialog;
}

TEST_F(ImageExportDialogTest, StopKeepsTheDialogOpenAndUsable)
{
    const std::string out = Folder("out");
    auto* dialog = new UDialogImageExport(this, nullptr, env.mainWindow);
    // Forty large pictures keep the run going long enough for the next step to click while it is
    // still busy.
    std::vector<std::string> many(40, MakePicture("dialog-3000x2000.jpg", "-size 3000x2000 gradient:red-blue"));
    dialog->SetImageList(PictureList(many), 0, 0);
    bool stayedOpen = false;
    std::string closeText;
    RunDialog(dialog, {[&] {
                           SetText(*dialog, UDialogImageExport::kFolderField, out);
                           Click(ChildById<UButton>(*dialog, UDialogImageExport::kStartButton)->GetHwnd());
                           return true;
                       },
                       [&] {
                           // One button has two jobs: during a run it asks for a stop, and when
                           // idle it closes the dialog. After the stop click it is disabled until
                           // the run has really ended, so a second click can't close the dialog in
                           // between.
                           auto* close = ChildById<UButton>(*dialog, UDialogImageExport::kCloseButton);
                           Click(close->GetHwnd());   // stops the run
                           EXPECT_FALSE(close->IsEnabled());
                           return true;
                       },
                       [&] {
                           // Pump until the run has ended, then close while idle.
                           if (g_controler->HasTimerClients())
                               g_controler->TickTimerClients();
                           if (g_controler->HasPending())
                               g_controler->DispatchOne();
                           if (dialog->IsRunning())
                               return false;
                           // The end of a stopped run must not close the window; only the click
                           // further down does.
                           stayedOpen = dialog->GetHwnd() != nullptr && IsWindow(dialog->GetHwnd());
                           auto* close = ChildById<UButton>(*dialog, UDialogImageExport::kCloseButton);
                           closeText = close->GetText() ? close->GetText() : "";
                           // After the end the dialog is back in its idle state, with the bar at
                           // 0, the button enabled and its text "Close" again, ready for another
                           // run.
                           EXPECT_EQ(dialog->GetProgressBar()->GetCounter()->Get(), 0);
                           EXPECT_TRUE(close->IsEnabled());
                           Click(close->GetHwnd());
                           return true;
                       }});
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(closeText, "Close");
    EXPECT_TRUE(dialog->GetLastExport().stopped);
    // Some pictures may have been finished before the stop took effect, so any number below 40 is
    // right.
    EXPECT_LT(dialog->GetLastExport().written, 40);
    delete dialog;
}

TEST_F(ImageExportDialogTest, FolderButtonsCreateOpenAndChooseTheFolder)
{
    // Neither "new" nor "deeper" exists yet, so the open button has to create both levels.
    const std::string target = scratch.string() + "/new/deeper";
    chosenFolder = scratch.string() + "/chosen";
    // The recorder listens next to the dialog and keeps the bus messages for the checks below. It
    // lives on the stack and has to be removed from the bus before the test returns.
    uitest::Recorder recorder;
    g_controler->AddListener(&recorder);
    UDialogImageExport* dialog = NewDialog(1);
    std::string folderText;
    RunDialog(dialog, {[&] {
                  SetText(*dialog, UDialogImageExport::kFolderField, target);
                  Click(ChildById<UButton>(*dialog, UDialogImageExport::kOpenFolderButton)->GetHwnd());
                  return true;
              },
              [&] {
                  if (g_controler->HasPending())
                      g_controler->DispatchOne();
                  // The open request travels over the bus, so the step dispatches one message per
                  // turn and repeats until the request has been seen.
                  const bool posted = std::any_of(recorder.reports.begin(), recorder.reports.end(),
                                                  [](const auto& r) { return r.code == bus::kOpenFile; });
                  if (!posted)
                      return false;
                  // The overridden chooser answers within the click, so the field can be read in
                  // the next line.
                  Click(ChildById<UButton>(*dialog, UDialogImageExport::kChooseFolderButton)->GetHwnd());
                  folderText = Text(*dialog, UDialogImageExport::kFolderField);
                  dialog->Close(0);
                  return true;
              }});
    g_controler->RemoveListener(&recorder);
    delete dialog;
    EXPECT_TRUE(fs::is_directory(target));
    std::string opened;
    for (const auto& report : recorder.reports)
        if (report.code == bus::kOpenFile) {
            // The message carries the text as a plain pointer, and whoever handles it becomes the
            // owner. No application handler runs here, so the test takes that part.
            auto* text = reinterpret_cast<CStringObject*>(report.c);
            opened = text->CStr();
            delete text;   // the application's handler frees it
        }
    EXPECT_EQ(opened, target);   // as typed, without an added separator
    EXPECT_EQ(folderText, chosenFolder);
    // The chosen folder is stored at once. Close(0) doesn't save the settings, so the value can't
    // come from closing the dialog.
    EXPECT_STREQ(env.prefs->GetString("exportpath", ""), chosenFolder.c_str());
}

// Both functions are static and work on a plain result, so stopped, refused and full-disk outcomes
// can be checked without a window or a run.
TEST_F(ImageExportDialogTest, EndLineSaysWhatTheRunDidAndTheListEachPictureLeftOut)
{
    struct Case {
        ImageExportResult result;
        std::string line;
        std::vector<std::string> leftOut;
    };
    // The lists are passed by value and moved into the result. The disk is taken as not full
    // unless a case says otherwise.
    auto make = [](int32_t written, std::vector<std::string> failed, std::vector<std::string> refused, bool stopped,
                   bool diskFull = false) {
        ImageExportResult r;
        r.written = written;
        r.failedFiles = std::move(failed);
        r.refusedFiles = std::move(refused);
        r.stopped = stopped;
        r.diskFull = diskFull;
        return r;
    };
    // The end line depends only on the number written and on the stop, never on failures. The
    // left-out lines put failed pictures before refused ones, each group under a heading with its
    // own count. A full disk changes the heading of the failed group and nothing else, as the last
    // case shows with 2 failed and 1 refused.
    const std::vector<Case> cases = {
        {make(5, {}, {}, false), "5 pictures exported to /out", {}},
        {make(1, {}, {}, false), "One picture exported to /out", {}},
        {make(0, {}, {}, false), "0 pictures exported to /out", {}},
        {make(2, {"/a/x.jpg", "/b/y.png"}, {}, false),
         "2 pictures exported to /out",
         {"2 of the pictures could not be exported:", "/a/x.jpg", "/b/y.png"}},
        {make(0, {}, {"/out/z.jpg"}, false),
         "0 pictures exported to /out",
         {"1 not exported because the target would replace the picture itself:", "/out/z.jpg"}},
        {make(3, {}, {}, true), "3 pictures exported to /out. Stopped before the end", {}},
        {make(0, {"/a/x.jpg", "/b/y.png"}, {"/out/z.jpg"}, true, true),
         "0 pictures exported to /out. Stopped before the end",
         {"2 of the pictures could not be exported, the disk holding /out is full:", "/a/x.jpg", "/b/y.png",
          "1 not exported because the target would replace the picture itself:", "/out/z.jpg"}},
    };
    // Both texts are checked for each case, so one that leaves nothing out must also give an empty
    // list, without headings.
    for (const Case& c : cases) {
        EXPECT_EQ(UDialogImageExport::EndLine(c.result, "/out"), c.line);
        EXPECT_EQ(UDialogImageExport::LeftOutLines(c.result, "/out"), c.leftOut) << c.line;
    }
}

// An export onto a disk that fills: the note that opens after the run says so above the
// list of every picture left out.
TEST_F(ImageExportDialogTest, AFullDiskIsNamedAboveTheListOfThePicturesLeftOut)
{
    // A small file system of its own can run full without affecting the disk the tests run on.
    SmallDisk disk(Folder("small"), "1m");
    // Missing rights to mount say nothing about the export, so the test is skipped rather than
    // failed.
    if (!disk.IsMounted())
        GTEST_SKIP() << "mounting a small tmpfs needs the superuser";
    disk.Fill(64 * 1024);
    const std::string target = disk.Folder().string();
    auto* dialog = NewDialog(6);
    std::string message;
    std::vector<std::string> leftOut;
    RunDialog(dialog, {[&] {
                           SetText(*dialog, UDialogImageExport::kFolderField, target);
                           SetText(*dialog, UDialogImageExport::kWidthField, "2000");
                           SetText(*dialog, UDialogImageExport::kHeightField, "2000");
                           Click(ChildById<UButton>(*dialog, UDialogImageExport::kStartButton)->GetHwnd());
                           return true;
                       },
                       [&] {
                           // The bus as the main window's timer pumps it; the run's end opens the list.
                           if (g_controler->HasTimerClients())
                               g_controler->TickTimerClients();
                           if (g_controler->HasPending())
                               g_controler->DispatchOne();
                           // Closing waits for the end of the run, because a click before that
                           // would stop it and hide the full disk behind a stop.
                           if (dialog->IsRunning())
                               return false;
                           Click(ChildById<UButton>(*dialog, UDialogImageExport::kCloseButton)->GetHwnd());
                           return true;
                       },
                       CloseLeftOutList(message, leftOut)});
    // The reference points into the dialog, so the checks have to come before the delete at the
    // end.
    const ImageExportResult& result = dialog->GetLastExport();
    // With no failed picture there would be no list to compare, so the test ends here in that
    // case.
    ASSERT_FALSE(result.failedFiles.empty());
    // The expected count comes from the result itself, as it isn't fixed how many pictures fit
    // before the disk is full.
    EXPECT_EQ(message, UDialogImageExport::EndLine(result, target) + "\n" + std::to_string(result.failedFiles.size()) +
                           " of the pictures could not be exported, the disk holding " + target + " is full:");
    EXPECT_EQ(leftOut, result.failedFiles);
    delete dialog;
}

// The typed target folder is the one the run uses; one that is not a full path or cannot be
// made or written stops the run before it starts, with an alert that names it, and nothing is
// written anywhere else.
TEST_F(ImageExportDialogTest, AnUnusableTypedFolderIsRefusedWithAWord)
{
    // A path that goes on below a regular file can't be made into a folder, whoever runs the test.
    // Rights alone wouldn't do, since the superuser can write nearly everywhere.
    const std::string file = Folder("plain") + "/file.txt";
    std::ofstream(file) << "not a folder";
    struct Case {
        std::string folder;
        std::string says;
    };
    // The first folder is relative and is refused for its form. The other two are full paths that
    // fail on creation: one below a plain file, the other in /proc, where folders can't be made.
    const Case cases[] = {{"pictures/out", "is not a full folder path"},
                          {file + "/out", "cannot be made or written"},
                          {"/proc/tovix-export-test", "cannot be made or written"}};
    for (const Case& c : cases) {
        alerts.clear();
        UDialogImageExport* dialog = NewDialog(2);
        // Starts as true, so the check fails if the step never ran.
        bool ran = true;
        RunDialog(dialog, {[&] {
                      SetText(*dialog, UDialogImageExport::kFolderField, c.folder);
                      Click(ChildById<UButton>(*dialog, UDialogImageExport::kStartButton)->GetHwnd());
                      // The folder is checked within the click, so the dialog must already be idle
                      // here. The next click therefore closes it instead of stopping a run.
                      ran = dialog->IsRunning();
                      Click(ChildById<UButton>(*dialog, UDialogImageExport::kCloseButton)->GetHwnd());
                      return true;
                  }});
        delete dialog;
        EXPECT_FALSE(ran) << c.folder;
        // Exactly one alert: neither the start nor the closing may add another. The checks below
        // index alerts[0], so the count is asserted first.
        ASSERT_EQ(alerts.size(), 1u) << c.folder;
        EXPECT_NE(alerts[0].find(c.folder), std::string::npos) << alerts[0];
        EXPECT_NE(alerts[0].find(c.says), std::string::npos) << alerts[0];
    }
    // Had the relative path been used after all, it would have been created below the current
    // folder.
    EXPECT_FALSE(fs::exists(fs::current_path() / "pictures"));
}

// The folder chooser starts in the folder typed into the field.
TEST_F(ImageExportDialogTest, TheFolderChooserStartsInTheTypedFolder)
{
    const std::string typed = Folder("typed");
    UDialogImageExport* dialog = NewDialog(1);
    RunDialog(dialog, {[&] {
                  SetText(*dialog, UDialogImageExport::kFolderField, typed);
                  // chosenFolder is empty in this test, so the chooser counts as cancelled. The
                  // start folder is recorded all the same.
                  Click(ChildById<UButton>(*dialog, UDialogImageExport::kChooseFolderButton)->GetHwnd());
                  dialog->Close(0);
                  return true;
              }});
    delete dialog;
    EXPECT_EQ(browseStart, typed);
}

TEST_F(ImageExportDialogTest, EscapeClosesTheIdleDialog)
{
    UDialogImageExport* dialog = NewDialog(2);
    bool stillOpen = false;
    const INT_PTR result = RunDialog(dialog, {[&] {
                                                 // What the dialog loop sends for the Escape key.
                                                 SendMessageA(dialog->GetHwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
                                                 return true;
                                             },
                                             [&] {
                                                 // Reached only if Escape left the dialog open. It
                                                 // then closes with 5, which ends the loop and makes
                                                 // the result differ from the expected 0, so the test
                                                 // fails rather than hangs.
                                                 stillOpen = true;
                                                 dialog->Close(5);
                                                 return true;
                                             }});
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(result, 0);
    delete dialog;
}

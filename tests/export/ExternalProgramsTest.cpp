// The external program per file extension: the registry's lookup by a file name's last
// extension, its preference keys, and the dialog that edits it (row order, OK and cancel, rows
// for every extension, the desktop's default program).
#include "export/support/ExportFixture.h"

#include "core/CControler.h"
#include "core/CPrefsStore.h"
#include "export/dialogs/CEditProgramList.h"
#include "export/dialogs/UDialogEditPrograms.h"
#include "export/dialogs/UEditProgramPanel.h"
#include "ui/UPanel.h"
#include "ui/ULabel.h"
#include "ui/UScrollBar.h"
#include "ui/UTextView.h"
#include "core/CBoundedCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

using uitest::Click;
using uitest::Script;

// Drives the external-program list and its dialog, with the fixture acting as host to both: it
// hands out the preference store and the list they work on. A test first sets its preference keys
// and registers extensions, then calls Load, which builds the entries from that state. After that
// it looks up file names directly or passes steps to Run, which clicks and reads the open dialog.
// Dialog rows and list entries share one index, so row i edits entry i.
class ExternalProgramsTest : public ExportTest
{
protected:
    CPrefsStore* GetPrefsStore() override { return env.prefs.get(); }
    // Null until Load has run, so a test must load before it opens the dialog.
    CEditProgramList* GetExternalPrograms() override { return programs.get(); }

    // Replaces any earlier list, so entry and program pointers taken before the call dangle. The
    // failing assertion leaves only this helper, not the test that called it.
    void Load()
    {
        programs = std::make_unique<CEditProgramList>(this);
        ASSERT_TRUE(programs->Load());
    }
    // Compares exactly, so the extension is given in lower case with its dot. The pointer belongs
    // to the list and is null when no entry matches.
    const CEditProgramList::Entry* EntryOf(const std::string& extension)
    {
        for (const auto& entry : programs->GetEntries())
            if (entry.extension == extension)
                return &entry;
        return nullptr;
    }
    std::string PrefsFile()
    {
        // The store has to be written out first, since the text is read back from the file on
        // disk.
        env.prefs->WriteFile();
        std::ifstream in(env.folder / "prefs.xml");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Runs the dialog to its end and returns its result. The caller still owns the dialog and
    // deletes it afterwards, which is why the listener is taken off again before returning.
    INT_PTR Run(UDialogEditPrograms* dialog, std::deque<std::function<bool()>> steps)
    {
        UDialog::SetCurrentDialog(dialog);
        g_controler->AddListener(dialog);
        dialog->SetPrefs(env.prefs.get());
        // Goes in front of the caller's steps because they use child windows, which exist only
        // once the dialog has its own.
        steps.push_front([dialog] { return dialog->GetHwnd() != nullptr; });
        Script script(steps);
        const INT_PTR result = dialog->Run(2000, true);
        g_controler->RemoveListener(dialog);
        return result;
    }

    std::unique_ptr<CEditProgramList> programs;
};

TEST_F(ExternalProgramsTest, FileNamesFindTheProgramOfTheirLastExtension)
{
    env.prefs->SetString("editprogram.jpg", "/opt/editor/bin/edit", "");
    registry->AddExtension(".rw9", 700, 1, 1);   // a camera-raw type a plug-in adds
    env.prefs->SetString("editprogram.rw9", "/opt/raw/develop", "");
    Load();
    // The last dot decides: "photo.tar.jpg" is looked up as ".jpg" and finds the editor, while
    // "photo.jpg.bak" is looked up as ".bak" and finds nothing. An empty program and a null result
    // are different answers, and EXPECT_STREQ keeps them apart.
    const struct
    {
        const char* name;
        const char* program;   // null: no entry
    } cases[] = {
        {"IMG_0001.JPG", "/opt/editor/bin/edit"},
        {"img_0001.jpg", "/opt/editor/bin/edit"},
        {"/home/u/photo.tar.jpg", "/opt/editor/bin/edit"},
        {"DSC_1.RW9", "/opt/raw/develop"},
        {"scan.png", ""},   // an entry without a program
        {"photo.jpg.bak", nullptr},
        {"README", nullptr},
        {"ends.", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* found = programs->FindForFile(c.name);
        if (!c.program)
            EXPECT_EQ(nullptr, found);
        else
            EXPECT_STREQ(c.program, found);
    }
    // A missing key reads as empty and is created so.
    EXPECT_NE(std::string::npos, PrefsFile().find("editprogram.png"));
}

TEST_F(ExternalProgramsTest, WithoutRegistryNothingIsFound)
{
    // The entries come from the registry's extensions, so it must be gone before Load. Loading
    // still has to succeed, only with an empty list.
    registry.reset();
    Load();
    EXPECT_TRUE(programs->GetEntries().empty());
    EXPECT_EQ(nullptr, programs->FindForFile("a.jpg"));
}

TEST_F(ExternalProgramsTest, OkStoresTheFieldsAndCancelWritesNothing)
{
    env.prefs->SetString("editprogram.jpg", "/usr/bin/old", "");
    Load();
    struct Case
    {
        int32_t button;
        INT_PTR result;
        const char* jpg;   // stored afterwards
    };
    // Cancel comes first because both rounds share one list and one store; after OK the old
    // program would no longer be there to find.
    for (const Case c : {Case{UDialogEditPrograms::kCancel, 0, "/usr/bin/old"},
                         Case{UDialogEditPrograms::kOk, 1, "/usr/bin/new"}}) {
        auto* dialog = new UDialogEditPrograms(this, nullptr, env.mainWindow);
        std::string top, bottom;
        const INT_PTR result = Run(dialog, {[&] {
                                       UEditProgramPanel* editor = dialog->GetEditor();
                                       const int32_t n = editor->GetRowCount();
                                       // The last entry is the top row, the first the bottom one.
                                       RECT first{}, last{};
                                       GetWindowRect(editor->GetLabel(0)->GetHwnd(), &first);
                                       GetWindowRect(editor->GetLabel(n - 1)->GetHwnd(), &last);
                                       // Screen coordinates grow downwards, so the first entry's
                                       // label must have the larger top. Otherwise the string
                                       // stays empty and the comparison with the extension below
                                       // fails, which lets one value check both order and text.
                                       bottom = first.top > last.top ? editor->GetLabel(0)->GetText() : "";
                                       top = editor->GetLabel(n - 1)->GetText();
                                       for (int32_t i = 0; i < n; ++i)
                                           if (programs->GetEntries()[size_t(i)].extension == ".jpg")
                                               editor->GetField(i)->SetText(new CStringObject("/usr/bin/new"));
                                           else if (programs->GetEntries()[size_t(i)].extension == ".png")
                                               editor->GetField(i)->SetText(new CStringObject("/usr/bin/png"));
                                       Click(GetDlgItem(dialog->GetHwnd(), c.button));
                                       return true;
                                   }});
        delete dialog;
        EXPECT_EQ(c.result, result);
        EXPECT_STREQ(c.jpg, env.prefs->GetString("editprogram.jpg", "?"));
        EXPECT_STREQ(c.button == UDialogEditPrograms::kOk ? "/usr/bin/png" : "",
                     env.prefs->GetString("editprogram.png", "?"));
        // Labels show the extension in capitals, so ".jpg" is expected as ".JPG".
        std::string firstExtension = programs->GetEntries().front().extension;
        for (char& ch : firstExtension)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(firstExtension, bottom);
        EXPECT_FALSE(top.empty());
    }
    // After OK the registry answers with the new program at once.
    EXPECT_STREQ("/usr/bin/new", programs->FindForFile("x.JPG"));
}

TEST_F(ExternalProgramsTest, EveryExtensionCanBeScrolledTo)
{
    // More extensions than the designed 33 rows.
    for (int i = 0; i < 40; ++i)
        registry->AddExtension((".x" + std::to_string(i)).c_str(), 800 + i, 1, 1);
    Load();
    const int32_t n = int32_t(programs->GetEntries().size());
    // Guards the premise: with 33 rows or fewer the scrolling checks would not cover the case
    // meant here.
    ASSERT_GT(n, 33);
    auto* dialog = new UDialogEditPrograms(this, nullptr, env.mainWindow);
    int32_t editorHeight = 0, range = 0, bottomRowEnd = 0, panelHeight = 0, offsetAtEnd = 1;
    Run(dialog, {[&] {
        UEditProgramPanel* editor = dialog->GetEditor();
        RECT panel{}, editorRect{}, row{};
        GetWindowRect(editor->GetHwnd(), &editorRect);
        GetWindowRect(editor->GetField(0)->GetHwnd(), &row);
        GetWindowRect(dialog->GetListPanel()->GetHwnd(), &panel);
        editorHeight = editorRect.bottom - editorRect.top;
        // Entry 0 is the bottom row, so its lower edge, measured from the editor's top, tells
        // whether the editor is tall enough for all rows.
        bottomRowEnd = row.bottom - editorRect.top;
        panelHeight = panel.bottom - panel.top;
        // The range is what the panel cannot show: an editor 1000 high in a panel of 600 must give
        // 400.
        range = dialog->GetScrollBar()->GetPosition()->GetUpper();
        // Scrolled to the end, the bottom row shows inside the panel.
        dialog->GetScrollBar()->SetPosition(range);
        // Read again because scrolling moves the row; the panel stays put, so its earlier
        // rectangle still holds.
        GetWindowRect(editor->GetField(0)->GetHwnd(), &row);
        offsetAtEnd = int32_t(panel.bottom - row.bottom);
        Click(GetDlgItem(dialog->GetHwnd(), UDialogEditPrograms::kCancel));
        return true;
    }});
    delete dialog;
    EXPECT_LE(bottomRowEnd, editorHeight);
    EXPECT_EQ(editorHeight - panelHeight, range);
    EXPECT_GE(offsetAtEnd, 0);
}

TEST_F(ExternalProgramsTest, DefaultButtonFillsInTheDesktopsProgramForTheType)
{
    // A desktop whose MIME database opens JPEG files with a viewer and knows nothing else.
    const std::string home = Folder("desktop");
    const std::string viewer = home + "/bin/viewer";
    std::filesystem::create_directories(home + "/bin");
    std::filesystem::create_directories(home + "/data/applications");
    std::ofstream(viewer) << "#!/bin/sh\n";
    std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
    // Stands in for the desktop's own tool. The final exit 0 makes an unknown type a successful
    // call with empty output, not a failed one.
    std::ofstream(home + "/bin/xdg-mime") << "#!/bin/sh\n"
                                             "[ \"$1 $2 $3\" = \"query default image/jpeg\" ] && echo tovix-viewer.desktop\n"
                                             "exit 0\n";
    std::filesystem::permissions(home + "/bin/xdg-mime", std::filesystem::perms::owner_all);
    std::ofstream(home + "/data/applications/tovix-viewer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" << viewer << " %f\n";
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const char* oldData = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the text getenv returned; the pointer later serves only
    // to tell whether the variable was set.
    const std::string savedData = oldData ? oldData : "";
    // The test's folder goes in front so its xdg-mime is found first, with the rest of the path
    // still available.
    setenv("PATH", (home + "/bin:" + oldPath).c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);

    EXPECT_EQ(viewer, UEditProgramPanel::FindDefaultProgram(".jpg"));
    EXPECT_EQ("", UEditProgramPanel::FindDefaultProgram(".png"));

    // A non-empty start value makes the two effects distinguishable: the button empties the field,
    // yet the entry keeps this program.
    env.prefs->SetString("editprogram.png", "/usr/bin/stale", "");
    Load();
    auto* dialog = new UDialogEditPrograms(this, nullptr, env.mainWindow);
    std::string jpgField = "?", pngField = "?";
    Run(dialog, {[&] {
        UEditProgramPanel* editor = dialog->GetEditor();
        for (int32_t i = 0; i < editor->GetRowCount(); ++i) {
            const std::string& extension = programs->GetEntries()[size_t(i)].extension;
            if (extension != ".jpg" && extension != ".png")
                continue;
            // Each row's button has the id kFirstDefault plus the row index and is a child of the
            // editor, not of the dialog.
            Click(GetDlgItem(editor->GetHwnd(), UEditProgramPanel::kFirstDefault + i));
            (extension == ".jpg" ? jpgField : pngField) = editor->GetField(i)->GetText();
        }
        Click(GetDlgItem(dialog->GetHwnd(), UDialogEditPrograms::kCancel));
        return true;
    }});
    delete dialog;
    // The environment belongs to the whole process, so it is put back for the tests that follow.
    setenv("PATH", oldPath.c_str(), 1);
    if (oldData)
        setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(viewer, jpgField);
    EXPECT_EQ("", pngField);
    // The found program is the entry's at once; an empty answer leaves the entry until OK.
    EXPECT_EQ(viewer, EntryOf(".jpg")->program);
    EXPECT_EQ("/usr/bin/stale", EntryOf(".png")->program);
}

// Every dialog of the program, in English and in German, on a small desktop screen (1024 x 700,
// a private Xvfb): each is opened in the running application with content of a small catalogue
// (a medium under a long path, three pictures, a virtual folder, long messages), painted, and
// must lie wholly on the screen with every text drawn whole: the program writes each text it
// draws cut into its report (TOVIX_CUT_TEXTS), which stays empty. A screenshot of each dialog
// goes to build/test/artifacts/every-dialog/<language>-<dialog>.png.
//
// The start's notices and questions (a damaged settings file, an unusable catalogue folder) are
// the program's alert and question with the start's texts. Not here: the splash, which draws
// its text itself, and the settings-not-saved message, which is the desktop's own message box.
#include "AppTestEnv.h"
#include "ChildProcesses.h"
#include "ui/UiTestEnv.h"

#include "app/UDialogSettings.h"
#include "catalogue/AddressBookEntry.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "catalogue/CatalogTreeNode.h"
#include "catalogue/VirtualFolderEntry.h"
#include "core/BusCodes.h"
#include "core/CControler.h"
#include "core/CInt64Range.h"
#include "core/CLanguageStore.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "export/dialogs/UDialogConvertFts4.h"
#include "export/dialogs/UDialogRearrangeFolder.h"
#include "imaging/CImageRecord.h"
#include "import/UDialogDrives.h"
#include "import/UDialogMedien.h"
#include "mail/UDialogEmailRecipients.h"
#include "ui/RenameRequest.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialog.h"
#include "ui/UDialogListNotice.h"
#include "ui/ULabel.h"
#include "ui/CListViewAdapter.h"
#include "ui/UListView.h"
#include "views/browse/tree/FolderTreeNode.h"
#include "views/organise/keywords/UDialogConvertKeywords.h"
#include "views/organise/metadata/GpsTextPair.h"

#include <csignal>
#include <functional>
#include <sys/wait.h>

namespace {

using namespace apptest;
using uitest::Script;

constexpr int32_t kScreenWidth = 1024, kScreenHeight = 700;

// A folder name long enough that a dialog showing the path must wrap or scroll it.
const char* const kLongFolder = "Holidays 2024 at the Baltic Sea with the whole family and friends/Day three on the beach";

class EveryDialogTextsWhole : public AppTest
{
protected:
    void SetUp() override
    {
        if (!Executable("/usr/bin/Xvfb") || !Executable("/usr/bin/import"))
            GTEST_SKIP() << "Xvfb and ImageMagick are needed (scripts/install-deps.sh)";
        std::tie(xvfb, display) = StartPrivateDisplay(std::chrono::seconds(60), "1024x700x24");
        ASSERT_FALSE(display.empty()) << "no private X server";
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        AppTest::SetUp();
        report = scratch / "cut-texts.txt";
        ::setenv("TOVIX_CUT_TEXTS", report.c_str(), 1);
        artifacts = fs::path(TOVIX_BINARY_DIR) / "artifacts/every-dialog";
        fs::create_directories(artifacts);
    }

    void TearDown() override
    {
        AppTest::TearDown();
        ::unsetenv("TOVIX_CUT_TEXTS");
        if (xvfb > 0) {
            ::kill(xvfb, SIGTERM);
            ::waitpid(xvfb, nullptr, 0);
        }
    }

    // A medium under a long path with three real pictures in the catalogue.
    void AddPictures()
    {
        const fs::path folder = scratch / "pictures" / kLongFolder;
        fs::create_directories(folder);
        CMainCatalog* catalogue = app->GetCatalogue();
        CScopedConnection conn(catalogue, true);
        medium = catalogue->AddMedium(new CStringObject((scratch / "pictures").c_str()), conn.get());
        folderId = catalogue->AddFolder(medium, 1, new CStringObject(folder.c_str()), conn.get());
        int n = 0;
        for (const char* sample : {"gps/DSCN0010.jpg", "gps/DSCN0012.jpg", "gps/DSCN0021.jpg"}) {
            const fs::path target = folder / ("Sunset over the pier, picture " + std::to_string(++n) + ".jpg");
            fs::copy_file(fs::path(TOVIX_TEST_DATA) / "photos" / sample, target);
            bool changed = false, existed = false;
            const auto id = catalogue->AddFile(medium, folderId, new CStringObject(target.c_str()), 1, nullptr, conn.get(),
                                               &changed, &existed);
            pictures.push_back({id, target.string()});
        }
        catalogue->AddAddress(conn.get(), new CStringObject("Katharina"), new CStringObject("Müller-Lüdenscheidt"),
                              new CStringObject("katharina.mueller@example.org"));
    }

    // The catalogue's pictures as the views hand them to a dialog (the list owns them).
    CPtrList* Pictures()
    {
        auto* list = new CPtrList(true);
        for (const auto& [id, path] : pictures) {
            auto* record = new CImageRecord();
            std::snprintf(record->filename, sizeof record->filename, "%s", path.c_str());
            record->fileId = id;
            record->mediumId = medium;
            record->folderId = folderId;
            list->Add(record);
        }
        return list;
    }

    // With `wanted` one virtual folder of a long name, else none at all.
    void HaveVirtualFolder(bool wanted)
    {
        CMainCatalog* catalogue = app->GetCatalogue();
        CScopedConnection conn(catalogue, true);
        CPtrList folders(true);
        int32_t count = 0;
        catalogue->ListVirtualFolders(&count, &folders, conn.get());
        if (wanted && folders.Count() == 0)
            catalogue->AddVirtualFolder(conn.get(), new CStringObject("Best of the summer holidays"));
        if (!wanted)
            for (int32_t i = 0; i < folders.Count(); ++i)
                catalogue->DeleteVirtualFolder(conn.get(), static_cast<VirtualFolderEntry*>(folders.GetAt(i))->id);
    }

    // The report's lines written since the last call.
    std::vector<std::string> NewReportLines()
    {
        std::vector<std::string> lines;
        std::ifstream in(report);
        std::string line;
        for (size_t at = 0; std::getline(in, line); ++at)
            if (at >= reportLinesRead)
                lines.push_back(line);
        reportLinesRead += lines.size();
        return lines;
    }

    // Paints the dialog now, then checks it: on the screen, its texts whole. `page` names the
    // part of the dialog shown.
    void Check(HWND hwnd, const std::string& page)
    {
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        PumpPending();
        const std::string where = language + " " + page;
        RECT box{};
        GetWindowRect(hwnd, &box);
        if (box.left < 0 || box.top < 0 || box.right > kScreenWidth || box.bottom > kScreenHeight)
            ADD_FAILURE() << where << " lies off the screen: " << box.left << "," << box.top << " to " << box.right
                          << "," << box.bottom;
        for (const std::string& line : NewReportLines())
            ADD_FAILURE() << where << ": text cut: " << line;
    }

    // What the screen shows, for a person to look at.
    void Shot(const std::string& page)
    {
        std::string file = language + "-" + page;
        for (char& c : file)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-')
                c = '-';
        Output("DISPLAY=" + display + " import -window root '" + (artifacts / (file + ".png")).string() + "' 2>/dev/null");
    }

    // The steps that wait for the current dialog to be shown, let it fill and paint, check it
    // (and each further page), and close it.
    std::deque<std::function<bool()>> Steps(const std::string& name,
                                            std::vector<std::pair<std::string, std::function<void(UDialog*)>>> pages)
    {
        auto shownAt = std::make_shared<DWORD>(0);
        std::deque<std::function<bool()>> steps;
        steps.push_back([shownAt] {
            UDialog* dialog = UDialog::GetCurrentDialog();
            if (!dialog || !dialog->GetHwnd() || !IsWindowVisible(dialog->GetHwnd()))
                return false;
            *shownAt = timeGetTime();
            return true;
        });
        const auto settled = [shownAt](DWORD ms) { return timeGetTime() - *shownAt > ms; };
        // Checked once what the dialog fills on its workers (lists, counts) has arrived and a page
        // has slid in; the screenshot follows when the X server has shown the painting.
        const auto checkAndShoot = [&](const std::string& page, DWORD filled) {
            steps.push_back([=, this] {
                if (!settled(filled))
                    return false;
                Check(UDialog::GetCurrentDialog()->GetHwnd(), page);
                *shownAt = timeGetTime();
                return true;
            });
            steps.push_back([=, this] {
                if (!settled(300))
                    return false;
                Shot(page);
                return true;
            });
        };
        checkAndShoot(name, 400);
        for (auto& [page, show] : pages) {
            steps.push_back([shownAt, show = show] {
                show(UDialog::GetCurrentDialog());
                *shownAt = timeGetTime();
                return true;
            });
            checkAndShoot(name + " " + page, 1500);
        }
        steps.push_back([] {
            UDialog::GetCurrentDialog()->Close(0);
            return true;
        });
        return steps;
    }

    // Opens a modal dialog with `open` (which returns when it closed) and sweeps it.
    void Sweep(const std::string& name, const std::function<void()>& open,
               std::vector<std::pair<std::string, std::function<void(UDialog*)>>> pages = {})
    {
        SCOPED_TRACE(language + " " + name);
        UDialog::SetCurrentDialog(nullptr);
        Script script(Steps(name, std::move(pages)));
        open();
        EXPECT_TRUE(script.Done()) << language << " " << name << " was not shown or not closed";
    }

    // Runs a dialog the way the application runs its own. A dialog that ends itself once its
    // work is done is kept off the bus, so that it stays until it has been looked at.
    static void RunModal(UDialog* dialog, CPrefsStore* prefs, bool onTheBus = true)
    {
        UDialog::SetCurrentDialog(dialog);
        if (onTheBus)
            g_controler->AddListener(dialog);
        dialog->SetPrefs(prefs);
        dialog->Run(2000, true);
        g_controler->RemoveListener(dialog);
    }

    void SweepEveryDialog();

    pid_t xvfb = -1;
    std::string display;
    fs::path report;
    fs::path artifacts;
    size_t reportLinesRead = 0;
    std::string language;
    int64_t medium = 0, folderId = 0;
    std::vector<std::pair<int64_t, std::string>> pictures;
};

void EveryDialogTextsWhole::SweepEveryDialog()
{
    CTovixApp* a = app.get();
    const auto send = [a](int32_t code, BusWord w1 = 0, BusWord w2 = 0, BusWord w3 = 0) {
        return [=] { a->HandleMessage(code, w1, w2, w3); };
    };
    const auto onPictures = [this, a](int32_t code, BusWord w1 = 0) {
        return [=, this] { a->HandleMessage(code, w1, 0, reinterpret_cast<BusWord>(Pictures())); };
    };
    // A text of the language store with its "%s" filled in order.
    const auto filled = [](int32_t id, std::initializer_list<std::string> values) {
        std::string text = ui::LanguageText(id);
        for (const std::string& value : values)
            if (const size_t at = text.find("%s"); at != std::string::npos)
                text.replace(at, 2, value);
        return text;
    };
    const std::string deepFolder = (scratch / "pictures" / kLongFolder).string();

    // Settings: the status line as a failed backup of a damaged catalogue leaves it, its longest.
    Sweep("settings", send(bus::kSettings),
          {{"backup-failed", [](UDialog* d) {
                static_cast<UDialogSettings*>(d)->GetStatusLabel()->SetText(
                    (std::string(ui::LanguageText(117)) + ": " + ui::LanguageText(1967)).c_str());
            }}});
    Sweep("external-programs", send(bus::kExternalPrograms));
    Sweep("xmp-iptc-presets", send(bus::kXmpIptcPresets));
    Sweep("email-account", send(bus::kEmailAccounts));
    Sweep("delete-stored-previews", send(bus::kStoredPreviews));
    Sweep("online-update", send(bus::kOnlineUpdate));
    Sweep("count-pictures-by-date", send(bus::kCountDayImages));
    // The e-mail dialog's pages as a person reaches them: the send page of the pictures as
    // attachments for the address marked with a double click, and a picture given to a new
    // address, with its history.
    Sweep("send-by-email", onPictures(bus::kEmail, 2), {{"send", [](UDialog* d) {
              auto* mail = static_cast<UDialogEmailRecipients*>(d);
              auto* list = static_cast<UListView*>(mail->FindControl(UDialogEmailRecipients::kAddressList));
              auto* entry = static_cast<AddressBookEntry*>(list->GetAdapter()->GetRow(0));
              mail->HandleMessage(UDialogEmailRecipients::kAddressList, UListView::kDoubleClick, entry->id,
                                  reinterpret_cast<BusWord>(entry));
              mail->HandleMessage(UDialogEmailRecipients::kNextButton, 0, 0, 0);
          }}});
    Sweep("add-address", onPictures(bus::kEmail, 1),
          {{"new-address", [](UDialog* d) { d->HandleMessage(UDialogEmailRecipients::kNewButton, 0, 0, 0); }},
           {"history", [](UDialog* d) { d->HandleMessage(UDialogEmailRecipients::kHistoryButton, 0, 0, 0); }}});
    Sweep("address-book", send(bus::kEmail, 0, 0, reinterpret_cast<BusWord>(new CPtrList(true))));
    Sweep("export", onPictures(bus::kImageExport));
    Sweep("metadata", onPictures(bus::kMetadata));
    HaveVirtualFolder(false);
    Sweep("copy-to-virtual-folder-none-yet", onPictures(bus::kCopyToVirtualFolder));
    HaveVirtualFolder(true);
    Sweep("copy-to-virtual-folder", onPictures(bus::kCopyToVirtualFolder));
    Sweep("assign-to-pattern", onPictures(bus::kAssignToPattern));
    Sweep("create-thumbnails", onPictures(bus::kCreateThumbnails));
    Sweep("slide-show", onPictures(bus::kSlideShow));
    Sweep("delete-files", onPictures(bus::kDeleteFiles));
    Sweep("colour-search", [a, this] {
        a->HandleMessage(bus::kHueSearch, 0, 0, reinterpret_cast<BusWord>(new CInt64Range(pictures[0].first)));
    });
    Sweep("create-previews", [a, this, &deepFolder] {
        auto* node = new FolderTreeNode();
        std::snprintf(node->name, sizeof node->name, "%s", deepFolder.c_str());
        node->mediumId = medium;
        node->folderId = folderId;
        node->depth = 1;
        a->HandleMessage(bus::kCreatePreviews, 0, 0, reinterpret_cast<BusWord>(node));
    });
    Sweep("rearrange-folder", [a, this] {
        CatalogTreeNode node{};
        std::snprintf(node.name, sizeof node.name, "%s", (scratch / "pictures").c_str());
        node.mediumId = medium;
        node.folderId = folderId;
        UDialogRearrangeFolder dialog(a, nullptr, a->GetMainWindow());
        dialog.SetTarget(&node, (scratch / "moved" / kLongFolder).c_str());
        RunModal(&dialog, a->GetPrefsStore());
    });
    Sweep("rename", [a] {
        a->HandleMessage(bus::kRename, 0, 0,
                         reinterpret_cast<BusWord>(RenameRequest::Make("Best of the summer holidays", ui::LanguageText(1062),
                                                                       ui::LanguageText(1063), 1, 0, 0)));
    });
    Sweep("import-into-virtual-folder", [a, this] {
        auto* files = new CObjectList();
        for (const auto& picture : pictures)
            files->Add(new CStringObject(picture.second.c_str(), 0), 0, 0);
        files->SetUserData(nullptr, 1);
        a->HandleMessage(bus::kImportIntoVirtualFolder, 0, 0, reinterpret_cast<BusWord>(files));
    });
    Sweep("gps-position", [a] {
        auto* pair = new GpsTextPair{};
        std::snprintf(pair->latitude, sizeof pair->latitude, "%s", "54 deg 10' 33.12\" N");
        std::snprintf(pair->longitude, sizeof pair->longitude, "%s", "12 deg 4' 58.90\" E");
        a->HandleMessage(bus::kGpsPosition, 300, 300, reinterpret_cast<BusWord>(pair));
    });
    Sweep("import", [a, &deepFolder] {
        UDialogDrives dialog(a, nullptr, a->GetMainWindow());
        dialog.SetPath(deepFolder.c_str());
        dialog.SetReducedMode(0);
        RunModal(&dialog, a->GetPrefsStore());
    });
    Sweep("media", [a] {
        UDialogMedien dialog(a, nullptr, a->GetMainWindow());
        RunModal(&dialog, a->GetPrefsStore());
    });
    Sweep("convert-keywords", [a] {
        UDialogConvertKeywords dialog(a, nullptr, a->GetMainWindow());
        RunModal(&dialog, a->GetPrefsStore(), false);
    });
    Sweep("full-text-index", [a] {
        UDialogConvertFts4 dialog(a, nullptr, a->GetMainWindow());
        RunModal(&dialog, a->GetPrefsStore());
    });
    // The notes and questions with the longest texts the program puts in them.
    const struct {
        const char* name;
        std::string text;
        bool question;
    } notes[] = {
        {"damaged-settings-notice",
         filled(1991, {(scratch / "data/tovix/prefs.xml").string(), "prefs.xml.damaged-2026-12-18-07-15-42"}), false},
        {"backup-leftovers-note", ui::LanguageText(1966), false},
        {"folder-question", filled(1390, {deepFolder, ui::LanguageText(2080)}), true},
    };
    for (const auto& note : notes)
        Sweep(note.name, [a, &note] {
            if (note.question)
                a->AskQuestion(new CStringObject(note.text.c_str()));
            else
                a->ShowAlert(new CStringObject(note.text.c_str()));
        });
    Sweep("list-notice", [a, this] {
        UDialogListNotice notice(nullptr, a->GetMainWindow(), "dlgexportleftout");
        std::vector<std::string> lines;
        for (const auto& picture : pictures)
            lines.push_back(picture.second);
        notice.SetContent(ui::LanguageText(1985), lines);
        notice.RunModal(a->GetPrefsStore());
    });

    // The information window is not modal: it stays until it is closed.
    UDialog::SetCurrentDialog(nullptr);
    a->ShowInfo();
    UDialog* info = UDialog::GetCurrentDialog();
    ASSERT_NE(nullptr, info);
    PumpFor(400);
    Check(info->GetHwnd(), "about");
    PumpFor(400);
    Shot("about");
    a->HandleMessage(bus::kInfoClosed, 0, 0, 0);
    PumpFor(20);
}

TEST_F(EveryDialogTextsWhole, InEnglishAndGermanOnASmallScreen)
{
    Start();
    RECT screen{};
    GetWindowRect(GetDesktopWindow(), &screen);
    ASSERT_EQ(kScreenWidth, screen.right - screen.left);
    ASSERT_EQ(kScreenHeight, screen.bottom - screen.top);
    AddPictures();
    for (const char* key : {"en", "de"}) {
        language = key;
        ASSERT_TRUE(g_languageStore->SelectLanguageByKey(key));
        SweepEveryDialog();
    }
}

}  // namespace

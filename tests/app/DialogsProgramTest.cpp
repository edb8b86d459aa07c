// The program's dialogs as a person meets them on a desktop (openbox on a private Xvfb): each
// is opened from where a person opens it (menu bar, the left column's add button, the grid's
// context menu), is a framed top-level window with its title, shows its texts (the language
// store logs no missing number), takes typing in its text fields, is not stacked a second time,
// and closes by Escape, by its close box and by its own button; no text of any of them is drawn
// cut. The road goes in German on a screen of 1024 x 700, the smallest a person is expected to
// use: German texts are the longest, and every click is placed from the main window's and the
// dialog's own geometry. Screenshots go to build/test/artifacts/dialogs/.
//
// The program's dialogs, how a person opens them, and which road walks them:
//   Settings, External programs, XMP/IPTC presets,
//   E-mail account, Send by e-mail,
//   Delete stored previews           Edit menu                               this road
//   About Tovix, Online update       Help menu                               this road
//   Import (the drives dialog,
//   folder chooser first)            the catalogue column's "+"              this road
//   Export, Metadata, Copy to a virtual folder, Assign pictures to a
//   pattern, Create thumbnails,
//   Colour search                    the grid's context menu                 this road
//   Count pictures by date           the dates column's "+"                  this road
//   Create previews, Rearrange
//   folder (folder chooser first)    the medium's menu in the catalogue
//                                    column                                  this road
//   Rename, Create previews, Import
//   into a virtual folder (file
//   chooser first)                   a virtual folder's context menu         ViewDialogsProgramTest
//   Send by e-mail (on pictures)     the grid's and the big preview's
//                                    context menus                           PictureDialogsProgramTest
//   Slide show                       the grid's context menu                 PictureDialogsProgramTest
//   Alert (export to a relative
//   folder), Ask (quit while busy)   from the dialogs and jobs               PictureDialogsProgramTest (alert)
//   Delete files                     the URL grabber's results               UrlGrabberAppTest (in process)
//   GPS position                     the side panel's information form,
//                                    its GPS button                          ViewDialogsProgramTest
//   Convert keywords                 opened by the program itself at start
//                                    while the keyword index was never built ViewDialogsProgramTest
//   Not walked as a person: Full-text index (no place in the program opens
//   it). tests/views, tests/export and tests/app's in-process tests drive
//   it on its own.
#include "DialogRoad.h"

#include <iterator>

namespace {

using namespace apptest;

class Dialogs : public DialogRoad
{
protected:
    const char* Language() const override { return "de"; }
    std::string ScreenSize() const override { return "1024x700x24"; }
};

TEST_F(Dialogs, EveryDialogIsFramedTitledSingleAndClosesByEscapeCloseBoxAndButton)
{
    // Every text of every dialog the road opens is drawn whole: the program writes each text it
    // draws cut into this report (TOVIX_CUT_TEXTS), which stays empty.
    const fs::path report = scratch / "cut-texts.txt";
    ::setenv("TOVIX_CUT_TEXTS", report.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(StartAndFindMain());
    SCOPED_TRACE("main window at " + std::to_string(main[0]) + "," + std::to_string(main[1]));
    Shot("0-started");

    // The menu bar: "Datei" at the left, "Bearbeiten" and "Hilfe" beside it. The arrow keys stop
    // on the separators too: Edit holds Settings, External programs, XMP/IPTC presets, a
    // separator, E-mail account, E-mail, a separator, Stored previews.
    constexpr int kEditMenu = 88;
    auto menu = [&](int downs) { return [this, downs] { ChooseMenuItem(kEditMenu, downs); }; };

    // Settings: its Close button sits at (276, height - 47), 87 x 28.
    ASSERT_NO_FATAL_FAILURE(CheckDialog(Text(1453), "settings", menu(1), {276 + 40, -47 + 14}, [&](auto g) {
        // The folder field takes typing and Ctrl+A; its text is not taken over, so nothing changes.
        Click(g[0] + 17 + 100, g[1] + 104 + 9);
        Xdo("key ctrl+a");
        Xdo("type --delay 40 'typed'");
        Shot("settings-typed");
    }));
    ASSERT_NO_FATAL_FAILURE(CheckDialog(Text(1466), "external-programs", menu(2), {-1, -1}));
    ASSERT_NO_FATAL_FAILURE(CheckDialog(Text(1475), "xmp-iptc-presets", menu(3), {-1, -1}));
    ASSERT_NO_FATAL_FAILURE(CheckDialog(Text(199), "email-account", menu(5), {-1, -1}));
    ASSERT_NO_FATAL_FAILURE(CheckDialog(Text(1476), "stored-previews", menu(8), {-1, -1}));
    // The address book: 800 wide, its Close button at (703, height - 44), 87 x 28. Its search
    // field (11, 73, 400 x 20, colour 0x444444) takes typing at once, without a click: the
    // dialog has the keyboard as it opens.
    ASSERT_NO_FATAL_FAILURE(CheckDialog(Text(1467), "email", menu(6), {703 + 43, -44 + 14}, [&](auto g) {
        Xdo("type --delay 40 'anna'");
        EXPECT_TRUE(WaitUntil(
            [&] {
                const fs::path shot = Shot("email-typed");
                return Pixel(shot, g[0] + 11 + 390, g[1] + 73 + 10) == std::array<int, 3>{0x44, 0x44, 0x44} &&
                       Deviation(shot, g[0] + 15, g[1] + 75, 100, 16) > 0.03;
            },
            20))
            << "the typed text does not show in the search field";
        // New: the address page. Its two counters (mails and pictures sent, 200 x 16 at (191, 229)
        // and (191, 259) of the client area) say what they count, no blank bars.
        Click(g[0] + 400 + 50, g[1] + g[3] - 44 + 14);
        const auto countersShown = [&](const fs::path& s) {
            return Deviation(s, g[0] + 191, g[1] + 229, 200, 16) > 0.03 &&
                   Deviation(s, g[0] + 191, g[1] + 259, 200, 16) > 0.03;
        };
        const fs::path page = ShotUntil("dialogs", "email-new-address", countersShown, 30);
        EXPECT_TRUE(countersShown(page)) << "the new address's counters are blank";
    }));

    // The Help menu beside Edit: About, a separator, the manual, Online update. The About
    // window is its information panel alone (closed by Escape and its close box): the text at
    // (290, 20) over the splash picture, whose left part below the logo is an even gradient. The
    // old message layer's text and OK button would show there, the text a second time. The
    // update dialog's Close sits at (288, 107).
    constexpr int kHelpMenu = 150;
    auto helpMenu = [&](int downs) { return [this, downs] { ChooseMenuItem(kHelpMenu, downs); }; };
    ASSERT_NO_FATAL_FAILURE(CheckDialog(Text(82), "about", helpMenu(1), {-1, -1}, [&](auto g) {
        // On a busy machine the panel is drawn a while after its window shows.
        const auto textDrawn = [&](const fs::path& s) { return Deviation(s, g[0] + 290, g[1] + 20, 300, 200) > 0.03; };
        const fs::path shot = ShotUntil("dialogs", "about-panel", textDrawn);
        EXPECT_TRUE(textDrawn(shot)) << "the information text is not drawn";
        EXPECT_LT(Deviation(shot, g[0] + 5, g[1] + 150, 270, 240), 0.03)
            << "something is drawn over the panel's picture (the text twice, or an OK button)";
    }));
    ASSERT_NO_FATAL_FAILURE(CheckDialog(Text(1474), "online-update", helpMenu(4), {288 + 40, 107 + 11}));

    // The import dialog: the left column's "+" asks for a folder first. Its Close button sits at
    // (276, height - 47).
    const int top = main[1] + 19;   // below the menu bar
    auto importDialog = [&] {
        Click(main[0] + 170, top + 32 + 16);
        ChoosePath(Text(959), SamplePhotos());
    };
    ASSERT_NO_FATAL_FAILURE(CheckDialog(Text(1465), "import", importDialog, {276 + 40, -47 + 14}));

    // The grid's context menu on one picture: the dialogs it opens.
    ASSERT_NO_FATAL_FAILURE(ImportSamplePhotos(main));
    const int treeTop = top + 32 + 26;
    auto rowY = [&](int row) { return treeTop + 20 * row + 10; };
    ASSERT_TRUE(ExpandMedium(main[0] + 27, rowY(0))) << "the medium did not open";
    Click(main[0] + 120, rowY(3));   // its "orientation" folder
    // The menus below are opened on the first picture: once the grid shows it.
    const auto gridShown = [&](const fs::path& s) { return GridShowsPicture(s, main); };
    ASSERT_TRUE(gridShown(ShotUntil("dialogs", "orientation-folder", gridShown))) << "the grid shows no picture";
    const int cellX = main[0] + 200 + 82, cellY = top + 195;
    // With `title` given and that dialog open, the second try only clicks the grid: the main
    // window takes no input under it, and the menu's keys would reach the dialog instead.
    auto contextItem = [&](int downs, const std::string& title = "") {
        return [=, this] {
            std::this_thread::sleep_for(std::chrono::seconds(1));   // the grid takes input again
            const bool open = !title.empty() && !WindowsNamed(title).empty();
            Click(cellX, cellY);
            if (open)
                return;
            std::this_thread::sleep_for(std::chrono::seconds(1));
            Xdo("mousemove " + std::to_string(cellX) + " " + std::to_string(cellY) + " click 3");
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));   // the menu opens
            for (int i = 0; i < downs; ++i)
                Xdo("key Down");
            Xdo("key Return");
        };
    };
    // One picture's menu: open with, export, open folder, metadata, import again, copy to a
    // virtual folder, assign to a pattern, create thumbnails, ...
    ASSERT_NO_FATAL_FAILURE(CheckDialog(Text(665), "export", contextItem(2), {399 + 44, 425 + 14}));
    ASSERT_NO_FATAL_FAILURE(CheckDialog(Text(1470), "metadata", contextItem(4), {-1, -1}));
    ASSERT_NO_FATAL_FAILURE(CheckDialog(Text(1457), "copy-to-virtual-folder", contextItem(6), {-1, -1}));
    ASSERT_NO_FATAL_FAILURE(CheckDialog(Text(1454), "assign-to-pattern", contextItem(7), {-1, -1}));
    ASSERT_NO_FATAL_FAILURE(CheckDialog(Text(1461), "create-thumbnails", contextItem(8), {-1, -1}));
    // ..., slide show, e-mail one, e-mail marked, find pictures of similar colours. Colour
    // search: 663 wide, its Close at (w - 158, 211), 137 x 28.
    ASSERT_NO_FATAL_FAILURE(CheckDialog(Text(1472), "colour-search", contextItem(12, Text(1472)), {663 - 158 + 68, 211 + 14}));

    // The dates column's "+" offers the recount of the pictures per day: Count pictures by date,
    // Cancel at (275, h - 40), 87 x 28. On this screen the left column is lower than its
    // columns' own heights: the tree takes a third of it, the virtual folders and the dates
    // column half of the rest each, and the "+" sits in the dates column's caption.
    const int leftColumn = main[3] - 19 - 32 - 100;   // below the menu bar, the tab bar; above the strip
    const int datesTop = top + 32 + leftColumn / 3 + (leftColumn - leftColumn / 3) / 2;
    const std::string countDaysTitle = Text(1462);
    auto countDays = [=, this] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const bool open = !WindowsNamed(countDaysTitle).empty();
        Click(main[0] + 169, datesTop + 17);
        if (open)
            return;   // the main window takes no input under the dialog
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        Xdo("key Down");
        Xdo("key Return");
    };
    ASSERT_NO_FATAL_FAILURE(CheckDialog(countDaysTitle, "count-days", countDays, {275 + 43, -40 + 14}));

    // The medium's menu in the catalogue column: remove, rescan, two more, open, create previews,
    // two (a colour chooser first), one, rearrange folder (the arrow keys pass over the
    // separators of a context menu). Rearranging asks for the medium's new root first; given the same
    // folder and closed, nothing moves. Create previews: Cancel at (275, h - 40); Rearrange
    // folder: Close at (275, h - 40).
    auto mediumItem = [=, this](const std::string& title, int downs, const std::string& chooser) {
        return [=, this] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const bool open = !WindowsNamed(title).empty();
            Xdo("mousemove " + std::to_string(main[0] + 100) + " " + std::to_string(rowY(0)) + " click 3");
            if (open)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            for (int i = 0; i < downs; ++i)
                Xdo("key Down");
            Xdo("key Return");
            if (chooser.empty())
                return;
            ASSERT_TRUE(ChoosePath(chooser, SamplePhotos())) << "the folder chooser took no folder";
        };
    };
    ASSERT_NO_FATAL_FAILURE(CheckDialog(Text(1459), "create-previews-medium", mediumItem(Text(1459), 6, ""),
                                        {275 + 43, -40 + 14}));
    const std::string paths = Sql("select * from medien; select * from folder; select id, filename from files;");
    ASSERT_NO_FATAL_FAILURE(CheckDialog(Text(1471), "rearrange-folder", mediumItem(Text(1471), 10, Text(1134)),
                                        {275 + 43, -40 + 14}));
    EXPECT_EQ(Sql("select * from medien; select * from folder; select id, filename from files;"), paths)
        << "closing the dialog changed the catalogue's paths";

    const std::string log = Log();
    EXPECT_EQ(log.find("lang.xml has no text"), std::string::npos) << log;
    ::unsetenv("TOVIX_CUT_TEXTS");
    std::ifstream in(report);
    const std::string cut((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(cut, "") << "texts drawn cut (needed size in the box's size: text)";
}

}  // namespace

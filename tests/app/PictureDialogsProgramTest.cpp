// Dialogs a person opens on pictures, walked in the real program under a window manager: the
// slide show from the grid's context menu (its form, a running show over the marked pictures,
// Escape back to the form and Escape to close it, the context menu working afterwards), a new
// pattern named in the pattern configuration (and one given the folder's pictures as samples
// through the grid's context menu, trained and searched with), and the export into the folder typed into its
// field (and an alert for a folder that is not a full path), and the e-mail dialog opened on a
// picture with an empty address book, where a new address is typed, marked and sent to (without
// an account, and through a local mail server without TLS with an account that logs in nowhere); the
// e-mail dialogs opened from the grid's and the big preview's context menus take the keyboard
// at once, without a click. Screenshots go to build/test/artifacts/dialogs/ with the area as prefix.
#include "PatternPanelRoad.h"
#include "mail/support/SmtpTestServer.h"

#include <gtest/gtest.h>

#include <thread>

using namespace apptest;

namespace {
// The pattern view's jobs (reading its list, its samples, training) run at the program's
// background priority: on a busy machine a step waits for them as long as a dialog script's step.
constexpr int kJobStepSeconds = uitest::kScriptStepLimitMs / 1000;
}  // namespace

namespace {

class PictureDialogs : public ProgramOnDisplay
{
protected:
    bool WithWindowManager() const override { return true; }
    fs::path Shot(const std::string& name) { return ProgramOnDisplay::Shot("dialogs", name); }

    static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    // The client area of a window as the X server places it (xdotool reports decorated
    // windows shifted by their frame): x, y, width, height.
    std::array<int, 4> ClientOf(const std::string& windowId)
    {
        std::array<int, 4> g{-1, -1, 0, 0};
        const std::string info = Output("xwininfo -display " + display + " -id " + windowId + " 2>/dev/null");
        auto number = [&](const std::string& label) {
            const size_t at = info.find(label);
            return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + label.size());
        };
        g = {number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"), number("Height:")};
        return g;
    }
    std::array<int, 4> Focused() { return ClientOf(Xdo("getwindowfocus")); }
    // Where the windows of that title are and whether they are mapped, for a failure's message.
    std::string WindowsNamed(const std::string& title)
    {
        std::string text;
        const std::string ids = Xdo("search --name '" + title + "'");
        for (size_t at = 0; at < ids.size();) {
            const size_t end = std::min(ids.find('\n', at), ids.size());
            const std::string id = ids.substr(at, end - at);
            at = end + 1;
            if (id.empty())
                continue;
            const auto g = ClientOf(id);
            const std::string info = Output("xwininfo -display " + display + " -id " + id + " 2>/dev/null");
            const size_t state = info.find("Map State:");
            text += std::to_string(g[2]) + " x " + std::to_string(g[3]) + " at " + std::to_string(g[0]) + ", " +
                    std::to_string(g[1]) + "; " +
                    (state == std::string::npos ? "" : info.substr(state, info.find('\n', state) - state)) + "; " +
                    Output("xprop -display " + display + " -id " + id + " _NET_WM_STATE WM_STATE 2>/dev/null") + "\n";
        }
        return text;
    }

    // The main window, found by its title (a window manager reparents it below its frame),
    // once it is shown; its client area goes to `main`.
    bool WaitForMain(int seconds)
    {
        std::string id;
        if (!WaitUntil([&] { return !(id = Xdo("search --onlyvisible --name '^Tovix$'")).empty(); }, seconds))
            return false;
        if (!WaitForSplashToLeave())
            return false;
        main = ClientOf(id.substr(0, id.find('\n')));
        top = main[1] + 19;   // below the menu bar
        left = main[0];
        return main[2] >= 1000;
    }

    // Starts the program, adds the sample photos and shows the "exif-org" folder (15 photos)
    // in the grid; the main window's client area comes back.
    void StartWithPhotos()
    {
        ASSERT_TRUE(Executable("/usr/bin/xdotool")) << "xdotool is needed (scripts/install-deps.sh)";
        ASSERT_TRUE(Executable("/usr/bin/sqlite3")) << "sqlite3 is needed";
        ASSERT_GT(StartProgram(), 0);
        // The sanitized program's start beside the rest of the suite can take minutes.
        ASSERT_TRUE(WaitForMain(300));
        ASSERT_NO_FATAL_FAILURE(ImportSamplePhotos(main));
        const int treeTop = top + 32 + 26;
        ASSERT_TRUE(ExpandMedium(left + 27, treeTop + 10));
        Click(left + 120, treeTop + 20 + 10);   // its first folder, exif-org
        // The grid shows its first thumbnail: the cell is no longer a plain area.
        ASSERT_TRUE(WaitUntil([&] { return Deviation(Shot("start-grid"), left + 210, top + 130, 150, 150) > 0.05; }, 60))
            << "the folder's pictures are not shown";
        Pause(1000);
    }

    // The grid's context menu on the first thumbnail, then the n-th entry by keyboard.
    // The n-th entry of the grid's context menu, opened on its first picture; `below` is how far
    // the grid lies lower than at start (the library filter above it).
    void ContextMenuEntry(int n, int below = 0) { MenuEntryAt(left + 282, top + 195 + below, n); }
    // The n-th entry of the context menu at (x, y), chosen with the keys once the menu is drawn:
    // on a busy machine it can take longer than any fixed pause, and keys sent before it is
    // there go to the view below.
    void MenuEntryAt(int x, int y, int n)
    {
        ASSERT_TRUE(OpenContextMenu(x, y, "dialogs")) << "the context menu did not open";
        for (int i = 0; i < n; ++i)
            Xdo("key Down");
        Xdo("key Return");
    }

    // The pattern mode, opened by its tab; its settings below the pattern list come back (not
    // found when they did not show). The tab is pressed until they are there (a busy start may
    // still show its splash).
    PatternPanel OpenPatternMode()
    {
        PatternPanel panel;
        WaitUntil([&] {
            Click(left + 75 + 3 * 150, top + 16);   // the pattern mode's tab
            Pause(1500);
            return (panel = PatternPanel::In(Shot("pattern-0-mode"), left, top)).Found();
        }, 90);
        return panel;
    }

    std::string CategorySql(const std::string& query) { return SqlOn("category.db", query); }

    // Types a name into the pattern mode's name field as a person does: looks whether the field
    // shows it and, when not (keys that came while the view's job still had its controls
    // disabled are lost), clears the field and types it again.
    bool TypePatternName(const PatternPanel& panel, const std::string& name, const std::string& shot)
    {
        const auto [fieldX, fieldY] = panel.Centre(PatternPanel::View::kNameFieldPlace);
        return WaitUntil([&] {
            Click(fieldX, fieldY);   // right of any text: the caret goes to its end
            Xdo("key --repeat 16 --delay 20 BackSpace");
            Xdo("type --delay 60 '" + name + "'");
            Pause(500);
            return Deviation(Shot(shot), fieldX - 130, fieldY - 8, 100, 16) > 0.03;
        }, kJobStepSeconds);
    }

    bool WaitForFocused(int width, int height, int seconds)
    {
        return WaitUntil([&] {
            const auto g = Focused();
            return g[2] == width && g[3] == height;
        }, seconds);
    }

    // Marks the first picture, opens "send by e-mail" from the grid's context menu on an empty
    // address book, types a new address (Anna Berg), marks it as the recipient and goes on to
    // the send page with the subject "Holiday". The dialog's client area goes to `dialog`;
    // screenshots are named after `prefix`.
    void WalkToSendPage(const std::string& prefix, std::array<int, 4>& dialog)
    {
        Click(left + 282, top + 195);   // mark the first picture
        Pause(1000);
        // With one marked: open, export, folder, metadata, import, copy, pattern, thumbnails, slide
        // show, the address picture, send by e-mail.
        ContextMenuEntry(11);
        ASSERT_TRUE(WaitUntil([&] {
            const std::string id = Xdo("search --onlyvisible --name 'E-Mail'");
            if (!id.empty()) dialog = ClientOf(id.substr(0, id.find('\n')));
            return dialog[2] == 800 && dialog[3] == 500;
        }, 30)) << "the e-mail dialog did not open";
        Pause(1500);
        fs::path shot = Shot(prefix + "-1-empty-book");
        // Between the header and the pages lies the dialog's own colour with its thin line, no
        // black band.
        EXPECT_NE(Pixel(shot, dialog[0] + 400, dialog[1] + 66), (std::array<int, 3>{0, 0, 0}));
        EXPECT_NE(Pixel(shot, dialog[0] + 400, dialog[1] + 61), (std::array<int, 3>{0, 0, 0}));

        DialogButton(dialog, 290, 100);   // New
        Pause(2500);
        Shot(prefix + "-2-new-address");
        const char* texts[3] = {"Anna", "Berg", "anna@example.org"};
        for (int i = 0; i < 3; ++i) {
            Click(dialog[0] + 1 + 320 + 100, dialog[1] + 69 + 50 + 30 * i + 10);
            Xdo(std::string("type --delay 20 '") + texts[i] + "'");
        }
        Pause(300);
        Shot(prefix + "-3-typed");
        DialogButton(dialog, 180, 100);   // Save
        ASSERT_TRUE(WaitUntil([&] { return Sql("select vorname||' '||nachname||' '||email from addressbook;") ==
                                           "Anna Berg anna@example.org"; }, 20))
            << Sql("select * from addressbook;");
        Pause(2500);
        Shot(prefix + "-4-book");

        // A double click marks the new address as a recipient; Next leads to the send page.
        const int firstRow = dialog[1] + 69 + 30 + 20 + 10;
        Xdo("mousemove " + std::to_string(dialog[0] + 200) + " " + std::to_string(firstRow) + " click --repeat 2 1");
        ASSERT_TRUE(WaitUntil([&] { return Sql("select selected from addressbook;") == "1"; }, 20))
            << "the new address could not be marked";
        Pause(500);
        DialogButton(dialog, 400, 100);   // Next
        Pause(2500);
        Click(dialog[0] + 1 + 20 + 200, dialog[1] + 69 + 36 + 10);
        Xdo("type --delay 20 'Holiday'");
        Pause(300);
        Shot(prefix + "-5-send-page");
    }
    // A button in the e-mail dialog's bottom row, by its left edge and width.
    void DialogButton(const std::array<int, 4>& dialog, int x, int width)
    {
        Click(dialog[0] + x + width / 2, dialog[1] + dialog[3] - 44 + 14);
    }
    void SendButton(const std::array<int, 4>& dialog) { DialogButton(dialog, 510, 100); }

    std::array<int, 4> main{};
    int top = 0, left = 0;
};

TEST_F(PictureDialogs, SlideShowRunsOnTheMarkedPicturesAndEndsByEscape)
{
    ASSERT_NO_FATAL_FAILURE(StartWithPhotos());
    Click(left + 430, top + 122);   // the grid caption's mark-all button
    Pause(1500);
    const fs::path before = Shot("slideshow-0-grid");
    ContextMenuEntry(7);   // with several marked: export, metadata, import, copy, pattern, thumbnails, slide show
    ASSERT_TRUE(WaitForFocused(410, 209, 30)) << "the slide show's form did not open";
    // The form shows its controls, not an empty panel: the title, the check box row and the
    // two buttons carry text and edges (on a busy machine they are drawn a while after the
    // form has the keyboard).
    auto form = Focused();
    fs::path shot;
    std::array<double, 3> drawn{};   // how much the title, start and close button regions vary
    WaitUntil([&] {
        form = Focused();
        shot = Shot("slideshow-1-form");
        drawn = {Deviation(shot, form[0] + 20, form[1] + 15, 370, 35),
                 Deviation(shot, form[0] + 48, form[1] + form[3] - 40, 76, 28),
                 Deviation(shot, form[0] + 275, form[1] + form[3] - 40, 87, 28)};
        return drawn[0] > 0.03 && drawn[1] > 0.03 && drawn[2] > 0.03;
    }, 60);
    EXPECT_GT(drawn[0], 0.03) << "no title";
    EXPECT_GT(drawn[1], 0.03) << "no start button";
    EXPECT_GT(drawn[2], 0.03) << "no close button";

    // The shortest interval: the slider's thumb dragged to its left end.
    const int sliderY = form[1] + 119 + 11;
    Xdo("mousemove " + std::to_string(form[0] + 48 + 158) + " " + std::to_string(sliderY) +
        " mousedown 1 sleep 0.3 mousemove " + std::to_string(form[0] + 30) + " " + std::to_string(sliderY) +
        " sleep 0.3 mouseup 1");
    Pause(500);
    Shot("slideshow-2-interval");
    ASSERT_EQ(Sql("select count(*) from previewimage;"), "0");
    Click(form[0] + 48 + 38, form[1] + form[3] - 40 + 14);   // start
    // The show covers the screen and stores a preview for each picture it shows.
    ASSERT_TRUE(WaitUntil([&] { return std::atoi(Sql("select count(*) from previewimage;").c_str()) >= 3; }, 120))
        << Sql("select count(*) from previewimage;");
    Pause(1500);
    shot = Shot("slideshow-3-running");
    // All of the screen (1280 x 1024) and nothing beyond it: no title bar at the top, black to
    // the bottom edge.
    const auto screen = Focused();
    EXPECT_EQ(screen[0], 0);
    EXPECT_EQ(screen[1], 0);
    EXPECT_EQ(screen[2], 1280);
    EXPECT_EQ(screen[3], 1024);
    EXPECT_EQ(Pixel(shot, 640, 12), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(Pixel(shot, 5, 1018), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(Pixel(shot, 5, 1000), (std::array<int, 3>{0, 0, 0}));   // black around the picture
    EXPECT_GT(Deviation(shot, 440, 312, 400, 400), 0.05);               // a picture in the middle

    Xdo("key Escape");
    const bool back = WaitForFocused(410, 209, 30);
    Pause(500);
    Shot("slideshow-4-stopped");
    const auto focused = Focused();
    ASSERT_TRUE(back) << "Escape did not bring the form back: the focused window is " << focused[2] << " x "
                      << focused[3] << " at " << focused[0] << ", " << focused[1] << "; the show's windows:\n"
                      << WindowsNamed("^Diaschau$");
    Xdo("key Escape");
    ASSERT_TRUE(WaitUntil([&] { return Focused()[2] == main[2]; }, 30)) << "Escape did not close the form";
    Pause(500);

    // The grid's context menu still opens.
    const fs::path closed = Shot("slideshow-5-closed");
    Xdo("mousemove " + std::to_string(left + 282) + " " + std::to_string(top + 195) + " click 3");
    Pause(1500);
    const fs::path menu = Shot("slideshow-6-menu-again");
    const std::string area = " -crop 200x300+" + std::to_string(left + 300) + "+" + std::to_string(top + 200) + " +repage";
    EXPECT_GT(MeanDifference(PixelsOf("convert '" + closed.string() + "'" + area),
                             PixelsOf("convert '" + menu.string() + "'" + area)),
              10.0);
    Xdo("key Escape");
    (void)before;
}

TEST_F(PictureDialogs, NewPatternIsNamedByTypingAndAdded)
{
    ASSERT_TRUE(Executable("/usr/bin/xdotool")) << "xdotool is needed (scripts/install-deps.sh)";
    ASSERT_GT(StartProgram(), 0);
    ASSERT_TRUE(WaitForMain(300));
    auto names = [&] { return CategorySql("select * from kategorien;"); };

    const PatternPanel panel = OpenPatternMode();
    ASSERT_TRUE(panel.Found()) << "the name field was not found";
    ASSERT_TRUE(TypePatternName(panel, "Ring", "pattern-1-typed")) << "the typed name is not shown";
    Xdo("key Return");
    ASSERT_TRUE(WaitUntil([&] { return names().find("|Ring|") != std::string::npos; }, 30)) << names();

    // A second one through the Add button, once the list has been reloaded (the view's
    // controls are disabled while its job runs).
    Pause(4000);
    ASSERT_TRUE(TypePatternName(panel, "Sunset", "pattern-2-typed")) << "the typed name is not shown";
    const auto [addX, addY] = panel.Centre(PatternPanel::View::kNewPlace);   // the Add button below the field
    Click(addX, addY);
    ASSERT_TRUE(WaitUntil([&] { return names().find("|Sunset|") != std::string::npos; }, 30)) << names();
    Pause(1500);
    Shot("pattern-2-added");
}

// A pattern made by a person from start to training: named by typing in the pattern mode, given
// the folder's pictures as samples through the grid's context menu ("Assign pictures to a
// pattern"), chosen in the pattern list and trained. The samples alone are not enough: training
// also needs a background picture, and the train button says so in an alert, the model staying
// untrained. Grey PGM pictures given through the pattern's row menu then let it train (two
// stages), and the training ends with a line saying what it made. The image search then offers
// the pattern, and its pattern search shows the pictures it finds; the first opens.
TEST_F(PictureDialogs, PatternIsNamedGivenSamplesTrainedAndSearchedWithThroughTheWindows)
{
    ASSERT_NO_FATAL_FAILURE(StartWithPhotos());
    PatternPanel panel = OpenPatternMode();
    ASSERT_TRUE(panel.Found()) << "the name field was not found";
    ASSERT_TRUE(TypePatternName(panel, "Ring", "train-0-typed")) << "the typed name is not shown";
    Xdo("key Return");
    const std::string id = "(select id from kategorien where kategoriename='Ring')";
    ASSERT_TRUE(WaitUntil([&] { return !CategorySql("select id from kategorien where kategoriename='Ring';").empty(); },
                          kJobStepSeconds))
        << CategorySql("select * from kategorien;");
    Pause(3000);
    Shot("train-0-named");

    // Back in the library mode, all pictures of the folder marked and given to the pattern. The
    // switch into the mode shows the library filter (200 high) above the timeline and the grid.
    constexpr int kFilter = 200;
    Click(left + 75, top + 16);
    ASSERT_TRUE(WaitUntil(
        [&] { return Deviation(Shot("train-1-library"), left + 210, top + 130 + kFilter, 150, 150) > 0.05; }, 30));
    Pause(1000);
    Click(left + 430, top + 122 + kFilter);   // the grid caption's mark-all button
    Pause(1500);
    ContextMenuEntry(5, kFilter);   // with several marked: export, metadata, import, copy, pattern
    ASSERT_TRUE(WaitUntil([&] { return Focused()[2] != main[2]; }, 30)) << "the assign dialog did not open";
    Pause(1000);
    const auto dialog = Focused();
    Shot("train-2-assign-dialog");
    Click(dialog[0] + 47 + 70, dialog[1] + dialog[3] - 47 + 14);   // its start button
    const std::string samples = "select count(*) from kategoriendaten where kategorieindex=" + id +
                                " and ignorieren=0 and colorimage_numbytes>0;";
    ASSERT_TRUE(WaitUntil([&] { return CategorySql(samples) == "15"; }, 120)) << CategorySql(samples);
    Pause(1500);
    Shot("train-3-assigned");
    Xdo("key Escape");
    ASSERT_TRUE(WaitUntil([&] { return Focused()[2] == main[2]; }, 30)) << "Escape did not close the assign dialog";

    // The pattern mode again: the pattern chosen in the list shows its samples in the grid (a
    // positive sample's cell is green-grey, 0x445044), then the train button below the stage
    // slider.
    panel = OpenPatternMode();
    ASSERT_TRUE(panel.Found());
    const auto [trainX, trainY] = panel.Centre(PatternPanel::View::kTrainPlace);
    Click(left + 540, top + 32 + 26 + 20 + 10, 2);
    const int gridLeft = left + 200, gridTop = top + 32 + 26;
    EXPECT_TRUE(WaitUntil(
        [&] { return Pixel(Shot("train-4-chosen"), gridLeft + 1 + 2, gridTop + 1 + 50) == std::array<int, 3>{0x44, 0x50, 0x44}; },
        kJobStepSeconds))
        << "the pattern's samples are not shown";
    Click(trainX, trainY);
    ASSERT_TRUE(WaitUntil([&] { return Focused()[2] != main[2]; }, kJobStepSeconds)) << "the train button gave no answer";
    Pause(1000);
    Shot("train-5-answer");
    const auto alert = Focused();
    EXPECT_LT(alert[2], main[2]);
    EXPECT_EQ(CategorySql("select berechnet from kategorien where id=" + id + ";"), "0");
    Click(alert[0] + alert[2] / 2, alert[1] + alert[3] - 32);   // its OK button
    ASSERT_TRUE(WaitUntil([&] { return Focused()[2] == main[2]; }, 20)) << "the alert did not go";

    // Background pictures as a person makes them: grey PGM files of at least 1024 x 768, here
    // from other sample photos (ImageMagick), given to the pattern through its row's context
    // menu, second entry "Import background pictures (PGM)…", and the file chooser that opens.
    ASSERT_TRUE(Executable("/usr/bin/convert")) << "ImageMagick's convert is needed";
    const fs::path backgrounds = scratch / "backgrounds";
    fs::create_directories(backgrounds);
    const char* photos[3] = {"DSCN0010", "DSCN0021", "DSCN0038"};
    for (const char* photo : photos) {
        const fs::path source = fs::path(TOVIX_TESTDATA_DIR) / "photos" / "gps" / (std::string(photo) + ".jpg");
        Output("convert '" + source.string() + "' -colorspace Gray -resize '1024x768!' '" +
               (backgrounds / (std::string(photo) + ".pgm")).string() + "'");
        ASSERT_TRUE(fs::exists(backgrounds / (std::string(photo) + ".pgm"))) << photo;
    }
    const std::string chooserTitle = "^Hintergrundbilder wählen$";   // the program runs in German here
    std::string chooser;
    for (int attempt = 0; attempt < 3 && chooser.empty(); ++attempt) {
        if (attempt > 0) {
            Xdo("key Escape");   // a menu left open or another chooser: away with it
            Pause(1000);
        }
        Xdo("mousemove " + std::to_string(left + 540) + " " + std::to_string(top + 32 + 26 + 20 + 10) + " click 3");
        Pause(1500);
        Shot("train-6-row-menu");
        Xdo("key Down Down Return");
        WaitUntil([&] { return !(chooser = Xdo("search --onlyvisible --name '" + chooserTitle + "'")).empty(); }, 20);
    }
    ASSERT_FALSE(chooser.empty()) << "the background pictures' chooser did not open";
    Pause(1500);
    Shot("train-7-chooser");
    // Into the folder first, then the three files by their quoted names.
    Xdo("type --delay 25 '" + backgrounds.string() + "/'");
    Xdo("key Return");
    Pause(1500);
    Xdo("type --delay 25 '\"DSCN0010.pgm\" \"DSCN0021.pgm\" \"DSCN0038.pgm\"'");
    Pause(500);
    Shot("train-8-chosen-files");
    Xdo("key Return");
    const std::string backgroundCount =
        "select count(*) from kategoriendaten where kategorieindex=" + id + " and ignorieren=1;";
    ASSERT_TRUE(WaitUntil([&] { return CategorySql(backgroundCount) == "3"; }, 60))
        << "background pictures stored: " << CategorySql(backgroundCount);
    Pause(3000);
    Shot("train-9-backgrounds");

    // Two stages, so that the search below finds pictures: each click on the stage slider's
    // track left of its thumb takes one step off (six stages are 15 steps above two; more
    // clicks leave it at its end, and each comes after the time of a double click).
    const PatternPanel::View::Place& slider = PatternPanel::View::kStageSliderPlace;
    Xdo("mousemove " + std::to_string(panel.left + slider.x + 2) + " " +
        std::to_string(panel.Centre(slider).second) + " click --repeat 20 --delay 700 1");
    Shot("train-9b-two-stages");

    // Train again: the model is stored, the pattern's row says it is trained.
    Click(left + 540, top + 32 + 26 + 20 + 10);
    Pause(500);
    Click(trainX, trainY);
    ASSERT_TRUE(WaitUntil([&] { return CategorySql("select berechnet from kategorien where id=" + id + ";") == "1"; }, 900))
        << "the pattern was not trained: " << CategorySql("select * from kategorien;");
    EXPECT_EQ(CategorySql("select numstages from kategorien where id=" + id + ";"), "2");
    // The job is over when the train button takes clicks again (its label drawn bright, not
    // greyed); the status label below the stage slider then shows its end text instead of the
    // progress.
    const auto brightest = [&](const fs::path& picture, int x, int y, int w, int h) {
        const std::vector<int> values = PixelsOf("convert '" + picture.string() + "' -crop " + std::to_string(w) + "x" +
                                                 std::to_string(h) + "+" + std::to_string(x) + "+" +
                                                 std::to_string(y) + " +repage -colorspace gray");
        return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    };
    Xdo("mousemove " + std::to_string(left + 900) + " " + std::to_string(top + 300));   // off the buttons
    fs::path shot;
    EXPECT_TRUE(WaitUntil([&] {
        shot = Shot("train-10-trained");
        return brightest(shot, trainX - 30, trainY - 8, 60, 16) > 200;
    }, 60)) << "the train button did not come back after the training";
    const PatternPanel::View::Place& status = PatternPanel::View::kStatusPlace;
    EXPECT_GT(Deviation(shot, panel.left + status.x, panel.top + status.y, 60, 16), 0.03) << "no end text after the training";

    // The search with the pattern: the image search form in the right column (its inner panel
    // below the view's caption) offers the trained pattern in its choice box, and its pattern
    // button fills the result grid in the middle column with the pictures the pattern finds.
    const int formX = left + 500, formY = top + 32 + 26;
    const auto formShown = [&](const fs::path& s) {
        return Pixel(s, formX + 200, formY + 30) == std::array<int, 3>{0x38, 0x38, 0x38} &&
               Deviation(s, formX + 4, formY + 30, 340, 280) > 0.03;
    };
    ASSERT_TRUE(WaitUntil([&] {
        Click(left + 310 + 70, top + 16);   // the image search tab
        return formShown(ShotUntil("dialogs", "search-1-form", formShown, 30));
    }, 120)) << "the image search form did not show";
    // The choice box names the pattern (text on its face).
    EXPECT_GT(Deviation(Shot("search-1-form"), formX + 14, formY + 643 + 3, 100, 15), 0.02) << "no pattern to choose";
    const int searchX = formX + 265 + 41, searchY = formY + 687 + 14;   // the pattern search button
    Click(searchX, searchY);
    Xdo("mousemove " + std::to_string(left + 900) + " " + std::to_string(top + 300));   // off the buttons
    // The grid fills: its first cell's ground, then the thumbnail in it.
    const int gridX = left + 200, viewY = top + 32;
    const auto hitShown = [&](const fs::path& s) {
        return Pixel(s, gridX + 10, viewY + 27 + 120) == std::array<int, 3>{0x44, 0x44, 0x44} &&
               Deviation(s, gridX + 1, viewY + 27, 160, 220) > 0.05;
    };
    shot = ShotUntil("dialogs", "search-2-hits", hitShown, 600);
    ASSERT_TRUE(hitShown(shot)) << "the pattern search showed no picture";
    // The search is over when its button takes clicks again (the form is greyed while it runs).
    EXPECT_TRUE(WaitUntil([&] {
        shot = Shot("search-2b-ended");
        return brightest(shot, searchX - 30, searchY - 8, 60, 16) > 200;
    }, 600)) << "the pattern search did not end";
    EXPECT_TRUE(hitShown(shot)) << "the hits went";
    // The first hit opened by a double click is a picture of the catalogue: its preview is stored
    // with its file.
    const std::string previews = "select count(*) from previewimage p, files f where p.files_id=f.id and "
                                 "p.filename=f.filename;";
    const std::string before = Sql(previews);
    Click(gridX + 82, viewY + 27 + 110, 2);
    EXPECT_TRUE(WaitUntil([&] { return std::atoi(Sql(previews).c_str()) == std::atoi(before.c_str()) + 1; }, 120))
        << "the hit did not open: " << Sql("select files_id, filename from previewimage;");
    Pause(2000);
    Shot("search-3-opened");
}

TEST_F(PictureDialogs, ExportWritesIntoTheTypedFolder)
{
    ASSERT_NO_FATAL_FAILURE(StartWithPhotos());
    Click(left + 282, top + 195);   // mark the first picture
    Pause(1000);
    ContextMenuEntry(2);   // with one marked: open, export
    ASSERT_TRUE(WaitForFocused(500, 470, 30)) << "the export dialog did not open";
    Pause(1000);
    auto dialog = Focused();
    Shot("export-1-dialog");

    // A folder that is not a full path: an alert, nothing exported.
    const int fieldX = dialog[0] + 18 + 196, fieldY = dialog[1] + 97 + 9;
    auto typeFolder = [&](const std::string& folder) {
        Click(fieldX, fieldY);
        Xdo("key End");
        Xdo("key --repeat 80 --delay 5 BackSpace");
        Xdo("type --delay 20 '" + folder + "'");
        Pause(300);
    };
    typeFolder("exported/relative");
    Click(dialog[0] + 296 + 44, dialog[1] + 425 + 14);   // start
    ASSERT_TRUE(WaitUntil([&] { return Focused()[2] != dialog[2]; }, 20)) << "no alert";
    Pause(500);
    Shot("export-2-alert");
    const auto alert = Focused();
    Click(alert[0] + alert[2] / 2, alert[1] + alert[3] - 32);   // its OK button
    ASSERT_TRUE(WaitForFocused(500, 470, 20)) << "the alert did not go";

    const fs::path target = scratch / "exported" / "here";
    typeFolder(target.string());
    Shot("export-3-typed");
    Click(dialog[0] + 296 + 44, dialog[1] + 425 + 14);   // start
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(target / "sanyo-vpcsx550.jpg"); }, 120))
        << "nothing written into " << target;
    Pause(1000);
    Shot("export-4-done");
    EXPECT_FALSE(fs::exists(ProgramFolder() / "exported"));
}

TEST_F(PictureDialogs, MailWithAnEmptyAddressBookTakesANewAddress)
{
    ASSERT_NO_FATAL_FAILURE(StartWithPhotos());
    ASSERT_EQ(Sql("select count(*) from addressbook;"), "0");
    std::array<int, 4> dialog{};
    ASSERT_NO_FATAL_FAILURE(WalkToSendPage("mail", dialog));
    SendButton(dialog);   // without an account it says so instead of claiming success
    Pause(2000);
    Shot("mail-6-sent");
    Xdo("key Escape");
    ASSERT_TRUE(WaitUntil([&] { return Focused()[2] == main[2]; }, 20)) << "Escape did not close the dialog";
}

// An account whose user name is left at its unset mark "?" and that has no password logs in
// nowhere: the picture goes through a server without TLS.
TEST_F(PictureDialogs, MailSendsThePictureThroughAServerWithoutTls)
{
    SmtpTestServer server({"--tls", "none"});
    ASSERT_GT(server.Port(), 0) << "the mail server did not start (python3-aiosmtpd is needed)";
    const std::string address = "127.0.0.1:" + std::to_string(server.Port());
    WriteFile(PrefsPath(), PrefsFile({}, {{"email_host.txt", address.c_str()},
                                          {"email_username.txt", "?"},
                                          {"email_mailfrom.txt", "photos@example.org"}}));
    ASSERT_NO_FATAL_FAILURE(StartWithPhotos());
    std::array<int, 4> dialog{};
    ASSERT_NO_FATAL_FAILURE(WalkToSendPage("mailroad", dialog));
    SendButton(dialog);
    ASSERT_TRUE(WaitUntil([&] { return server.MessageCount() >= 1; }, 120))
        << "no message reached the server; the dialog shows: " << Shot("mailroad-6-not-sent").string();
    const auto message = server.Message(1);
    EXPECT_EQ(Values(message, "rcpt"), std::vector<std::string>{"anna@example.org"});
    EXPECT_EQ(Value(message, "mail_from"), "photos@example.org");
    const auto parts = Values(message, "part");
    ASSERT_EQ(parts.size(), 2u) << server.RawMessage(1).substr(0, 2000);
    EXPECT_EQ(parts[1].rfind("image/jpeg|", 0), 0u) << parts[1];
    const std::string picture = server.Part(1, 1);
    ASSERT_GE(picture.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(picture[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(picture[1]), 0xD8);
    // The run ends with the recipient served and recorded.
    EXPECT_TRUE(WaitUntil([&] { return Sql("select numemailssent from addressbook;") == "1"; }, 60))
        << Sql("select * from addressbook;");
    Pause(2000);
    Shot("mailroad-6-sent");
    EXPECT_EQ(server.MessageCount(), 1);
    Xdo("key Escape");
    ASSERT_TRUE(WaitUntil([&] { return Focused()[2] == main[2]; }, 20)) << "Escape did not close the dialog";
}

TEST_F(PictureDialogs, EMailDialogsTakeTheKeyboardAsTheyOpen)
{
    ASSERT_NO_FATAL_FAILURE(StartWithPhotos());
    // Opens the dialog, types into its search field at once (no click), and closes it by Escape.
    auto typeAtOnce = [&](const std::string& name, const std::function<void()>& open) {
        SCOPED_TRACE(name);
        open();
        // The program runs in German here: the dialog's title is "Per E-Mail senden".
        std::string id;
        const bool opened =
            WaitUntil([&] { return !(id = Xdo("search --onlyvisible --name '^Per E-Mail senden$'")).empty(); }, 30);
        if (!opened)
            Shot("mail-focus-" + name + "-not-opened");
        ASSERT_TRUE(opened) << "the e-mail dialog did not open";
        id = id.substr(0, id.find('\n'));
        Xdo("type --delay 40 'anna'");
        const auto dialog = ClientOf(id);
        // The search field: at (11, 73) in the dialog, 400 x 20, its colour 0x444444. Drawn, its
        // right end stays plain while the typed text shows at its left.
        fs::path shot;
        const bool shown = WaitUntil([&] {
            shot = Shot("mail-focus-" + name);
            return Pixel(shot, dialog[0] + 11 + 390, dialog[1] + 73 + 10) == std::array<int, 3>{0x44, 0x44, 0x44} &&
                   Deviation(shot, dialog[0] + 15, dialog[1] + 75, 100, 16) > 0.03;
        }, 20);
        EXPECT_TRUE(shown) << "the typed text does not show: the dialog has no keyboard focus";
        Xdo("key Escape");
        EXPECT_TRUE(WaitUntil([&] { return Xdo("search --onlyvisible --name '^Per E-Mail senden$'").empty(); }, 20))
            << "Escape did not close the dialog";
        Pause(1000);
    };

    Click(left + 282, top + 195);   // mark the first picture
    Pause(1000);
    ASSERT_NO_FATAL_FAILURE(typeAtOnce("grid", [&] { ContextMenuEntry(11); }));

    // The preview mode (second tab); a double click on the strip's first photo shows it big,
    // and its context menu's fourth entry sends it by e-mail.
    Click(left + 229, top + 16);
    Pause(2000);
    const fs::path mode = Shot("mail-focus-preview-mode");
    int stripTop = -1;
    for (int y = main[1] + main[3] - 1; y > top + 300 && stripTop < 0; --y)
        if (Pixel(mode, left + 640, y) == std::array<int, 3>{0x5E, 0x5E, 0x5E}) stripTop = y;
    ASSERT_GT(stripTop, 0);
    Xdo("mousemove " + std::to_string(left + 1 + 46) + " " + std::to_string(stripTop + 48) +
        " sleep 1 click --repeat 2 --delay 250 1");
    Pause(3000);
    ASSERT_NO_FATAL_FAILURE(typeAtOnce("preview", [&] { MenuEntryAt(left + 330, top + 450, 4); }));
}

}  // namespace

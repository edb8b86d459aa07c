// The URL grabber inside the application: the application keeps "urls.db", the grabber view
// and the result view run a grab end to end against a small web server on 127.0.0.1, and the
// result view's picture shows every grabbed picture, the last one included.
#include "AppTestEnv.h"
#include "core/BusCodes.h"
#include "ui/UiTestEnv.h"

#include "app/CAppServices.h"
#include "catalogue/CMainCatalog.h"
#include "export/dialogs/UDialogAssignImagesToPattern.h"
#include "export/dialogs/UDialogCopyToVirtFolder.h"
#include "export/dialogs/UDialogDeleteFiles.h"
#include "patterns/CCategoryDatabase.h"
#include "platform/Controls.h"
#include "ui/UChoiceBox.h"
#include "ui/UControlHelpers.h"
#include "ui/UScrollBar.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"

#include "grabber/CUrlDatabase.h"
#include "catalogue/CScopedConnection.h"
#include "grabber/support/SqlColumn.h"
#include "grabber/USwitchableUrlGrabberView.h"
#include "grabber/UrlGrabberResultView.h"
#include "grabber/UUrlGrabberPreviewView.h"
#include "core/CBoundedCounter.h"
#include "core/CStringObject.h"
#include "ui/UListView.h"
#include "ui/UTextView.h"


#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace {

using namespace apptest;

// The entries of the last context menu (id and text, separators as "-") and the entry the
// menu answers with.
std::vector<std::pair<UINT, std::string>> g_menu;
UINT g_menuChoice = 0;
UINT AnswerMenu(HMENU menu)
{
    g_menu.clear();
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[256] = {};
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_TYPE;
        info.dwTypeData = text;
        info.cch = sizeof text;
        GetMenuItemInfoA(menu, UINT(i), TRUE, &info);
        g_menu.emplace_back(info.wID, (info.fType & MFT_SEPARATOR) ? "-" : text);
    }
    return g_menuChoice;
}

UrlGrabberResultView* g_listSource = nullptr;
CPtrList* g_builtList = nullptr;

UINT BuildListAtMenu(HMENU)
{
    g_builtList = g_listSource->BuildFileRecordList();
    return 0;
}

class UrlGrabberApp : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_EQ(std::system("command -v convert >/dev/null 2>&1"), 0) << "ImageMagick's convert is needed";
        site = scratch / "site";
        fs::create_directories(site);
        // Three pictures of three colours; the page names them relatively.
        for (const auto& [name, colour] : {std::pair{"red.png", "red"}, {"lime.jpg", "lime"}, {"blue.gif", "blue"}})
            ASSERT_EQ(std::system(("convert -size 90x60 xc:" + std::string(colour) + " '" + (site / name).string() + "'").c_str()), 0);
        WriteFile(site / "page.html", "<img src=\"red.png\"><img src=\"lime.jpg\"><img src='x' data=\"blue.gif\">");
        const fs::path portFile = scratch / "port";
        const std::string command = "cd '" + site.string() +
                                    "' && python3 -c \"import http.server, socketserver, sys\n"
                                    "class H(http.server.SimpleHTTPRequestHandler):\n"
                                    "    def log_message(self, *a): pass\n"
                                    "s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)\n"
                                    "open('" + portFile.string() + ".tmp', 'w').write(str(s.server_address[1]))\n"
                                    "import os; os.rename('" + portFile.string() + ".tmp', '" + portFile.string() + "')\n"
                                    "s.serve_forever()\" > /dev/null 2>&1 & echo $!";
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[32] = {};
        if (pipe) {
            if (!std::fgets(buffer, sizeof buffer, pipe))
                buffer[0] = 0;
            pclose(pipe);
        }
        serverPid = std::atoi(buffer);
        ASSERT_GT(serverPid, 0) << "python3 is needed";
        ASSERT_TRUE(PumpUntil([&] { return fs::exists(portFile); })) << "the test server did not start";
        std::ifstream(portFile) >> port;
    }
    void TearDown() override
    {
        // The server is not this process's child: its number is checked to still be the
        // server's, since a number freed early may have gone to another process.
        std::string commandLine;
        std::getline(std::ifstream("/proc/" + std::to_string(serverPid) + "/cmdline"), commandLine);
        if (serverPid > 0 && commandLine.find("python3") != std::string::npos)
            ::kill(serverPid, SIGTERM);
        AppTest::TearDown();
    }

    // The address list holds only the test page.
    std::string OnlyTheTestPage()
    {
        const std::string page = "http://127.0.0.1:" + std::to_string(port) + "/page.html";
        fs::create_directories(DataFolder());
        CUrlDatabase prepared(new CStringObject(DataFolder().c_str()));
        prepared.InsertUrl(page.c_str(), 0, 0, 0, 0, 0, 1, 1, 2020, 0, 0);
        CScopedConnection conn(&prepared, true);
        if (conn)
            prepared.Query("DELETE FROM urls WHERE urlname != ?", {page}, conn.get());
        return page;
    }

    // Starts the program, grabs the test page and waits for the three thumbnails.
    void StartAndGrab()
    {
        StartAndGrabUntil(3);
        // The grid with the thumbnails is rendered (clicks find the cells it drew).
        const int32_t top = result->GetTitleBarHeight() + 1;
        ASSERT_TRUE(PumpUntil(
            [&] {
                const COLORREF c = result->RenderedPixel(1 + 330 + 82, top + 111);
                return GetBValue(c) > 200 && GetRValue(c) < 60;   // the blue picture in the third cell
            },
            5000));
    }

    // Starts the program, grabs the test page and waits for that many thumbnails.
    void StartAndGrabUntil(int32_t thumbnails)
    {
        OnlyTheTestPage();
        CTovixApp* application = Start();
        application->HandleMessage(bus::kViewMode, 3, 0, 0);   // shows the grabber's views
        grabber = dynamic_cast<USwitchableUrlGrabberView*>(application->GetView(USwitchableUrlGrabberView::kViewId));
        result = dynamic_cast<UrlGrabberResultView*>(application->GetView(UrlGrabberResultView::kViewId));
        ASSERT_NE(grabber, nullptr);
        ASSERT_NE(result, nullptr);
        result->SetSize(700, 500);
        ASSERT_TRUE(PumpUntil([&] { return !grabber->IsBusy(); }));
        ASSERT_NO_FATAL_FAILURE(Grab());
        ASSERT_TRUE(PumpUntil([&] { return result->CountThumbnails() >= thumbnails; }))
            << "the grab's end line: " << grabber->GetEndLineText();
    }

    // Starts a grab and waits for its end, whatever it met: a grab that fails at once is over
    // before a look could see it busy, so its end is counted, not its busy flag.
    void Grab()
    {
        const int32_t ended = grabber->GetEndedGrabs();
        grabber->HandleMessage(USwitchableUrlGrabberView::kStartId, 0, 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return grabber->GetEndedGrabs() > ended && !result->IsLive(); }))
            << "the grab did not end; busy " << grabber->IsBusy() << ", end line: " << grabber->GetEndLineText();
    }

    // Runs a batch dialog that the application or a view opens modally: clicks its start
    // button once it shows and waits until it has closed itself, as a run that did everything
    // does. A choice box takes its items when it is painted: the dialog's choice (when it has
    // one) is painted before the click.
    template <typename Dialog>
    void ScriptDialog(std::function<void()> open, int32_t choiceId = 0)
    {
        bool clicked = false;
        bool stayedOpen = false;
        int32_t idleTicks = 0;
        uitest::Script script({[&] {
                                   auto* dialog = dynamic_cast<Dialog*>(UDialog::GetCurrentDialog());
                                   if (!dialog || !dialog->GetHwnd() || !IsWindowVisible(dialog->GetHwnd()))
                                       return false;
                                   if (HWND choice = choiceId ? GetDlgItem(dialog->GetHwnd(), choiceId) : nullptr) {
                                       InvalidateRect(choice, nullptr, FALSE);
                                       UpdateWindow(choice);
                                   }
                                   uitest::Click(GetDlgItem(dialog->GetHwnd(), Dialog::kStart));
                                   clicked = true;
                                   return true;
                               },
                               [&] {
                                   // One still open long after its run ended (it kept its end
                                   // line: something failed) is closed as a person would.
                                   auto* dialog = dynamic_cast<Dialog*>(UDialog::GetCurrentDialog());
                                   if (!dialog || !dialog->GetHwnd())
                                       return true;
                                   if (dialog->IsRunning() || ++idleTicks < 2000)
                                       return false;
                                   stayedOpen = true;
                                   dialog->Close(-1);
                                   return true;
                               }});
        open();
        // A dialog opened through a posted bus message comes on a later tick.
        EXPECT_TRUE(PumpUntil([&] { return clicked; }));
        EXPECT_FALSE(stayedOpen) << "the dialog did not close itself after its run";
    }

    fs::path site;
    int serverPid = 0;
    int port = 0;
    USwitchableUrlGrabberView* grabber = nullptr;
    UrlGrabberResultView* result = nullptr;
};

TEST_F(UrlGrabberApp, APictureBombFromTheWebIsKeptButNeitherShownNorGivenAThumbnail)
{
    // 14,000 x 14,000 grey pixels, 196 megapixels (under the desktop decoders' limit), in a
    // PNG of some 190 KB; the page names it before an ordinary picture.
    const fs::path bomb = site / "bomb.png";
    ASSERT_EQ(std::system(("python3 -c \"import zlib, struct\n"
                           "def chunk(kind, data):\n"
                           "    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))\n"
                           "side = 14000\n"
                           "packer = zlib.compressobj(9)\n"
                           "row = bytes(side + 1)\n"
                           "data = b''.join(packer.compress(row) for _ in range(side)) + packer.flush()\n"
                           "open('" + bomb.string() + "', 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + "
                           "chunk(b'IHDR', struct.pack('>IIBBBBB', side, side, 8, 0, 0, 0, 0)) + "
                           "chunk(b'IDAT', data) + chunk(b'IEND', b''))\"").c_str()), 0);
    ASSERT_LT(fs::file_size(bomb), 400u * 1024);
    WriteFile(site / "page.html", "<img src=\"bomb.png\"><img src=\"red.png\">");
    StartAndGrabUntil(1);
    // The preview window, which lists what the result view shows, tries the pictures in
    // order: by the time the second one is listed the bomb was tried, and refused without
    // decoding its pixels.
    for (int i = 0; i < 20; ++i)
        PumpFor(100);
    EXPECT_EQ(result->CountThumbnails(), 1);
    CStringObject sub(("http://127.0.0.1:" + std::to_string(port) + "/page.html").c_str());
    sub.MakeSafeName(30);
    const std::string downloads = grabber->GetGrabberFolder() + sub.CStr() + "/";
    EXPECT_EQ(result->GetPaths(), std::vector<std::string>{downloads + "red.png"});
    // The file itself is kept: it is a real picture, only too large to look at here.
    EXPECT_EQ(fs::file_size(downloads + "bomb.png"), fs::file_size(bomb));
    EXPECT_TRUE(PumpUntil([&] {
        const COLORREF c = result->RenderedPixel(1 + 82, result->GetTitleBarHeight() + 1 + 111);
        return GetRValue(c) > 200 && GetGValue(c) < 60;
    })) << "the ordinary picture in the first cell";
}

TEST_F(UrlGrabberApp, GrabShowsEveryPictureInTheResultView)
{
    // The list the application finds: only the test page (a list with rows gets no defaults).
    const std::string page = "http://127.0.0.1:" + std::to_string(port) + "/page.html";
    {
        fs::create_directories(DataFolder());
        CUrlDatabase prepared(new CStringObject(DataFolder().c_str()));
        EXPECT_EQ(prepared.CountUrls(), 2) << "a new list has the two start addresses";
        ASSERT_TRUE(prepared.InsertUrl(page.c_str(), 0, 0, 0, 0, 0, 1, 1, 2020, 0, 0));
        CScopedConnection conn(&prepared, true);
        ASSERT_TRUE(conn.IsOpen());
        prepared.Query("DELETE FROM urls WHERE urlname != ?", {page}, conn.get());
        conn.Close();
    }
    CTovixApp* application = Start();
    ASSERT_NE(application->GetUrlDatabase(), nullptr);
    EXPECT_STREQ(application->GetUrlDatabase()->FilePath(), (DataFolder() / "urls.db").c_str())
        << "beside the preferences, in the user's private data folder";

    // The application made both views at start; their mode shows them.
    application->HandleMessage(bus::kViewMode, 3, 0, 0);
    grabber = dynamic_cast<USwitchableUrlGrabberView*>(application->GetView(USwitchableUrlGrabberView::kViewId));
    result = dynamic_cast<UrlGrabberResultView*>(application->GetView(UrlGrabberResultView::kViewId));
    ASSERT_NE(grabber, nullptr);
    ASSERT_NE(result, nullptr);
    result->SetSize(700, 500);
    ASSERT_TRUE(PumpUntil([&] { return !grabber->IsBusy(); })) << "the list loads at start";
    EXPECT_EQ(grabber->GetUrlCount(), 1);
    EXPECT_EQ(grabber->GetGrabberFolder(), (DataFolder() / "urlgrab").string() + "/") << "below the user's data folder";
    EXPECT_EQ(fs::status(DataFolder() / "urlgrab").permissions(), fs::perms::owner_all) << "made for the user alone";

    ASSERT_NO_FATAL_FAILURE(Grab());
    ASSERT_TRUE(PumpUntil([&] { return result->CountThumbnails() == 3; }))
        << "every picture gets its thumbnail; the grab's end line: " << grabber->GetEndLineText();

    const std::string folder = grabber->GetGrabberFolder();
    CStringObject sub(page.c_str());
    sub.MakeSafeName(30);
    const std::string downloads = folder + sub.CStr() + "/";
    // Links are collected extension by extension: ".jpg" before ".png" before ".gif".
    EXPECT_EQ(result->GetPaths(), (std::vector<std::string>{downloads + "lime.jpg", downloads + "red.png",
                                                            downloads + "blue.gif"}))
        << "the last picture of the grab is shown too";

    // The result view's picture: thumbnails in their colours, centred in cells of 165 x 223.
    const int32_t top = result->GetTitleBarHeight() + 1;
    const auto near = [](COLORREF a, COLORREF b) {
        return std::abs(int(GetRValue(a)) - int(GetRValue(b))) < 40 && std::abs(int(GetGValue(a)) - int(GetGValue(b))) < 40 &&
               std::abs(int(GetBValue(a)) - int(GetBValue(b))) < 40;
    };
    // The worker renders the grid once the thumbnails are made.
    ASSERT_TRUE(PumpUntil([&] { return near(result->RenderedPixel(1 + 330 + 82, top + 111), RGB(0, 0, 255)); }));
    EXPECT_PRED2(near, result->RenderedPixel(1 + 82, top + 111), RGB(0, 255, 0));
    EXPECT_PRED2(near, result->RenderedPixel(1 + 165 + 82, top + 111), RGB(255, 0, 0));
    EXPECT_PRED2(near, result->RenderedPixel(1 + 330 + 82, top + 111), RGB(0, 0, 255));
    EXPECT_EQ(result->RenderedPixel(1 + 495 + 82, top + 111), COLORREF(0x303030)) << "no fourth cell";

    // A copy of the picture for people to look at.
    const fs::path shot = fs::path(TOVIX_BINARY_DIR) / "url-grabber-results.ppm";
    {
        std::ofstream out(shot, std::ios::binary);
        out << "P6\n700 474\n255\n";
        for (int y = 26; y < 500; ++y)
            for (int x = 0; x < 700; ++x) {
                const COLORREF c = result->RenderedPixel(x, y);
                out << char(GetRValue(c)) << char(GetGValue(c)) << char(GetBValue(c));
            }
    }
    std::system(("convert '" + shot.string() + "' '" + (fs::path(TOVIX_BINARY_DIR) / "url-grabber-results.png").string() +
                 "' && rm -f '" + shot.string() + "'").c_str());

    // Marking: a click marks one, Ctrl adds one, "d" clears all.
    result->HitTestAndMark(1 + 10, top + 10, false, false);
    result->HitTestAndMark(1 + 330 + 10, top + 10, false, true);
    EXPECT_EQ(result->GetMarks(), (std::vector<bool>{true, false, true}));
    result->HitTestAndMark(1 + 165 + 10, top + 10, true, false);
    EXPECT_EQ(result->GetMarks(), (std::vector<bool>{true, true, true}));
    result->MarkByKey('D');
    EXPECT_EQ(result->GetMarks(), (std::vector<bool>{false, false, false}));
    // Shift with no other picture marked marks only the clicked one.
    result->HitTestAndMark(1 + 330 + 10, top + 10, true, false);
    EXPECT_EQ(result->GetMarks(), (std::vector<bool>{false, false, true}));
    result->MarkByKey('D');

    // A download folder that cannot be made leaves the previous one in use; the next grab
    // (the address is inactive now) fetches nothing and empties the grid.
    auto* field = dynamic_cast<UTextView*>(grabber->GetControl(USwitchableUrlGrabberView::kFolderFieldId));
    ASSERT_NE(field, nullptr);
    field->SetText(new CStringObject("/proc/no-such-place/grab"));
    ASSERT_NO_FATAL_FAILURE(Grab());
    EXPECT_EQ(grabber->GetGrabberFolder(), folder);
    EXPECT_EQ(result->GetRecordCount(), 0);

}

TEST_F(UrlGrabberApp, BrowserOpensOnlyWebAddressesAsOneArgument)
{
    // A stand-in for the desktop's opener, found first on the path.
    const fs::path log = scratch / "opened.txt";
    const fs::path bin = scratch / "bin";
    fs::create_directories(bin);
    const fs::path opener = bin / "xdg-open";
    WriteFile(opener, "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + log.string() + "'\n");
    ::chmod(opener.c_str(), 0755);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    struct Case
    {
        const char* address;
        bool opened;
    };
    for (const Case& c : {Case{"http://127.0.0.1/a b;touch x", true}, Case{"HTTPS://example.org/$(id)", true},
                          Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false},
                          Case{"http://127.0.0.1/\nsecond", false}, Case{"--help", false}})
        EXPECT_EQ(USwitchableUrlGrabberView::OpenInBrowser(c.address), c.opened) << c.address;
    const auto lines = [&] {
        std::set<std::string> opened;
        std::istringstream in(ReadFile(log));
        for (std::string line; std::getline(in, line);)
            opened.insert(line);
        return opened;
    };
    PumpUntil([&] { return lines().size() >= 2; });
    PumpFor(100);   // nothing else arrives
    setenv("PATH", path.c_str(), 1);
    // The two openers run side by side: their lines may come in either order.
    EXPECT_EQ(lines(), (std::set<std::string>{"1|http://127.0.0.1/a b;touch x", "1|HTTPS://example.org/$(id)"}));
    EXPECT_FALSE(fs::exists(ProgramFolder() / "x"));
    EXPECT_EQ(USwitchableUrlGrabberView::MenuAddressText(std::string(61, 'a').c_str()), std::string(60, 'a') + "...");
    EXPECT_EQ(USwitchableUrlGrabberView::MenuAddressText(std::string(60, 'a').c_str()), std::string(60, 'a'));
}

TEST_F(UrlGrabberApp, PatternChoicesListTrainedCategoriesAndFollowTheirChanges)
{
    CTovixApp* application = Start();
    application->HandleMessage(bus::kViewMode, 3, 0, 0);   // shows the grabber's views
    auto* view = dynamic_cast<USwitchableUrlGrabberView*>(application->GetView(USwitchableUrlGrabberView::kViewId));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !view->IsBusy(); }));
    application->HandleMessage(bus::kViewMode, 3, 0, 0);   // shown: a choice box takes new items when painted
    auto* box = dynamic_cast<UChoiceBox*>(view->GetControl(USwitchableUrlGrabberView::kPatternId));
    ASSERT_NE(box, nullptr);
    // The box lies below the side column's room in a window of 1024 x 768; a taller window shows
    // it, as scrolling down would (a control out of sight is painted when it comes into view).
    HWND top = box->GetHwnd();
    while (GetParent(top)) top = GetParent(top);
    SetWindowPos(top, nullptr, 0, 0, 1024, 1400, SWP_NOMOVE | SWP_NOZORDER);
    const auto items = [box] {
        std::vector<std::string> names;
        CObjectList* list = box->GetItems();
        for (int32_t i = 0; list && i < list->Count(); ++i)
            names.push_back(static_cast<CStringObject*>(list->GetBySequence(i))->CStr());
        return names;
    };
    EXPECT_EQ(items(), std::vector<std::string>{}) << "without any category the box stays empty";
    EXPECT_EQ(USwitchableUrlGrabberView::SelectedId(box), -1);

    CCategoryDatabase* categories = application->GetServices()->GetCategoryDatabase();
    ASSERT_NE(categories, nullptr);
    int64_t birds = 0, cats = 0;
    ASSERT_TRUE(categories->AddCategory("cats", &cats));
    ASSERT_TRUE(categories->AddCategory("birds", &birds));
    ASSERT_TRUE(categories->SetTrained(int32_t(birds), true));
    // 200 tells every pattern user; the view refreshes and leaves the message to the others.
    EXPECT_FALSE(view->HandleMessage(bus::kCategoriesChanged, 0, 0, 0));
    const std::vector<std::string> wanted{ui::LanguageText(601), "birds"};   // only trained ones
    EXPECT_TRUE(PumpUntil([&] { return items() == wanted; })) << items().size();
    EXPECT_EQ(USwitchableUrlGrabberView::SelectedId(box), -1) << "none chosen";
    box->Select(1);
    EXPECT_EQ(USwitchableUrlGrabberView::SelectedId(box), birds);
}

TEST_F(UrlGrabberApp, AClickAfterScrollingMarksThePictureShownUnderIt)
{
    StartAndGrab();
    ASSERT_FALSE(HasFatalFailure());
    // Two cells a row and one row high: the third picture (blue) is alone in the second row.
    // The pictures scrolled out keep where they were last drawn; a click must not find them.
    result->SetSize(2 * 165 + 1 + 6, 300);
    ASSERT_EQ(UrlGrabberResultView::kLayout.Columns(2 * 165 + 1 + 6), 2);
    const int32_t top = result->GetTitleBarHeight() + 1;
    ASSERT_TRUE(PumpUntil([&] { return GetGValue(result->RenderedPixel(1 + 82, top + 111)) > 200; }))
        << "the first picture (lime) at the top left";
    result->GetScrollBar()->SetPosition(1);   // as a drag or the wheel moves it
    ASSERT_TRUE(PumpUntil([&] {
        const COLORREF c = result->RenderedPixel(1 + 82, top + 111);
        return GetBValue(c) > 200 && GetRValue(c) < 60;
    })) << "the second row (blue) at the top";
    result->HitTestAndMark(1 + 10, top + 10, false, false);
    EXPECT_EQ(result->GetMarks(), (std::vector<bool>{false, false, true}));
    // Where the second cell of the row would be, there is none.
    result->HitTestAndMark(1 + 165 + 10, top + 10, false, false);
    EXPECT_EQ(result->GetMarks(), (std::vector<bool>{false, false, true}));
}

TEST_F(UrlGrabberApp, ContextMenuTrashesCopiesAndAssignsTheMarkedPictures)
{
    StartAndGrab();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<std::string> paths = result->GetPaths();
    ASSERT_EQ(paths.size(), 3u);
    const int32_t top = result->GetTitleBarHeight() + 1;
    platform::SetMenuAnswer(AnswerMenu);
    g_menuChoice = 0;

    // Nothing marked: only cancel.
    result->ShowContextMenu();
    EXPECT_EQ(g_menu, (std::vector<std::pair<UINT, std::string>>{{1417, "-"}, {1411, ui::LanguageText(26)}}));

    // Two marked: the count; one marked: the file's name.
    result->HitTestAndMark(1 + 165 + 10, top + 10, false, false);
    result->HitTestAndMark(1 + 330 + 10, top + 10, false, true);
    ASSERT_EQ(result->GetMarks(), (std::vector<bool>{false, true, true}));
    result->ShowContextMenu();
    ASSERT_EQ(g_menu.size(), 6u);
    EXPECT_EQ(g_menu[0], (std::pair<UINT, std::string>{1402, ui::LanguageText(1064)}));
    EXPECT_EQ(g_menu[1], (std::pair<UINT, std::string>{1403, ui::LanguageText(1073)}));
    EXPECT_EQ(g_menu[3].first, 1401u);
    // The delete entry reads as the grids' removal does (texts 164 and 167).
    auto formatted = [](int32_t text, auto value) {
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, ui::LanguageText(text), value);
        return std::string(buffer);
    };
    EXPECT_EQ(g_menu[3].second, formatted(167, 2));
    result->HitTestAndMark(1 + 10, top + 10, false, false);
    result->ShowContextMenu();
    ASSERT_EQ(g_menu.size(), 6u);
    EXPECT_EQ(g_menu[1].second, ui::LanguageText(1072));
    EXPECT_EQ(g_menu[3].second, formatted(164, "lime.jpg"));

    // Trash: the marked picture's file goes to the trash and its cell leaves the grid.
    g_menuChoice = 1401;
    ScriptDialog<UDialogDeleteFiles>([&] { result->ShowContextMenu(); });
    EXPECT_EQ(result->GetPaths(), (std::vector<std::string>{paths[1], paths[2]}));
    EXPECT_EQ(result->GetRecordCount(), 2);
    EXPECT_FALSE(fs::exists(paths[0]));
    EXPECT_TRUE(fs::exists(scratch / "data/Trash/files/lime.jpg"));
    EXPECT_TRUE(fs::exists(paths[1]));

    // Copy: the application's dialog puts the marked picture into the chosen virtual folder.
    CMainCatalog* catalogue = app->GetCatalogue();
    {
        DbConnection conn{};
        CRowCollector collector(&conn);
        conn.collector = &collector;
        ASSERT_EQ(catalogue->OpenConnection(&conn), 0);
        catalogue->AddVirtualFolder(&conn, new CStringObject("from the web"));
        catalogue->CloseConnection(&conn);
    }
    result->MarkByKey('d');
    result->HitTestAndMark(1 + 165 + 10, top + 10, false, false);   // blue, now second
    ASSERT_EQ(result->GetMarks(), (std::vector<bool>{false, true}));
    g_menuChoice = 1402;
    ScriptDialog<UDialogCopyToVirtFolder>(
        [&] {
            result->ShowContextMenu();   // the posted 195 opens the dialog
        },
        UDialogCopyToVirtFolder::kFolderChoice);
    std::vector<std::string> copied;
    {
        DbConnection conn{};
        CRowCollector collector(&conn);
        conn.collector = &collector;
        ASSERT_EQ(catalogue->OpenConnection(&conn), 0);
        catalogue->ForEachRow("SELECT filename FROM vfolderdata", {}, &conn,
                              [&](const SqlRowView& row) { copied.push_back(row.Text(0)); });
        catalogue->CloseConnection(&conn);
    }
    EXPECT_EQ(copied, std::vector<std::string>{paths[2]});

    // Assign: the application's dialog adds the marked picture as a sample of the pattern.
    CCategoryDatabase* categories = app->GetServices()->GetCategoryDatabase();
    int64_t pattern = 0;
    ASSERT_TRUE(categories->AddCategory("web", &pattern));
    g_menuChoice = 1403;
    ScriptDialog<UDialogAssignImagesToPattern>(
        [&] {
            result->ShowContextMenu();   // the posted 201 opens the dialog
        },
        UDialogAssignImagesToPattern::kPatternChoice);
    EXPECT_EQ(categories->CountSamples(int32_t(pattern)), 1);
    platform::SetMenuAnswer(nullptr);
}

TEST_F(UrlGrabberApp, DeletingAListTrashesTheFilesWithBytesAndDropsTheirPictures)
{
    StartAndGrab();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<std::string> paths = result->GetPaths();
    ASSERT_EQ(paths.size(), 3u);
    const int32_t top = result->GetTitleBarHeight() + 1;
    result->HitTestAndMark(1 + 10, top + 10, false, false);
    result->HitTestAndMark(1 + 330 + 10, top + 10, false, true);
    // The list of the marked pictures, as the menu's commands get it while the menu is open.
    g_listSource = result;
    platform::SetMenuAnswer(BuildListAtMenu);
    result->ShowContextMenu();
    platform::SetMenuAnswer(nullptr);
    std::unique_ptr<CPtrList> files(g_builtList);
    g_builtList = nullptr;
    ASSERT_TRUE(files);
    ASSERT_EQ(files->Count(), 2);
    // The third picture's file is emptied: it stays on disk and in the grid.
    std::ofstream(paths[2], std::ios::trunc).close();

    result->DeleteFilesOfList(files.get());
    EXPECT_EQ(result->GetPaths(), (std::vector<std::string>{paths[1], paths[2]}));
    EXPECT_EQ(result->GetRecordCount(), 2);
    EXPECT_FALSE(fs::exists(paths[0]));
    EXPECT_TRUE(fs::exists(scratch / "data/Trash/files/lime.jpg"));
    EXPECT_TRUE(fs::exists(paths[2]));
    result->DeleteFilesOfList(nullptr);
}

TEST_F(UrlGrabberApp, CtrlDragOfTheResultBarSetsTheMiddleColumn)
{
    CTovixApp* application = Start();
    application->HandleMessage(bus::kViewMode, 3, 0, 0);   // shows the grabber's views
    auto* view = dynamic_cast<UrlGrabberResultView*>(application->GetView(UrlGrabberResultView::kViewId));
    ASSERT_NE(view, nullptr);
    application->HandleMessage(bus::kViewMode, 3, 0, 0);
    PumpFor(50);
    UScrollBar* bar = view->GetScrollBar();
    POINT p{420, 30};
    ClientToScreen(view->GetHwnd(), &p);
    const int32_t point = int32_t(uint32_t(uint16_t(p.y)) << 16 | uint16_t(p.x));
    EXPECT_TRUE(view->HandleMessage(UScrollBar::kCtrlDragMoved, 0, point, reinterpret_cast<BusWord>(bar)));
    EXPECT_EQ(420, application->GetContentColumnWidth()->Get());
    ASSERT_TRUE(PumpUntil([&] { return view->GetWidth() == application->GetLayout().middle; }));
    p = {10, 30};
    ClientToScreen(view->GetHwnd(), &p);
    view->HandleMessage(UScrollBar::kCtrlDragMoved, 0, int32_t(uint32_t(uint16_t(p.y)) << 16 | uint16_t(p.x)),
                        reinterpret_cast<BusWord>(bar));
    EXPECT_EQ(160, application->GetContentColumnWidth()->Get());
}


TEST_F(UrlGrabberApp, ColumnWidthsAndTheShrunkPreviewSurviveARestart)
{
    // Stored widths out of range come back clamped to 10 ... 300.
    WriteFile(PrefsPath(), PrefsFile({{"urllistview.a", 5}, {"urllistview.b", 400}, {"urllistview.c", 120},
                                      {"dlgurlgrab.previewviewshrinked", 0}}));
    CTovixApp* application = Start();
    application->HandleMessage(bus::kViewMode, 3, 0, 0);   // shows the grabber's views
    grabber = dynamic_cast<USwitchableUrlGrabberView*>(application->GetView(USwitchableUrlGrabberView::kViewId));
    ASSERT_NE(grabber, nullptr);
    EXPECT_EQ(grabber->GetUrlList()->GetColumnWidth(0), 10);
    EXPECT_EQ(grabber->GetUrlList()->GetColumnWidth(1), 300);
    EXPECT_EQ(grabber->GetUrlList()->GetColumnWidth(2), 120);
    EXPECT_EQ(grabber->GetUrlList()->GetColumnWidth(3), 80);
    EXPECT_FALSE(grabber->GetPreview()->IsShrunk());
    // The title counts the addresses: the two a new list starts with.
    ASSERT_TRUE(PumpUntil([&] { return !grabber->IsBusy(); }));
    ASSERT_NE(grabber->GetTitle(), nullptr);
    EXPECT_STREQ(grabber->GetTitle()->CStr(), (ui::LanguageText(560) + std::string(" (2)")).c_str());
    grabber->GetUrlList()->SetColumnWidth(5, 222);
    grabber->GetPreview()->Shrink();
    Stop();

    application = Start();
    application->HandleMessage(bus::kViewMode, 3, 0, 0);   // shows the grabber's views
    grabber = dynamic_cast<USwitchableUrlGrabberView*>(application->GetView(USwitchableUrlGrabberView::kViewId));
    ASSERT_NE(grabber, nullptr);
    const std::vector<int32_t> expected{10, 300, 120, 80, 80, 222};
    for (int32_t column = 0; column < 6; ++column)
        EXPECT_EQ(grabber->GetUrlList()->GetColumnWidth(column), expected[size_t(column)]) << column;
    EXPECT_TRUE(grabber->GetPreview()->IsShrunk());
}
}  // namespace

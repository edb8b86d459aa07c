// The application object started the way the program entry starts it, on Qt's offscreen
// platform: window placement and its round trip through prefs.xml, the tray icon, the splash
// screen, the bus pumped by the main window's timer, the busy check, the information window,
// the database folder and the catalogue's state at shut-down.
#include "AppTestEnv.h"

#include "app/CAppServices.h"
#include "app/CAppTrayIcon.h"
#include "app/UDialogInfo.h"
#include "app/UDialogSplashScreen.h"
#include "catalogue/CMainCatalog.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CNameCounterTable.h"
#include "core/CStringObject.h"
#include "imaging/PreviewQuality.h"
#include "ui/UDialogAlert.h"
#include "ui/UDialogAsk.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include <sqlite3.h>

#include <chrono>
#include <vector>

using namespace apptest;

namespace {

// Notes every bus message it is offered, with the time it arrived.
class BusRecorder : public CRootObject
{
public:
    bool HandleMessage(int32_t code, BusWord, BusWord, BusWord) override
    {
        if (code < kFirst || code >= kFirst + 1000)
            return false;
        codes.push_back(code);
        times.push_back(std::chrono::steady_clock::now());
        return true;
    }
    static constexpr int32_t kFirst = 60000;
    std::vector<int32_t> codes;
    std::vector<std::chrono::steady_clock::time_point> times;
};

COLORREF PixelOf(HWND hwnd, int x, int y)
{
    HDC dc = GetDC(hwnd);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return colour;
}

std::string Scalar(const fs::path& database, const char* sql)
{
    sqlite3* db = nullptr;
    std::string value;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

using TovixApp = AppTest;

TEST_F(TovixApp, FirstStartPlacesTheWindowAndShowsTrayAndSplash)
{
    Start();
    HWND main = app->GetMainWindow();
    ASSERT_TRUE(main);
    RECT window{};
    GetWindowRect(main, &window);
    EXPECT_EQ(10, window.left);
    EXPECT_EQ(10, window.top);
    EXPECT_EQ(1024, window.right - window.left);
    EXPECT_EQ(768, window.bottom - window.top);
    char title[32] = {};
    GetWindowTextA(main, title, sizeof title);
    EXPECT_STREQ("Tovix", title);
    EXPECT_TRUE(IsWindowVisible(main));

    auto trays = qApp->findChildren<QSystemTrayIcon*>();
    ASSERT_EQ(1, trays.size());
    EXPECT_EQ(QStringLiteral("Tovix 2.8.3"), trays.front()->toolTip());
    EXPECT_TRUE(app->GetTrayIcon()->IsAdded());

    auto* splash = dynamic_cast<UDialogSplashScreen*>(app->GetStartupWindow());
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->IsShowing());
    EXPECT_TRUE(IsWindowVisible(splash->GetHwnd()));
    EXPECT_EQ(600, splash->GetClientWidth());
    EXPECT_EQ(400, splash->GetClientHeight());
    PumpFor(200);
    // The picture is painted (a dark grey, not the black of an unpainted window).
    const COLORREF grey = PixelOf(splash->GetHwnd(), 100, 300);
    EXPECT_GT(GetRValue(grey), 0x20) << std::hex << grey;
    EXPECT_LT(GetRValue(grey), 0x60) << std::hex << grey;

    // A fresh catalogue in the user's data folder.
    EXPECT_TRUE(fs::exists(DataFolder() / CMainCatalog::kFileName));
    EXPECT_EQ(DataFolder().string(), app->GetDatabasePath());
}

}  // namespace

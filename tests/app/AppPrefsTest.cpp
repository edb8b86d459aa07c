// The application's preferences: the database folder text as read and as written back, and
// the background-picture switch.
#include "AppTestEnv.h"

#include "app/CAppServices.h"
#include "catalogue/CMainCatalog.h"
#include "core/CDirectoryOps.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "core/support/SmallDisk.h"
#include "ui/UControlHelpers.h"
#include "grabber/CUrlDatabase.h"
#include "patterns/CCategoryDatabase.h"
#include "core/CStringObject.h"
#include "ui/CPopupMenu.h"

#include <sys/stat.h>

using namespace apptest;

namespace {

using AppPrefs = AppTest;

TEST_F(AppPrefs, DatabaseFolderTextAsReadAndAsWrittenBack)
{
    const std::string folder = ProgramFolder().string() + "/";
    const std::string local = folder + "database";
    const std::string userData = DataFolder().string();
    struct Case {
        const char* name;
        const char* stored;             // "dbpath" in prefs.xml, or null
        const char* defaultPath;        // the application's default, or null
        std::string path, folderText;   // what the object reports
    };
    const Case cases[] = {
        {"missing, no default", nullptr, nullptr, local, local},
        {"missing, the user's data folder", nullptr, userData.c_str(), userData, userData},
        {"the word database in capitals", "DATABASE", userData.c_str(), local, local + "/"},
        {"a folder of the user's", "/srv/photos/catalogue", userData.c_str(), "/srv/photos/catalogue",
         "/srv/photos/catalogue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove((ProgramFolder() / "prefs.xml"));
        if (c.stored)
            WriteFile((ProgramFolder() / "prefs.xml"), PrefsFile({}, {{"dbpath", c.stored}}));
        {
            CAppPrefs prefs(folder.c_str(), c.defaultPath);
            EXPECT_EQ(c.path, prefs.GetDatabasePath());
            EXPECT_EQ(c.folderText, prefs.GetDatabaseFolder());
            prefs.SetDatabasePath(nullptr);   // changes nothing
            EXPECT_EQ(c.path, prefs.GetDatabasePath());
        }
        // Written back expanded; read again, it is a plain folder.
        CPrefsStore written(folder.c_str());
        EXPECT_EQ(c.path, written.GetString("dbpath", ""));
    }
}

TEST_F(AppPrefs, ChosenFolderTakesEffectAtTheNextStart)
{
    const std::string folder = ProgramFolder().string();
    {
        CAppPrefs prefs(folder.c_str(), "/first");
        prefs.SetDatabasePath("/second");
        EXPECT_STREQ("/second", prefs.GetDatabasePath());
        EXPECT_STREQ("/first", prefs.GetDatabaseFolder());   // the folder text as read stays
    }
    CAppPrefs again(folder.c_str(), "/first");
    EXPECT_STREQ("/second", again.GetDatabasePath());
}

TEST_F(AppPrefs, OnlyOneSwitchesTheBackgroundPictureOn)
{
    for (const auto& [stored, on] : {std::pair{0, false}, {1, true}, {2, false}, {-1, false}}) {
        SCOPED_TRACE(stored);
        WriteFile((ProgramFolder() / "prefs.xml"), PrefsFile({{"showbkimage", stored}}));
        {
            CAppPrefs prefs(ProgramFolder().c_str());
            EXPECT_EQ(on, prefs.GetShowBackgroundImage());
        }
        CPrefsStore written(ProgramFolder().c_str());
        EXPECT_EQ(on ? 1 : 0, written.GetInt("showbkimage", -1));
    }
}

TEST_F(AppPrefs, PrivateStoresLiveInTheOwnerOnlyDataFolderAndOldOnesComeAlong)
{
    const std::string data = DataFolder().string();
    EXPECT_EQ(data, CAppPrefs::UserDataFolder());
    // What an older version left in the program folder.
    WriteFile(ProgramFolder() / "prefs.xml", PrefsFile({{"showbkimage", 1}}, {{"dbpath", "database"}}));
    {
        CCategoryDatabase old(new CStringObject(ProgramFolder().c_str()));
        int64_t id = 0;
        ASSERT_TRUE(old.AddCategory("kept", &id));
    }
    ASSERT_TRUE(fs::exists(ProgramFolder() / "category.db"));

    bool oldPrefs = false;
    ASSERT_EQ(CTovixApp::PreparePrivateFolder(ProgramFolder().string(), data, &oldPrefs), data);
    EXPECT_TRUE(oldPrefs);
    auto mode = [](const fs::path& path) {
        struct stat st{};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777u;
    };
    EXPECT_EQ(mode(data), 0700u);
    for (const char* name : {"prefs.xml", "category.db"}) {
        EXPECT_EQ(mode(DataFolder() / name), 0600u) << name;
        EXPECT_TRUE(fs::exists(ProgramFolder() / name)) << name << ": the old file stays";
    }
    {
        CCategoryDatabase moved(new CStringObject(data.c_str()));
        std::unique_ptr<CPtrList> list(moved.ListCategories());
        ASSERT_TRUE(list);
        EXPECT_EQ(list->Count(), 1) << "the patterns came along";
    }
    // The old "database" folder stays the one beside the old preferences.
    {
        CAppPrefs prefs(data.c_str(), data.c_str(), ProgramFolder().c_str());
        EXPECT_EQ(std::string(prefs.GetDatabasePath()), ProgramFolder().string() + "/database");
        EXPECT_TRUE(prefs.GetShowBackgroundImage());
    }

    // Once there, the data folder's stores are never replaced; a folder made open is closed again.
    WriteFile(DataFolder() / "prefs.xml", PrefsFile({{"showbkimage", 0}}));
    fs::permissions(data, fs::perms::all);
    EXPECT_EQ(CTovixApp::PreparePrivateFolder(ProgramFolder().string(), data, &oldPrefs), data);
    EXPECT_FALSE(oldPrefs);
    EXPECT_EQ(mode(data), 0700u);
    {
        CAppPrefs prefs(data.c_str(), data.c_str());
        EXPECT_FALSE(prefs.GetShowBackgroundImage());
    }
    // A new store is the user's alone.
    {
        CUrlDatabase urls(new CStringObject(data.c_str()));
        EXPECT_EQ(mode(DataFolder() / "urls.db"), 0600u);
    }
    // A file in the data folder's way: the stores stay where older versions had them.
    const fs::path blocked = scratch / "blocked";
    WriteFile(blocked, "in the way");
    EXPECT_EQ(CTovixApp::PreparePrivateFolder(ProgramFolder().string(), blocked.string(), nullptr),
              ProgramFolder().string());
}

TEST_F(AppPrefs, DatabaseFolderCheckNamesTheReason)
{
    const fs::path base = scratch / "check";
    fs::create_directories(base);
    WriteFile(base / "file", "x");
    fs::create_directories(base / "damaged");
    WriteFile(base / "damaged" / "tovixmaincatalog.db", "not a database at all, just text");
    struct Case {
        const char* name;
        fs::path folder;
        bool usable;
        const char* reasonPart;
    };
    const Case cases[] = {
        {"missing folders are made", base / "new/deeper", true, ""},
        {"a file in the way", base / "file", false, ""},
        {"a folder below a file", base / "file/below", false, ""},
        {"a damaged catalogue", base / "damaged", false, ""},
        {"no folder", fs::path(), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reason = CTovixApp::CheckDatabaseFolder(c.folder.string());
        EXPECT_EQ(c.usable, reason.empty()) << reason;
        EXPECT_NE(std::string::npos, reason.find(c.reasonPart)) << reason;
        if (c.usable) {
            EXPECT_TRUE(fs::is_directory(c.folder));
        }
    }
}

TEST_F(AppPrefs, AFullDiskIsNamedAndNoCatalogueIsBegunOnIt)
{
    SmallDisk disk(scratch / "small", "4m");
    if (!disk.IsMounted())
        GTEST_SKIP() << "mounting a small tmpfs needs the superuser";
    const fs::path folder = disk.Folder() / "catalogue";
    fs::create_directories(folder);
    EXPECT_EQ("", CTovixApp::CheckDatabaseFolder(folder.string()));
    disk.Fill();
    EXPECT_TRUE(CDirectoryOps::IsDiskFull(folder.c_str()));
    const std::string full = CTovixApp::CheckDatabaseFolder(folder.string());   // "its disk is full"
    EXPECT_FALSE(full.empty());
    EXPECT_FALSE(fs::exists(folder / CMainCatalog::kFileName));
    // A catalogue closed cleanly on a disk that filled up since: even its opening fails, and
    // the full disk is named as the cause, not the input/output error SQLite meets.
    disk.Clear();
    { CMainCatalog made(new CStringObject(folder.c_str()), false); }
    ASSERT_TRUE(fs::exists(folder / CMainCatalog::kFileName));
    disk.Fill();
    EXPECT_EQ(full, CTovixApp::CheckDatabaseFolder(folder.string()));
}

TEST(AppServices, DriveTableAndMenuEntries)
{
    CAppServices services(nullptr, nullptr, 1);
    EXPECT_TRUE(services.IsReady());
    EXPECT_EQ(nullptr, services.GetUnsetMember());
    EXPECT_FALSE(services.IsCounterOne());
    EXPECT_EQ(0, services.GetDriveCount());   // empty until scanned
    EXPECT_STREQ(CAppServices::kNoName, services.GetDriveName('c'));
    services.ScanDrives();
    ASSERT_GT(services.GetDriveCount(), 0);   // the root file system is C:
    char previous = 'B';
    for (int32_t i = 0; i < services.GetDriveCount(); ++i) {
        const DriveEntry* drive = services.GetDriveEntry(i);
        EXPECT_GT(drive->letter, previous);
        EXPECT_LE(drive->letter, 'Z');
        previous = drive->letter;
        if (!drive->hasVolumeInformation) {
            EXPECT_STREQ("", drive->volumeName);
            EXPECT_EQ(0u, drive->totalBytes);
        }
    }
    const char first = services.GetDriveEntry(0)->letter;
    EXPECT_TRUE(services.SetDriveName(char(first + ('a' - 'A')), new CStringObject("Holiday card")));
    EXPECT_STREQ("Holiday card", services.GetDriveName(first));
    EXPECT_FALSE(services.SetDriveName(first, nullptr));
    EXPECT_STREQ(CAppServices::kNoName, services.GetDriveName('\0'));

    EXPECT_EQ(1, services.ForwardToFileTypeRegistry("IMG_0001.jpg"));
    EXPECT_EQ(0, services.ForwardToFileTypeRegistry("notes.txt"));
    EXPECT_FALSE(services.AddStandardMenuItems(nullptr, 1405, 1406, 1407));
    CPopupMenu menu(HWND(nullptr), false);
    ASSERT_TRUE(menu.Create());
    EXPECT_TRUE(services.AddStandardMenuItems(&menu, 1405, 1406, 1407));
    ASSERT_EQ(4, GetMenuItemCount(menu.GetHandle()));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(UINT(1405 + i), GetMenuItemID(menu.GetHandle(), i));
    EXPECT_TRUE(GetMenuState(menu.GetHandle(), 3, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_FALSE(services.HandleMessage(115, 0, 0, 0));
}

}  // namespace

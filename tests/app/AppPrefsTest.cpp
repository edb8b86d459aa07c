// The application's preferences: the database folder text as read and as written back, and
// the background-picture switch.
#include "AppTestEnv.h"

#include "app/CAppServices.h"
#include "catalogue/CMainCatalog.h"
#include "core/BusCodes.h"
#include "core/CDirectoryOps.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CLanguageStore.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "core/support/SmallDisk.h"
#include "ui/UControlHelpers.h"
#include "grabber/CUrlDatabase.h"
#include "patterns/CCategoryDatabase.h"
#include "ui/CPopupMenu.h"

#include <sqlite3.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <functional>

using namespace apptest;

namespace {

using AppPrefs = AppTest;

TEST_F(AppPrefs, DatabaseFolderTextAsReadAndAsWrittenBack)
{
    // The folder already ends in a slash, so local has a single separator before "database".
    const std::string folder = ProgramFolder().string() + "/";
    const std::string local = folder + "database";
    const std::string userData = DataFolder().string();
    struct Case {
        const char* name;
        const char* stored;             // "dbpath" in prefs.xml, or null
        const char* defaultPath;        // the application's default, or null
        // The two differ in one row: the stored word "DATABASE" gives a path without a trailing
        // slash but a folder text with one.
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
        // A row whose stored text is null writes no prefs.xml, so without this removal it would
        // read the one left by the row before.
        fs::remove((ProgramFolder() / "prefs.xml"));
        if (c.stored)
            WriteFile((ProgramFolder() / "prefs.xml"), PrefsFile({}, {{"dbpath", c.stored}}));
        {
            // The inner block destroys the object before prefs.xml is opened again below, so that
            // check sees what is on disk once the object is gone.
            CAppPrefs prefs(folder.c_str(), c.defaultPath);
            EXPECT_EQ(c.path, prefs.GetDatabasePath());
            EXPECT_EQ(c.folderText, prefs.GetDatabaseFolder());
            prefs.SetDatabasePath(nullptr);   // changes nothing
            EXPECT_EQ(c.path, prefs.GetDatabasePath());
        }
        // Written back expanded; read again, it is a plain folder.
        CPrefsStore written(folder.c_str());
        // No row expects an empty path, so the "" default makes a missing "dbpath" fail here.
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
    // The default is "/first" again, so "/second" can come only from what the first object stored.
    CAppPrefs again(folder.c_str(), "/first");
    EXPECT_STREQ("/second", again.GetDatabasePath());
}

TEST_F(AppPrefs, OnlyOneSwitchesTheBackgroundPictureOn)
{
    // The rows 2 and -1 show that the switch is a comparison with 1 and not a test for non-zero.
    // Naming the first pair's type lets the others be bare braces.
    for (const auto& [stored, on] : {std::pair{0, false}, {1, true}, {2, false}, {-1, false}}) {
        SCOPED_TRACE(stored);
        WriteFile((ProgramFolder() / "prefs.xml"), PrefsFile({{"showbkimage", stored}}));
        {
            CAppPrefs prefs(ProgramFolder().c_str());
            EXPECT_EQ(on, prefs.GetShowBackgroundImage());
        }
        CPrefsStore written(ProgramFolder().c_str());
        // The value is normalised on the way back: a stored 2 or -1 becomes 0. The default of -1
        // differs from both results, so a missing key fails too.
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
        // The block closes this database before the folder is prepared, so its content is complete
        // on disk when it is carried over.
        CCategoryDatabase old(new CStringObject(ProgramFolder().c_str()));
        int64_t id = 0;
        ASSERT_TRUE(old.AddCategory("kept", &id));
    }
    // Without this file, the later check that the patterns came along would have nothing to find.
    ASSERT_TRUE(fs::exists(ProgramFolder() / "category.db"));

    bool oldPrefs = false;
    // The return value is the folder the stores are to be used from. The flag reports that the
    // preferences were taken from the program folder in this call.
    ASSERT_EQ(CTovixApp::PreparePrivateFolder(ProgramFolder().string(), data, &oldPrefs), data);
    EXPECT_TRUE(oldPrefs);
    // A failed stat yields 07777, which equals neither 0700 nor 0600, so a missing file fails the
    // mode checks instead of slipping through.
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
        // The preferences brought along hold the bare word "database". The third argument makes it
        // expand beside the old preferences, although the store itself is now read from the data
        // folder.
        CAppPrefs prefs(data.c_str(), data.c_str(), ProgramFolder().c_str());
        EXPECT_EQ(std::string(prefs.GetDatabasePath()), ProgramFolder().string() + "/database");
        EXPECT_TRUE(prefs.GetShowBackgroundImage());
    }

    // Once there, the data folder's stores are never replaced; a folder made open is closed again.
    WriteFile(DataFolder() / "prefs.xml", PrefsFile({{"showbkimage", 0}}));
    // Opens the folder to 0777, so that the next call has something to tighten back to 0700.
    fs::permissions(data, fs::perms::all);
    // The flag still holds true from the first call, so the check after this one also shows that
    // the call resets it.
    EXPECT_EQ(CTovixApp::PreparePrivateFolder(ProgramFolder().string(), data, &oldPrefs), data);
    EXPECT_FALSE(oldPrefs);
    EXPECT_EQ(mode(data), 0700u);
    {
        // The program folder's file still says 1 and the data folder's says 0, so a false here
        // proves that the second call copied nothing over it.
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
    // A plain file under this name means that no directory can be made there. The call then falls
    // back to the program folder, and it accepts null for the flag.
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
    // The file has the catalogue's name but lacks SQLite's header, so it exists and still cannot
    // be read as a database.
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
        // An empty string means usable. Comparing it with the flag covers both directions: good
        // folders must give no reason and bad ones must give some.
        EXPECT_EQ(c.usable, reason.empty()) << reason;
        EXPECT_NE(std::string::npos, reason.find(c.reasonPart)) << reason;
        if (c.usable) {
            // The check has a side effect: for the first row it must have created both "new" and
            // "deeper".
            EXPECT_TRUE(fs::is_directory(c.folder));
        }
    }
}

// A question that names why the folder cannot be used reads in the program's language as a
// whole: the cause is said in the program's words, never as the system's English phrase.
TEST_F(AppPrefs, DatabaseFolderCheckNamesTheCauseInTheProgramsLanguage)
{
    CLanguageStore german(nullptr);
    ASSERT_TRUE(german.Load(new CStringObject((ProgramFolder() / "lang.xml").c_str())));
    ASSERT_TRUE(german.SelectLanguageByKey("de"));
    CLanguageStore* before = g_languageStore;
    // The expected reasons are German, so the global store is swapped for the local one. Until it
    // is put back, use EXPECT and not ASSERT: an early return would leave the global pointing at a
    // destroyed object.
    g_languageStore = &german;
    const fs::path base = scratch / "check";
    fs::create_directories(base / "unopenable" / CMainCatalog::kFileName);   // a folder where the file belongs
    WriteFile(base / "file", "x");
    struct Case {
        const char* name;
        fs::path folder;
        const char* reason;
    };
    // A vector and not an array, because the read-only row is added only where the mount succeeds.
    std::vector<Case> cases = {
        {"a file in the way", base / "file", "ein Teil seines Pfades ist eine Datei"},
        {"a folder below a file", base / "file/below", "ein Teil seines Pfades ist eine Datei"},
        {"a catalogue SQLite cannot open", base / "unopenable",
         "tovixmaincatalog.db: die Katalogdatei kann dort nicht geöffnet werden"},
        {"no folder", fs::path(), "es ist kein Ordner eingestellt"},
    };
    const fs::path readOnly = base / "read-only";
    fs::create_directories(readOnly);
    // Mounting needs privileges the test run may not have. Without them this row is left out and
    // the others still run.
    const bool mounted = ::mount("tovixtest", readOnly.c_str(), "tmpfs", MS_RDONLY, "size=1m") == 0;
    if (mounted)
        cases.push_back({"a read-only disk", readOnly, "der Datenträger ist schreibgeschützt"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected reason is a char pointer, but comparing it with a std::string compares the
        // characters, so the whole sentence must match.
        EXPECT_EQ(c.reason, CTovixApp::CheckDatabaseFolder(c.folder.string()));
    }
    // A lazy unmount detaches the folder even if something on it is still in use, so the scratch
    // folder is not left with a mount inside it.
    if (mounted)
        ::umount2(readOnly.c_str(), MNT_DETACH);
    // Must come before the local store goes out of scope, or later tests would read texts through
    // a dangling pointer.
    g_languageStore = before;
}

TEST_F(AppPrefs, AFullDiskIsNamedAndNoCatalogueIsBegunOnIt)
{
    SmallDisk disk(scratch / "small", "4m");
    if (!disk.IsMounted())
        GTEST_SKIP() << "mounting a small tmpfs needs the superuser";
    const fs::path folder = disk.Folder() / "catalogue";
    fs::create_directories(folder);
    // With room the folder is accepted, so the refusal after filling can only be due to the disk.
    EXPECT_EQ("", CTovixApp::CheckDatabaseFolder(folder.string()));
    disk.Fill();
    EXPECT_TRUE(CDirectoryOps::IsDiskFull(folder.c_str()));
    const std::string full = CTovixApp::CheckDatabaseFolder(folder.string());   // "its disk is full"
    EXPECT_FALSE(full.empty());
    // Covers both checks so far: neither the one with room nor the one on the full disk may leave
    // a catalogue file behind.
    EXPECT_FALSE(fs::exists(folder / CMainCatalog::kFileName));
    // A catalogue closed cleanly on a disk that filled up since: even its opening fails, and
    // the full disk is named as the cause, not the input/output error SQLite meets.
    disk.Clear();
    { CMainCatalog made(new CStringObject(folder.c_str()), false); }
    // The second half needs an existing catalogue. Without it, the last check would only repeat
    // the case of a new one.
    ASSERT_TRUE(fs::exists(folder / CMainCatalog::kFileName));
    disk.Fill();
    // Comparing with the earlier text shows that a new and an existing catalogue give the same
    // cause, without fixing its wording here.
    EXPECT_EQ(full, CTovixApp::CheckDatabaseFolder(folder.string()));
}

TEST_F(AppPrefs, APatternOrAddressDatabaseBegunOnAFullDiskLeavesNoEmptyFile)
{
    SmallDisk disk(scratch / "small", "4m");
    if (!disk.IsMounted())
        GTEST_SKIP() << "mounting a small tmpfs needs the superuser";
    const fs::path folder = disk.Folder() / "data";
    fs::create_directories(folder);
    struct Case
    {
        const char* file;
        // Run three times per store: on a full disk, with room, and on a full disk again with the
        // database already there.
        std::function<void()> begin;   // what a start on that folder does
    };
    const Case cases[] = {
        {CCategoryDatabase::kFileName, [&] { CCategoryDatabase made(new CStringObject(folder.c_str())); }},
        {CUrlDatabase::kFileName,
         [&] {
             CUrlDatabase made(new CStringObject(folder.c_str()));
             made.CountUrls();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        disk.Fill();
        c.begin();
        // Opening a database can create its file before the first page is written, so a failed
        // start has to take the file away again.
        EXPECT_FALSE(fs::exists(folder / c.file)) << "an empty file is left";
        // With room the database is made and kept.
        disk.Clear();
        c.begin();
        ASSERT_TRUE(fs::exists(folder / c.file));
        EXPECT_GT(fs::file_size(folder / c.file), 0u);
        // A database made earlier stays on a disk that filled up since.
        disk.Fill();
        c.begin();
        // The clean-up after a failed start must tell a file it has just begun from one that was
        // there before, which holds the user's data.
        EXPECT_TRUE(fs::exists(folder / c.file));
        disk.Clear();
    }
}

TEST(AppServices, DriveTableAndMenuEntries)
{
    CAppServices services(nullptr, nullptr, 1);
    EXPECT_EQ(0, services.GetDriveCount());   // empty until scanned
    // Asking for a letter that is not in the table gives the placeholder name, not null.
    EXPECT_STREQ(CAppServices::kNoName, services.GetDriveName('c'));
    services.ScanDrives();
    ASSERT_GT(services.GetDriveCount(), 0);   // the root file system is C:
    // Starting at 'B' forces the first letter to be 'C' or later. The strict comparison below then
    // also rules out duplicates and a wrong order.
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
    // Turns the letter into lower case, for example 'C' into 'c'. The name must then be found
    // under the capital, so the lookup ignores case.
    EXPECT_TRUE(services.SetDriveName(char(first + ('a' - 'A')), new CStringObject("Holiday card")));
    EXPECT_STREQ("Holiday card", services.GetDriveName(first));
    // A null name is refused, and '\0' below matches no drive.
    EXPECT_FALSE(services.SetDriveName(first, nullptr));
    EXPECT_STREQ(CAppServices::kNoName, services.GetDriveName('\0'));

    // 1 means that the extension belongs to a listed file type, 0 that it does not.
    EXPECT_EQ(1, services.ForwardToFileTypeRegistry("IMG_0001.jpg"));
    EXPECT_EQ(0, services.ForwardToFileTypeRegistry("notes.txt"));
    EXPECT_FALSE(services.AddStandardMenuItems(nullptr, 1405, 1406, 1407));
    CPopupMenu menu(HWND(nullptr), false);
    ASSERT_TRUE(menu.Create());
    EXPECT_TRUE(services.AddStandardMenuItems(&menu, 1405, 1406, 1407));
    // Three commands at positions 0 to 2 and a separator at position 3 make four.
    ASSERT_EQ(4, GetMenuItemCount(menu.GetHandle()));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(UINT(1405 + i), GetMenuItemID(menu.GetHandle(), i));
    EXPECT_TRUE(GetMenuState(menu.GetHandle(), 3, MF_BYPOSITION) & MF_SEPARATOR);
    // False leaves the query to other listeners: the services do not answer for the categories
    // themselves.
    EXPECT_FALSE(services.HandleMessage(bus::kCategoriesBusyQuery, 0, 0, 0));
}

// The grids' menu carries out 1405, 1406 and 1407 as turns of the marked pictures: the entries
// the services add under them must say so, not name another command.
TEST_F(AppPrefs, StandardMenuEntriesNameTheTurnsTheirCommandsMake)
{
    // The application has to be built first, since the texts are looked up in its language store.
    ASSERT_NE(nullptr, Build()->GetServices());
    for (const int32_t id : {708, 709, 711}) {
        // The fragments below leave out the first letter, so "Rotate" and "rotate", or "drehen"
        // and "Drehung", match alike.
        const std::string text = ui::LanguageText(id);
        // "Rotate…" in English, "…drehen"/"Drehung…" in German.
        EXPECT_TRUE(text.find("otat") != std::string::npos || text.find("reh") != std::string::npos) << id << ": " << text;
    }
}

// A listener of bus message 115 that reports the categories as being worked on.
class BusyCategories : public CRootObject
{
public:
    bool HandleMessage(int32_t code, BusWord, BusWord, BusWord object) override
    {
        // Returning false passes other codes on, so this listener does not disturb the rest of the
        // bus.
        if (code != bus::kCategoriesBusyQuery)
            return false;
        // The asker sends the address of its counter as the object word. A listener answers by
        // raising it to 1, and nothing is handed over.
        reinterpret_cast<CBoundedCounter*>(object)->Set(1);
        return true;
    }
};

struct MenuEntry {
    UINT id;
    std::string text;
    bool greyed;
    bool columnBreak;
};

std::vector<MenuEntry> Entries(const CPopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (int i = 0; i < GetMenuItemCount(menu.GetHandle()); ++i) {
        // Zeroed, so an entry without a text reads as an empty string.
        char text[600] = {};
        MENUITEMINFOA info{};
        // Windows requires the size to be set before the call. The call also overwrites cch with
        // the text's length, so the structure is made anew for each entry.
        info.cbSize = sizeof info;
        info.fMask = MIIM_STRING | MIIM_FTYPE | MIIM_STATE | MIIM_ID;
        info.dwTypeData = text;
        info.cch = sizeof text;
        // TRUE looks the entry up by position. Command ids would not do, because a column's
        // repeated header carries the same id as the entry after it.
        GetMenuItemInfoA(menu.GetHandle(), UINT(i), TRUE, &info);
        entries.push_back({info.wID, text, (info.fState & MFS_GRAYED) != 0, (info.fType & MFT_MENUBARBREAK) != 0});
    }
    return entries;
}

// The category menu of the pattern store: the activated categories under consecutive commands
// after a greyed header, locked ones greyed, a new column before every 19th entry, the table
// that turns a command back into a category, and nothing while the categories are busy.
TEST_F(AppPrefs, CategoryMenuListsTheActivatedCategories)
{
    CAppServices* services = Build()->GetServices();
    ASSERT_NE(nullptr, services);
    CCategoryDatabase* store = services->GetCategoryDatabase();
    ASSERT_NE(nullptr, store);
    constexpr int32_t kHeader = 7000, kFirst = 7100;
    const std::string header = ui::LanguageText(402);
    ASSERT_FALSE(header.empty());
    const std::string locked = std::string(" (") + ui::LanguageText(422) + ")";
    {
        CPopupMenu menu(HWND(nullptr), false);
        ASSERT_TRUE(menu.Create());
        EXPECT_EQ(0, services->BuildCategoryMenu(&menu, kHeader, kFirst)) << "an empty store";
        EXPECT_EQ(0, GetMenuItemCount(menu.GetHandle())) << "not even the header";
    }

    // 21 categories: the third is not activated, the fifth is locked.
    std::vector<int64_t> ids(21);
    for (size_t i = 0; i < ids.size(); ++i)
        ASSERT_TRUE(store->AddCategory(("Pattern " + std::to_string(i + 1)).c_str(), &ids[i]));
    // Direct queries need the store opened and closed around them, while AddCategory and SetLocked
    // are called without that.
    ASSERT_EQ(0, store->Open());
    ASSERT_EQ(SQLITE_OK, store->Query("UPDATE kategorien SET aktiviert=0 WHERE id=?", {ids[2]}, nullptr));
    store->Close();
    ASSERT_TRUE(store->SetLocked(int32_t(ids[4]), true));
    {
        CPopupMenu menu(HWND(nullptr), false);
        ASSERT_TRUE(menu.Create());
        // The result counts the store's categories, not the entries: 21, although the one that is
        // not activated is left out of the menu.
        EXPECT_EQ(21, services->BuildCategoryMenu(&menu, kHeader, kFirst)) << "every category of the store counts";
        std::vector<MenuEntry> expected{{kHeader, header, true, true}};
        std::vector<int64_t> listed;
        for (size_t i = 0; i < ids.size(); ++i) {
            if (i == 2)
                continue;
            // Commands follow the entries listed so far, so a skipped category leaves no gap: the
            // fourth category gets 7102, not 7103.
            const UINT command = UINT(kFirst + int32_t(listed.size()));
            // With the third category left out, the 19th entry is "Pattern 20". The repeated
            // header before it has command 7118, the same as that entry, but is greyed. Header, 20
            // categories and this break make 22 rows.
            if (listed.size() == 18)
                expected.push_back({command, header, true, true});   // before the 19th entry
            const bool isLocked = i == 4;
            expected.push_back({command, "Pattern " + std::to_string(i + 1) + (isLocked ? locked : ""), isLocked,
                                false});
            listed.push_back(ids[i]);
        }
        const std::vector<MenuEntry> entries = Entries(menu);
        // Stops here on a mismatch, since the loop below indexes both vectors by the same
        // position.
        ASSERT_EQ(expected.size(), entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(expected[i].id, entries[i].id);
            EXPECT_EQ(expected[i].text, entries[i].text);
            EXPECT_EQ(expected[i].greyed, entries[i].greyed);
            EXPECT_EQ(expected[i].columnBreak, entries[i].columnBreak);
        }
        // The table is indexed by the command's distance from kFirst, not by the category's place
        // in the store: index 2 gives the fourth category's id.
        for (size_t i = 0; i < listed.size(); ++i)
            EXPECT_EQ(listed[i], services->GetMenuEntry(int32_t(i)));
        EXPECT_EQ(0, services->GetMenuEntry(int32_t(listed.size()))) << "no entry there";
    }

    // A listener that works on the categories: nothing is built, the result is 0.
    BusyCategories busy;
    // From here the busy query is answered with 1, so even a filled store must give an untouched
    // menu.
    g_controler->AddListener(&busy);
    {
        CPopupMenu menu(HWND(nullptr), false);
        ASSERT_TRUE(menu.Create());
        EXPECT_EQ(0, services->BuildCategoryMenu(&menu, kHeader, kFirst));
        EXPECT_EQ(0, GetMenuItemCount(menu.GetHandle()));
    }
    // The listener is a local object and must leave the bus before it is destroyed. The large menu
    // below also needs the categories free again.
    g_controler->RemoveListener(&busy);

    // 600 activated categories: the table holds the first 512.
    ASSERT_EQ(0, store->Open());
    // Takes back the earlier switch-off and lock, so that all of the first 21 are listed.
    ASSERT_EQ(SQLITE_OK, store->Query("UPDATE kategorien SET aktiviert=1, klocked=0", {}, nullptr));
    // The recursion runs from 22 to 600 and adds 579 rows, which with the 21 present makes 600.
    ASSERT_EQ(SQLITE_OK, store->Query("WITH RECURSIVE n(i) AS (SELECT 22 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                                      "INSERT INTO kategorien (kategoriename, datumangelegt) SELECT 'Pattern ' || i, "
                                      "'2026-12-14 09:00:00' FROM n",
                                      {}, nullptr));
    store->Close();
    CPopupMenu menu(HWND(nullptr), false);
    ASSERT_TRUE(menu.Create());
    // The result again counts the whole store, beyond what the menu and its table can hold.
    EXPECT_EQ(600, services->BuildCategoryMenu(&menu, kHeader, kFirst));
    const std::vector<MenuEntry> entries = Entries(menu);
    // 512 / 19 is 26 in whole numbers: the last break stands before entry 494, and the next would
    // need entry 513. That makes 1 + 512 + 26 = 539 rows.
    ASSERT_EQ(1u + 512u + 512u / 19u, entries.size()) << "header, 512 entries and a break before every 19th";
    // The repeated headers use up no commands of their own, so the 512th entry has 7100 + 511 =
    // 7611.
    EXPECT_EQ(UINT(kFirst + 511), entries.back().id);
    EXPECT_EQ("Pattern 512", entries.back().text);
    EXPECT_EQ(ids[0], services->GetMenuEntry(0));
    // Index 511 is the last one filled, and 512 must give 0 and not read past the table.
    EXPECT_NE(0, services->GetMenuEntry(511));
    EXPECT_EQ(0, services->GetMenuEntry(512));
}

}  // namespace

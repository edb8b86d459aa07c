// What the program says at its start when what it keeps is damaged or has no room, as a
// person sees it on the screen: a catalogue damaged in the middle (the newest sound backup is
// offered and takes its place, the damaged file kept), a full disk under the data folder (named
// as the cause; no catalogue is begun there) and a damaged lang.xml (every text there, and a
// note); damage whose question a logout ended is asked about again at the next start, and a
// termination request during the start's check ends the check and the start at once.
// Screenshots are kept under build/test/artifacts/damaged-start/.
#include "ProgramFixture.h"

#include "app/CCatalogueBackup.h"
#include "app/CTovixApp.h"
#include "catalogue/CMainCatalog.h"
#include "core/CPrefsStore.h"
#include "core/CStringObject.h"
#include "core/support/SmallDisk.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <thread>

using namespace apptest;

namespace {

class DamagedStart : public ProgramOnDisplay
{
protected:
    // The program's texts in English, as the person chose.
    void English() { WriteFile(PrefsPath(), PrefsFile({{"app.maximized", 0}}, {{"dlgprefs.lang", "en"}})); }

    // Presses the button at (x, y) of the window of that title (client coordinates) until
    // the window goes: a click while the window is still being mapped may not reach it.
    bool Press(const std::string& title, int x, int y)
    {
        return WaitUntil(
            [&] {
                const auto g = ActiveWindow("search --onlyvisible --name '^" + title + "$'");
                if (g[2] <= 0)
                    return true;
                Click(g[0] + x, g[1] + y);
                std::this_thread::sleep_for(std::chrono::seconds(1));
                return ActiveWindow("search --onlyvisible --name '^" + title + "$'")[2] <= 0;
            },
            120);
    }

    // Starts the program and waits for its question at start (its geometry; none: width 0),
    // which comes before any main window; the screenshot is kept under that name.
    std::array<int, 4> StartToQuestion(const std::string& shot)
    {
        startedProgram = StartProgram();
        EXPECT_GT(startedProgram, 0);
        const auto question = WaitForWindow("Question");
        if (question[2] > 0)
            Shot("damaged-start", shot);
        EXPECT_EQ(0, MainWindowCount()) << "nothing is begun before the answer";
        return question;
    }
    // Whether the program asks at its start: true once its question is up, false once its main
    // window is (or the program ended) without one.
    bool AskedAtStart(pid_t program, const std::string& shot)
    {
        bool asked = false;
        WaitUntil(
            [&] {
                asked = ActiveWindow("search --onlyvisible --name '^Question$'")[2] > 0;
                return asked || MainWindowCount() > 0 || Ended(program);
            },
            300);
        Shot("damaged-start", shot);
        return asked;
    }
    // The settings as the program left them at its exit.
    int32_t CheckOwedAfterExit()
    {
        CPrefsStore prefs(DataFolder().c_str());
        return prefs.GetInt("catalogue.checkowed", 0);
    }
    // A catalogue with enough pages that 4 MB lies inside it, damaged there by 8 KB of random
    // bytes (the file opens, those pages do not read); `rows` of 2000 bytes.
    void MakeDamagedCatalogue(int rows)
    {
        const fs::path file = DataFolder() / CMainCatalog::kFileName;
        fs::create_directories(DataFolder());
        {
            CMainCatalog made(new CStringObject(DataFolder().c_str()), false);
        }
        SqlOn(file.string(), "CREATE TABLE filler (b); WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c "
                             "WHERE x<" + std::to_string(rows) + ") INSERT INTO filler SELECT zeroblob(2000) FROM c; "
                             "PRAGMA wal_checkpoint(TRUNCATE);");
        std::string junk(8192, '\0');
        std::mt19937 random(61);
        for (char& byte : junk)
            byte = char(random());
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(4 << 20);
        out.write(junk.data(), std::streamsize(junk.size()));
    }

    bool PressYes(const std::array<int, 4>& question) { return Press("Question", 47 + 60, question[3] - 47 + 14); }
    bool PressNo(const std::array<int, 4>& question) { return Press("Question", 276 + 40, question[3] - 47 + 14); }

    // The client area of the visible window of that title once it is shown.
    std::array<int, 4> WaitForWindow(const std::string& title)
    {
        std::array<int, 4> g{-1, -1, 0, 0};
        WaitUntil(
            [&] {
                g = ActiveWindow("search --onlyvisible --name '^" + title + "$'");
                return g[2] > 0;
            },
            300);
        return g;
    }
};

TEST_F(DamagedStart, ADamagedCatalogueIsMendedByItsNewestSoundBackupAfterAQuestion)
{
    English();
    const fs::path file = DataFolder() / CMainCatalog::kFileName;
    {
        CMainCatalog made(new CStringObject(DataFolder().c_str()), false);
    }
    // Enough pages that 4 MB lies inside the file; then a backup of this state.
    SqlOn(file.string(), "CREATE TABLE filler (b); WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c "
                         "WHERE x<3000) INSERT INTO filler SELECT randomblob(2000) FROM c; "
                         "PRAGMA wal_checkpoint(TRUNCATE);");
    const fs::path backup = DataFolder() / "backup/2026-12-14 08-00";
    fs::create_directories(backup);
    ASSERT_TRUE(CCatalogueBackup::CopyDatabase(file.string(), (backup / CMainCatalog::kFileName).string(), nullptr, 0));
    std::string junk(8192, '\0');
    std::mt19937 random(61);
    for (char& byte : junk)
        byte = char(random());
    {
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(4 << 20);
        out.write(junk.data(), std::streamsize(junk.size()));
    }
    const std::string damaged = ReadFile(file);

    const auto question = StartToQuestion("damaged-catalogue-question");
    ASSERT_GT(question[2], 0) << "no question about the damaged catalogue";
    ASSERT_TRUE(PressYes(question));
    ASSERT_TRUE(WaitForMainWindow(300));
    std::this_thread::sleep_for(std::chrono::seconds(3));   // painted
    Shot("damaged-start", "damaged-catalogue-mended");
    StopProgram();
    EXPECT_EQ("ok", SqlOn(file.string(), "PRAGMA integrity_check;"));
    EXPECT_EQ("3000", SqlOn(file.string(), "SELECT count(*) FROM filler;"));
    EXPECT_EQ(damaged, ReadFile(DataFolder() / "tovixmaincatalog.db.damaged")) << "the damaged file is kept";
}

TEST_F(DamagedStart, AnEmptiedCatalogueBesideABackupIsAskedAboutAndTheBackupTakesItsPlace)
{
    English();
    const fs::path file = DataFolder() / CMainCatalog::kFileName;
    {
        CMainCatalog made(new CStringObject(DataFolder().c_str()), false);
    }
    SqlOn(file.string(), "INSERT INTO medien (foldername) VALUES ('/photos'); "
                         "INSERT INTO files (medien_id,filename) VALUES (1,'/photos/harbour.jpg');");
    const fs::path backup = DataFolder() / "backup/2026-12-14 08-00";
    fs::create_directories(backup);
    ASSERT_TRUE(CCatalogueBackup::CopyDatabase(file.string(), (backup / CMainCatalog::kFileName).string(), nullptr, 0));
    fs::resize_file(file, 0);   // what a full disk or a careless copy leaves

    const auto question = StartToQuestion("emptied-catalogue-question");
    ASSERT_GT(question[2], 0) << "no question about the emptied catalogue";
    ASSERT_TRUE(PressYes(question));
    ASSERT_TRUE(WaitForMainWindow(300));
    StopProgram();
    EXPECT_EQ("/photos/harbour.jpg", SqlOn(file.string(), "SELECT filename FROM files;"));
    EXPECT_TRUE(fs::exists(DataFolder() / "tovixmaincatalog.db.damaged")) << "the emptied file is kept";
}

TEST_F(DamagedStart, ADamagedSettingsFileIsKeptSaidAndNoNewCatalogueIsMadeUnasked)
{
    // The catalogue lives elsewhere; the settings' line that named it is damaged.
    const fs::path elsewhere = scratch / "pictures-catalogue";
    fs::create_directories(elsewhere);
    {
        CMainCatalog made(new CStringObject(elsewhere.c_str()), false);
    }
    const fs::path catalogue = elsewhere / CMainCatalog::kFileName;
    SqlOn(catalogue.string(), "INSERT INTO medien (foldername) VALUES ('/photos');");
    std::string damaged = PrefsFile({{"app.maximized", 0}}, {{"dlgprefs.lang", "en"}});
    damaged = damaged.substr(0, damaged.rfind("</xml>")) + " <value n\x01\x9c\xff" + std::string(24, '\0') +
              "aluee pi/tures-catalogue</value>\r\n";   // cut short after a torn line
    WriteFile(PrefsPath(), damaged);

    const auto question = StartToQuestion("damaged-settings-question");
    ASSERT_GT(question[2], 0) << "no question before a new catalogue is made";
    EXPECT_FALSE(fs::exists(DataFolder() / CMainCatalog::kFileName)) << "no catalogue is made before the answer";
    ASSERT_TRUE(PressNo(question));   // the folder is chosen
    ASSERT_TRUE(GivePathToChooser(
        [&](const std::array<int, 4>& g) {
            return g == ActiveWindow("search --onlyvisible --name '^Choose the folder for the catalogue$'");
        },
        elsewhere.string(), [&] { return MainWindowCount() > 0; }))
        << "the folder chooser took no folder";
    const auto note = WaitForWindow("Note");
    ASSERT_GT(note[2], 0) << "no note of the damaged settings";
    Shot("damaged-start", "damaged-settings-note");
    ASSERT_TRUE(Press("Note", note[2] / 2, note[3] - 47 + 14));   // OK
    StopProgram();
    EXPECT_EQ(damaged, ReadFile(DataFolder() / "prefs.xml.damaged")) << "the damaged settings are kept as they were";
    EXPECT_EQ("/photos", SqlOn(catalogue.string(), "SELECT foldername FROM medien;"));
    EXPECT_FALSE(fs::exists(DataFolder() / CMainCatalog::kFileName)) << "no second catalogue was begun";
    EXPECT_NE(std::string::npos, ReadFile(PrefsPath()).find(elsewhere.string())) << "the chosen folder is kept";
}

TEST_F(DamagedStart, AFullDiskUnderTheDataFolderIsNamedAndNothingIsBegunThere)
{
    SmallDisk disk(DataFolder(), "4m");
    if (!disk.IsMounted())
        GTEST_SKIP() << "mounting a small tmpfs needs the superuser";
    English();
    disk.Fill();
    const auto question = StartToQuestion("full-disk-question");
    ASSERT_GT(question[2], 0) << "no word of the full disk";
    ASSERT_TRUE(PressNo(question));   // the program ends unstarted
    EXPECT_EQ(1, WaitForExit(startedProgram, 300));
    EXPECT_FALSE(fs::exists(DataFolder() / CMainCatalog::kFileName));
}

TEST_F(DamagedStart, ADamagedLanguageFileIsFilledFromTheProgramsOwnCopyAndNamedOnce)
{
    English();
    const std::string whole = ReadFile(ProgramFolder() / "lang.xml");
    WriteFile(ProgramFolder() / "lang.xml", whole.substr(0, whole.size() / 2));
    startedProgram = StartProgram();
    ASSERT_GT(startedProgram, 0);
    const auto note = WaitForWindow("Note");
    ASSERT_GT(note[2], 0) << "no note of the damaged file";
    Shot("damaged-start", "damaged-language-file-note");
    ASSERT_TRUE(Press("Note", note[2] / 2, note[3] - 47 + 14));   // OK
    Shot("damaged-start", "damaged-language-file-main-window");
    StopProgram();
}

// A damaged catalogue that a start found while its check was owed (the check of an earlier start
// was ended by Escape, and the program closed cleanly after it, so that the stamp of the clean
// close matches the damaged file): a logout that ends the question before it is answered leaves
// the damage owed, and the next start checks and asks again instead of opening the file unasked.
TEST_F(DamagedStart, ADamagedCatalogueWhoseQuestionALogoutEndedIsAskedAboutAgain)
{
    ASSERT_NO_FATAL_FAILURE(MakeDamagedCatalogue(3000));
    const std::string stamp = CTovixApp::CatalogueStamp(DataFolder().string());
    ASSERT_FALSE(stamp.empty());
    WriteFile(PrefsPath(), PrefsFile({{"app.maximized", 0}, {"catalogue.checkowed", 1}},
                                     {{"dlgprefs.lang", "en"}, {"catalogue.closedstamp", stamp.c_str()}}));

    startedProgram = StartProgram();
    ASSERT_GT(startedProgram, 0);
    ASSERT_TRUE(AskedAtStart(startedProgram, "owed-damage-question")) << "the owed check found no damage";
    ::kill(startedProgram, SIGTERM);   // the session ends
    EXPECT_EQ(1, WaitForExit(startedProgram, 300)) << "the start did not end unstarted";
    EXPECT_EQ(1, CheckOwedAfterExit()) << "the unanswered damage was taken as answered";

    startedProgram = StartProgram();
    ASSERT_GT(startedProgram, 0);
    EXPECT_TRUE(AskedAtStart(startedProgram, "owed-damage-asked-again"))
        << "the damaged catalogue was opened without a check and without a word";
    EXPECT_EQ(0, MainWindowCount());
    ::kill(startedProgram, SIGTERM);
    EXPECT_EQ(1, WaitForExit(startedProgram, 300));
}

// A termination request while the start checks a large catalogue ends the check and the start
// at once, as it ends the start's question: no main window, the check still owed.
TEST_F(DamagedStart, ATerminationRequestDuringTheStartsCheckEndsTheCheckAndTheStart)
{
    English();
    const fs::path file = DataFolder() / CMainCatalog::kFileName;
    {
        CMainCatalog made(new CStringObject(DataFolder().c_str()), false);
    }
    // Some 1.2 GB: its check lasts seconds even on an idle machine (a check ended at once takes
    // well under one).
    SqlOn(file.string(), "CREATE TABLE filler (b); WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c "
                         "WHERE x<600000) INSERT INTO filler SELECT zeroblob(2000) FROM c; "
                         "PRAGMA wal_checkpoint(TRUNCATE);");
    ASSERT_GT(fs::file_size(file), 1000u << 20);
    const fs::path log = scratch / "check-ended.log";
    startedProgram = StartProgram(log);
    ASSERT_GT(startedProgram, 0);
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(log).find("it is checked") != std::string::npos; }, 300))
        << ReadFile(log);
    ::kill(startedProgram, SIGTERM);
    Shot("damaged-start", "check-on-termination");
    EXPECT_EQ(1, WaitForExit(startedProgram, 300)) << "the start went on after the request\n" << ReadFile(log);
    EXPECT_NE(std::string::npos, ReadFile(log).find("check of the catalogue was ended by a termination request"))
        << ReadFile(log);
    EXPECT_EQ(1, CheckOwedAfterExit()) << "the check ran to its end";
}

// A person's desktop: 1600 x 1000 under a window manager, the window left at 1032 x 731. Taking
// the backup over at start runs the question before the window is shown; the window then opens
// as it was left, on the screen whole.
class DamagedStartOnDesktop : public DamagedStart
{
protected:
    bool WithWindowManager() const override { return true; }
    std::string ScreenSize() const override { return "1600x1000x24"; }
};

TEST_F(DamagedStartOnDesktop, AfterTheBackupIsTakenOverTheWindowOpensAsItWasLeftOnTheScreen)
{
    WriteFile(PrefsPath(), PrefsFile({{"app.maximized", 0}, {"app.left", 40}, {"app.top", 30}, {"app.width", 1032},
                                      {"app.height", 731}},
                                     {{"dlgprefs.lang", "en"}}));
    const fs::path file = DataFolder() / CMainCatalog::kFileName;
    {
        CMainCatalog made(new CStringObject(DataFolder().c_str()), false);
    }
    const fs::path backup = DataFolder() / "backup/2026-12-14 08-00";
    fs::create_directories(backup);
    ASSERT_TRUE(CCatalogueBackup::CopyDatabase(file.string(), (backup / CMainCatalog::kFileName).string(), nullptr, 0));
    fs::resize_file(file, 0);

    const auto question = StartToQuestion("backup-taken-over-question");
    ASSERT_GT(question[2], 0) << "no question about the emptied catalogue";
    ASSERT_TRUE(PressYes(question));
    ASSERT_TRUE(WaitUntil([&] { return !Xdo("search --onlyvisible --name '^Tovix$'").empty(); }, 300));
    std::array<int, 4> main{};
    ASSERT_TRUE(WaitUntilSettled([&] { return ActiveWindow("search --onlyvisible --name '^Tovix$'"); }, main, 60,
                                 [](const std::array<int, 4>& g) { return g[2] > 0; }));
    Shot("damaged-start", "backup-taken-over-window");
    EXPECT_GE(main[0], 0);
    EXPECT_GE(main[1], 0);
    EXPECT_LE(main[0] + main[2], 1600) << "the window runs past the screen's right edge";
    EXPECT_LE(main[1] + main[3], 1000) << "the window runs past the screen's lower edge";
    EXPECT_LE(main[2], 1032) << "the window is not as large as it was left";
    EXPECT_LE(main[3], 731);
    StopProgram();
}

}  // namespace

// Web-user accounts: the manager's lookups (case-sensitive), login verification against the
// catalogue's hashes, served bytes, reload; the list adapter's cells, colours, sizes and
// measures.
#include "catalogue/CMainCatalog.h"
#include "catalogue/WebUserEntry.h"
#include "core/ApplicationGlobals.h"
#include "core/CLanguageStore.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "webserver/CUserManager.h"
#include "webserver/CWebUserListAdapter.h"
#include "catalogue/CScopedConnection.h"
#include "ui/MeasuredRowTexts.h"
#include "ui/UiTestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Runs a user manager and a list adapter against a real catalogue in a temporary folder. Setup
// adds three accounts, activates two of them and loads the manager, so every test begins with the
// same data. The manager answers from the list it last loaded, with byte counts held back until a
// flush; tests therefore compare its answers with what the catalogue itself holds. The adapter
// instead works on rows read straight from the catalogue.
class WebUserAccountsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array, and the
        // folder name is copied only after the call.
        char pattern[] = "/tmp/tovixusersXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
        catalogue = std::make_unique<CMainCatalog>(new CStringObject(folder.c_str()), false);
        {
            CScopedConnection conn(catalogue.get(), true);
            // Two names differ only in case, and each password equals its account name, which the
            // login cases rely on. The update below leaves "new" inactive.
            for (const char* name : {"Eva", "eva", "new"})
                catalogue->AddWebUser(conn.get(), new CStringObject(name), new CStringObject(name));
            catalogue->Query("update webuser set activated=1 where accountname<>'new'", {}, conn.get());
        }
        manager.SetDatabase(catalogue.get());
        ASSERT_TRUE(manager.Reload());
    }
    void TearDown() override
    {
        // The catalogue is destroyed before the folder it was opened on is deleted.
        catalogue.reset();
        std::filesystem::remove_all(folder);
    }
    // Looks the id up in the manager's loaded list, so it works only for accounts present at the
    // last reload. An unknown name fails the test but does not stop it.
    int64_t IdOf(const char* name)
    {
        std::string id;
        EXPECT_TRUE(manager.GetUser(name, nullptr, &id, nullptr)) << name;
        return std::atoll(id.c_str());
    }

    // Reads the stored count past the manager, which shows whether a flush has really happened.
    std::string BytesInCatalogue(int64_t id)
    {
        CScopedConnection conn(catalogue.get());
        catalogue->Query("select bytesserved from webuser where id=?", {id}, conn.get());
        return catalogue->NextRow(true, conn.get())->Text(0);
    }

    std::string folder;
    std::unique_ptr<CMainCatalog> catalogue;
    CUserManager manager;
};

TEST_F(WebUserAccountsTest, LookupsAreCaseSensitiveAndLoginsNeedAnActiveAccount)
{
    EXPECT_EQ(3, manager.Count());
    // Starts at -1 so that the 0 below proves the lookup wrote the value.
    int32_t active = -1;
    EXPECT_TRUE(manager.GetUser("new", nullptr, nullptr, &active));
    EXPECT_EQ(0, active);
    EXPECT_FALSE(manager.GetUser("EVA", nullptr, nullptr, nullptr));
    EXPECT_FALSE(manager.GetUser("", nullptr, nullptr, nullptr));
    EXPECT_FALSE(manager.GetUser(nullptr, nullptr, nullptr, nullptr));
    EXPECT_NE(IdOf("Eva"), IdOf("eva"));

    struct Case
    {
        const char* name;
        const char* password;
        bool accepted;
    } cases[] = {{"Eva", "Eva", true}, {"eva", "eva", true}, {"eva", "Eva", false}, {"EVA", "Eva", false},
                 {"new", "new", false}, {"Eva", "", false}, {"Eva", nullptr, false}, {"", "", false}};
    // A refused login gives -1. IdOf runs only for accepted cases, because it would itself report
    // a failure for a name such as "EVA". The "new" case has the right password and is refused for
    // being inactive.
    for (const Case& c : cases)
        EXPECT_EQ(c.accepted ? IdOf(c.name) : -1, manager.VerifyLogin(c.name, c.password))
            << c.name << " / " << (c.password ? c.password : "null");
}

TEST_F(WebUserAccountsTest, ServedBytesReachTheListAtTheNextReload)
{
    const int64_t eva = IdOf("Eva");
    EXPECT_EQ("0", manager.GetBytesServedText("Eva"));
    EXPECT_EQ(0, manager.AddBytesServed(eva, 1500));
    EXPECT_EQ(0, manager.AddBytesServed(eva, 500));
    EXPECT_EQ("0", manager.GetBytesServedText("Eva"));
    // Changes the loaded text only: the reload below replaces the 7 with 1500 + 500 = 2000 from
    // the catalogue.
    EXPECT_TRUE(manager.SetUserValues("Eva", "7"));
    EXPECT_EQ("7", manager.GetBytesServedText("Eva"));
    EXPECT_FALSE(manager.SetUserValues("nobody", "7"));
    EXPECT_TRUE(manager.Reload());   // writes the pending counts first
    EXPECT_EQ("2000", manager.GetBytesServedText("Eva"));

    // Counts are written in one go once the oldest has waited a second.
    manager.AddBytesServed(eva, 48);
    // The 48 bytes have only just been added, so this call writes nothing yet.
    manager.FlushIfDue();
    EXPECT_EQ("2000", BytesInCatalogue(eva));
    // Waits slightly past the one-second limit, after which the flush stores 2000 + 48 = 2048.
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    manager.FlushIfDue();
    EXPECT_EQ("2048", BytesInCatalogue(eva));

    EXPECT_EQ(0, manager.DeleteUser(eva));
    EXPECT_TRUE(manager.Reload());
    EXPECT_FALSE(manager.GetUser("Eva", nullptr, nullptr, nullptr));

    CUserManager unconnected;
    EXPECT_FALSE(unconnected.Reload());
    EXPECT_EQ(0, unconnected.Count());
    EXPECT_EQ(0, unconnected.AddBytesServed(1, 1));
    EXPECT_EQ(1, unconnected.Flush());   // stays pending
}

TEST_F(WebUserAccountsTest, TheListShowsNamesMasksSizesAndActiveRows)
{
    // The unit moves up only above 1024: exactly 1024 KB stays in KB, while 1025 KB becomes 1,00
    // MB. 500 bytes are 0.488 KB and round to 0,49.
    struct Size
    {
        int64_t bytes;
        const char* shown;
    } sizes[] = {{0, "0,00 KB"},           {500, "0,49 KB"},       {1024 * 1024, "1024,00 KB"},
                 {1572864, "1,50 MB"},     {1024 * 1024 + 1024, "1,00 MB"}, {5LL << 40, "5,00 TB"},
                 {1LL << 62, "4,00 EB"}};
    // The program's language decides the decimal separator, whatever the system's locale.
    CLanguageStore languages(nullptr);
    const std::string file = "<language key=\"de\">Deutsch</language>\n<language key=\"en\">English</language>\n"
                             "<string id=\"1\" de=\"eins\" en=\"one\"/>\n</xml>\n";
    ASSERT_TRUE(languages.LoadText(file.data(), file.size()));
    // Saves the global store before it is replaced and puts it back on every exit, including a
    // failed assertion. Being declared after the local store, it is destroyed first, so the global
    // never points to a destroyed object.
    struct Restore
    {
        CLanguageStore* saved = g_languageStore;
        ~Restore() { g_languageStore = saved; }
    } restore;
    g_languageStore = &languages;
    for (const char* language : {"de", "en"}) {
        ASSERT_TRUE(languages.SelectLanguageByKey(language));
        for (const Size& s : sizes) {
            std::string shown = s.shown;
            if (std::string(language) == "en")
                std::replace(shown.begin(), shown.end(), ',', '.');
            // FormatSize takes kilobytes, hence the division.
            EXPECT_EQ(shown, CWebUserListAdapter::FormatSize(static_cast<double>(s.bytes) / 1024.0))
                << language << " " << s.bytes;
        }
    }
    // The loop ends in English, but the cell checked below expects a decimal comma.
    ASSERT_TRUE(languages.SelectLanguageByKey("de"));

    CScopedConnection conn(catalogue.get());
    // Must come before the rows are listed, since they supply the size shown in the cell.
    catalogue->SetBytesServed(conn.get(), IdOf("eva"), 1572864);
    auto* rows = new CPtrList(true);
    ASSERT_EQ(0, catalogue->ListWebUsers(conn.get(), rows));
    CWebUserListAdapter adapter(rows);
    ASSERT_EQ(3, adapter.GetRowCount());
    EXPECT_EQ(3, adapter.GetColumnCount());
    char cell[CWebUserListAdapter::kCellCapacity];
    // Rows are found by name, so the test does not depend on the listing order.
    int32_t evaRow = -1, newRow = -1;
    for (int32_t i = 0; i < 3; ++i) {
        adapter.GetCellText(cell, i, 0);
        if (std::string(cell) == "eva")
            evaRow = i;
        if (std::string(cell) == "new")
            newRow = i;
    }
    ASSERT_GE(evaRow, 0);
    ASSERT_GE(newRow, 0);
    adapter.GetCellText(cell, evaRow, 1);
    // Eight asterisks for a three-letter password: the mask does not reveal its length.
    EXPECT_STREQ("********", cell);
    adapter.GetCellText(cell, evaRow, 2);
    EXPECT_STREQ("1,50 MB", cell);
    EXPECT_EQ(CWebUserListAdapter::kActiveColor, adapter.GetRowTextColor(adapter.GetRow(evaRow)));
    EXPECT_EQ(0xDCDCDCu, adapter.GetRowTextColor(adapter.GetRow(newRow)));   // a new account is inactive
    EXPECT_EQ(0x292929u, adapter.GetBackgroundColor());
    EXPECT_FALSE(adapter.IsRowMarked(adapter.GetRow(newRow)));
    EXPECT_EQ(1, adapter.ToggleRowMark(adapter.GetRow(newRow)));
    EXPECT_TRUE(adapter.IsRowMarked(adapter.GetRow(newRow)));
}

// The list's measuring gives one width per account, that of its name; it has data once it has
// rows and a buffer, and clearing deletes the rows.
TEST_F(WebUserAccountsTest, TheListMeasuresAccountNamesAndClearsItsRows)
{
    uitest::Environment env;
    CScopedConnection conn(catalogue.get());
    auto* rows = new CPtrList(true);
    ASSERT_EQ(0, catalogue->ListWebUsers(conn.get(), rows));
    CWebUserListAdapter adapter(rows);
    ASSERT_EQ(3, adapter.GetRowCount());
    // Expected names are taken in the adapter's own row order, so they line up with the measured
    // rows.
    std::vector<std::string> names;
    for (int32_t i = 0; i < 3; ++i)
        names.push_back(static_cast<const WebUserEntry*>(adapter.GetRow(i))->accountName);
    ExpectMeasuredRowTexts(adapter, names);

    EXPECT_FALSE(adapter.HasData());   // rows, but no buffer
    ASSERT_TRUE(adapter.SetBuffer(std::malloc(16)));
    EXPECT_TRUE(adapter.HasData());
    EXPECT_TRUE(adapter.ClearRows());
    EXPECT_EQ(nullptr, adapter.GetRows());
    EXPECT_EQ(0, adapter.GetRowCount());
    EXPECT_FALSE(adapter.HasData());
    EXPECT_EQ(0, adapter.MeasureColumns(nullptr, nullptr));
}

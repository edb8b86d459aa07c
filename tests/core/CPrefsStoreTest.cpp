// The preferences store and its "prefs.xml".
#include "core/CPrefsStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder of its own, named after the process and the test so that runs
// side by side don't meet. The store has written its file once it is destroyed, so the tests keep
// it in an inner block and read the file after that block.
class CPrefsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() /
                 ("tovix-prefs-" + std::to_string(GetCurrentProcessId()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that broke off never reached TearDown, so its folder may still be there.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string File() const { return (folder / "prefs.xml").string(); }
    std::string ReadFile() const
    {
        // Binary mode keeps the \r\n pairs that the tests compare. A file that can't be opened
        // reads as an empty text.
        std::ifstream in(File(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The temporary stream is closed at the end of the statement, so the text is on file before a
    // store opens it.
    void WriteFile(const std::string& text) const { std::ofstream(File(), std::ios::binary) << text; }

    fs::path folder;
};

TEST_F(CPrefsStoreTest, MissingFileGivesDefaultsAndWritesThemBack)
{
    {
        CPrefsStore store(folder.c_str());
        // Asking for a missing key also enters it, with the default as its value; this one call
        // produces the line expected below.
        EXPECT_EQ(store.GetInt("x.y", 5), 5);
    }
    EXPECT_EQ(fs::status(File()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << "it may hold passwords";
    EXPECT_EQ(ReadFile(), "<xml name=\"tovix\" version=\"1.0\">\r\n"
                          " <value name=\"x.y\" type=\"2\" defaultvalue=\"5\">5</value>\r\n"
                          "</xml>\r\n");
}

TEST_F(CPrefsStoreTest, WrittenValuesReloadToTheSameValues)
{
    const char* defaultText = "de";
    {
        // The folder is given with a slash here and without one when it is reopened; both must
        // lead to the same file.
        CPrefsStore store((folder.string() + "/").c_str());
        store.SetInt("a.b", 3, 0);
        EXPECT_EQ(store.GetInt("a.b", 1), 3);
        store.SetString("s", "abc", nullptr);
        // Compares addresses, not characters: the caller's own pointer must come back. That is why
        // the text is held in a variable.
        EXPECT_EQ(store.GetString("dlgprefs.lang", defaultText), defaultText) << "a missing key gives the caller's text";
        store.SetString("dlgprefs.lang", "en", nullptr);
        // The lowest int, written as a subtraction because 2147483648 does not fit an int.
        store.SetInt("negative", -2147483647 - 1, 7);
        store.SetString("umlaut", "Grüße", "");
    }
    const std::string text = ReadFile();
    // The null default given to SetString is written as an empty defaultvalue.
    EXPECT_NE(text.find(" <value name=\"s\" type=\"3\" defaultvalue=\"\">abc</value>\r\n"), std::string::npos);
    CPrefsStore again(folder.c_str());
    // Written as "a.b" and "s", asked for as "A.B" and "S": names are found without regard to
    // case.
    EXPECT_EQ(again.GetInt("A.B", 9), 3);
    EXPECT_STREQ(again.GetString("S", "zzz"), "abc") << "the stored text wins over a different default";
    EXPECT_STREQ(again.GetString("dlgprefs.lang", "de"), "en");
    EXPECT_EQ(again.GetInt("negative", 0), -2147483647 - 1);
    EXPECT_STREQ(again.GetString("umlaut", ""), "Grüße");
}

// Texts with XML's special characters are escaped on writing and read back whole.
TEST_F(CPrefsStoreTest, SpecialCharactersReadBackWhole)
{
    // "&amp; stays" already looks escaped. Its ampersand must be escaped once more, or it would
    // read back as "& stays".
    const char* values[] = {"a<b", "Tom & Jerry", "say \"cheese\"", "x > y", "&amp; stays", "two\r\nlines",
                            "C:\\Fotos\\<neu>"};
    {
        CPrefsStore store(folder.c_str());
        // Each text serves as value and as default, so escaping is tried both between the tags and
        // inside the quoted attribute.
        for (int i = 0; i < int(std::size(values)); ++i)
            store.SetString(("text" + std::to_string(i)).c_str(), values[i], values[i]);
    }
    const std::string text = ReadFile();
    EXPECT_NE(text.find("defaultvalue=\"Tom &amp; Jerry\">Tom &amp; Jerry</value>"), std::string::npos);
    EXPECT_NE(text.find(">a&lt;b<"), std::string::npos);
    EXPECT_NE(text.find(">two&#13;&#10;lines<"), std::string::npos) << "one line per value";
    CPrefsStore again(folder.c_str());
    for (int i = 0; i < int(std::size(values)); ++i)
        EXPECT_STREQ(again.GetString(("text" + std::to_string(i)).c_str(), ""), values[i]);
}

TEST_F(CPrefsStoreTest, FileQuirksKeepTheirMeaning)
{
    WriteFile("<xml name=\"tovix\" version=\"1.0\">\r\n"
              " <value name=\"x.y\" type=\"2\" defaultvalue=\"5\">9</value>\r\n"
              " <value name=\"dup\" type=\"2\" defaultvalue=\"0\">1</value>\r\n"
              " <value name=\"dup\" type=\"2\" defaultvalue=\"0\">2</value>\r\n"
              " <value name=\"angle\" type=\"3\" defaultvalue=\"\">a<b</value>\r\n"
              "\r\n"
              " <value name=\"foreign\" type=\"7\" defaultvalue=\"0\">1</value>\n"
              " <value name=\"late\" type=\"2\" defaultvalue=\"0\">4</value>\n");  // no closing line
    {
        CPrefsStore store(folder.c_str());
        // The file says default 5 and the call says 7: the value 9 stays, but the caller's default
        // replaces the old one, as the rewritten file shows below.
        EXPECT_EQ(store.GetInt("X.Y", 7), 9);
        EXPECT_EQ(store.GetInt("dup", 0), 1) << "the first entry wins";
        EXPECT_STREQ(store.GetString("angle", ""), "a") << "everything from '<' is lost";
        EXPECT_EQ(store.GetInt("late", 0), 4) << "a file without its closing line is read to its end";
        // The number is not taken over as text either: the entry is written back as "a".
        store.SetInt("angle", 12, 0);  // a string entry keeps its type
    }
    const std::string text = ReadFile();
    EXPECT_NE(text.find("name=\"x.y\" type=\"2\" defaultvalue=\"7\">9<"), std::string::npos);
    // The searched text runs across the line end, so it also proves that the duplicates stay next
    // to each other, in order and with their own values.
    EXPECT_NE(text.find("defaultvalue=\"0\">1</value>\r\n <value name=\"dup\" type=\"2\" defaultvalue=\"0\">2<"),
              std::string::npos)
        << "both duplicates are written back";
    EXPECT_EQ(text.find("foreign"), std::string::npos) << "foreign types are dropped";
    EXPECT_NE(text.find(" <value name=\"angle\" type=\"3\" defaultvalue=\"\">a</value>\r\n"), std::string::npos);
}

TEST_F(CPrefsStoreTest, LongTextsAreCutAndSettingsGrowPastAThousand)
{
    // Must be longer than kMaxText, or the size check below would not show a cut. The cut is seen
    // in the running store, before any reload.
    const std::string longText(400, 'q');
    {
        CPrefsStore store(folder.c_str());
        for (int i = 0; i < 1200; ++i)
            store.SetInt(("k" + std::to_string(i)).c_str(), i, 0);
        store.SetString("long", longText.c_str(), nullptr);
        EXPECT_EQ(std::string(store.GetString("long", "")).size(), size_t(CPrefsStore::kMaxText));
    }
    CPrefsStore again(folder.c_str());
    // The default -1 was never stored, so a lost entry could not pass for a kept one.
    EXPECT_EQ(again.GetInt("k1199", -1), 1199);
}

// A reader that opens "prefs.xml" while the store writes it sees the old or the new file,
// never a part of one.
TEST_F(CPrefsStoreTest, AReaderNeverSeesATornFile)
{
    {
        // This first store makes the file before the reader starts, so a read never meets a
        // missing file. Its 300 texts of 200 characters give each later write some length for the
        // reader to fall into.
        CPrefsStore store(folder.c_str());
        for (int i = 0; i < 300; ++i)
            store.SetString(("key" + std::to_string(i)).c_str(), std::string(200, 'v').c_str(), "");
    }
    std::atomic<bool> writing{true};
    std::atomic<int> reads{0}, torn{0};
    std::thread reader([&] {
        while (writing) {
            const std::string text = ReadFile();
            ++reads;
            // The closing line is 8 bytes long. The size is tested first because the unsigned
            // subtraction would wrap on a shorter text; an empty read counts as torn too.
            if (text.size() < 8 || text.compare(text.size() - 8, 8, "</xml>\r\n") != 0)
                ++torn;
        }
    });
    // Each round loads the file, changes one value and writes everything again when the store goes
    // out of scope.
    for (int round = 0; round < 40; ++round) {
        CPrefsStore store(folder.c_str());
        store.SetInt("round", round, 0);
    }
    // Must come before the join, as the reader loops until it sees this flag.
    writing = false;
    reader.join();
    // Without a single read the check for torn files would pass while proving nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    // The temporary file carries the process id in its name and must not be left behind.
    EXPECT_FALSE(fs::exists(File() + ".tmp" + std::to_string(GetCurrentProcessId())));
}

}  // namespace

// A damaged file (a line that is no setting, cut short, zeroed, emptied) is kept byte for byte
// beside it before anything rewrites it, never over an earlier damaged copy; what could be read
// is still read. A sound file, with blank lines too, is no damage.
TEST_F(CPrefsStoreTest, ADamagedFileIsKeptAsItWasAndSaid)
{
    // Ends with a complete line, so dbpath can still be read in each case whose damage comes after
    // it.
    const std::string head = "<xml name=\"tovix\" version=\"1.0\">\r\n"
                             " <value name=\"dbpath\" type=\"3\" defaultvalue=\"\">/photos/catalogue</value>\r\n";
    const std::string tail = " <value name=\"x\" type=\"2\" defaultvalue=\"0\">3</value>\r\n</xml>\r\n";
    const struct {
        const char* name;
        std::string text;
        bool damaged;
    } cases[] = {
        {"sound", head + "\r\n" + tail, false},
        {"junk line", head + "\x8f\x12q9 garbage\r\n" + tail, true},
        {"cut short", head + " <value name=\"x\" type=\"2\" defa", true},
        {"zeroed block", head + std::string(40, '\0') + "\r\n" + tail, true},
        {"emptied", "", true},
    };
    for (const auto& c : cases) {
        // Starts each case afresh; a copy left by the case before would push the next one to
        // another name.
        fs::remove_all(folder);
        fs::create_directories(folder);
        WriteFile(c.text);
        {
            CPrefsStore store(folder.c_str());
            // Damage is known, and the copy made, as soon as the store is constructed, while the
            // store has yet to write.
            EXPECT_EQ(store.IsDamaged(), c.damaged) << c.name;
            EXPECT_EQ(fs::exists(File() + ".damaged"), c.damaged) << c.name;
            if (!c.damaged)
                continue;
            EXPECT_EQ(std::string(store.DamagedCopy()), File() + ".damaged") << c.name;
            // The emptied file never held a dbpath, so there is nothing to recover.
            if (!c.text.empty())
                EXPECT_STREQ(store.GetString("dbpath", ""), "/photos/catalogue") << c.name;
        }
        // Read after the store has gone and written its own file, so the copy must have survived
        // that as well.
        std::ifstream in(File() + ".damaged", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.text) << c.name;
        EXPECT_EQ(fs::status(File() + ".damaged").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << c.name;
    }
    // Damaged again later: the first copy stays as it was.
    WriteFile("junk");
    // The folder still holds the .damaged copy from the last case above, so this one has to take
    // the next name.
    CPrefsStore again(folder.c_str());
    EXPECT_EQ(std::string(again.DamagedCopy()), File() + ".damaged-1");
    EXPECT_TRUE(fs::exists(File() + ".damaged"));
}

/*
 * Drives CVirtualFolderFiller on a database in the test's scratch folder: fitting sizes into a
 * box, storing thumbnails, and listing, renaming and deleting folders. Each test starts with one
 * folder, "f", made in SetUp. Pictures come from ImageMagick, and the stored rows are read back
 * with the sqlite3 tool, past the filler, so the tests see what is really in the file. The last
 * test also listens to the controller and compares the reports after Start and Wait.
 */
#include "support/ImportFixture.h"
#include "ui/UiTestEnv.h"

#include "catalogue/CVirtualFolderDatabase.h"
#include "import/CVirtualFolderFiller.h"
#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "ui/CPopupMenu.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace
{
class VirtualFolderFillerTest : public ImportTest
{
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        filler = std::make_unique<CVirtualFolderFiller>(new CStringObject(Folder("vf").c_str()));
        filler->SetFileTypeRegistry(registry.get());
        folderId = filler->GetDatabase()->AddFolder(new CStringObject("f"), nullptr, true);
    }
    void TearDown() override
    {
        // The filler goes first: it works on a database in the scratch folder, which the base
        // TearDown deletes.
        filler.reset();
        ImportTest::TearDown();
    }
    // A picture made by ImageMagick.
    std::string Picture(const std::string& name, int w, int h)
    {
        std::string path = Folder("pics") + "/" + name;
        RunCommand("convert -size " + std::to_string(w) + "x" + std::to_string(h) + " gradient:red-blue '" + path +
                   "'");
        return path;
    }
    // The SQL stands between double quotes in the shell, so its own strings need single quotes.
    // The tool ends each row with a line break, hence the "\n" in the expected texts.
    std::string Db(const std::string& sql) { return RunCommand("sqlite3 '" + Folder("vf") + "/virtualfolder.db' \"" + sql + "\""); }

    std::unique_ptr<CVirtualFolderFiller> filler;
    int64_t folderId = 0;
};

TEST_F(VirtualFolderFillerTest, FitsIntoTheBoxWithoutEnlarging)
{
    struct Case
    {
        int w, h, box, tw, th;
    };
    // Fractions are cut, not rounded: 12x400 is scaled by 320/400, which gives 9.6 and so 9 wide.
    // Pictures smaller than the box keep their size, and a picture with a zero side gets the whole
    // box.
    const Case cases[] = {
        {640, 480, 320, 320, 240}, {480, 640, 320, 240, 320}, {100, 50, 320, 100, 50}, {320, 320, 320, 320, 320},
        {12, 400, 320, 9, 320},    {1000, 10, 320, 320, 3},   {0, 50, 320, 320, 320},  {4000, 3000, 100, 100, 75},
    };
    for (const Case& c : cases) {
        // Both values go in as the box and come back as the fitted size.
        int32_t bw = c.box, bh = c.box;
        filler->FitIntoBox(c.w, c.h, &bw, &bh);
        EXPECT_EQ(c.tw, bw) << c.w << "x" << c.h;
        EXPECT_EQ(c.th, bh) << c.w << "x" << c.h;
    }
}

TEST_F(VirtualFolderFillerTest, StoresJpegThumbnailsAndRawPixelsForThinPictures)
{
    if (!HaveTool("convert") || !HaveTool("sqlite3") || !HaveTool("djpeg"))
        FAIL() << "ImageMagick, sqlite3 and djpeg are needed (scripts/install-deps.sh installs them)";
    struct Case
    {
        const char* name;
        int w, h;
        const char* stored;   // breite|hoehe|orig_breite|orig_hoehe|algo
        // Raw pixels take width x height x 3 bytes without padding at the row ends: 9 x 320 x 3 =
        // 8640, where rows padded to 4 bytes would make 8960.
        int rawBytes;         // 0: a JPEG
    };
    const Case cases[] = {
        {"wide.jpg", 640, 480, "320|240|640|480|0", 0},
        {"square.png", 320, 320, "320|320|320|320|0", 0},
        {"thin.png", 12, 400, "9|320|12|400|1", 9 * 320 * 3},
        {"flat.png", 1000, 10, "320|3|1000|10|1", 320 * 3 * 3},
    };
    for (const Case& c : cases) {
        std::string path = Picture(c.name, c.w, c.h);
        EXPECT_EQ(0, filler->AddImage(folderId, new CStringObject(path.c_str())));
        std::string where = " from folderdata where filename='" + path + "'";
        EXPECT_EQ(std::string(c.stored) + "\n", Db("select breite||'|'||hoehe||'|'||orig_breite||'|'||orig_hoehe||'|'||algo" + where)) << c.name;
        if (c.rawBytes) {
            EXPECT_EQ(std::to_string(c.rawBytes) + "\n", Db("select length(imagedata)" + where)) << c.name;
            continue;
        }
        // The JPEG decodes at the thumbnail size.
        std::string jpeg = Folder("out") + "/" + c.name + ".jpg";
        // writefile belongs to the sqlite3 shell, not to SQL, so this step works through the tool
        // alone.
        Db("select writefile('" + jpeg + "', imagedata)" + where);
        // The size stands in the text header, so 20 bytes are enough. The pipeline's status is
        // that of head, so djpeg being cut short doesn't count as a failed command.
        std::string header = RunCommand("djpeg -pnm '" + jpeg + "' | head -c 20");
        // Covers the two JPEG cases above; another one with a different thumbnail size needs its
        // own text here.
        std::string size = c.w == 640 ? "320 240" : "320 320";
        EXPECT_NE(std::string::npos, header.find(size)) << c.name << ": " << header;
    }
    EXPECT_EQ("4\n", Db("select anzahl from folder"));
    // A file no decoder reads leaves the folder unchanged.
    std::ofstream(Folder("pics") + "/notes.txt") << "text";
    filler->AddImage(folderId, new CStringObject((Folder("pics") + "/notes.txt").c_str()));
    filler->AddImage(folderId, new CStringObject((Folder("pics") + "/missing.jpg").c_str()));
    EXPECT_EQ(4, filler->CountImages(folderId, true));
}

TEST_F(VirtualFolderFillerTest, FoldersFillMenusAndListsAndCompactionIsAnnounced)
{
    uitest::Environment env;
    uitest::Recorder recorder;
    g_controler->AddListener(&recorder);
    EXPECT_TRUE(filler->AddFolder(new CStringObject("Zoo")));
    EXPECT_TRUE(filler->AddFolder(new CStringObject("Beach")));
    EXPECT_FALSE(filler->AddFolder(nullptr));

    CPopupMenu menu(env.mainWindow, false);
    ASSERT_TRUE(menu.Create());
    int32_t ids[3] = {};
    int32_t count = 0;
    // The result is the next free command id: three folders from 5000 on take 5000 to 5002.
    EXPECT_EQ(5003, filler->FillMenu(&menu, ids, 0, 5000, &count, false));
    EXPECT_EQ(3, count);
    // The folder made first comes first, although "Beach" stands before it in the alphabet.
    EXPECT_EQ(folderId, ids[0]);
    EXPECT_EQ(3, GetMenuItemCount(menu.GetHandle()));
    for (UINT id : {5000u, 5001u, 5002u}) {
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STATE;
        EXPECT_TRUE(GetMenuItemInfoA(menu.GetHandle(), id, FALSE, &info)) << id;
        EXPECT_EQ(UINT(MFS_GRAYED), info.fState & MFS_GRAYED) << id;   // the disabled flag was passed
    }

    CObjectList list;
    EXPECT_EQ(3, filler->FillList(&list));
    int32_t value = 0, extra = 0;
    auto* first = static_cast<CStringObject*>(list.IterateWithValue(true, &value, &extra));
    EXPECT_STREQ("f", first->CStr());
    EXPECT_EQ(folderId, value);

    EXPECT_TRUE(filler->RenameFolder(ids[2], new CStringObject("Sea")));
    EXPECT_TRUE(filler->RenameFolder(ids[2], nullptr));
    // False goes with a folder that is gone: the count below falls from 3 to 2.
    EXPECT_FALSE(filler->DeleteFolder(ids[1]));
    // Without a list the folders are just counted.
    EXPECT_EQ(2, filler->FillList(nullptr));

    ASSERT_TRUE(filler->Start());
    filler->Wait();
    using Report = uitest::Recorder::Report;
    // The whole list is compared, so an additional report since AddListener, or another order,
    // fails the test.
    const std::vector<Report> expected = {{13214, 0, 0, 0}, {13214, 1, 0, 0}, {125, 0, 0, 0}};
    EXPECT_EQ(expected, recorder.reports);
    // The recorder is a local object, so it has to leave the controller before the test returns.
    g_controler->RemoveListener(&recorder);
}
}

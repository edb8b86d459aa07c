// The dialogs the views open, as a person opens them on a desktop (openbox on a private Xvfb):
// from the virtual folder list's context menu, Rename, Create previews and Import into a
// virtual folder (after its file chooser). Each passes the road's checks (frame and title, one
// copy, Escape, close box, its own button) and then does its work with what the person typed.
// Screenshots go to build/test/artifacts/dialogs/.
#include "DialogRoad.h"

namespace {

using namespace apptest;

class ViewDialogs : public DialogRoad
{
};

TEST_F(ViewDialogs, VirtualFolderMenuOpensRenamePreviewsAndImportWhichDoTheirWork)
{
    ASSERT_NO_FATAL_FAILURE(StartAndFindMain());
    const int top = main[1] + 19;   // below the menu bar
    // The left column's virtual folder list: its "+" makes a folder, whose row is then the first.
    const int plusX = main[0] + 169, plusY = top + 510;
    const int rowX = main[0] + 20, rowY = top + 552;
    Click(plusX, plusY);
    ASSERT_TRUE(WaitUntil([&] { return Sql("select count(*) from vfolder;") == "1"; }, 60));
    const std::string folder = Sql("select foldername from vfolder;");
    std::this_thread::sleep_for(std::chrono::seconds(2));   // the list shows the new row
    Shot("vfolder-0-added");

    // The row's menu: open, add files, create previews, rename, delete, cancel. While a dialog
    // of it is open the main window takes no input: a second try only clicks the row, as a
    // person may, and must not stack a second dialog.
    auto rowMenu = [&](const std::string& title, int downs, const std::function<void()>& then = {}) {
        return [=, this] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const bool open = !WindowsNamed(title).empty();
            Xdo("mousemove " + std::to_string(rowX) + " " + std::to_string(rowY) + " click 3");
            if (open)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));   // the menu opens
            for (int i = 0; i < downs; ++i)
                Xdo("key Down");
            Xdo("key Return");
            if (then)
                then();
        };
    };

    // Rename: its name field (49, 139, 314 x 18) holds the old name; Rename at (49, h - 47) and
    // Cancel at (276, h - 47), 88 x 28.
    ASSERT_NO_FATAL_FAILURE(CheckDialog("Rename", "rename", rowMenu("Rename", 4), {276 + 44, -47 + 14}));
    rowMenu("Rename", 4)();
    std::string id = WaitForWindow("Rename");
    ASSERT_FALSE(id.empty());
    auto g = SettledGeometry(id);
    Click(g[0] + 49 + 150, g[1] + 139 + 9);
    Xdo("key ctrl+a");
    Xdo("type --delay 40 'Holidays'");
    Shot("rename-typed");
    Click(g[0] + 49 + 44, g[1] + g[3] - 47 + 14);
    EXPECT_TRUE(WaitForNoWindow("Rename"));
    EXPECT_TRUE(WaitUntil([&] { return Sql("select foldername from vfolder;") == "Holidays"; }, 30))
        << "the typed name was not taken: " << Sql("select foldername from vfolder;") << " (was " << folder << ")";

    // Create previews for the folder: Cancel at (275, h - 40), 87 x 28.
    ASSERT_NO_FATAL_FAILURE(
        CheckDialog("Create previews", "create-previews", rowMenu("Create previews", 3), {275 + 43, -40 + 14}));

    // Add files: a file chooser first, then the import dialog with its Start (47, h - 47, 139
    // wide) and Cancel (276, h - 47) buttons.
    const std::string photo = SamplePhotos() + "/exif-org/sanyo-vpcsx550.jpg";
    const std::string importTitle = "Import into a virtual folder";
    auto chooseFile = [&] {
        const std::string chooser = WaitForWindow("Add files to the virtual folder");
        ASSERT_FALSE(chooser.empty()) << "no file chooser";
        std::this_thread::sleep_for(std::chrono::seconds(1));
        Xdo("type --delay 25 '" + photo + "'");
        Xdo("key Return");
    };
    ASSERT_NO_FATAL_FAILURE(CheckDialog(importTitle, "import-into-vfolder", rowMenu(importTitle, 2, chooseFile),
                                        {276 + 43, -47 + 14}));
    EXPECT_EQ(Sql("select count(*) from vfolderdata;"), "0") << "closing without Start imported something";
    rowMenu(importTitle, 2, chooseFile)();
    id = WaitForWindow(importTitle);
    ASSERT_FALSE(id.empty());
    g = SettledGeometry(id);
    Click(g[0] + 47 + 70, g[1] + g[3] - 47 + 14);
    EXPECT_TRUE(WaitForNoWindow(importTitle));
    EXPECT_TRUE(WaitUntil([&] { return Sql("select num from vfolder;") == "1"; }, 60));
    EXPECT_EQ(Sql("select count(*) from vfolderdata;"), "1");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Shot("vfolder-1-imported");

    const std::string log = Log();
    EXPECT_EQ(log.find("lang.xml has no text"), std::string::npos) << log;
}

}  // namespace

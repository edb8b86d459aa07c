// The wrappers of the common dialogs and shell services, with the dialogs answered by a script
// instead of a person.
#include "ui/CClipboard.h"
#include "ui/CColorChooser.h"
#include "ui/CFileChooser.h"
#include "ui/CPrinter.h"
#include "ui/CTrayIcon.h"

#include "UiTestEnv.h"
#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "platform/Controls.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Each dialog a wrapper opens ends in Answer, which records the request in g_script and replies
// with the paths, colour and verdict the test put there. A test therefore fills g_script, calls
// the wrapper, then checks both what was asked and what the wrapper made of the reply.
// DialogWrappers resets the script and installs the hook around each test. The tray icon and
// clipboard tests need only the fixture's main window.
struct Script
{
    // Grows through a whole test, cancelled dialogs included, so a test can count the dialogs
    // opened so far and check their order.
    std::vector<platform::CommonDialogRequest> requests;
    std::vector<std::string> paths;
    bool accept = true;
    COLORREF color = 0;
};
Script g_script;

// The result is filled in even when the script refuses, so a wrapper that copied it without
// looking at the returned verdict would be caught.
bool Answer(const platform::CommonDialogRequest& request, platform::CommonDialogResult* result)
{
    g_script.requests.push_back(request);
    result->paths = g_script.paths;
    result->color = g_script.color;
    return g_script.accept;
}

class DialogWrappers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_script = Script{};
        platform::SetCommonDialogAnswer(Answer);
    }
    void TearDown() override { platform::SetCommonDialogAnswer(nullptr); }

    // Splits the chooser's buffer with the list's own multi-select parser and copies the texts
    // out, so the result does not depend on the local list.
    std::vector<std::string> Paths(CFileChooser& chooser)
    {
        CObjectList list;
        list.AddMultiSelectFiles(chooser.GetFileBuffer(), chooser.GetMaxFile());
        std::vector<std::string> paths;
        for (int32_t i = 0; i < list.Count(); ++i)
            paths.push_back(static_cast<CStringObject*>(list.GetBySequence(i))->CStr());
        return paths;
    }

    uitest::Environment env;
};

TEST_F(DialogWrappers, OpenWithSeveralFilesGivesFullPathsThenOnePathAgain)
{
    CFileChooser chooser(env.mainWindow);
    EXPECT_EQ(chooser.GetDialogData().Flags, 0x880004u);
    EXPECT_EQ(chooser.GetMaxFile(), 31999);
    chooser.SetInitialFolder(new CStringObject("/media/card"));
    chooser.SetTitle(new CStringObject("Import pictures"));
    // Labels and patterns alternate, each closed by a NUL. sizeof also counts the NUL the compiler
    // appends, and the -1 leaves it out, so the bytes handed over hold one closing NUL and not the
    // pair that ends a filter list.
    static const char filter[] = "All\0*.*\0JPEG\0*.jpg\0PNG\0*.png\0";
    chooser.SetFilterBytes(filter, sizeof filter - 1);

    // The blank in the first name shows that the chosen files are not split at spaces.
    g_script.paths = {"/media/card/DCIM/a b.jpg", "/media/card/DCIM/c.jpg", "/media/card/DCIM/d.png"};
    ASSERT_TRUE(chooser.ChooseOpen(true));
    EXPECT_EQ(Paths(chooser), g_script.paths);
    const auto& request = g_script.requests.back();
    EXPECT_TRUE(request.multiSelect);
    EXPECT_EQ(request.folder, "/media/card");
    EXPECT_EQ(request.title, "Import pictures");
    ASSERT_EQ(request.filters.size(), 3u);
    EXPECT_EQ(request.filters[2].second, "*.png");
    // Filter indexes count from 1, so 3 is the PNG entry, here without any call to SetFilterIndex.
    EXPECT_EQ(request.filterIndex, 3);

    // The same chooser is used again, so the multi-select request and the longer file list of the
    // first call must leave no trace.
    g_script.paths = {"/media/card/DCIM/e.jpg"};
    ASSERT_TRUE(chooser.ChooseOpen(false));
    EXPECT_FALSE(g_script.requests.back().multiSelect);
    EXPECT_STREQ(chooser.GetFileBuffer(), "/media/card/DCIM/e.jpg");

    g_script.accept = false;
    EXPECT_FALSE(chooser.ChooseOpen(false));
}

TEST_F(DialogWrappers, SaveOffersTheProposedNameAndReturnsTheFullPath)
{
    CFileChooser chooser(env.mainWindow);
    chooser.SetDefaultExtension(new CStringObject("jpg"));
    // The reply has no extension, so the .jpg expected below can only stem from the default
    // extension.
    g_script.paths = {"/home/u/out/holiday"};
    ASSERT_TRUE(chooser.ChooseSave(new CStringObject("holiday")));
    EXPECT_EQ(g_script.requests.back().name, "holiday");
    // Compared as a whole, not as one bit: the flags a new chooser starts with must be replaced,
    // not added to.
    EXPECT_EQ(chooser.GetDialogData().Flags, static_cast<DWORD>(OFN_OVERWRITEPROMPT));
    EXPECT_STREQ(chooser.GetFileBuffer(), "/home/u/out/holiday.jpg");
}

TEST_F(DialogWrappers, FilterTextsAreCutToTheirOwnBytes)
{
    CFileChooser chooser(env.mainWindow);
    // A length beyond the string's bytes copies only what the string holds.
    chooser.SetFilter(new CStringObject("Pictures"), 500);
    // Ten bytes are eight letters and two NULs; a string comparison would stop at the first NUL
    // and miss the second, which ends the list.
    EXPECT_EQ(std::memcmp(chooser.GetDialogData().lpstrFilter, "Pictures\0\0", 10), 0);
    chooser.SetFilter(new CStringObject("Pictures"), 3);
    EXPECT_EQ(std::memcmp(chooser.GetDialogData().lpstrFilter, "Pic\0\0", 5), 0);
    std::string huge(5000, 'x');
    chooser.SetFilterBytes(huge.data(), static_cast<int32_t>(huge.size()));
    // The 5000 bytes are cut to 1022, which with two closing NULs make 1024.
    EXPECT_EQ(std::strlen(chooser.GetDialogData().lpstrFilter), 1022u);
    chooser.SetFilterIndex(2);
    EXPECT_EQ(chooser.GetDialogData().nFilterIndex, 2u);
}

TEST_F(DialogWrappers, ColourChoiceKeepsTheColourWhenCancelled)
{
    COLORREF custom[CColorChooser::kCustomColors];
    CColorChooser::FillCustomColors(custom);
    EXPECT_EQ(custom[0], 0xF8F1EBu);
    // Each ramp step takes 0x08 from blue and 0x10 from green and adds 0x10 to red: eight steps
    // from entry 6 give 0x0810E0 at entry 14. Entry 13 would be 0x1020D0 by that rule, so the grey
    // expected there shows that fixed colours take precedence over the ramp.
    EXPECT_EQ(custom[6], 0x489060u);   // from the ramp
    EXPECT_EQ(custom[7], 0x408070u);
    EXPECT_EQ(custom[14], 0x0810E0u);
    EXPECT_EQ(custom[15], 0x0000F0u);
    EXPECT_EQ(custom[13], 0x292929u);

    CColorChooser chooser;
    COLORREF color = 0x123456;
    g_script.accept = false;
    g_script.color = 0xABCDEF;
    EXPECT_FALSE(chooser.Choose(env.mainWindow, &color));
    EXPECT_EQ(color, 0x123456u);
    EXPECT_EQ(g_script.requests.back().color, 0x123456u);   // started from the given colour
    g_script.accept = true;
    EXPECT_TRUE(chooser.Choose(env.mainWindow, &color));
    EXPECT_EQ(color, 0xABCDEFu);
}

TEST_F(DialogWrappers, PrintDialogOpensThePageSetupFirst)
{
    CPrinter printer(env.mainWindow);
    // Starting at -1 shows that the failing call writes zeros and does not just leave the values
    // alone.
    int32_t x = -1, y = -1;
    EXPECT_FALSE(printer.GetPixelsPerMm(&x, &y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    g_script.accept = false;   // the page set-up is cancelled: no print dialog
    EXPECT_FALSE(printer.PrintDialog(&x, &y, nullptr));
    ASSERT_EQ(g_script.requests.size(), 1u);
    EXPECT_EQ(g_script.requests[0].kind, platform::CommonDialogRequest::Kind::PageSetup);

    g_script.accept = true;
    ASSERT_TRUE(printer.PrintDialog(&x, &y, nullptr));
    // One cancelled page set-up, then a second page set-up and the print dialog it leads to.
    ASSERT_EQ(g_script.requests.size(), 3u);
    EXPECT_EQ(g_script.requests[2].kind, platform::CommonDialogRequest::Kind::Print);
    EXPECT_TRUE(printer.IsPageSetupDone());
    EXPECT_GT(x, 0);
    EXPECT_GT(y, 0);
    int32_t width = 0, height = 0;
    EXPECT_TRUE(printer.GetPageSizeMm(&width, &height));
    int32_t perX = 0, perY = 0;
    EXPECT_TRUE(printer.GetPixelsPerMm(&perX, &perY));
    // PrintDialog gave the page's width in pixels, so dividing by its width in millimetres must
    // give the same whole number, fraction dropped.
    EXPECT_EQ(perX, x / width);
    int32_t first = 0, last = 0;
    EXPECT_EQ(printer.GetPageRange(&first, &last), 1);
    EXPECT_NE(printer.GetDC(), nullptr);

    // A second print dialog does not ask for the page set-up again.
    ASSERT_TRUE(printer.PrintDialog(&x, &y, nullptr));
    EXPECT_EQ(g_script.requests.size(), 4u);
}

TEST_F(DialogWrappers, TrayIconIsRemovedOnlyAfterItWasAdded)
{
    CTrayIcon icon(env.mainWindow, 7, WM_APP + 1, LoadIconA(nullptr, IDI_APPLICATION), new CStringObject("Tovix"));
    EXPECT_FALSE(icon.Remove());
    EXPECT_TRUE(icon.Add());
    EXPECT_TRUE(icon.IsAdded());
    EXPECT_TRUE(icon.Remove());
    // A successful removal also ends the added state, so a second one fails just as one before Add
    // does.
    EXPECT_FALSE(icon.Remove());

    CTrayIcon bare(env.mainWindow, 8, WM_APP + 1, nullptr, nullptr);   // no icon, no tooltip
    EXPECT_TRUE(bare.Add());
    EXPECT_TRUE(bare.Remove());
}

TEST_F(DialogWrappers, ClipboardTextRoundTrips)
{
    CClipboard clipboard(env.mainWindow);
    // Bytes beyond ASCII and both kinds of quotes must come back unchanged. The blank after \xA4
    // also ends the escape, which would otherwise take in any hex digits that follow.
    const std::string text = "Strand \xC3\xA4 2024 \"Bucht\" 'Süd'";
    ASSERT_TRUE(clipboard.Open());
    ASSERT_TRUE(clipboard.Empty());
    EXPECT_FALSE(clipboard.SetText(nullptr));
    EXPECT_TRUE(clipboard.SetText(new CStringObject(text.c_str())));
    clipboard.Close();

    ASSERT_TRUE(clipboard.OpenIfText());
    // The returned string belongs to the caller, hence the delete below; the one passed to SetText
    // is not deleted here.
    CStringObject* back = clipboard.GetText();
    clipboard.Close();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(back->CStr()), text);
    delete back;

    // The clipboard still holds text at this point, so OpenIfText can fail only for want of a
    // window.
    CClipboard ownerless(nullptr);
    EXPECT_FALSE(ownerless.Open());
    EXPECT_FALSE(ownerless.OpenIfText());
}

}  // namespace

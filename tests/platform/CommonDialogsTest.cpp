// The common dialogs answered by a script: open with filters and multiple selection in the
// Explorer form, save with a proposed name and default extension, the folder browser with
// its initial-selection callback, colour, print and page set-up.
#include "platform/Controls.h"
#include "platform/Gdi.h"
#include "platform/Shell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Copy of the latest request, kept so that a test can check what the dialog asked for after the
// call has returned.
platform::CommonDialogRequest g_request;
std::vector<std::string> g_paths;
bool g_accept = true;
COLORREF g_color = 0;

// Stands in for the user. Paths and colour are filled in even when g_accept is false, so the
// cancel tests also show that the dialogs ignore the result of a cancelled answer.
bool scripted(const platform::CommonDialogRequest& request, platform::CommonDialogResult* result) {
    g_request = request;
    result->paths = g_paths;
    result->color = g_color;
    return g_accept;
}

class CommonDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetCommonDialogAnswer(scripted);
        g_accept = true;
        g_paths.clear();
        g_request = {};
        std::memset(buffer, 0, sizeof buffer);
        ofn = OPENFILENAMEA{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFile = buffer;
        // One byte less than the array, so the last byte stays outside what the dialog may use.
        ofn.nMaxFile = sizeof buffer - 1;
        ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY;
    }
    // The answer function is global to the platform layer, so it is taken out again before other
    // tests run.
    void TearDown() override { platform::SetCommonDialogAnswer(nullptr); }

    char buffer[512];
    OPENFILENAMEA ofn{};
};

TEST_F(CommonDialogs, OpenGivesOnePathOrTheFolderAndNamesForSeveral) {
    // Names and patterns alternate, each ended by a zero byte. The written \0 at the end and the
    // literal's own terminator form the empty string that closes the list.
    static const char filter[] = "All pictures\0*.jpg;*.png\0JPEG\0*.jpg\0Everything\0*.*\0";
    ofn.lpstrFilter = filter;
    // Filter indexes count from 1, so 3 selects "Everything".
    ofn.nFilterIndex = 3;
    ofn.lpstrInitialDir = "/media/card";
    ofn.Flags |= OFN_ALLOWMULTISELECT;
    g_paths = {"/media/card/DCIM/a b.jpg", "/media/card/DCIM/c;d.jpg"};
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    // The Explorer form gives the folder, then each name, separated by zero bytes and closed by an
    // extra one. Names with a blank or a semicolon therefore stay whole. The sizeof in the
    // comparison takes in both closing zeros.
    const char expected[] = "/media/card/DCIM\0a b.jpg\0c;d.jpg\0";
    EXPECT_EQ(std::memcmp(buffer, expected, sizeof expected), 0);
    // sizeof counts the terminator, so this is 17: the 16 characters of the folder plus its zero
    // byte, where the first name starts.
    EXPECT_EQ(ofn.nFileOffset, sizeof "/media/card/DCIM");
    ASSERT_EQ(g_request.filters.size(), 3u);
    EXPECT_EQ(g_request.filters[0].first, "All pictures");
    EXPECT_EQ(g_request.filters[0].second, "*.jpg;*.png");
    EXPECT_EQ(g_request.filterIndex, 3);
    EXPECT_EQ(g_request.folder, "/media/card");
    EXPECT_TRUE(g_request.multiSelect);

    // One file chosen, or multiple selection off: the full path alone.
    for (bool multi : {true, false}) {
        ofn.Flags = multi ? (ofn.Flags | OFN_ALLOWMULTISELECT) : (ofn.Flags & ~OFN_ALLOWMULTISELECT);
        g_paths = {"/media/card/DCIM/one.jpg"};
        // Filling the buffer with 'x' makes a missing terminator show up in the string comparison.
        std::memset(buffer, 'x', sizeof buffer);
        ASSERT_TRUE(GetOpenFileNameA(&ofn));
        EXPECT_STREQ(buffer, "/media/card/DCIM/one.jpg");
        // Again 17, but here the slash takes the place of the zero byte. The extension offset is
        // 21, just after the dot at index 20.
        EXPECT_EQ(ofn.nFileOffset, sizeof "/media/card/DCIM");
        EXPECT_EQ(ofn.nFileExtension, sizeof "/media/card/DCIM/one");
        EXPECT_EQ(g_request.multiSelect, multi);
    }
}

TEST_F(CommonDialogs, OpenRefusesWhatDoesNotFitAndReportsACancelAsNoError) {
    ofn.nMaxFile = 10;
    g_paths = {"/a/rather/long/path.jpg"};
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    // When the buffer is too small, its first two bytes receive the size needed, here 23
    // characters plus the terminator, 24. They are copied out because a char array need not be
    // aligned for a WORD.
    WORD needed;
    std::memcpy(&needed, buffer, 2);
    EXPECT_EQ(needed, sizeof "/a/rather/long/path.jpg");
    ofn.nMaxFile = sizeof buffer - 1;
    // A cancel returns FALSE just as an error does; only the error code 0 tells them apart. The
    // code from the failed call above must not linger, and the buffer must keep its text.
    g_accept = false;
    std::strcpy(buffer, "kept");
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_STREQ(buffer, "kept");
}

TEST_F(CommonDialogs, SaveOffersTheProposedNameAndAddsTheDefaultExtension) {
    // The buffer works both ways: on entry it holds the proposed name, on return the chosen path.
    // The default extension is given without its dot.
    std::strcpy(buffer, "holiday");
    ofn.lpstrDefExt = "jpg";
    ofn.Flags = OFN_OVERWRITEPROMPT;
    g_paths = {"/home/u/out/holiday"};
    ASSERT_TRUE(GetSaveFileNameA(&ofn));
    EXPECT_EQ(g_request.name, "holiday");
    EXPECT_EQ(g_request.kind, platform::CommonDialogRequest::Kind::Save);
    EXPECT_STREQ(buffer, "/home/u/out/holiday.jpg");
}

// Runs while the folder browser opens. TRUE as the message's first parameter says that the data is
// a path string and not an item list.
int CALLBACK BrowseCallback(HWND hwnd, UINT msg, LPARAM, LPARAM data) {
    if (msg == BFFM_INITIALIZED && data) SendMessageA(hwnd, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}

TEST_F(CommonDialogs, FolderBrowserStartsWhereTheCallbackSaysAndGivesThePath) {
    char name[MAX_PATH] = {};
    BROWSEINFOA bi{};
    bi.pszDisplayName = name;
    bi.lpszTitle = "Choose";
    bi.ulFlags = BIF_EDITBOX | BIF_VALIDATE | BIF_NEWDIALOGSTYLE;
    bi.lpfn = BrowseCallback;
    static const char initial[] = "/srv/photos";
    bi.lParam = reinterpret_cast<LPARAM>(initial);
    g_paths = {"/srv/photos/2024"};
    // The new dialog style needs COM to be initialized on the calling thread first.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    LPITEMIDLIST list = SHBrowseForFolderA(&bi);
    ASSERT_TRUE(list);
    EXPECT_EQ(g_request.folder, "/srv/photos");
    // The display name is only the last part of the path; the full path has to be taken from the
    // item list.
    EXPECT_STREQ(name, "2024");
    char path[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDListA(list, path));
    EXPECT_STREQ(path, "/srv/photos/2024");
    IMalloc* shellMalloc = nullptr;
    ASSERT_EQ(SHGetMalloc(&shellMalloc), S_OK);
    // The item list belongs to the caller and must go back through the shell's allocator. After a
    // cancel the result is null and there is nothing to free.
    shellMalloc->Free(list);
    shellMalloc->Release();
    CoUninitialize();
    g_accept = false;
    EXPECT_EQ(SHBrowseForFolderA(&bi), nullptr);
}

TEST_F(CommonDialogs, ColourPrintAndPageSetup) {
    COLORREF custom[16] = {};
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.rgbResult = 0x123456;
    cc.lpCustColors = custom;
    // CC_RGBINIT makes the dialog start from rgbResult, which is why the request carries 0x123456.
    cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
    g_color = 0x00FF00;
    g_accept = false;
    EXPECT_FALSE(ChooseColorA(&cc));
    EXPECT_EQ(cc.rgbResult, 0x123456u);  // a cancel keeps the colour
    EXPECT_EQ(g_request.color, 0x123456u);
    g_accept = true;
    EXPECT_TRUE(ChooseColorA(&cc));
    EXPECT_EQ(cc.rgbResult, 0x00FF00u);

    PAGESETUPDLGA psd{};
    psd.lStructSize = sizeof psd;
    // Sizes are in hundredths of a millimetre, so 21000 by 29700 means 210 by 297 mm.
    psd.Flags = PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS | PSD_DISABLEMARGINS | PSD_DISABLEPRINTER;
    ASSERT_TRUE(PageSetupDlgA(&psd));
    EXPECT_EQ(psd.ptPaperSize.x, 21000);  // A4 when the answer names no paper
    EXPECT_EQ(psd.ptPaperSize.y, 29700);

    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    // PD_RETURNDC asks for a printer device context, which the caller must delete. A cancelled
    // dialog leaves hDC null.
    pd.Flags = PD_RETURNDC | PD_COLLATE;
    pd.nCopies = 1;
    g_accept = false;
    EXPECT_FALSE(PrintDlgA(&pd));
    EXPECT_EQ(pd.hDC, nullptr);
    g_accept = true;
    ASSERT_TRUE(PrintDlgA(&pd));
    ASSERT_TRUE(pd.hDC);
    EXPECT_GT(GetDeviceCaps(pd.hDC, HORZRES), 0);
    DeleteDC(pd.hDC);
}

}  // namespace

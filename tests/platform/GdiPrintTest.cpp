// Printing through a printer device context into a PDF file, checked with pdfinfo.
#include "platform/Gdi.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// A gtest environment that keeps one QGuiApplication alive around the tests: SetUp runs before the
// first test and TearDown after the last.
class Application : public testing::Environment
{
public:
    void SetUp() override
    {
        // QGuiApplication keeps references to argc and argv, so they are static and outlive SetUp.
        static int argc = 1;
        static char name[] = "gdi-print-test";
        static char* argv[] = {name, nullptr};
        app = new QGuiApplication(argc, argv);
    }
    void TearDown() override { delete app; }
    QGuiApplication* app = nullptr;
};
// The initialiser runs before main, so the environment is registered before the tests start. gtest
// takes ownership of the object and deletes it.
const auto* const environment = testing::AddGlobalTestEnvironment(new Application);

// Runs the command in a shell and collects its standard output. The status is -1 when no pipe
// could be opened, else the wait status from pclose, where 0 means a normal exit with code 0.
std::string RunCommand(const std::string& command, int* status)
{
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    if (!pipe) {
        *status = -1;
        return output;
    }
    char buffer[1024];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe)) output.append(buffer, n);
    *status = pclose(pipe);
    return output;
}

TEST(GdiPrint, TwoPagesGiveATwoPagePdf)
{
    // mkdtemp writes the chosen name over the six X characters, so this must be a writable array.
    char folder[] = "/tmp/tovix-print-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // The blank in the file name is why the pdfinfo command below puts the path in quotes.
    const std::string path = std::string(folder) + "/contact sheet.pdf";

    HDC printer = CreateDCA(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(GetDeviceCaps(printer, LOGPIXELSX), 300);
    const int width = GetDeviceCaps(printer, HORZRES);
    const int height = GetDeviceCaps(printer, VERTRES);
    EXPECT_GT(width, 1000);
    EXPECT_GT(height, 1000);
    EXPECT_GT(GetDeviceCaps(printer, HORZSIZE), 150) << "millimetres of a paper page";

    EXPECT_EQ(StartPage(printer), SP_ERROR) << "no page outside a document";
    // The third member is the output file, the second the document name that pdfinfo later reports
    // as the title.
    DOCINFOA info{sizeof(DOCINFOA), "Contact sheet", path.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(printer, &info), 0);

    // A small picture to place on each page.
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, 8, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP picture = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, picture);
    PatBlt(memory, 0, 0, 8, 8, WHITENESS);

    for (int page = 0; page < 2; ++page) {
        ASSERT_GT(StartPage(printer), 0);
        const RECT band{100, 100, width - 100, 300};
        HBRUSH brush = CreateSolidBrush(RGB(200, 0, 0));
        FillRect(printer, &band, brush);
        DeleteObject(brush);
        TextOutA(printer, 100, 400, "Page", 4);
        SetStretchBltMode(printer, HALFTONE);
        EXPECT_TRUE(StretchBlt(printer, 100, 600, 400, 400, memory, 0, 0, 8, 8, SRCCOPY));
        ASSERT_GT(EndPage(printer), 0);
    }
    ASSERT_GT(EndDoc(printer), 0);
    // The picture must be out of the context before DeleteObject, since GDI does not delete a
    // selected bitmap.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(picture);
    DeleteDC(printer);

    int status = 0;
    const std::string output = RunCommand("pdfinfo '" + path + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << "pdfinfo (poppler-utils) is needed: " << output;
    EXPECT_NE(output.find("Pages:           2"), std::string::npos) << output;
    EXPECT_NE(output.find("Contact sheet"), std::string::npos) << "the document name is the title";
    // rmdir removes only an empty folder, so the PDF goes first.
    std::remove(path.c_str());
    rmdir(folder);
}

}  // namespace

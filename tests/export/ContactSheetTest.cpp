// The contact sheet: pages of 148 x 148 cells handed to the receiver, the last partly filled
// page, records without thumbnails, and a sheet without a receiver.
#include "ui/UiTestEnv.h"

#include "catalogue/CPictureRecord.h"
#include "catalogue/CPictureRecordList.h"
#include "core/CStringObject.h"
#include "export/CContactSheet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// What the receiver saw of each page: its name, size and which cells carry the grey frame.
struct Page
{
    std::string name;
    int32_t width = 0, height = 0;
    std::vector<bool> framed;
};

class Receiver : public CContactSheetPageReceiver
{
public:
    explicit Receiver(std::vector<Page>* pages) : pages(pages) {}
    void SetContext(CRootObject* object) override { context = object; }
    void SetPage(CDibBitmap* bitmap) override { page = bitmap; }
    void SetSize(int32_t w, int32_t h) override { width = w, height = h; }
    void TakePage(CStringObject* name, int32_t) override
    {
        Page seen{name->CStr(), width, height, {}};
        delete name;
        for (int32_t y = 0; y + 148 <= height; y += 148)
            for (int32_t x = 0; x + 148 <= width; x += 148)
                seen.framed.push_back(page->GetPixel(x + 2, y + 40) == RGB(0xC8, 0xC8, 0xC8));
        pages->push_back(seen);
    }

    std::vector<Page>* pages;
    CRootObject* context = nullptr;
    CDibBitmap* page = nullptr;
    int32_t width = 0, height = 0;
};

// A list of `count` file records; those whose index is in `bare` have no thumbnail pixels.
void Fill(CPictureRecordList& list, int count, const std::vector<int>& bare = {})
{
    for (int i = 0; i < count; ++i) {
        CPictureRecord record;
        record.kind = CPictureRecord::kFile;
        record.width = 4000;
        record.height = 3000;
        std::snprintf(record.findData.cFileName, sizeof record.findData.cFileName, "IMG_%04d.JPG", i);
        std::vector<uint8_t> pixels(128 * 96 * 3, uint8_t(40 + i));
        if (std::find(bare.begin(), bare.end(), i) == bare.end()) {
            record.pixels = pixels.data();
            record.pixelBytes = uint32_t(pixels.size());
        }
        ASSERT_TRUE(list.AddCopy(&record, "/pictures/"));
    }
}

int Count(const std::vector<bool>& cells) { return int(std::count(cells.begin(), cells.end(), true)); }
}  // namespace

TEST(ContactSheetTest, PagesOfTwentyFourCellsThenTheRest)
{
    uitest::Environment env;
    struct Case { int pictures; std::vector<int> framedPerPage; };
    for (const Case& c : {Case{25, {24, 1}}, Case{24, {24}}, Case{5, {5}}, Case{0, {}}}) {
        std::vector<Page> pages;
        CPictureRecordList list(0, 0);
        Fill(list, c.pictures);
        CRootObject context;
        CContactSheet sheet(600, 900, new Receiver(&pages));
        sheet.SetPageContext(&context);
        EXPECT_TRUE(sheet.SetPictureList(&list));
        EXPECT_TRUE(sheet.Render(new CStringObject("Holiday")));
        ASSERT_EQ(pages.size(), c.framedPerPage.size()) << c.pictures << " pictures";
        for (size_t p = 0; p < pages.size(); ++p) {
            EXPECT_EQ(pages[p].name, "Holiday " + std::to_string(p + 1));
            EXPECT_EQ(pages[p].width, 600);
            EXPECT_EQ(pages[p].height, 900);
            EXPECT_EQ(Count(pages[p].framed), c.framedPerPage[p]) << "page " << p + 1;
            // Cells fill rows from the top left without gaps.
            for (int k = 0; k < c.framedPerPage[p]; ++k)
                EXPECT_TRUE(pages[p].framed[size_t(k)]) << "page " << p + 1 << " cell " << k;
        }
    }
}

TEST(ContactSheetTest, RecordsWithoutThumbnailLeaveNoGapAndNoReceiverIsFine)
{
    uitest::Environment env;
    std::vector<Page> pages;
    CPictureRecordList list(0, 0);
    Fill(list, 4, {1});
    CContactSheet sheet(600, 900, new Receiver(&pages));
    sheet.SetPictureList(&list);
    sheet.Render(new CStringObject("Sheet"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(Count(pages[0].framed), 3);
    EXPECT_TRUE(pages[0].framed[2]);
    EXPECT_FALSE(pages[0].framed[3]);

    CContactSheet silent(600, 900, nullptr);
    silent.SetPictureList(&list);
    EXPECT_TRUE(silent.Render(new CStringObject("Nobody")));
    // The last page stays drawn in the sheet itself.
    EXPECT_EQ(silent.GetPixel(2, 40), RGB(0xC8, 0xC8, 0xC8));
}

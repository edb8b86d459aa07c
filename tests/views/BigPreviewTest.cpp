// The big preview: the first showing decodes and stores the preview, the next reads it; the
// picture is turned by its orientation, fitted, adjusted as the image adjuster does, and
// carries the shooting-data box only where it fits; a record that comes while one loads is
// shown next; stored adjustments are announced with 141.
#include "views/browse/preview/SwitchableBigPreviewImageView.h"
#include "core/BusCodes.h"

#include "catalogue/CMainCatalog.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "imaging/CImageAdjuster.h"
#include "imaging/CImageRecord.h"
#include "imaging/ImageAdjustments.h"
#include "imaging/ImageInfo.h"
#include "imaging/PreviewQuality.h"
#include "core/CInt64Range.h"
#include "ui/UiTestEnv.h"
#include "views/browse/preview/ImageInfoNotice.h"
#include "views/support/PreviewFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

int Shell(const std::string& command) { return std::system(command.c_str()); }

// What the view tells the others, read during the call as its receivers must.
class Listener : public CRootObject
{
public:
    bool HandleMessage(int32_t code, BusWord value, BusWord, BusWord object) override
    {
        if (code == bus::kImageShown) {
            auto* notice = reinterpret_cast<ImageInfoNotice*>(object);
            shownFiles.emplace_back(notice->record->filename);
            models.emplace_back(notice->metadataLoaded ? notice->info->cameramodel : "-");
            if (onShown) onShown(shownFiles.back());
        } else if (code == bus::kShowAdjustments) {
            adjustmentsSeen.push_back(*reinterpret_cast<ImageAdjustments*>(object));
        } else if (code == bus::kBigPreviewBusy) {
            busy.push_back(int32_t(value));
        } else if (code == bus::kAdjustmentsStored) {
            auto* range = reinterpret_cast<CInt64Range*>(object);
            stored.push_back(range->GetValue());
            delete range;
        } else {
            return false;
        }
        return true;
    }
    std::vector<std::string> shownFiles, models;
    std::vector<ImageAdjustments> adjustmentsSeen;
    std::vector<int32_t> busy;
    std::vector<int64_t> stored;
    // Called on the view's worker as it starts loading a picture (before the decode).
    std::function<void(const std::string&)> onShown;
};

class BigPreview : public PreviewFixture
{
protected:
    void SetUp() override
    {
        PreviewFixture::SetUp();
        Make(800, 600);
        g_controler->AddListener(&listener);
    }
    void TearDown() override
    {
        g_controler->RemoveListener(&listener);
        g_controler->RemoveListener(view.get());
        view.reset();
        PreviewFixture::TearDown();
    }
    // As the main window makes it: laid out, then shown in the preview mode (or left hidden).
    void Make(int32_t width, int32_t height, bool shown = true)
    {
        if (view) g_controler->RemoveListener(view.get());
        view.reset();
        view = std::make_unique<SwitchableBigPreviewImageView>(app.get(), env.mainWindow, 30120, 0, 0, width, height,
                                                                0, true);
        view->ShowTitleBarWithButtons(true);
        view->SetSize(width, height);
        g_controler->AddListener(view.get());
        if (shown) view->Show();
        WaitIdle();
    }
    std::string Gradient(const std::string& name, int w, int h)
    {
        const std::string path = (env.folder / name).string();
        EXPECT_EQ(Shell("convert -size " + std::to_string(w) + "x" + std::to_string(h) + " gradient:red-blue '" + path +
                        "'"),
                  0)
            << "ImageMagick is needed";
        return path;
    }
    void Show(FileKey file, const std::string& path, int32_t rotation = 0, bool wait = true)
    {
        auto* record = new CImageRecord();
        record->fileId = file;
        record->rotation = rotation;
        std::snprintf(record->filename, sizeof record->filename, "%s", path.c_str());
        g_controler->Send(bus::kBigPreviewShow, 0, 0, reinterpret_cast<BusWord>(record));
        if (wait) WaitIdle();
    }
    void WaitIdle()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!view->IsIdle() && std::chrono::steady_clock::now() < end) Sleep(10);
        ASSERT_TRUE(view->IsIdle());
        while (g_controler->HasPending()) g_controler->DispatchOne();
    }
    std::pair<int32_t, int32_t> Shown()
    {
        int32_t w = 0, h = 0;
        view->GetDisplaySize(&w, &h);
        return {w, h};
    }

    std::unique_ptr<SwitchableBigPreviewImageView> view;
    Listener listener;
};

TEST_F(BigPreview, TheFirstShowingDecodesAndStoresTheNextReadsTheStoredPreview)
{
    const std::string path = Gradient("wide.jpg", 2000, 1000);
    const FileKey file = AddFile(path, "EOS 5D");
    Show(file, path);
    EXPECT_EQ(view->GetDecodeCount(), 1);
    EXPECT_EQ(Shown(), (std::pair<int32_t, int32_t>{750, 375}));   // (800 - 50) wide, aspect kept
    EXPECT_EQ(listener.shownFiles, (std::vector<std::string>{path}));
    EXPECT_EQ(listener.models, (std::vector<std::string>{"EOS 5D"}));
    EXPECT_EQ(listener.adjustmentsSeen.size(), 1u);
    EXPECT_EQ(listener.busy, (std::vector<int32_t>{1, 0}));
    // Red at the top of the picture, in the middle of the window.
    const COLORREF top = view->GetBackPixel(397, (600 - 26) / 2 - 375 / 2 + 2);
    EXPECT_GT(GetRValue(top), 200) << std::hex << top;

    Show(file, path);
    EXPECT_EQ(view->GetDecodeCount(), 1);   // the stored preview this time
    EXPECT_EQ(Shown(), (std::pair<int32_t, int32_t>{750, 375}));
}

// Hidden (another view mode shows), the preview still loads a picture it is sent and tells the
// others about it, but fits and draws nothing; shown, it draws the picture at its size at once.
TEST_F(BigPreview, AHiddenPreviewLoadsButDrawsWhenShown)
{
    const std::string path = Gradient("hidden.jpg", 2000, 1000);
    const FileKey file = AddFile(path, "EOS 5D");
    Make(800, 600, false);
    view->SetSize(700, 500);   // laid out again while hidden
    Show(file, path);
    EXPECT_EQ(listener.shownFiles, (std::vector<std::string>{path}));
    EXPECT_EQ(listener.busy, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(Shown(), (std::pair<int32_t, int32_t>{0, 0}));
    EXPECT_EQ(view->GetBackPixel(347, (500 - 26) / 2), COLORREF(0xFFFFFFFF));   // no image made yet

    view->Show();
    WaitIdle();
    EXPECT_EQ(Shown(), (std::pair<int32_t, int32_t>{650, 325}));   // (700 - 50) wide, aspect kept
    const COLORREF top = view->GetBackPixel(347, (500 - 26) / 2 - 325 / 2 + 2);
    EXPECT_GT(GetRValue(top), 200) << std::hex << top;

    // Hidden again and resized: the next show fits the picture to the new size.
    view->Hide();
    view->SetSize(800, 600);
    view->Show();
    WaitIdle();
    EXPECT_EQ(Shown(), (std::pair<int32_t, int32_t>{750, 375}));
}

TEST_F(BigPreview, QuarterTurnsSwapWidthAndHeight)
{
    const std::string path = Gradient("turn.jpg", 400, 200);
    const FileKey file = AddFile(path);
    const std::pair<int32_t, std::pair<int32_t, int32_t>> cases[] = {
        {0, {400, 200}}, {1, {200, 400}}, {2, {400, 200}}, {3, {200, 400}}};
    for (const auto& [rotation, size] : cases) {
        Show(file, path, rotation);
        EXPECT_EQ(Shown(), size) << rotation;   // smaller than the window: never enlarged
    }
}

TEST_F(BigPreview, TheShootingDataBoxShowsOnlyWhereItFits)
{
    const std::string path = Gradient("box.jpg", 1000, 490);
    const FileKey file = AddFile(path, "EOS 5D");
    struct Case {
        int32_t width, height;
        bool shown;
    };
    for (const Case c : {Case{800, 600, true}, Case{249, 600, false}, Case{800, 173, false}, Case{250, 174, true}}) {
        Make(c.width, c.height);
        view->HandleMessage(30120 + 3, 1, 0, 0);   // the overlay switch on
        Show(file, path);
        EXPECT_EQ(view->IsOverlayDrawn(), c.shown) << c.width << " x " << c.height << ": " << Shown().first << " x " << Shown().second;
    }
    view->HandleMessage(30120 + 3, 0, 0, 0);
    WaitIdle();
    EXPECT_FALSE(view->IsOverlayDrawn());
}

TEST_F(BigPreview, AdjustedPixelsAreThoseOfTheImageAdjuster)
{
    const std::string path = Gradient("adjust.jpg", 600, 400);
    const FileKey file = AddFile(path);
    Show(file, path);
    // The view refills the record it shows from; change it as the sliders do and re-apply.
    ImageAdjustments adjustments = ImageAdjustments::Neutral();
    adjustments.brightness = 70;
    adjustments.red = 60;
    adjustments.contrast = 30;
    ASSERT_FALSE(listener.adjustmentsSeen.empty());
    // The shared record travelled with 207; the test reaches it the same way.
    g_controler->RemoveListener(&listener);
    struct Grab : CRootObject {
        bool HandleMessage(int32_t code, BusWord, BusWord, BusWord object) override
        {
            if (code == bus::kShowAdjustments) record = reinterpret_cast<ImageAdjustments*>(object);
            return false;
        }
        ImageAdjustments* record = nullptr;
    } grab;
    g_controler->AddListener(&grab);
    Show(file, path);
    g_controler->RemoveListener(&grab);
    g_controler->AddListener(&listener);
    ASSERT_NE(grab.record, nullptr);
    *grab.record = adjustments;
    g_controler->Send(bus::kAdjustmentMoved, 0, 0, 0);
    WaitIdle();

    const auto [w, h] = Shown();
    ASSERT_EQ((std::pair<int32_t, int32_t>{w, h}), (std::pair<int32_t, int32_t>{600, 400}));
    std::vector<uint32_t> expected(size_t(w) * size_t(h));
    CImageAdjuster adjuster(3);
    adjuster.ApplyAdjustments(view->GetFittedPixels(), expected.data(), w, h, w, &adjustments, true);
    ASSERT_NE(view->GetWorkingPixels(), nullptr);
    EXPECT_EQ(std::vector<uint32_t>(view->GetWorkingPixels(), view->GetWorkingPixels() + expected.size()), expected);

    // Reset: all seven values 50 are stored for the picture and announced with 141.
    *grab.record = ImageAdjustments::Neutral();
    g_controler->Send(bus::kAdjustmentsNeutral, 0, 0, 0);
    WaitIdle();
    EXPECT_EQ(listener.stored, (std::vector<int64_t>{file}));
    DbConnection conn{};
    catalogue->OpenConnection(&conn);
    ImageAdjustments back{};
    ASSERT_TRUE(catalogue->LoadAdjustments(file, &conn, &back));
    catalogue->CloseConnection(&conn);
    for (int32_t v : {back.brightness, back.hue, back.saturation, back.contrast, back.red, back.green, back.blue})
        EXPECT_EQ(v, 50);
}

TEST_F(BigPreview, ARecordArrivingWhileOneLoadsIsShownNext)
{
    const std::string first = Gradient("first.jpg", 3000, 2000), second = Gradient("second.jpg", 300, 200);
    const FileKey a = AddFile(first), b = AddFile(second);
    // The second record comes while the first one loads: when the view announces the first
    // picture, before it decodes it. The view stays busy (13253 with 1, its animation running)
    // until the second is shown.
    bool sent = false;
    std::vector<int32_t> busyBefore;
    listener.onShown = [&](const std::string& file) {
        if (file != first || sent) return;
        sent = true;
        busyBefore = listener.busy;
        Show(b, second, 0, false);
    };
    Show(a, first, 0, true);
    listener.onShown = nullptr;
    g_controler->TickTimerClients();
    ASSERT_TRUE(sent);
    EXPECT_EQ(busyBefore, (std::vector<int32_t>{1}));
    EXPECT_EQ(listener.busy, (std::vector<int32_t>{1, 1, 0})) << "idle only once both were loaded";
    EXPECT_FALSE(view->IsAnimating());
    EXPECT_EQ(listener.shownFiles, (std::vector<std::string>{first, second}));
    EXPECT_EQ(Shown(), (std::pair<int32_t, int32_t>{300, 200}));
    EXPECT_EQ(listener.busy.back(), 0);
}

// The menu's items hand a copy of the shown record to the application's dialogs.
TEST_F(BigPreview, MenuItemsHandTheShownPictureOn)
{
    EXPECT_EQ(view->CopyCurrent(), nullptr);   // nothing shown: no menu
    const std::string path = Gradient("menu.jpg", 300, 200);
    const FileKey file = AddFile(path);
    Show(file, path);
    struct Posted : CRootObject {
        bool HandleMessage(int32_t code, BusWord value, BusWord, BusWord object) override
        {
            if (code == bus::kOpenWithProgram) {
                auto* text = reinterpret_cast<CStringObject*>(object);
                opened.emplace_back(text->CStr());
                delete text;
                return true;
            }
            if (code != 195 && code != 184 && code != 215) return false;
            auto* list = reinterpret_cast<CPtrList*>(object);
            codes.push_back(code);
            values.push_back(int32_t(value));
            files.push_back(static_cast<CImageRecord*>(list->GetAt(0))->fileId);
            EXPECT_EQ(static_cast<CImageRecord*>(list->GetAt(0))->bitmap, nullptr);
            delete list;
            return true;
        }
        std::vector<int32_t> codes, values;
        std::vector<int64_t> files;
        std::vector<std::string> opened;
    } posted;
    g_controler->AddListener(&posted);
    for (int32_t item : {1400, 1401, 1402, 1404, 1409, 0}) view->RunMenuItem(item, view->CopyCurrent());
    while (g_controler->HasPending()) g_controler->DispatchOne();
    g_controler->RemoveListener(&posted);
    EXPECT_EQ(posted.codes, (std::vector<int32_t>{195, 184, 215}));
    EXPECT_EQ(posted.values, (std::vector<int32_t>{0, 0, 2}));
    EXPECT_EQ(posted.files, (std::vector<int64_t>{file, file, file}));
    EXPECT_EQ(posted.opened, (std::vector<std::string>{path}));
}

}  // namespace

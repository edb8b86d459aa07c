// The picture controls: one JPEG centred in its view, and the grid of catalogue records with
// its layout, scrolling, hover, clicks and thumbnails loaded from a real catalogue.
#include "ui_catalogue/CMultiImageCellPainter.h"
#include "ui_catalogue/UImageView.h"
#include "ui_catalogue/UMultiImageView.h"

#include "catalogue/CMainCatalog.h"
#include "core/CBoundedCounter.h"
#include "core/CNamedMutex.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "ui/CDibBitmap.h"
#include "ui/SkinTestCanvas.h"
#include "ui/UiTestEnv.h"

#include <atomic>
#include <cstdio>
#include <thread>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A solid-colour JPEG of the given size, made by the reference encoder (cjpeg).
std::vector<uint8_t> SolidJpeg(const std::filesystem::path& folder, int width, int height, uint8_t r, uint8_t g,
                               uint8_t b)
{
    // The names carry the size but not the colour, so a second picture of the same size in one
    // folder overwrites the first. Callers are unaffected because they get the bytes, not the
    // path.
    const auto ppm = folder / ("solid_" + std::to_string(width) + "x" + std::to_string(height) + ".ppm");
    const auto jpg = folder / ("solid_" + std::to_string(width) + "x" + std::to_string(height) + ".jpg");
    {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        // The channels are uint8_t, so the stream writes each as one raw byte, which the binary P6
        // form needs, and not as decimal digits. The enclosing block closes the file before cjpeg
        // reads it.
        for (int i = 0; i < width * height; ++i) out << r << g << b;
    }
    const std::string command = "cjpeg -quality 95 -outfile '" + jpg.string() + "' '" + ppm.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << "cjpeg is needed: " << command;
    std::ifstream in(jpg, std::ios::binary);
    // A failed cjpeg run only records a failure above. Execution goes on to here, and without an
    // output file the returned vector is empty.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// JPEG is lossy, so picture colours are compared with a tolerance. The background never goes
// through the encoder and is compared exactly.
bool Near(COLORREF a, COLORREF b) { return ColorDistance(a, b) <= 12; }

// A record list the grid takes over.
CPtrList* Records(int count, std::vector<CImageRecord*>* out = nullptr)
{
    auto* list = new CPtrList(true, new CImageRecordDeleter());   // the list owns its deleter
    for (int i = 0; i < count; ++i) {
        auto* record = new CImageRecord();
        record->fileId = i + 1;
        list->Add(record);
        // The pointers handed out are borrowed: the list owns the records, so they may be used
        // only while the list that holds them lives.
        if (out) out->push_back(record);
    }
    return list;
}

// The parent control that owns the grid's scroll position.
class ScrollParent : public UControl
{
public:
    explicit ScrollParent(HWND window) : UControl(nullptr, window, 7100, 0, 0, 400, 400, 0, true) {}
    CBoundedCounter counter{0};
};

// The id comes back as the code of the grid's click reports and is also the number at the end of
// its mutex name, so the busy test's literal must change with it.
constexpr int kGridId = 7200;

// Members are destroyed in reverse order, so the grid goes first, while its listener, the main
// window and the globals still exist. Keep it declared last.
class ImageControls : public ::testing::Test
{
protected:
    UMultiImageView* MakeGrid(int width, int height = 300)
    {
        // The new grid is built before the assignment destroys the previous one, so on a repeated
        // call two grids with the same id exist for a moment. Pointers into the old grid's list
        // must not be used afterwards.
        grid = std::make_unique<UMultiImageView>(nullptr, env.mainWindow, kGridId, 10, 10, width, height, 0, true);
        grid->Subclass(grid.get());
        grid->SetListener(&recorder);
        grid->SetCellPainter(new CMultiImageCellPainter(1.0f));
        return grid.get();
    }

    uitest::Environment env;
    uitest::Recorder recorder;
    std::unique_ptr<UMultiImageView> grid;
};

TEST_F(ImageControls, PictureIsCentredAndClampedAtTheTopLeft)
{
    // Each origin is half the spare room, never below zero: (300 - 200) / 2 = 50 and (300 - 100) /
    // 2 = 100. A picture one pixel too wide, 301 in 300, starts at 0, and an empty one sits at the
    // centre, 150.
    struct Case { int cw, ch, pw, ph, x, y; } cases[] = {
        {300, 300, 200, 100, 50, 100}, {300, 300, 400, 400, 0, 0}, {300, 300, 301, 10, 0, 145}, {300, 300, 0, 0, 150, 150},
    };
    for (const auto& c : cases) {
        const POINT origin = UImageView::PictureOrigin(c.cw, c.ch, c.pw, c.ph);
        EXPECT_EQ(origin.x, c.x) << c.pw << "x" << c.ph;
        EXPECT_EQ(origin.y, c.y) << c.pw << "x" << c.ph;
    }

    UImageView view(nullptr, env.mainWindow, 7000, 0, 0, 300, 300, 0, true);
    const auto jpeg = SolidJpeg(env.folder, 200, 100, 200, 40, 40);
    ASSERT_FALSE(jpeg.empty());
    ASSERT_TRUE(view.SetImage(jpeg.data(), static_cast<int32_t>(jpeg.size()), 200, 100, 0));
    EXPECT_EQ(view.GetEncodedLength(), static_cast<int32_t>(jpeg.size()));

    TestCanvas canvas(300, 300, 0x000000);
    PAINTSTRUCT paint{};
    paint.hdc = canvas.dc;
    view.OnPaint(view.GetHwnd(), &paint);
    const COLORREF red = RGB(200, 40, 40);
    // At origin (50, 100) the 200x100 picture covers x 50 to 249 and y 100 to 199. These two
    // probes are its opposite corners, and the four after them lie one pixel outside each edge.
    EXPECT_TRUE(Near(canvas.At(50, 100), red));
    EXPECT_TRUE(Near(canvas.At(249, 199), red));
    EXPECT_EQ(canvas.At(49, 100), 0x303030u);   // the background around it
    EXPECT_EQ(canvas.At(250, 150), 0x303030u);
    EXPECT_EQ(canvas.At(150, 99), 0x303030u);
    EXPECT_EQ(canvas.At(150, 200), 0x303030u);

    // Cleared: only the background remains; the encoded copy stays.
    EXPECT_EQ(view.Clear(), 0);
    // The canvas is blackened first, so the background colour found below must come from the
    // second paint and not from the first.
    canvas.Fill(0);
    view.OnPaint(view.GetHwnd(), &paint);
    EXPECT_EQ(canvas.At(150, 150), 0x303030u);
    EXPECT_EQ(view.GetEncodedLength(), static_cast<int32_t>(jpeg.size()));

    // A size beyond what the decoder takes is not allocated.
    EXPECT_TRUE(view.SetImage(jpeg.data(), static_cast<int32_t>(jpeg.size()), 100000, 100000, 0));
    // SetImage still returned true, so its result does not tell a caller that no picture was made.
    EXPECT_EQ(view.GetPicture(), nullptr);
}

TEST_F(ImageControls, GridStepsByScaledCellsAndWrapsAtTheWidth)
{
    // Cells start at 1 and repeat every 65 pixels, which gives 1, 66 and 131. At width 195 the
    // third cell no longer fits, so the third record wraps back to 1.
    struct Case { int width; std::vector<int> lefts; } cases[] = {
        {200, {1, 66, 131, 1}},   // three per row; the third ends at 196
        {195, {1, 66, 1, 66}},    // two per row
    };
    for (const auto& c : cases) {
        MakeGrid(c.width);
        std::vector<CImageRecord*> records;
        grid->SetList(Records(4, &records));
        for (size_t i = 0; i < c.lefts.size(); ++i) EXPECT_EQ(records[i]->cellLeft, c.lefts[i]) << c.width << " #" << i;
        EXPECT_EQ(records[0]->cellTop, 1);
        EXPECT_EQ(records[0]->cellRight, 65);
        // The fourth record falls in the second row at both widths, since 3 / 3 and 3 / 2 both
        // give row 1, and its top is 1 + 65 = 66.
        EXPECT_EQ(records[3]->cellTop, 66);
    }
}

TEST_F(ImageControls, ScrollMaximumAndScrolledStart)
{
    ScrollParent parent(env.mainWindow);
    MakeGrid(200);
    grid->SetParentControl(&parent);
    grid->SetPositionCounter(&parent.counter);
    // The position is moved first, so the 0 expected after SetList shows that a new list starts at
    // its top.
    parent.counter.Set(9);
    grid->SetList(Records(10));
    EXPECT_EQ(parent.counter.Get(), 0);
    EXPECT_EQ(parent.counter.GetUpper(), 0);   // 4 lines fit in 4 visible
    std::vector<CImageRecord*> records;
    grid->SetList(Records(20, &records));
    // Twenty records at three per row need 7 lines, and a height of 300 holds 4 whole lines of 65,
    // which leaves 3 as the last first line.
    EXPECT_EQ(parent.counter.GetUpper(), 3);   // 7 lines - 4

    // Message 16 carries the bar in its first value and the new first line in its second. A
    // message for another bar is still answered with true, while 17 is not handled at all.
    EXPECT_TRUE(grid->HandleMessage(16, 0, 2, 0));
    EXPECT_EQ(grid->GetFirstLine(), 2);
    // Two lines of three records are scrolled off, so index 6 takes the place that index 0 had.
    EXPECT_EQ(records[6]->cellLeft, 1);   // the seventh record is the first shown
    EXPECT_EQ(records[6]->cellTop, 1);
    EXPECT_TRUE(grid->HandleMessage(16, 1, 0, 0));   // another bar: no change
    EXPECT_EQ(grid->GetFirstLine(), 2);
    EXPECT_FALSE(grid->HandleMessage(17, 0, 0, 0));
}

TEST_F(ImageControls, HoverClicksAndSelectionReachTheRecords)
{
    MakeGrid(200);
    std::vector<CImageRecord*> records;
    grid->SetList(Records(5, &records));
    grid->SetHoverEnabled(1);

    // With cells every 65 pixels from 1, x 70 is column 1 of row 0, hence record 1. The next
    // point, (10, 70), is column 0 of row 1, hence record 3.
    SendMessageA(grid->GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(70, 10));
    EXPECT_EQ(grid->GetHoveredRecord(), records[1]);
    EXPECT_EQ(records[1]->hovered, 1);
    SendMessageA(grid->GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 70));
    EXPECT_EQ(records[1]->hovered, 0);
    EXPECT_EQ(records[3]->hovered, 1);
    SendMessageA(grid->GetHwnd(), WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(records[3]->hovered, 0);
    EXPECT_EQ(grid->GetHoveredRecord(), nullptr);

    // Outside every cell: no report.
    SendMessageA(grid->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(190, 250));
    EXPECT_TRUE(recorder.reports.empty());
    // x 140 lies in the third column, which starts at 131, and y 20 in the first row, so the click
    // belongs to record 2.
    SendMessageA(grid->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(140, 20));
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0], (uitest::Recorder::Report{kGridId, 1, 0, reinterpret_cast<BusWord>(records[2])}));

    // The listener selects the record; the next render frames its cell.
    records[2]->marked = 1;
    // Setting the mark changes only the record; the picture has to be rendered again before its
    // pixels can show the frame.
    ASSERT_TRUE(grid->Refresh());
    // (131, 1) is the top left corner of the marked cell. (66, 1) is the same corner of its
    // unmarked neighbour, which must keep the background colour.
    EXPECT_EQ(grid->GetPicture()->GetPixel(131, 1), 0x5E5E5Eu);
    EXPECT_EQ(grid->GetPicture()->GetPixel(66, 1), 0x303030u);
}

TEST_F(ImageControls, ThumbnailsComeFromTheCatalogueDecodedAndTurned)
{
    const auto dbFolder = env.folder / "db";
    std::filesystem::create_directories(dbFolder);
    CMainCatalog catalog(new CStringObject(dbFolder.string().c_str()), false);
    const auto thumb = SolidJpeg(env.folder, 40, 30, 30, 60, 220);
    DbConnection conn{};
    CRowCollector collector(&conn);
    conn.collector = &collector;
    ASSERT_EQ(catalog.OpenConnection(&conn), 0);
    const MediumKey medium = catalog.AddMedium(new CStringObject("/media"), &conn);
    const FolderKey folder = catalog.AddFolder(medium, 1, new CStringObject("/media/pics"), &conn);
    bool changed = false, existed = false;
    std::vector<FileKey> files;
    for (const char* name : {"/media/pics/a.jpg", "/media/pics/b.jpg"}) {
        files.push_back(catalog.AddFile(medium, folder, new CStringObject(name), 1, nullptr, &conn, &changed, &existed));
        ASSERT_EQ(catalog.StoreThumbnail(files.back(), &conn, thumb.data(), static_cast<int32_t>(thumb.size()), 40,
                                         30, 0, 95),
                  0);
    }
    // The set-up connection is closed before the grid gets the catalogue, so the thumbnails cannot
    // depend on it.
    catalog.CloseConnection(&conn);

    MakeGrid(200);
    grid->SetCatalog(&catalog);
    std::vector<CImageRecord*> records;
    CPtrList* list = Records(2, &records);
    // The real file keys and the rotation must be in place before SetList, because the bitmaps are
    // expected as soon as that call returns, with no Refresh between.
    records[0]->fileId = files[0];
    records[1]->fileId = files[1];
    records[1]->rotation = 1;
    grid->SetList(list);

    ASSERT_NE(records[0]->bitmap, nullptr);
    ASSERT_NE(records[1]->bitmap, nullptr);
    EXPECT_EQ(records[0]->pixels, nullptr);   // the decoded buffer is not kept
    int32_t w = 0, h = 0;
    records[0]->bitmap->GetSize(&w, &h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    records[1]->bitmap->GetSize(&w, &h);
    EXPECT_EQ(w, 30);   // a quarter turn
    EXPECT_EQ(h, 40);
    // The centre of the 40x30 picture is probed, with tolerance for the JPEG coding.
    EXPECT_TRUE(Near(records[0]->bitmap->GetPixel(20, 15), RGB(30, 60, 220)));

    // Drawn once, kept: another render does not decode again.
    CDibBitmap* kept = records[0]->bitmap;
    grid->Refresh();
    EXPECT_EQ(records[0]->bitmap, kept);
}

// A worker holds the named mutex until released; the controls' work is skipped meanwhile.
class BusyWorker
{
public:
    // The constructor returns once the worker has tried the lock, not necessarily got it, so a
    // test must check held. The thread member is declared last because it starts during
    // initialisation and uses the flags declared before it.
    explicit BusyWorker(const char* name)
        : thread([this, name] {
              CNamedMutex mutex(name, false);
              held = mutex.Lock(1000) == 1;
              // Set after held, so that whoever sees ready also sees the final outcome of the
              // lock.
              ready = true;
              while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
              if (held) mutex.Unlock();
          })
    {
        while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~BusyWorker()
    {
        // The worker loops until this is set, so joining first would never return. The worker
        // itself unlocks the mutex, as the thread that took it.
        release = true;
        thread.join();
    }
    std::atomic<bool> held{false};

private:
    std::atomic<bool> ready{false};
    std::atomic<bool> release{false};
    std::thread thread;
};

TEST_F(ImageControls, BusyDataMutexSkipsTheWorkInsteadOfBlocking)
{
    MakeGrid(200);
    std::vector<CImageRecord*> shown;
    grid->SetList(Records(3, &shown));
    UImageView view(nullptr, env.mainWindow, 7001, 0, 0, 300, 300, 0, true);
    const auto jpeg = SolidJpeg(env.folder, 20, 10, 0, 200, 0);
    {
        // The names are the control's class name and its id, 7200 for the grid and 7001 for the
        // view. A name that did not match would lock nothing the controls use, and the checks
        // below would fail.
        BusyWorker gridWorker("MutexUMultiImageView7200");
        BusyWorker viewWorker("MutexUImageView7001");
        ASSERT_TRUE(gridWorker.held);
        ASSERT_TRUE(viewWorker.held);

        // A refused SetList returns true, unlike Refresh and Clear, which return false here.
        EXPECT_TRUE(grid->SetList(Records(8)));   // refused: the new list is destroyed (ASan checks)
        EXPECT_FALSE(grid->Refresh());
        EXPECT_FALSE(grid->Clear());
        TestCanvas canvas(200, 300, 0x123456);
        PAINTSTRUCT paint{};
        paint.hdc = canvas.dc;
        grid->OnPaint(grid->GetHwnd(), &paint);
        EXPECT_EQ(canvas.At(100, 100), 0x123456u);   // the frame is skipped, not waited for
        SendMessageA(grid->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
        EXPECT_TRUE(recorder.reports.empty());

        EXPECT_TRUE(view.SetImage(jpeg.data(), static_cast<int32_t>(jpeg.size()), 20, 10, 0));
        EXPECT_EQ(view.GetPicture(), nullptr);   // nothing changed
        view.OnPaint(view.GetHwnd(), &paint);
        EXPECT_EQ(canvas.At(100, 100), 0x123456u);
    }
    // Free again: the old list is still shown and the picture can be set.
    EXPECT_EQ(grid->GetList()->Count(), 3);
    SendMessageA(grid->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    // Exactly one report shows that the click made while the mutex was held was dropped and not
    // delivered later.
    EXPECT_EQ(recorder.reports.size(), 1u);
    view.SetImage(jpeg.data(), static_cast<int32_t>(jpeg.size()), 20, 10, 0);
    EXPECT_NE(view.GetPicture(), nullptr);
}

// Lives on the test's stack and is shared with the worker by pointer, so the test must wait for
// the thread before it reads the result or returns.
struct WorkerJob
{
    UMultiImageView* grid;
    CPtrList* list;
    bool result;
};

DWORD SetListOnWorker(LPVOID parameter)
{
    auto* job = static_cast<WorkerJob*>(parameter);
    // The list belongs to the grid from this call on, and Refresh runs only if SetList returned
    // true.
    job->result = job->grid->SetList(job->list) && job->grid->Refresh();
    return 0;
}

TEST_F(ImageControls, WorkerThreadHandsOverAListWhileTheWindowPaints)
{
    MakeGrid(200);
    grid->SetList(Records(2));
    std::vector<CImageRecord*> records;
    WorkerJob job{grid.get(), Records(7, &records), false};
    HANDLE worker = CreateThread(nullptr, 0, SetListOnWorker, &job, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    // The user-interface thread waits through the layer, which runs what the worker sends it.
    ASSERT_EQ(WaitForSingleObject(worker, 60000), WAIT_OBJECT_0);
    CloseHandle(worker);
    EXPECT_TRUE(job.result);
    ASSERT_NE(grid->GetList(), nullptr);
    EXPECT_EQ(grid->GetList()->Count(), 7);
    // Index 6 is column 0 of row 2 at three per row, so its left is 1 and its top 1 + 2 * 65 =
    // 131.
    EXPECT_EQ(records[6]->cellLeft, 1);
    EXPECT_EQ(records[6]->cellTop, 131);

    TestCanvas canvas(200, 300, 0x000000);
    PAINTSTRUCT paint{};
    paint.hdc = canvas.dc;
    grid->OnPaint(grid->GetHwnd(), &paint);
    // Seven records end in the third row, well above y 280, so this point is background that the
    // grid has to paint itself.
    EXPECT_EQ(canvas.At(100, 280), 0x303030u);   // the rendered grid, not the canvas
}

}  // namespace

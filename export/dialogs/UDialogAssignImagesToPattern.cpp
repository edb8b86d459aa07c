/*
 * Turns the thumbnails of a handed-over image list into fixed-size RGB samples and stores them
 * under the pattern picked in a choice box. SetImageList has to come before BuildControls, since
 * the caption and the title are worded from the image count. When a run starts, BeforeStart copies
 * the choice into a plain field on the user-interface thread, and RunWorker reads that field
 * instead of the control. For an image the worker fetches a thumbnail blob from the source its
 * record names, decodes it, shrinks it with ResampleTo128x96 and hands it to the pattern store.
 * AfterRun then announces the change on the bus.
 */
#include "export/dialogs/UDialogAssignImagesToPattern.h"

#include "core/BusCodes.h"
#include "ui/host/CImportHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CObjectList.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "imaging/CImageLoadJob.h"
#include "imaging/CImageRecord.h"
#include "patterns/CCategoryDatabase.h"
#include "patterns/CCategorySample.h"
#include "ui/CGdiFont.h"
#include "ui/UButton.h"
#include "ui/UChoiceBox.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"

#include <cstdio>
#include <new>

namespace
{
constexpr int32_t kTextAssign = 567;
constexpr int32_t kTextImage = 324;
constexpr int32_t kTextImages = 321;
constexpr int32_t kTextClose = 188;
constexpr int32_t kTextTitleOne = 1072;
constexpr int32_t kTextTitleMany = 1073;
constexpr int32_t kMinimumSide = 24;   // smaller thumbnails give no useful sample

UBatchDialog::Frame MakeFrame()
{
    UBatchDialog::Frame frame = UBatchDialog::TallForm("dialogassignimagestopattern", "dlgassignimgtopattern",
                                                       UDialogAssignImagesToPattern::kStart,
                                                       UDialogAssignImagesToPattern::kClose,
                                                       UDialogAssignImagesToPattern::kCompletion);
    frame.stoppable = true;   // the close button stops a run; the samples added so far stay
    return frame;
}

}  // namespace

UDialogAssignImagesToPattern::UDialogAssignImagesToPattern(CImportHost* application, CCategoryDatabase* patterns,
                                                           HINSTANCE instance, HWND parent)
    : UBatchDialog(application, instance, parent, MakeFrame()), patterns(patterns)
{
}

// The thread runs this class's RunWorker and uses its decoder, so it has to end while both still
// exist; the frame's destructor would come too late for that.
UDialogAssignImagesToPattern::~UDialogAssignImagesToPattern() { Kill(INFINITE); }

void UDialogAssignImagesToPattern::SetImageList(void* object, BusWord first, BusWord second)
{
    UBatchDialog::SetImageList(object, first, second);
    // Kept for the texts that BuildControls words; without a list it is 0.
    imageCount = imageList ? imageList->Count() : 0;
}

const char* UDialogAssignImagesToPattern::GetStartText() const
{
    return startButton ? const_cast<UButton*>(startButton)->GetText() : "";
}

// Maps each target pixel back to a source pixel by scaling and truncating. For an 85 x 128
// portrait, sx is 0.664 and sy 1.333, so target pixel (127, 95) reads column 84 and row 126.
// Proportions are not kept: the whole picture is fitted to 128 x 96. Missing or empty input gives
// null.
std::unique_ptr<uint8_t[]> UDialogAssignImagesToPattern::ResampleTo128x96(const uint8_t* pixels, int32_t w,
                                                                           int32_t h)
{
    if (!pixels || w <= 0 || h <= 0)
        return nullptr;
    std::unique_ptr<uint8_t[]> sample(new (std::nothrow) uint8_t[kSampleBytes]());
    if (!sample)
        return nullptr;
    const float sx = float(w) / float(kSampleWidth);
    const float sy = float(h) / float(kSampleHeight);
    for (int32_t y = 0; y < kSampleHeight; ++y) {
        // The clamp keeps rounding in the float product from reaching past the last row; the
        // column below is held in the same way.
        const int32_t row = std::min(int32_t(float(y) * sy), h - 1);
        for (int32_t x = 0; x < kSampleWidth; ++x) {
            const int32_t column = std::min(int32_t(float(x) * sx), w - 1);
            const uint8_t* from = pixels + (size_t(row) * size_t(w) + size_t(column)) * 3;
            uint8_t* to = sample.get() + size_t(y) * kSampleWidth * 3 + size_t(x) * 3;
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    }
    return sample;
}

void UDialogAssignImagesToPattern::BuildControls(int32_t, int32_t h)
{
    char caption[256];
    std::snprintf(caption, sizeof caption, "%s (%d %s)", ui::LanguageText(kTextAssign), imageCount,
                  ui::LanguageText(imageCount == 1 ? kTextImage : kTextImages));
    AddStartButton(47, h - 47, 139, 28, caption);
    AddCloseButton(276, h - 47, 87, 28, ui::LanguageText(kTextClose));
    AddProgressBar(kProgressBar, 48, h - 73, 314, 6);
    Adopt(ui::AddDialogLabel(this, kTitle, 40, 21, 360, 30,
                             ui::LanguageText(imageCount == 1 ? kTextTitleOne : kTextTitleMany), "left", "top", false,
                             // 20 pixels: the German title runs past the dialog's edge at 24.
                             new CGdiFont(20, "Arial", false)));
    // The box gets its window from Create before it is subclassed and shown. It is filled last,
    // because FillPatternChoice sets the items on an existing box.
    patternChoice = new UChoiceBox(this, kPatternChoice, 48, h - 150, 314, 21);
    patternChoice->SetBackgroundColor(ui::ThemeColor(1));
    patternChoice->SetListener(this);
    patternChoice->Create();
    patternChoice->Subclass(patternChoice);
    if (g_controler)
        g_controler->AddListener(patternChoice);
    AddChild(patternChoice);
    patternChoice->Show();
    Adopt(patternChoice);
    FillPatternChoice();
}

void UDialogAssignImagesToPattern::FillPatternChoice()
{
    auto* items = new CObjectList();
    patternCount = 0;
    {
        // If the session does not open or yields no rows, the box gets an empty list and
        // patternCount stays 0, which makes BeforeStart refuse the run.
        CScopedConnection session(patterns);
        if (session.IsOpen()) {
            std::unique_ptr<CPtrList> rows(patterns->ListCategoriesByName(session.get()));
            for (int32_t i = 0; rows && i < rows->Count(); ++i) {
                auto* row = static_cast<CategoryListEntry*>(rows->GetAt(i));
                items->AddWithPair(new CStringObject(row->name), int32_t(row->identifier),
                                   int32_t(uint64_t(row->identifier) >> 32), 0);
                ++patternCount;
            }
        }
    }
    patternChoice->SetItems(items);
    patternChoice->Select(0);
}

bool UDialogAssignImagesToPattern::BeforeStart()
{
    if (patternCount == 0 || !patternChoice)
        return false;   // no pattern to add to
    // Read here because the worker must not touch the control; the field holds the low 32 bits of
    // the pair.
    pattern = int32_t(patternChoice->GetSelectedPair() & 0xFFFFFFFF);
    return true;
}

void UDialogAssignImagesToPattern::EnableInputs(bool on)
{
    if (patternChoice)
        patternChoice->Enable(on);
}

// Posts after a stopped run as well, since the samples added before the stop are kept.
void UDialogAssignImagesToPattern::AfterRun(int32_t, bool)
{
    if (g_controler)
        g_controler->Post(bus::kPatternsChanged, 0, 0, 0);
}

int32_t UDialogAssignImagesToPattern::RunWorker()
{
    CMainCatalog* catalogue = application ? application->GetCatalogue() : nullptr;
    CScopedConnection connection(catalogue);
    CScopedConnection session(patterns, true);
    if (!connection || !session.IsOpen() || !imageList)
        return 0;
    int32_t added = 0;
    const int32_t n = imageList->Count();
    // The stop is checked only here, so an image already begun is finished first, and a stopped
    // run leaves through the same end as a full one.
    for (int32_t i = 0; i < n && !StopRequested(); ++i) {
        progress->Set(i);
        auto* r = static_cast<CImageRecord*>(imageList->GetAt(i));
        if (!r)
            continue;
        int32_t size = 0, width = 0, height = 0, mode = 0;
        std::unique_ptr<uint8_t[]> data;
        std::string name = r->filename;
        // Kind 0 is looked up by file id and kind 1 by catalogue key; any other kind is loaded
        // from the file itself, within 128 x 128.
        if (r->sourceKind == 0) {
            data.reset(catalogue->LoadThumbnail(r->fileId, connection.get(), &size, &width, &height, &mode));
        } else if (r->sourceKind == 1) {
            // A virtual-folder image: its own stored thumbnail.
            data.reset(catalogue->LoadVirtualThumbnail(r->CatalogKey(), connection.get(), &size, &width, &height,
                                                       &mode));
        } else {
            CImageLoadJob job(application->GetFileTypeRegistry(), 128, 128, new CStringObject(r->filename), 60);
            data.reset(job.Run(&mode, &width, &height, &size, nullptr, true, nullptr, 0, nullptr));
            // A downloaded file is named after the file alone.
            CStringObject whole(r->filename);
            std::unique_ptr<CStringObject> file(whole.FileName());
            if (file && file->CStr())
                name = file->CStr();
        }
        // The sizes start at 0, so a failed load ends here too. The comparison includes the limit:
        // a side of 24 is refused, 25 passes.
        if (!data || size <= 0 || width <= kMinimumSide || height <= kMinimumSide)
            continue;
        CImageRecord decoded;
        // Four bytes are reserved per pixel, though the resampler steps by three: 128 x 85 takes
        // 43,520 bytes, of which it reads within the first 32,640.
        decoded.pixels = new uint8_t[size_t(width) * size_t(height) * 4]();
        decoder.DecodeBlob(&decoded, data.get(), size, width, height, mode);
        std::unique_ptr<uint8_t[]> pixels(decoded.pixels);
        std::unique_ptr<uint8_t[]> sample = ResampleTo128x96(pixels.get(), width, height);
        if (!sample)
            continue;
        // The width and height passed are those of the thumbnail, not of the 128 x 96 sample,
        // whose length is kSampleBytes.
        int64_t id = -1;
        if (patterns->AddSample(sample.get(), pattern, true, width, height, new CStringObject(name.c_str()),
                                kSampleBytes, &id, session.get()))
            ++added;
    }
    return added;
}

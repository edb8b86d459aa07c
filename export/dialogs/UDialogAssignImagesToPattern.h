// Adds a list of images as training samples to one pattern of the pattern store: each image's
// 128 x 128 thumbnail is decoded, sampled down to 128 x 96 RGB and stored as a positive
// sample, which makes the pattern untrained until it is trained again. All samples of a run
// are committed together, those of a stopped run too.
#pragma once

#include "export/dialogs/UBatchDialog.h"
#include "imaging/CJpegBlobDecoder.h"

#include <memory>

class CCategoryDatabase;
class UChoiceBox;

class UDialogAssignImagesToPattern : public UBatchDialog
{
public:
    static constexpr int32_t kSurface = 13503;
    static constexpr int32_t kStart = 13504;
    static constexpr int32_t kClose = 13505;
    static constexpr int32_t kProgressBar = 13506;
    static constexpr int32_t kTitle = 13507;
    static constexpr int32_t kPatternChoice = 13508;
    static constexpr int32_t kCompletion = 13509;
    static constexpr int32_t kSampleWidth = 128;
    static constexpr int32_t kSampleHeight = 96;
    static constexpr int32_t kSampleBytes = kSampleWidth * kSampleHeight * 3;   // 36,864

    // The pattern store is not owned.
    UDialogAssignImagesToPattern(CImportHost* application, CCategoryDatabase* patterns, HINSTANCE instance,
                                 HWND parent);
    ~UDialogAssignImagesToPattern() override;

    void SetImageList(void* object, BusWord first, BusWord second) override;

    // Nearest-neighbour pick of the top-left pixel of each cell of a w x h RGB picture (rows of
    // w x 3 bytes): kSampleBytes bytes, or null when the buffer cannot be had.
    static std::unique_ptr<uint8_t[]> ResampleTo128x96(const uint8_t* pixels, int32_t w, int32_t h);

    UChoiceBox* GetPatternChoice() const { return patternChoice; }
    const char* GetStartText() const;

protected:
    void BuildControls(int32_t clientWidth, int32_t clientHeight) override;
    bool BeforeStart() override;
    int32_t RunWorker() override;
    void EnableInputs(bool on) override;
    void AfterRun(int32_t result, bool stopped) override;

private:
    void FillPatternChoice();

    CCategoryDatabase* patterns;
    CJpegBlobDecoder decoder;   // used by the worker only
    UChoiceBox* patternChoice = nullptr;
    int32_t imageCount = 0;
    int32_t patternCount = 0;
    int32_t pattern = 0;        // read when the run starts
};

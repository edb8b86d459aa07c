// The image export dialog "dialogimageexport" and its pipeline. The dialog collects the target
// folder, the naming, the file format and quality, the target colour profile, the size box and
// the metadata and copyright options, keeps them in the preferences, and runs the export on its
// worker thread. The pipeline decodes every picture at full size while converting it into the
// target colour space, applies the catalogue's adjustments, turns it by its rotation, scales it
// into the box, optionally stamps a copyright line into its bottom strip and writes it as JPEG,
// PSD, JPEG 2000 or BMP. Pictures are worked on in parallel (one per processor); each file is
// written under a temporary name and renamed when complete, and a failure is reported per file.
#pragma once

#include "export/ImageExportSettings.h"
#include "export/dialogs/UBatchDialog.h"
#include "ui/CBitmapPixelReader.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CDibBitmap;
class CGdiFont;
class CImageAdjuster;
class CImageRecord;
class CMainCatalog;
struct DbConnection;
class CStringObject;
class UCheckBox;
class UChoiceBox;
class ULabel;
class USlider;
class UTextView;
struct ColorTransformSpec;
struct ImageAdjustments;
struct ImageInfo;

// The size record handed to CBitmapPixelReader: source size, pixels, target size.
using ExportSizeRecord = BitmapScaleRecord;

class UDialogImageExport : public UBatchDialog
{
public:
    static constexpr int32_t kSurface = 13309;
    static constexpr int32_t kStartButton = 13310;
    static constexpr int32_t kCloseButton = 13311;
    static constexpr int32_t kOpenFolderButton = 13312;
    static constexpr int32_t kChooseFolderButton = 13313;
    static constexpr int32_t kFolderField = 13314;
    static constexpr int32_t kTemplateField = 13315;
    static constexpr int32_t kStartNumberField = 13316;
    static constexpr int32_t kWidthField = 13317;
    static constexpr int32_t kHeightField = 13318;
    static constexpr int32_t kCopyrightField = 13319;
    static constexpr int32_t kNameModeChoice = 13320;
    static constexpr int32_t kFormatChoice = 13321;
    static constexpr int32_t kProfileChoice = 13322;
    static constexpr int32_t kProgressBar = 13323;
    static constexpr int32_t kQualitySlider = 13324;
    static constexpr int32_t kMetadataBox = 13325;
    static constexpr int32_t kBandBox = 13326;
    static constexpr int32_t kInfoLabel = 20010;
    static constexpr int32_t kEndLineLabel = 20009;   // "Progress", after a run the end line
    static constexpr int32_t kQualityLabel = 20005;
    static constexpr int32_t kRunEnded = 185;
    static constexpr int32_t kTextSize = 512;
    static constexpr int32_t kFolderNotFullText = 1550;    // one %s: the typed folder
    static constexpr int32_t kFolderUnusableText = 1551;   // one %s: the typed folder
    static constexpr int32_t kFailedText = 1395;   // "%d of the pictures could not be exported: %s"
    static constexpr int32_t kDiskFullText = 1985;   // the same, the disk holding %s being full
    static constexpr int32_t kExportedText = 1600;      // "%d pictures exported to %s"
    static constexpr int32_t kOneExportedText = 1601;   // "One picture exported to %s"
    static constexpr int32_t kRefusedText = 1602;       // "%d not exported, ... the picture itself: %s"
    static constexpr int32_t kStoppedText = 1603;       // "Stopped before the end"

    UDialogImageExport(CImportHost* application, HINSTANCE instance, HWND parent);
    ~UDialogImageExport() override;

    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;

    // --- the pipeline (worker thread) ---
    // The target size of a w x h picture in the box (never enlarged, aspect kept).
    static void FitToBox(int32_t width, int32_t height, int32_t* boxWidth, int32_t* boxHeight);
    // Exports every picture of the list; the progress counter counts finished pictures and
    // `stop` (may be null) is read before each picture.
    ImageExportResult ExportAll(const ImageExportSettings& settings, CPtrList* pictures, CBoundedCounter* counter,
                                const std::atomic<int32_t>* stop);
    // A new record (DiscardImageInfo) with the source's own metadata: the catalogue's row, or
    // what the file holds when the catalogue has none; fills the adjustments from the
    // catalogue. Null only when memory is short.
    ImageInfo* SourceRecord(CImageRecord* picture, CMainCatalog* catalogue, DbConnection* conn,
                            ImageAdjustments* adjustments);
    // One picture into outputPath (folder, name and final extension): true when written.
    bool ExportOne(CImageRecord* picture, const ImageExportSettings& settings, const std::string& outputPath,
                   ImageInfo* info, const ImageAdjustments* adjustments, ColorTransformSpec* conversion,
                   CImageAdjuster* adjuster);
    // Scales the source into the record's target size, stamps the band and writes the file
    // (under a temporary name, renamed to outputPath when complete).
    bool WriteImage(ExportSizeRecord* size, CDibBitmap* source, const std::string& outputPath,
                    const ImageExportSettings& settings, ImageInfo* info);

    // The file extension of a format index (".jpg", ".psd", ".jp2", ".bmp"; "nix" for 0).
    static const char* FormatExtension(int32_t format);
    // The extension the writer appends for a format index.
    static const char* WriterExtension(int32_t format);

    // --- the dialog ---
    void EnableControls(bool on);
    void ValidateFields();
    void OnFormatChanged(int32_t index);
    void ShowQuality(int32_t quality);
    // Consumes folder; true when the folder exists (created when missing).
    bool OpenTargetFolder(CStringObject* folder);
    // The typed target folder made ready for a run: a full path that exists (made when
    // missing) and can be written. Otherwise the reason, for the info line.
    std::string CheckTargetFolder(const std::string& folder);
    void RemoveControls();
    // The settings as the fields hold them now.
    ImageExportSettings ReadSettings();
    const ImageExportResult& GetLastExport() const { return lastExport; }
    // The line a run ends with: how many pictures went where, and whether it was stopped.
    static std::string EndLine(const ImageExportResult& result, const std::string& folder);
    // The pictures the run left out, for the list that opens after it: each cause first, then
    // its pictures, one a line; empty when none was left out.
    static std::vector<std::string> LeftOutLines(const ImageExportResult& result, const std::string& folder);

protected:
    void BuildControls(int32_t clientWidth, int32_t clientHeight) override;
    int32_t RunWorker() override;
    bool BeforeStart() override;
    void EnableInputs(bool on) override;
    void AfterRun(int32_t result, bool stopped) override;
    // Open after every run, so that its end line can be read.
    bool KeepOpenAfterRun(int32_t) override { return true; }
    void Recolor() override;
    void PaintExtra(HDC hdc) override;
    void BeforeClose() override;
    int32_t ProgressUpper() override;

private:
    void SavePreferences();
    void ShowInfo();
    UTextView* AddField(int32_t id, int32_t x, int32_t y, int32_t width, const char* text);
    UChoiceBox* AddChoice(int32_t id, int32_t x, int32_t y, int32_t width);
    ULabel* AddLabel(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, int32_t fontHeight,
                     const char* text);
    std::string FieldText(UTextView* field) const;
    static int32_t ParseNumber(const std::string& text);
    void DrawBand(CDibBitmap* target, int32_t width, int32_t height, const std::string& text);

    std::unique_ptr<CGdiFont> bandFont;
    std::mutex bandLock;   // one band at a time: the font and its device context are shared
    ImageExportSettings runSettings;
    ImageExportResult lastExport;

    UTextView* folderField = nullptr;
    UTextView* templateField = nullptr;
    UTextView* startField = nullptr;
    UTextView* widthField = nullptr;
    UTextView* heightField = nullptr;
    UTextView* copyrightField = nullptr;
    UChoiceBox* nameChoice = nullptr;
    UChoiceBox* formatChoice = nullptr;
    UChoiceBox* profileChoice = nullptr;
    USlider* qualitySlider = nullptr;
    UCheckBox* metadataBox = nullptr;
    UCheckBox* bandBox = nullptr;
    ULabel* infoLabel = nullptr;
    ULabel* endLineLabel = nullptr;
    ULabel* qualityLabel = nullptr;
    UButton* openFolderButton = nullptr;
    UButton* chooseFolderButton = nullptr;
    UControl* settingControls[40] = {};
    int32_t settingCount = 0;
};

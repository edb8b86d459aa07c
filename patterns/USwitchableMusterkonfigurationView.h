// The view in which the user manages patterns (categories of the category database): create,
// rename, duplicate, lock and delete them, import and export samples and models, place the
// sample square in the picker, choose the number of cascade stages and train.
//
// Every job that changes or reloads data runs on the view's worker thread, one job per start;
// the job ends with bus::kPatternJobDone, on which the view enables its controls again. A job that
// is asked for while one runs is not started beside it: a list refresh (161 or a confirmed
// rename) waits until 159 and then runs; the other jobs are refused (their controls are
// disabled meanwhile). The worker uses its own database connections or the database's own
// handle, never together with the user-interface thread.
#pragma once

#include "core/CThreadBase.h"
#include "patterns/TrainingParameters.h"
#include "ui/USwitchableView.h"

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CBinaryFile;
class CBoundedCounter;
class CCategoryDatabase;
class CFileTypeRegistry;
class CFloatRange;
class CGdiFont;
class ULabel;
class UListView;
class UButton;
class UMusterkonfigurationPanel;
class UProgressBar;
class USamplePicker;
class UScrollBar;
class USlider;
class UTextView;
struct CategoryListEntry;

class USwitchableMusterkonfigurationView : public USwitchableView, public CThreadBase
{
public:
    static constexpr int32_t kViewId = 30060;
    static constexpr const char* kBusyName = "USwitchableMusterkonfigurationView";
    // Control ids.
    static constexpr int32_t kGrowButton = 13176;
    static constexpr int32_t kShrinkButton = 13177;
    static constexpr int32_t kNameField = 13178;
    static constexpr int32_t kNewButton = 13179;
    static constexpr int32_t kPicker = 13180;
    static constexpr int32_t kTrainButton = 13181;
    static constexpr int32_t kCancelButton = 13182;
    static constexpr int32_t kCategoryList = 13183;
    static constexpr int32_t kProgressBar = 13187;
    static constexpr int32_t kStageSlider = 13188;
    static constexpr int32_t kPanel = 13189;
    // Jobs.
    enum Job : int32_t {
        kNoJob = -1,
        kTrain = 1,
        kDuplicate = 2,
        kImport = 5,
        kAddCategory = 6,
        kRefreshList = 7,
        kDeleteCategory = 8,
        kDeleteSamples = 9,
        kToggleLock = 10,
        kAfterModelImport = 11,
    };
    static constexpr int32_t kMinPositives = 10;
    static constexpr int32_t kPanelWidth = 300;
    static constexpr int32_t kPanelHeight = 528;
    // Places of the settings' controls in the panel; program roads find the controls from them.
    struct Place {
        int32_t x, y, width, height;
    };
    static constexpr Place kNameFieldPlace{15, 31, 264, 18};
    static constexpr Place kNewPlace{199, 55, 80, 28};
    static constexpr Place kStatusPlace{18, 370, 261, 55};
    static constexpr Place kStageSliderPlace{15, 330, 264, 22};
    static constexpr Place kTrainPlace{113, 444, 80, 28};
    static constexpr Place kCancelPlace{199, 444, 80, 28};
    // The settings' bottom edge, a little below the train and cancel buttons.
    static constexpr int32_t kPanelContentHeight = kTrainPlace.y + kTrainPlace.height + 8;
    // The list's height in a view `viewHeight` high when the person wants it `wanted` high: as
    // wanted, but never so high that the settings below it (train and cancel included) are cut;
    // in a low view it keeps 150 pixels and the settings scroll.
    static int32_t ListHeight(int32_t viewHeight, int32_t wanted);

    // `database` and `registry` are the services' (not owned); either may be null.
    USwitchableMusterkonfigurationView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width,
                                       int32_t height, DWORD exStyle, bool createNow, CCategoryDatabase* database,
                                       CFileTypeRegistry* registry);
    USwitchableMusterkonfigurationView(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y,
                                       int32_t width, int32_t height, DWORD exStyle, bool createNow,
                                       CCategoryDatabase* database, CFileTypeRegistry* registry);
    ~USwitchableMusterkonfigurationView() override;

    bool HandleMessage(int32_t code, BusWord value, BusWord extra, BusWord object) override;
    virtual bool OnEvent(int32_t code, BusWord value, BusWord extra, BusWord object);
    void OnTick() override;
    void Show() override;
    void Hide() override;
    void SetSize(int32_t width, int32_t height) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;
    virtual void RequestRefresh();
    DWORD Run() override;

    virtual void SetControlsEnabled(bool enable);
    virtual void RefreshCategoryList();
    virtual void ClearSampleImages();
    virtual void ClearSamplePicker();
    virtual void ShowCategoryMenu(CategoryListEntry* row);
    // Runs one command of the category menu for the category `id` (what the chosen entry does).
    virtual void RunMenuCommand(int32_t command, int64_t id);
    // A language text that names a category where it says "%s".
    static std::string Named(int32_t text, const std::string& name);
    virtual void TrainCategory();
    virtual bool DeleteCategory(int64_t id);
    // Writes `count` blanks to the file, a byte at a time; a null file gets nothing.
    static void WriteIndent(CBinaryFile* file, int32_t count);
    // Writes `count` blanks to the stream; a null stream gets nothing.
    static void WriteIndentToStream(std::FILE* stream, int32_t count);
    // Writes the category's pattern samples as 24 x 24 grey records; `path` is taken over.
    virtual void ExportPatternRaw(int64_t category, CStringObject* path);
    // A PGM picture of at least 1024 x 768 as one grey byte per pixel (delete[]), or null;
    // `code` becomes -4 for another type or a smaller picture, 0 with a buffer. `path` is
    // taken over.
    virtual uint8_t* LoadTrainingImage(CStringObject* path, int32_t* width, int32_t* height, int32_t* code);
    std::unique_ptr<uint8_t[]> LoadTrainingImage(std::string_view path, int32_t* width, int32_t* height,
                                                 int32_t* code);
    // Stores what job 5 imports and starts it; `paths` are full file paths.
    virtual bool StartImport(int64_t category, bool patternFiles, const std::vector<std::string>& paths);
    // The check of the train button: alert 275, 439 or 440, or the start of training.
    virtual void StartTraining();

    static int32_t SliderToStageCount(int32_t value);
    static int32_t StageCountToSlider(int32_t count);

    // For the application and tests.
    int64_t GetSelectedId() const { return selectedId; }
    void SetSelectedId(int64_t id) { selectedId = id; }
    bool IsJobRunning() const { return jobActive.load(); }
    // How many jobs have ended, their end message handled: a job asked for by a posted message
    // (the category list's refresh at start) runs after a look at IsJobRunning may have been made.
    int32_t GetEndedJobs() const { return endedJobs.load(); }
    int32_t GetJob() const { return job; }
    UListView* GetCategoryList() { return categoryList; }
    UButton* GetTrainButton() { return trainButton; }
    USamplePicker* GetPicker() { return picker; }
    USlider* GetStageSlider() { return stageSlider; }
    ULabel* GetStageLabel() { return stageLabel; }
    ULabel* GetStatusLabel() { return statusLabel; }
    UTextView* GetNameField() { return nameField; }
    CBoundedCounter* GetCancelCounter() { return cancelCounter.get(); }
    int32_t LastTrainedStages() const { return lastTrainedStages; }

protected:
    // Shows a language text as an alert (through the application).
    virtual void Alert(int32_t textId);
    // Asks a yes/no question through the application; false without one.
    virtual bool Ask(const std::string& text);
    // Asks for files to open (several) or one file to save; empty when cancelled.
    virtual std::vector<std::string> ChooseOpenFiles(const std::string& title, const char* extension,
                                                     const char* filter);
    virtual std::string ChooseSaveFile(const std::string& title, const char* extension, const char* filter,
                                       const std::string& proposed);

private:
    void SetUp(int32_t width, int32_t height);
    bool StartJob(int32_t code, bool timerClient, bool firstProcessor);
    void JobDone();
    void ShowSampleInPicker(const struct SampleEntry* entry);
    void RunImportJob();
    void SetBusyValue(int32_t value);
    void SetStatusText(const std::string& text);
    ULabel* AddLabel(int32_t x, int32_t y, int32_t width, int32_t height, const char* text, bool caption);
    UButton* AddButton(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, const char* text);

    CCategoryDatabase* database = nullptr;
    CFileTypeRegistry* registry = nullptr;
    UScrollBar* verticalBar = nullptr;
    UScrollBar* horizontalBar = nullptr;
    std::unique_ptr<CFloatRange> falsePositiveRate;
    std::unique_ptr<CFloatRange> secondRate;
    std::unique_ptr<CBoundedCounter> phaseCounter;
    std::unique_ptr<CBoundedCounter> stageCounter;
    std::unique_ptr<CBoundedCounter> phaseProgress;
    std::unique_ptr<CBoundedCounter> phaseResult;
    std::unique_ptr<CBoundedCounter> failureCounter;
    std::unique_ptr<CBoundedCounter> featureProgress;
    std::unique_ptr<CBoundedCounter> cancelCounter;
    TrainingParameters parameters{};
    // The pending import of job 5.
    int64_t importCategory = 0;
    bool importPatternFiles = false;
    std::vector<std::string> importPaths;
    // The pending category name of job 6.
    std::string pendingName;
    bool hasPendingName = false;
    bool deleteInUse = true;
    int32_t job = kNoJob;
    int64_t selectedId = -1;
    std::atomic<bool> jobActive{false};
    std::atomic<int32_t> endedJobs{0};
    bool refreshQueued = false;
    std::atomic<bool> running{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> loading{false};
    std::atomic<uint32_t> trainStart{0};   // set by the worker, read by the progress text
    int32_t lastTrainedStages = -1;
    // What the last training made, for the line that ends it.
    int32_t lastTrainedFeatures = 0;
    int32_t lastTrainedAsked = 0;        // stages asked for
    bool lastTrainedExhausted = false;   // ended early: the backgrounds held nothing more
    std::string lastTrainedName;
    // What the last import took in, for the line that ends it (written by the worker, read
    // after it has ended).
    int32_t lastImported = 0;
    int32_t lastImportFiles = 0;
    // Why the background pictures not taken were left: too small, already there, unreadable.
    int32_t lastImportTooSmall = 0;
    int32_t lastImportPresent = 0;
    int32_t lastImportUnreadable = 0;
    bool lastImportWasPatternFiles = false;

    UMusterkonfigurationPanel* panel = nullptr;
    std::unique_ptr<CGdiFont> captionFont;
    UButton* trainButton = nullptr;
    UButton* cancelButton = nullptr;
    UButton* growButton = nullptr;
    UButton* shrinkButton = nullptr;
    UButton* newButton = nullptr;
    UTextView* nameField = nullptr;
    USamplePicker* picker = nullptr;
    CBoundedCounter* pickerX = nullptr;
    CBoundedCounter* pickerY = nullptr;
    CBoundedCounter* pickerSize = nullptr;
    USlider* stageSlider = nullptr;
    ULabel* stageLabel = nullptr;
    ULabel* statusLabel = nullptr;
    UProgressBar* progressBar = nullptr;
    UListView* categoryList = nullptr;
    // The list's height as the person left it (by dragging its lower edge), and as the layout
    // last made it: a lower view shortens the list for a while, a higher one gives it back.
    int32_t listWanted = 500;
    int32_t listLaidOut = -1;
};

// The image search view (view 30050): one scrolling form for two searches.
//
// The criteria search reads up to eight text criteria (each on a chosen metadata column), a
// width and a height condition, a date range (recording date or file date), a rating and a
// colour-label condition, lets the catalogue run the query on the view's worker and hands the
// result to the search result view (37). The pattern search is announced to the search result
// view (186 with a deferred 187 carrying a new LiveHitList); the result view empties itself and
// sends the 187 back, which starts the search on the worker; every hit then reaches the grid
// while the search runs. The cancel button only sets a flag that the pattern search reads
// before every picture. The form's choices are kept in the preferences.
#pragma once

#include "core/CThreadBase.h"
#include "imaging/CJpegBlobDecoder.h"
#include "ui/USwitchableView.h"

#include <atomic>
#include <memory>
#include <vector>

class CBoundedCounter;
class CCategoryDatabase;
class CMainCatalog;
class CPrefsStore;
class LiveHitList;
class UBildersuchePanel;
class UButton;
class UCheckBox;
class UChoiceBox;
class UDatePicker;
class UImageButton;
class ULabel;
class UProgressBar;
class UScrollBar;
class UTextView;
struct ImageSearchForm;

// One searchable metadata column of the field choice boxes.
struct SearchFieldEntry
{
    int32_t value = 0;
    char label[512] = {};
    char column[128] = {};
};

class USwitchableBildersucheView : public USwitchableView, public CThreadBase, public CJpegBlobDecoder
{
public:
    static constexpr int32_t kViewId = 30050;
    static constexpr const char* kBusyName = "USwitchableBildersucheView";
    // Control ids.
    static constexpr int32_t kFileDateLabel = 13087;
    static constexpr int32_t kFileDateBox = 13088;
    static constexpr int32_t kStartDate = 13090;
    static constexpr int32_t kEndDate = 13091;
    static constexpr int32_t kSearchButton = 13092;
    static constexpr int32_t kNewestFirstButton = 13093;
    static constexpr int32_t kPatternButton = 13094;
    static constexpr int32_t kCancelButton = 13095;
    static constexpr int32_t kProgress = 13100;
    static constexpr int32_t kFirstValueField = 13101;
    static constexpr int32_t kFirstFieldChoice = 13111;
    static constexpr int32_t kCategoryChoice = 13121;
    static constexpr int32_t kWidthRelation = 13122;
    static constexpr int32_t kHeightRelation = 13123;
    static constexpr int32_t kWidthField = 13124;
    static constexpr int32_t kHeightField = 13125;
    static constexpr int32_t kStartRelation = 13126;
    static constexpr int32_t kEndRelation = 13127;
    static constexpr int32_t kRatingRelation = 13128;
    static constexpr int32_t kLabelRelation = 13129;
    static constexpr int32_t kPanelId = 13258;
    static constexpr int32_t kVerticalBar = 13260;
    static constexpr int32_t kHorizontalBar = 13261;
    static constexpr int32_t kFirstStar = 14145;
    static constexpr int32_t kFirstLabelButton = 14150;
    static constexpr int32_t kNoModelText = 276;

    static constexpr int32_t kRows = 8;
    static constexpr int32_t kFieldCount = 22;

    // The category store is the application's (not owned; null: no pattern search).
    USwitchableBildersucheView(CApplicationBase* application, int32_t id, int32_t x, int32_t y, int32_t width,
                               int32_t height, DWORD exStyle, bool createNow, CCategoryDatabase* categories);
    ~USwitchableBildersucheView() override;

    bool HandleMessage(int32_t code, BusWord value, BusWord second, BusWord object) override;
    void OnTick() override;
    void Show() override;
    void Hide() override;
    void SetSize(int32_t width, int32_t height) override;
    bool OnPaint(HWND hwnd, PAINTSTRUCT* paint) override;
    bool OnEraseBackground(WPARAM wParam, LPARAM lParam) override;
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam) override;
    DWORD Run() override;

    // The two searches as the worker runs them.
    int32_t RunCriteriaSearch();
    int32_t RunPatternSearch();
    // What the form holds, as the criteria search reads it.
    ImageSearchForm ReadForm();

    void FillCategoryChoice();
    void EnableForm(bool on);
    // group "stern" (rating) or "farblabel" (colour label).
    void EnableMarkButtons(const char* group, bool on);
    void ReleaseOtherMarkButtons(const char* group, int32_t pressed);
    int32_t GetPressedMark(const char* group);
    static int32_t MarkModeFromRelation(int32_t relation);
    void ResetNegativeSizes();
    void FreeLiveHitList();

    // For the owner and the tests.
    int32_t Mode() const { return mode.load(); }
    const SearchFieldEntry& Field(int32_t index) const { return fields[size_t(index)]; }
    UChoiceBox* FieldChoice(int32_t row) const { return fieldChoices[size_t(row)]; }
    UTextView* ValueField(int32_t row) const { return valueFields[size_t(row)]; }
    UTextView* WidthField() const { return widthField; }
    UTextView* HeightField() const { return heightField; }
    UChoiceBox* WidthRelationBox() const { return widthRelation; }
    UChoiceBox* HeightRelationBox() const { return heightRelation; }
    UChoiceBox* StartRelationBox() const { return startRelation; }
    UChoiceBox* EndRelationBox() const { return endRelation; }
    UChoiceBox* RatingRelationBox() const { return ratingRelation; }
    UChoiceBox* LabelRelationBox() const { return labelRelation; }
    UChoiceBox* CategoryBox() const { return categoryChoice; }
    UDatePicker* StartDatePicker() const { return startDate; }
    UDatePicker* EndDatePicker() const { return endDate; }
    UCheckBox* FileDateBox() const { return fileDateBox; }
    UButton* SearchButton() const { return searchButton; }
    UButton* PatternButton() const { return patternButton; }
    UButton* CancelButton() const { return cancelButton; }
    UButton* NewestFirstButton() const { return newestFirstButton; }
    UImageButton* Star(int32_t k) const { return stars[size_t(k)]; }
    UImageButton* LabelButton(int32_t k) const { return labelButtons[size_t(k)]; }
    UProgressBar* Progress() const { return progress; }
    UScrollBar* VerticalBar() const { return verticalBar; }
    UBildersuchePanel* Panel() const { return panel; }
    CBoundedCounter* CancelFlag() const { return cancel.get(); }
    LiveHitList* CurrentHits() const { return liveHits; }

private:
    void RegisterField(int32_t index, int32_t text, const char* column);
    template <typename Control>
    Control* Register(Control* control);
    void CreateForm(int32_t width, int32_t height);
    void LoadPrefs();
    void SavePrefs();
    void StartSearch(int32_t searchMode, bool sendFirst);
    void AnnouncePatternSearch();
    void FinishSearch(int32_t result);
    void SetBusy(int32_t value);
    UImageButton** Group(const char* group);

    CMainCatalog* catalogue = nullptr;
    CPrefsStore* prefsStore = nullptr;
    CCategoryDatabase* categories = nullptr;
    std::unique_ptr<CBoundedCounter> cancel;
    std::atomic<int32_t> mode{0};
    std::atomic<int32_t> patternCategory{0};
    std::atomic<bool> newestFirst{false};
    LiveHitList* liveHits = nullptr;
    std::vector<SearchFieldEntry> fields;

    UScrollBar* verticalBar = nullptr;
    UScrollBar* horizontalBar = nullptr;
    UBildersuchePanel* panel = nullptr;
    UButton* searchButton = nullptr;
    UButton* patternButton = nullptr;
    UButton* cancelButton = nullptr;
    UButton* newestFirstButton = nullptr;
    UChoiceBox* fieldChoices[kRows] = {};
    UTextView* valueFields[kRows] = {};
    UChoiceBox* categoryChoice = nullptr;
    UChoiceBox* widthRelation = nullptr;
    UChoiceBox* heightRelation = nullptr;
    UTextView* widthField = nullptr;
    UTextView* heightField = nullptr;
    UChoiceBox* startRelation = nullptr;
    UChoiceBox* endRelation = nullptr;
    UChoiceBox* ratingRelation = nullptr;
    UChoiceBox* labelRelation = nullptr;
    UDatePicker* startDate = nullptr;
    UDatePicker* endDate = nullptr;
    UCheckBox* fileDateBox = nullptr;
    ULabel* fileDateLabel = nullptr;
    UProgressBar* progress = nullptr;
    UImageButton* stars[5] = {};
    UImageButton* labelButtons[5] = {};
};

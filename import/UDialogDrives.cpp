/*
 * Runs a dialog that imports a folder, or refreshes a given list of images, on a background
 * thread. SetPath or SetFileList and SetReducedMode have to come before OnInitDialog, which builds
 * the controls from them. StartImport turns the control states into a job and starts the worker;
 * RunWorker runs the job, frees it and posts the result to the bus. While it runs, the two threads
 * share the progress counter, which OnTick displays. HandleMessage receives the posted result and
 * passes it to EndImport, which waits for the thread, saves the options and closes the dialog.
 */
#include "import/UDialogDrives.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "catalogue/XmpIptcPresetEntry.h"
#include "core/BusCodes.h"
#include "ui/host/CImportHost.h"
#include "import/ImportDialogParts.h"
#include "import/CImportJob.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CBroadcastTable.h"
#include "core/CControler.h"
#include "core/CObjectList.h"
#include "core/CPrefsStore.h"
#include "core/CPtrList.h"
#include "core/CSecurityAttributes.h"
#include "core/CStringObject.h"
#include "core/CWorkerPool.h"
#include "imaging/CXmpIptcAssignmentTable.h"
#include "ui/CGdiFont.h"
#include "ui/UButton.h"
#include "ui/UCheckBox.h"
#include "ui/UChoiceBox.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/ULabel.h"
#include "ui/PathLines.h"
#include "ui/UProgressBar.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
constexpr const char* kLeftKey = "dlgdrives.left";
constexpr const char* kTopKey = "dlgdrives.top";
constexpr const char* kExifKey = "dlgdrives.checkbox.exif";
constexpr const char* kIptcKey = "dlgdrives.checkbox.iptc";
constexpr const char* kThumbKey = "dlgdrives.checkbox.thumb";
// Stores the row of the chosen preset, not its id: if the list of presets changes, the same row
// may select a different preset.
constexpr const char* kPresetKey = "updatedialog.selectedxmp";

// The 22 record fields that a preset's assignments feed, in the order of its entry record.
constexpr const char* kAssignedFields[XmpIptcPresetEntry::kFieldCount] = {
    "state_province", "content_location_name", "contact", "writer_editor", "headline", "country",
    "original_transmission_reference", "city", "source", "credit_provider", "author_title", "special_instructions",
    "category", "supplemental_categories", "software", "copyright", "keywords", "fotograf", "bezeichnung",
    "bildbeschreibung", "GpsLat", "GpsLong"};

// An option label: not on the bus.
ULabel* AddOptionLabel(UDialog* dialog, int32_t id, int32_t x, int32_t y, const char* text)
{
    ULabel* label = ui::AddDialogLabel(dialog, id, x, y, 299, 14, text, "left", "top", true, nullptr);
    if (g_controler)
        g_controler->RemoveListener(label);
    return label;
}
}

UDialogDrives::UDialogDrives(CImportHost* application, HINSTANCE instance, HWND parent)
    : UDialog(instance, parent), application(application), progress(std::make_unique<CBoundedCounter>(0))
{
    catalogue = application ? application->GetCatalogue() : nullptr;
    SetName("dialogdrives");
}

UDialogDrives::~UDialogDrives()
{
    // First of all, because the worker's body uses job, imageList, path and progress, which must
    // outlive it.
    worker.Kill(INFINITE);
    // Closed while an import ran, it is still one of the bus's timer clients.
    if (g_controler)
        g_controler->RemoveTimerClient(this);
    // Has to be read before the controls are deleted below. It is saved here, so the choice is
    // kept however the dialog was closed.
    if (presetChoice) {
        if (CPrefsStore* prefs = GetPrefs())
            prefs->SetInt(kPresetKey, presetChoice->GetSelectedIndex(), 0);
    }
    ui::DeleteDialogControls(this, {startButton, closeButton, progressBar, pathLabel, headlineLabel, exifLabel,
                                    iptcLabel, thumbLabel, exifCheckBox, iptcCheckBox, thumbCheckBox, presetChoice,
                                    presetLabel});
    delete imageList;
    delete job;
}

void UDialogDrives::SetPath(const char* text) { std::snprintf(path, sizeof path, "%s", text ? text : ""); }
void UDialogDrives::SetReducedMode(uint8_t flag) { reducedMode = flag; }
CStringObject* UDialogDrives::GetStatusText() { return statusText; }

void UDialogDrives::SetFileList(CPtrList* list)
{
    // Takes the list over. Setting the same list again must not delete it, hence the comparison.
    if (list != imageList)
        delete imageList;
    imageList = list;
}

void UDialogDrives::OnDestroy() { ui::SaveDialogPosition(this, kLeftKey, kTopKey); }

// A path has no blanks for the label's word wrap to break at: it is broken after its separators
// instead, so that it shows whole on the label's lines; one too long for them keeps its start
// and its end there, and the whole path shows as the label's tip.
void UDialogDrives::ShowPathOnLabel()
{
    CGdiFont* font = pathLabel->GetFont();
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font ? font->GetHandle() : nullptr);
    SIZE line{};
    GetTextExtentPoint32A(dc, "Ag", 2, &line);
    // A 30-pixel label with 13-pixel text lines holds 30 / 13 = 2 lines. The inner max keeps the
    // divisor above 0, the outer one leaves at least one line.
    const int32_t lines = std::max<int32_t>(1, pathLabel->GetHeight() / std::max<int32_t>(line.cy, 1));
    bool shortened = false;
    const std::string text = ui::PathOnLines(dc, path, pathLabel->GetWidth(), lines, &shortened);
    SelectObject(dc, previous);
    DeleteDC(dc);
    pathLabel->SetText(text);
    // The tip covers the whole label.
    const RECT area{0, 0, pathLabel->GetWidth(), pathLabel->GetHeight()};
    if (shortened)
        pathLabel->AddTooltip(path, 600, nullptr, &area);
}

int32_t UDialogDrives::OnEraseBackground(UINT, WPARAM wParam, LPARAM)
{
    // Counted from the lower edge like the buttons, which start 47 pixels above it, so the line
    // lies 12 pixels over them. Returning 1 tells Windows that the background is done.
    importui::PaintBackground(this, reinterpret_cast<HDC>(wParam), GetClientHeight() - 59);
    return 1;
}

void UDialogDrives::OnInitDialog(HWND window)
{
    UDialog::OnInitDialog(window);
    int32_t h = ui::PlaceDialog(this, window, kLeftKey, kTopKey, 416, 340, 410, 340);
    CPrefsStore* prefs = GetPrefs();
    // Only a stored 1 ticks a box; any other value, or no preferences, leaves it unticked.
    auto option = [&](const char* key) { return prefs && prefs->GetInt(key, 0) == 1; };

    const char* title = ui::LanguageText(reducedMode ? 112 : 111);
    // The buttons keep their place above the lower edge of a dialog that grew for its options.
    const auto addButtons = [&] {
        // h is captured by reference, so its value at the time of the call counts; that is why
        // addButtons is called only after the options are laid out.
        startButton = ui::AddDialogButton(this, kStartButton, 47, h - 47, 139, 28, title);
        closeButton = ui::AddDialogButton(this, kCloseButton, 276, h - 47, 87, 28, ui::LanguageText(188));
    };

    progressBar = importui::AddProgressBar(this, kProgressBar, 48, h - 197, 314, 6);

    if (imageList) {
        // With an image list the path buffer holds the count text for the label instead of a path.
        // RunWorker therefore decides by imageList and does not read path in that case.
        const int32_t n = imageList->Count();
        progress->Set(0);
        std::snprintf(path, sizeof path, "%d %s", n, ui::LanguageText(n == 1 ? 324 : 321));
    }
    pathLabel = ui::AddDialogLabel(this, kPathLabel, 49, h - 177, 314, 30, path, "left", "middle", true, nullptr);
    if (!imageList)
        ShowPathOnLabel();
    headlineLabel = ui::AddDialogLabel(this, kHeadlineLabel, 49, 16, 312, 33, title, "left", "top", false,
                                       ui::MakeHeadlineFont());
    // Reduced mode ends here without option boxes or preset choice, so the other methods have to
    // test those pointers before using them.
    if (reducedMode) {
        addButtons();
        return;
    }

    // An option's text wraps onto further lines; the options below and the buttons move down by the
    // lines it adds.
    int32_t below = 0;
    const auto addOption = [&](UCheckBox*& box, ULabel*& label, int32_t boxId, int32_t labelId, int32_t y,
                               const char* key, const char* text) {
        // If the first text adds 14 pixels, the second option moves from 230 to 244 and the third
        // from 255 to 269. The box sits one pixel lower than its label.
        box = ui::AddDialogCheckBox(this, boxId, 47, y + 1 + below, option(key));
        label = AddOptionLabel(this, labelId, 64, y + below, text);
        below += ui::GrowForWrappedLabel(this, label, h);
    };
    addOption(exifCheckBox, exifLabel, kExifCheckBox, kExifLabel, 205, kExifKey, ui::LanguageText(116));
    addOption(iptcCheckBox, iptcLabel, kIptcCheckBox, kIptcLabel, 230, kIptcKey, ui::LanguageText(1071));
    addOption(thumbCheckBox, thumbLabel, kThumbCheckBox, kThumbLabel, 255, kThumbKey, ui::LanguageText(1189));
    addButtons();
    presetLabel = AddOptionLabel(this, kPresetLabel, 48, 81, ui::LanguageText(279));

    presetChoice = new UChoiceBox(this, kHeadlineLabel, 48, 99, 314, 21);
    presetChoice->SetBackgroundColor(ui::ThemeColor(1));
    presetChoice->SetListener(this);
    presetChoice->Create();
    presetChoice->Subclass(presetChoice);
    if (g_controler)
        g_controler->AddListener(presetChoice);
    AddChild(presetChoice);
    presetChoice->Show();
    FillPresetChoice();
}

void UDialogDrives::FillPresetChoice()
{
    int32_t rows = 0;
    {
        CScopedConnection conn(catalogue);
        CPtrList presets(true);
        // IsOpen is tested first, so the catalogue pointer is not used when there is no
        // connection.
        if (conn.IsOpen() && catalogue->ListXmpIptcPresets(conn.get(), &presets) == 0) {
            auto* items = new CObjectList();
            for (int32_t i = 0; i < presets.Count(); ++i) {
                auto* preset = static_cast<XmpIptcPresetInfo*>(presets.GetAt(i));
                // The 64-bit id travels as two 32-bit halves, low one first: 4294967298 becomes 2
                // and 1. StartImport reads the pair back with GetSelectedPair.
                const uint64_t id = uint64_t(preset->presetId);
                items->AddWithPair(new CStringObject(preset->name), int32_t(uint32_t(id)), int32_t(uint32_t(id >> 32)),
                                   preset->deleteable);
            }
            rows = items->Count();
            presetChoice->SetItems(items);
        }
    }
    int32_t selection = 0;
    if (CPrefsStore* prefs = GetPrefs()) {
        selection = prefs->GetInt(kPresetKey, 0);
        if (selection < 0)
            selection = 0;
        // The stored row may come from a longer list: with 5 rows a stored 7 becomes 4. With no
        // rows the selection becomes -1.
        if (selection >= rows)
            selection = rows - 1;
    }
    presetChoice->Select(selection);
}

CXmpIptcAssignmentTable* UDialogDrives::BuildAssignmentTable(int64_t presetId)
{
    auto* table = new CXmpIptcAssignmentTable();
    CScopedConnection conn(catalogue);
    CPtrList entries(true);
    // Anything but exactly one entry gives an empty table, so the import goes on without
    // assignments and the caller gets a table in every case.
    if (!conn.IsOpen() || catalogue->LoadXmpIptcPreset(conn.get(), presetId, &entries) != 0 || entries.Count() != 1)
        return table;
    const auto* entry = static_cast<XmpIptcPresetEntry*>(entries.GetAt(0));
    for (int i = 0; i < XmpIptcPresetEntry::kFieldCount; ++i) {
        CStringObject text(entry->path[i]);
        text.ReplaceChar('\'', '"');
        text.TrimLeft(true);
        // Fields whose path is empty after trimming get no assignment.
        if (text.CStr() && *text.CStr())
            table->Add(kAssignedFields[i], text.CStr(), entry->isList[i]);
    }
    return table;
}

void UDialogDrives::StartImport()
{
    if (running || !application)
        return;
    CXmpIptcAssignmentTable* assignments =
        presetChoice ? BuildAssignmentTable(presetChoice->GetSelectedPair()) : new CXmpIptcAssignmentTable();
    SECURITY_ATTRIBUTES* attributes = nullptr;
    if (CSecurityAttributes* security = application->GetImportSecurityAttributes())
        attributes = security->GetNullDaclAttributes();
    job = new CImportJob(application->GetCatalogue(), application->GetFileTypeRegistry(), assignments, attributes);
    // The option boxes are read here, before the thread starts, so that the worker does not touch
    // any control.
    if (!reducedMode && exifCheckBox) {
        job->SetExifOption(exifCheckBox->IsChecked() ? 1 : 0);
        // This option runs the other way round from its neighbours: a ticked box passes 0, an
        // unticked or missing one 1.
        job->SetIptcOption(iptcCheckBox && iptcCheckBox->IsChecked() ? 0 : 1);
        job->SetThumbOption(!thumbCheckBox || thumbCheckBox->IsChecked() ? 1 : 0);
    }
    job->SetApplication(application);
    job->SetWorkerThreads(CWorkerPool::ConfiguredThreadCount(GetPrefs()));
    // Closing the dialog stops its worker: the job then stops its readers and ends.
    job->SetCancelCheck([this] { return worker.IsStopRequested(); });
    if (g_controler)
        g_controler->AddTimerClient(this);
    progress->Set(0);
    startButton->SetGreyed(true);
    closeButton->SetGreyed(true);
    if (exifCheckBox)
        exifCheckBox->Enable(false);
    if (iptcCheckBox)
        iptcCheckBox->Enable(false);
    // Set before the thread starts, because HandleMessage drops an end message that arrives while
    // running is false.
    running = true;
    if (!worker.Start()) {
        // No thread: back to idle with the buttons usable.
        running = false;
        // RunWorker normally frees the job; without a thread it has to be done here.
        delete job;
        job = nullptr;
        if (g_controler)
            g_controler->RemoveTimerClient(this);
        startButton->SetGreyed(false);
        closeButton->SetGreyed(false);
    }
}

DWORD UDialogDrives::RunWorker()
{
    int32_t result = 0;
    CStringObject* status = nullptr;
    if (job) {
        result = imageList ? job->RefreshImages(imageList, progress.get())
                           : job->Run(std::string_view(path), progress.get());
        // Both texts come from the job and must be fetched before it is deleted. A negative result
        // brings the job's own status, any other the list of unreadable pictures, if there is one.
        if (result < 0)
            status = job->TakeStatusText();
        else if (const std::string unreadable = job->UnreadableText(); !unreadable.empty())
            status = new CStringObject(unreadable.c_str());   // the run went through, not every picture
        delete job;
        job = nullptr;
    }
    if (application)
        application->RefreshCatalogueView();
    // A full bus frees the status; the dialog is then closed by its close button.
    bus::Post<bus::kImportEnded>(result, 0, std::unique_ptr<CStringObject>(status));
    return 0;
}

void UDialogDrives::OnTick()
{
    if (!progress || !progressBar)
        return;
    // The job only counts in progress; the bar is drawn from here, so the worker needs no access
    // to it.
    importui::ShowProgress(progressBar, UProgressBar::Percent(progress->Get(), progress->GetUpper()));
}

void UDialogDrives::SaveCheckboxes()
{
    CPrefsStore* prefs = GetPrefs();
    // All three boxes are required, so a dialog in reduced mode leaves the stored options as they
    // were.
    if (!prefs || !exifCheckBox || !iptcCheckBox || !thumbCheckBox)
        return;
    prefs->SetInt(kExifKey, exifCheckBox->IsChecked() ? 1 : 0, 0);
    prefs->SetInt(kIptcKey, iptcCheckBox->IsChecked() ? 1 : 0, 0);
    prefs->SetInt(kThumbKey, thumbCheckBox->IsChecked() ? 1 : 0, 0);
}

void UDialogDrives::RemoveControls()
{
    // The controls are detached but not deleted: the destructor still reads presetChoice and then
    // deletes them all.
    ui::RemoveDialogControls(this, {startButton, closeButton, progressBar, pathLabel, headlineLabel, exifCheckBox,
                                    exifLabel, iptcCheckBox});
    // The rest only leave the child table.
    for (UControl* control : {static_cast<UControl*>(iptcLabel), static_cast<UControl*>(thumbCheckBox),
                              static_cast<UControl*>(thumbLabel), static_cast<UControl*>(presetChoice),
                              static_cast<UControl*>(presetLabel)})
        if (control)
            RemoveChild(control);
}

void UDialogDrives::EndImport(int32_t result, CStringObject* status)
{
    // Takes status over and frees the earlier text; a null status keeps the earlier one.
    if (status) {
        delete statusText;
        statusText = status;
    }
    // The worker posts its message before its function returns, so the thread may still be
    // finishing when the message is handled.
    worker.Wait();
    running = false;
    if (g_controler)
        g_controler->RemoveTimerClient(this);
    importui::ShowProgress(progressBar, 0);
    startButton->SetGreyed(false);
    closeButton->SetGreyed(false);
    for (UCheckBox* box : {exifCheckBox, iptcCheckBox, thumbCheckBox})
        if (box)
            box->Enable(true);
    // The options are saved while the boxes are still in place, and the broadcast goes out before
    // the dialog closes.
    SaveCheckboxes();
    RemoveControls();
    if (application)
        if (CBroadcastTable* table = application->GetBroadcastTable())
            table->Broadcast(this);
    if (g_controler)
        g_controler->Send(bus::kDayCountsChanged, 0, 0, 0);
    Close(result);
}

bool UDialogDrives::HandleMessage(int32_t code, BusWord word1, BusWord, BusWord word3)
{
    switch (code) {
    case bus::kColoursChanged: {
        ui::RecolorDialogControls(this, {startButton, closeButton, pathLabel, headlineLabel});
        return false;
    }
    case kStartButton:
        StartImport();
        return true;
    case bus::kImportEnded: {
        auto status = bus::Take<bus::kImportEnded>(word3);   // not ours when no import runs: still freed
        if (!running)
            return false;
        // release hands the text over to EndImport, which keeps it for GetStatusText.
        EndImport(int32_t(word1), status.release());
        return true;
    }
    case kCloseButton:
        if (running)
            return true;   // greyed while a job runs
        SaveCheckboxes();
        RemoveControls();
        Close(0);
        return true;
    default:
        return false;
    }
}

CStringObject* UDialogDrives::BuildResultAlert(int32_t result, CStringObject* status)
{
    // Takes status over; the returned string is a new one that belongs to the caller. A result of
    // 0 or more gives null unless there is a status text to show. -2 has its own message, and
    // other negative values give the general one, with the status appended when it is not empty.
    std::unique_ptr<CStringObject> owned(status);
    if (result >= 0)
        return status && status->CStr() && *status->CStr() ? new CStringObject(status->CStr()) : nullptr;
    if (result == -2)
        return new CStringObject(ui::LanguageText(71));
    if (status && status->CStr() && *status->CStr()) {
        const std::string text = std::string(ui::LanguageText(72)) + "\n\n" + ui::LanguageText(73) + "\n" +
                                 status->CStr();
        return new CStringObject(text.c_str());
    }
    return new CStringObject(ui::LanguageText(72));
}

const char* UDialogDrives::FormatSize(double megabytes)
{
    static const char* const kUnits[] = {"MB", "GB", "TB", "PB", "EB"};
    double value = megabytes;
    int unit = 0;
    // At most two steps, so TB is the largest unit reached: 1536 becomes 1.50 GB and 5242880
    // becomes 5.00 TB. Exactly 1024 stays 1024.00 MB, because the comparison is strict.
    for (int i = 0; i < 2; ++i)
        if (value > 1024) {
            value /= 1024;
            ++unit;
        }
    char number[64];
    std::snprintf(number, sizeof number, "%4.2f %s", value, kUnits[unit]);
    // The result lives in a member buffer, so the next call overwrites it.
    std::snprintf(sizeText, sizeof sizeText, "%s", ui::LanguageNumber(number).c_str());
    return sizeText;
}

const char* UDialogDrives::DriveTypeText(int32_t driveType)
{
    // One buffer per thread: the returned text holds until the next call on the same thread. Types
    // without a case of their own get text 18.
    static thread_local char text[128];
    int32_t id = 18;
    switch (driveType) {
    case 2: id = 17; break;
    case 3: id = 19; break;
    case 5: id = 20; break;
    case 6: id = 21; break;
    default: break;
    }
    std::snprintf(text, sizeof text, "%s", ui::LanguageText(id));
    return text;
}

#include "export/UDialogImageExport.h"

#include "core/BusCodes.h"
#include "ui/host/CImportHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CDirectoryOps.h"
#include "core/CObjectList.h"
#include "core/CPrefsStore.h"
#include "core/CPtrList.h"
#include "core/CSecurityAttributes.h"
#include "core/CStringObject.h"
#include "platform/Kernel.h"
#include "ui/CGdiFont.h"
#include "ui/UButton.h"
#include "ui/UCheckBox.h"
#include "ui/UChoiceBox.h"
#include "ui/UControlHelpers.h"
#include "ui/UDialogControls.h"
#include "ui/UDialogListNotice.h"
#include "ui/ULabel.h"
#include "ui/UProgressBar.h"
#include "ui/USlider.h"
#include "ui/UTextView.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
UBatchDialog::Frame ExportFrame()
{
    UBatchDialog::Frame frame{};
    frame.name = "dialogimageexport";
    frame.prefsPrefix = "dlgimageexport";
    frame.defaultLeft = 100;
    frame.defaultTop = 100;
    frame.designLeft = 10;
    frame.designTop = 10;
    frame.designWidth = 500;
    frame.designHeight = 470;
    frame.clientWidth = 500;
    frame.clientHeight = 470;
    frame.startId = UDialogImageExport::kStartButton;
    frame.closeId = UDialogImageExport::kCloseButton;
    frame.completionCode = UDialogImageExport::kRunEnded;
    frame.stoppable = true;
    return frame;
}

std::string Decimal(int32_t value) { return std::to_string(value); }
}  // namespace

UDialogImageExport::UDialogImageExport(CImportHost* application, HINSTANCE instance, HWND parent)
    : UBatchDialog(application, instance, parent, ExportFrame()),
      bandFont(std::make_unique<CGdiFont>(13, new CStringObject("Tahoma"), false))
{
}

UDialogImageExport::~UDialogImageExport()
{
    Kill(INFINITE);
    DeleteOwnedChildren();   // the controls report to this dialog: they go while it is whole
}

// ---------------------------------------------------------------- controls

UTextView* UDialogImageExport::AddField(int32_t id, int32_t x, int32_t y, int32_t width, const char* text)
{
    auto* field = new UTextView(this, id, x, y, width, 18, 0, true);
    field->SetBackgroundColor(ui::ThemeColor(1));
    field->Create();
    field->Subclass(field);
    field->SetLimit(kTextSize);
    field->SetListener(this);
    field->SetText(text ? text : "");
    if (g_controler)
        g_controler->AddListener(field);
    AdoptChild(field);
    field->Show();
    settingControls[settingCount++] = field;
    return field;
}

UChoiceBox* UDialogImageExport::AddChoice(int32_t id, int32_t x, int32_t y, int32_t width)
{
    auto* box = new UChoiceBox(this, id, x, y, width, 21);
    box->SetBackgroundColor(ui::ThemeColor(1));
    box->SetListener(this);
    box->Create();
    box->Subclass(box);
    if (g_controler)
        g_controler->AddListener(box);
    AdoptChild(box);
    box->Show();
    settingControls[settingCount++] = box;
    return box;
}

ULabel* UDialogImageExport::AddLabel(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                     int32_t fontHeight, const char* text)
{
    ULabel* label = ui::AddDialogLabel(this, id, x, y, width, height, text, "left", "top", false,
                                       new CGdiFont(fontHeight, "Arial", false));
    if (g_controler)
        g_controler->RemoveListener(label);   // labels are not on the bus
    TakeOver(label);
    settingControls[settingCount++] = label;
    return label;
}

void UDialogImageExport::BuildControls(int32_t, int32_t)
{
    CPrefsStore* prefs = GetPrefs();
    auto getInt = [&](const char* key, int32_t fallback) { return prefs ? prefs->GetInt(key, fallback) : fallback; };
    auto getText = [&](const char* key, const char* fallback) {
        std::string text = fallback;
        if (prefs)
            if (const char* value = prefs->GetString(key, fallback))
                text = value;
        return text;
    };

    AddStartButton(296, 425, 88, 28, ui::LanguageText(665));
    AddCloseButton(399, 425, 88, 28, ui::LanguageText(188));
    openFolderButton = ui::AddDialogButton(this, kOpenFolderButton, 416, 93, 19, 28, "^");
    chooseFolderButton = ui::AddDialogButton(this, kChooseFolderButton, 440, 93, 47, 28, "...");
    TakeOver(openFolderButton);
    TakeOver(chooseFolderButton);
    settingControls[settingCount++] = openFolderButton;
    settingControls[settingCount++] = chooseFolderButton;

    infoLabel = ui::AddDialogLabel(this, kInfoLabel, 12, 16, 312, 33, "", "left", "top", false,
                                   new CGdiFont(32, "Arial", false));
    Adopt(infoLabel);
    ShowInfo();
    AddLabel(20000, 18, 74, 380, 18, 15, ui::LanguageText(612));
    AddLabel(20001, 18, 134, 380, 18, 15, ui::LanguageText(617));
    AddLabel(20002, 18, 181, 300, 18, 15, ui::LanguageText(618));
    AddLabel(20003, 399, 181, 91, 15, 15, ui::LanguageText(619));
    AddLabel(20004, 18, 235, 320, 15, 15, ui::LanguageText(625));
    qualityLabel = AddLabel(kQualityLabel, 351, 235, 136, 15, 15, "");
    AddLabel(20013, 18, 278, 131, 15, 15, ui::LanguageText(632));
    AddLabel(20006, 18, 324, 282, 15, 15, ui::LanguageText(627));
    // The size labels leave a gap before their fields ("Breite", "Height" are wider than 36).
    AddLabel(20007, 18, 346, 48, 14, 14, ui::LanguageText(628));
    AddLabel(20008, 170, 346, 48, 14, 14, ui::LanguageText(629));
    // "Progress", and after a run the line saying what it did.
    endLineLabel = AddLabel(kEndLineLabel, 18, 379, 470, 18, 15, ui::LanguageText(595));
    AddLabel(20011, 34, 412, 256, 16, 14, ui::LanguageText(630));
    AddLabel(20012, 34, 433, 131, 16, 14, ui::LanguageText(631));

    // The first export goes to the user's home folder: the native stand-in for a drive root.
    const char* home = std::getenv("HOME");
    const std::string defaultFolder = std::string(home && *home ? home : "") + "/";
    folderField = AddField(kFolderField, 18, 97, 392, getText("exportpath", defaultFolder.c_str()).c_str());
    templateField = AddField(kTemplateField, 18, 200, 321, getText("exportnametemplate", "Name").c_str());
    startField = AddField(kStartNumberField, 399, 200, 87, Decimal(std::max(0, getInt("exportstartnumber", 1))).c_str());
    widthField = AddField(kWidthField, 70, 345, 88, Decimal(std::max(32, getInt("exportwidth", 800))).c_str());
    heightField = AddField(kHeightField, 222, 345, 88, Decimal(std::max(32, getInt("exportheight", 800))).c_str());
    copyrightField = AddField(kCopyrightField, 167, 432, 125, getText("exportcopyrighttext", "Copyright").c_str());

    nameChoice = AddChoice(kNameModeChoice, 18, 150, 394);
    auto* names = new CObjectList();
    names->Add(new CStringObject(ui::LanguageText(1045)), 0, 0);
    names->Add(new CStringObject(ui::LanguageText(1046)), 1, 0);
    nameChoice->SetItems(names);
    nameChoice->Select(getInt("exportcustomname", 0) & 1);

    formatChoice = AddChoice(kFormatChoice, 18, 250, 320);
    auto* formats = new CObjectList();
    formats->Add(new CStringObject("JPG"), 1, 0);
    formats->Add(new CStringObject("PSD"), 2, 0);
    formats->Add(new CStringObject("JPEG2000"), 3, 0);
    formats->Add(new CStringObject("BMP"), 4, 0);
    formatChoice->SetItems(formats);
    const int32_t format = std::clamp(getInt("exportfileformat", 0), 0, 3);
    formatChoice->Select(format);

    profileChoice = AddChoice(kProfileChoice, 18, 293, 150);
    auto* profiles = new CObjectList();
    profiles->Add(new CStringObject("sRGB"), 0, 0);
    profiles->Add(new CStringObject("AdobeRGB (1998)"), 1, 0);
    profiles->Add(new CStringObject("ProPhoto RGB"), 2, 0);
    profileChoice->SetItems(profiles);
    profileChoice->Select(std::clamp(getInt("exportcolorprofile", 0), 0, 2));

    AddProgressBar(kProgressBar, 17, 398, 470, 6);

    const int32_t quality = std::clamp(getInt("exportquality", 75), 1, 100);
    qualitySlider = new USlider(this, kQualitySlider, 350, 251, 137, 22, 1, nullptr);   // horizontal
    qualitySlider->SetBackgroundColor(ui::ThemeColor(1));
    qualitySlider->Create();
    qualitySlider->Subclass(qualitySlider);
    qualitySlider->SetListener(this);
    qualitySlider->SetValue(quality);
    if (g_controler)
        g_controler->AddListener(qualitySlider);
    AdoptChild(qualitySlider);
    qualitySlider->Show();
    settingControls[settingCount++] = qualitySlider;

    auto addBox = [&](int32_t id, int32_t y, bool checked) {
        UCheckBox* box = ui::AddDialogCheckBox(this, id, 17, y, checked);
        AdoptChild(box);
        settingControls[settingCount++] = box;
        return box;
    };
    metadataBox = addBox(kMetadataBox, 414, (getInt("exportfileuseMetadata", 1) & 1) != 0);
    bandBox = addBox(kBandBox, 435, (getInt("exportfileuseCopyright", 1) & 1) != 0);

    ShowQuality(quality);
    OnFormatChanged(format);
}

void UDialogImageExport::ShowInfo()
{
    if (!infoLabel)
        return;
    const int32_t count = imageList ? imageList->Count() : 0;
    char text[256];
    if (count == 1)
        std::snprintf(text, sizeof text, "%s", ui::LanguageText(1042));
    else if (count <= 0)
        std::snprintf(text, sizeof text, "%s", ui::LanguageText(1044));
    else
        std::snprintf(text, sizeof text, ui::LanguageText(1043), count);
    infoLabel->SetText(text);
}

void UDialogImageExport::PaintExtra(HDC hdc)
{
    const int32_t w = GetClientWidth();
    for (int32_t y : {124, 226, 318, 371})
        Line(hdc, CIntPair(10, y), CIntPair(w - 10, y), 0x3C3C3C, 1);
    for (int32_t y : {429, 452})
        Line(hdc, CIntPair(18, y), CIntPair(292, y), 0x3C3C3C, 1);
}

void UDialogImageExport::Recolor()
{
    if (infoLabel)
        infoLabel->SetBackgroundColor(ui::ThemeColor(1));
}

std::string UDialogImageExport::FieldText(UTextView* field) const
{
    const char* text = field ? field->GetText() : nullptr;
    return text ? text : "";
}

int32_t UDialogImageExport::ParseNumber(const std::string& text)
{
    // Text that is not a number counts as 0.
    return int32_t(std::strtol(text.c_str(), nullptr, 10));
}

void UDialogImageExport::ValidateFields()
{
    if (widthField)
        widthField->SetText(Decimal(std::max(32, ParseNumber(FieldText(widthField)))).c_str());
    if (heightField)
        heightField->SetText(Decimal(std::max(32, ParseNumber(FieldText(heightField)))).c_str());
    if (startField)
        startField->SetText(Decimal(std::max(0, ParseNumber(FieldText(startField)))).c_str());
    if (copyrightField) {
        std::string text = FieldText(copyrightField);
        if (text.size() > size_t(kTextSize)) {
            text.resize(kTextSize - 1);
            copyrightField->SetText(text);
        }
    }
}

void UDialogImageExport::OnFormatChanged(int32_t index)
{
    if (index == -1)
        index = formatChoice ? formatChoice->GetSelectedIndex() : 0;
    const bool showQuality = index == 0 || index == 2;
    if (qualitySlider)
        showQuality ? qualitySlider->Show() : qualitySlider->Hide();
    if (qualityLabel)
        showQuality ? qualityLabel->Show() : qualityLabel->Hide();
    if (profileChoice) {
        // JPEG 2000 and BMP files carry no profile: their pixels are always sRGB.
        const bool fixed = index == 2 || index == 3;
        if (fixed)
            profileChoice->Select(0);
        profileChoice->Enable(!fixed);
        profileChoice->SetGreyed(fixed);
    }
}

void UDialogImageExport::ShowQuality(int32_t quality)
{
    if (!qualityLabel)
        return;
    char text[128];
    std::snprintf(text, sizeof text, "%s %d%%", ui::LanguageText(626), std::max(1, quality));
    qualityLabel->SetText(text);
    qualityLabel->Invalidate(false);
}

void UDialogImageExport::EnableControls(bool on)
{
    for (int32_t i = 0; i < settingCount; ++i) {
        if (dynamic_cast<ULabel*>(settingControls[i]))
            continue;   // labels stay disabled: clicks drag the dialog
        settingControls[i]->Enable(on);
        settingControls[i]->SetGreyed(!on);
    }
    if (startButton) {
        startButton->Enable(on);
        startButton->SetGreyed(!on);
    }
    if (closeButton) {
        closeButton->Enable(true);
        closeButton->SetGreyed(false);
    }
    if (on)
        OnFormatChanged(-1);
}

void UDialogImageExport::EnableInputs(bool on) { EnableControls(on); }

bool UDialogImageExport::OpenTargetFolder(CStringObject* folder)
{
    std::unique_ptr<CStringObject> owned(folder);
    if (!owned || !owned->CStr() || !*owned->CStr())
        return false;
    if (owned->LastChar() != '/')
        owned->AppendChar('/');
    CDirectoryOps directories;   // takes the paths over
    if (!directories.Exists(owned->Clone())) {
        SECURITY_ATTRIBUTES* attributes = nullptr;
        if (application)
            if (CSecurityAttributes* security = application->GetImportSecurityAttributes())
                attributes = security->GetNullDaclAttributes();
        directories.CreatePath(owned->Clone(), attributes);
    }
    return directories.Exists(owned.release());
}

ImageExportSettings UDialogImageExport::ReadSettings()
{
    ImageExportSettings settings;
    settings.folder = FieldText(folderField);
    settings.nameMode = nameChoice ? nameChoice->GetSelectedIndex() : 0;
    settings.nameTemplate = FieldText(templateField);
    settings.startNumber = ParseNumber(FieldText(startField));
    settings.format = formatChoice ? formatChoice->GetSelectedValue() : 0;
    settings.profile = profileChoice ? profileChoice->GetSelectedValue() : 0;
    settings.boxWidth = std::max(32, ParseNumber(FieldText(widthField)));
    settings.boxHeight = std::max(32, ParseNumber(FieldText(heightField)));
    settings.quality = std::clamp(qualitySlider ? qualitySlider->GetValue() : 75, 1, 100);
    settings.writeMetadata = metadataBox && metadataBox->IsChecked();
    settings.bandText = FieldText(copyrightField);
    settings.band = bandBox && bandBox->IsChecked() && !settings.bandText.empty();
    // A file of the same name in the target folder is replaced (never one of the run's own
    // pictures: those are refused and named in the end line).
    settings.replaceExisting = true;
    return settings;
}

int32_t UDialogImageExport::ProgressUpper() { return imageList ? imageList->Count() : 0; }

std::string UDialogImageExport::CheckTargetFolder(const std::string& folder)
{
    char text[2048];
    // A relative path would land wherever the program runs from, never where the user meant.
    if (folder.empty() || folder.front() != '/') {
        std::snprintf(text, sizeof text, ui::LanguageText(kFolderNotFullText), folder.c_str());
        return text;
    }
    std::snprintf(text, sizeof text, ui::LanguageText(kFolderUnusableText), folder.c_str());
    if (!OpenTargetFolder(new CStringObject(folder.c_str())))
        return text;
    // Only a file made there proves the folder takes files.
    const std::string probe = folder + (folder.back() == '/' ? "" : "/") + ".tovix-write-check";
    HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    CloseHandle(file);
    DeleteFileA(probe.c_str());
    return {};
}

bool UDialogImageExport::BeforeStart()
{
    ValidateFields();
    // The fields are read here, on the user-interface thread, before the worker starts.
    runSettings = ReadSettings();
    // A folder that cannot take the files stops the run before it starts, with a word why.
    if (const std::string problem = CheckTargetFolder(runSettings.folder); !problem.empty()) {
        if (application)
            application->ShowAlert(new CStringObject(problem.c_str()));
        return false;
    }
    if (infoLabel)
        ShowInfo();
    if (endLineLabel) {
        endLineLabel->SetText(ui::LanguageText(595));
        endLineLabel->Invalidate(false);
    }
    if (closeButton) {
        closeButton->SetText(ui::LanguageText(26));
        closeButton->Enable(true);
        closeButton->SetGreyed(false);
    }
    return true;
}

int32_t UDialogImageExport::RunWorker()
{
    lastExport = ExportAll(runSettings, imageList, progress.get(), &stopRequest);
    return int32_t(lastExport.failedFiles.size() + lastExport.refusedFiles.size());
}

namespace
{
// A cause's text whose last "%s" (the pictures, listed below it) is left empty.
std::string Cause(int32_t textId, int32_t count, const std::string& folder = {})
{
    char text[1024];
    if (folder.empty())
        std::snprintf(text, sizeof text, ui::LanguageText(textId), count, "");
    else
        std::snprintf(text, sizeof text, ui::LanguageText(textId), count, folder.c_str(), "");
    std::string cause = text;
    while (!cause.empty() && cause.back() == ' ')
        cause.pop_back();
    return cause;
}
}  // namespace

std::string UDialogImageExport::EndLine(const ImageExportResult& result, const std::string& folder)
{
    char text[1024];
    if (result.written == 1)
        std::snprintf(text, sizeof text, ui::LanguageText(kOneExportedText), folder.c_str());
    else
        std::snprintf(text, sizeof text, ui::LanguageText(kExportedText), result.written, folder.c_str());
    std::string line = text;
    if (result.stopped)
        line += std::string(". ") + ui::LanguageText(kStoppedText);
    return line;
}

std::vector<std::string> UDialogImageExport::LeftOutLines(const ImageExportResult& result, const std::string& folder)
{
    // Each picture left out is named, so that nothing is lost without a word.
    std::vector<std::string> lines;
    if (!result.failedFiles.empty()) {
        const auto count = int32_t(result.failedFiles.size());
        lines.push_back(result.diskFull ? Cause(kDiskFullText, count, folder) : Cause(kFailedText, count));
        lines.insert(lines.end(), result.failedFiles.begin(), result.failedFiles.end());
    }
    if (!result.refusedFiles.empty()) {
        lines.push_back(Cause(kRefusedText, int32_t(result.refusedFiles.size())));
        lines.insert(lines.end(), result.refusedFiles.begin(), result.refusedFiles.end());
    }
    return lines;
}

void UDialogImageExport::AfterRun(int32_t, bool)
{
    if (closeButton)
        closeButton->SetText(ui::LanguageText(188));
    std::string folder = runSettings.folder;
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::string line = EndLine(lastExport, folder);
    if (endLineLabel) {
        endLineLabel->SetText(line);
        endLineLabel->Invalidate(false);
    }
    // The pictures left out do not fit the end line: they open in a list that scrolls. A
    // single cause stands whole above the list, which then holds its pictures only.
    if (std::vector<std::string> leftOut = LeftOutLines(lastExport, folder); !leftOut.empty()) {
        std::string message = line;
        if (lastExport.failedFiles.empty() || lastExport.refusedFiles.empty()) {
            message += "\n" + leftOut.front();
            leftOut.erase(leftOut.begin());
        }
        UDialogListNotice notice(GetInstance(), GetHwnd(), "dlgexportleftout");
        notice.SetContent(message, std::move(leftOut));
        notice.RunModal(GetPrefs());
    }
}

void UDialogImageExport::SavePreferences()
{
    CPrefsStore* prefs = GetPrefs();
    if (!prefs || !folderField)
        return;
    prefs->SetInt("exportstartnumber", ParseNumber(FieldText(startField)), 0);
    prefs->SetInt("exportwidth", ParseNumber(FieldText(widthField)), 0);
    prefs->SetInt("exportheight", ParseNumber(FieldText(heightField)), 0);
    prefs->SetInt("exportquality", qualitySlider ? qualitySlider->GetValue() : 75, 0);
    prefs->SetInt("exportfileuseMetadata", metadataBox && metadataBox->IsChecked() ? 1 : 0, 0);
    prefs->SetInt("exportfileuseCopyright", bandBox && bandBox->IsChecked() ? 1 : 0, 0);
    prefs->SetInt("exportcustomname", nameChoice ? nameChoice->GetSelectedIndex() : 0, 0);
    prefs->SetInt("exportfileformat", formatChoice ? formatChoice->GetSelectedIndex() : 0, 0);
    prefs->SetInt("exportcolorprofile", profileChoice ? profileChoice->GetSelectedIndex() : 0, 0);
    prefs->SetString("exportnametemplate", FieldText(templateField).c_str(), "");
    prefs->SetString("exportpath", FieldText(folderField).c_str(), "");
    std::string copyright = FieldText(copyrightField);
    std::replace(copyright.begin(), copyright.end(), '"', '\'');
    prefs->SetString("exportcopyrighttext", copyright.c_str(), "");
}

void UDialogImageExport::BeforeClose()
{
    ValidateFields();
    SavePreferences();
    RemoveControls();
}

void UDialogImageExport::RemoveControls()
{
    // Out of the bus only: the destructor deletes them.
    if (!g_controler)
        return;
    for (int32_t i = 0; i < settingCount; ++i)
        g_controler->RemoveListener(settingControls[i]);
}

bool UDialogImageExport::HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    switch (code) {
    case kOpenFolderButton: {
        auto folder = std::make_unique<CStringObject>(FieldText(folderField).c_str());
        if (OpenTargetFolder(folder->Clone()))
            bus::Post<bus::kOpenFile>(0, 0, std::move(folder));
        return true;
    }
    case kChooseFolderButton: {
        if (!application)
            return true;
        const std::string current = FieldText(folderField);
        if (CStringObject* chosen = application->BrowseForFolder(ui::LanguageText(6), current.c_str())) {
            if (chosen->CStr() && *chosen->CStr()) {
                if (CPrefsStore* prefs = GetPrefs())
                    prefs->SetString("exportpath", chosen->CStr(), "");
                folderField->SetText(chosen);
            } else {
                delete chosen;
            }
        }
        return true;
    }
    case kFolderField:
    case kTemplateField:
    case kStartNumberField:
    case kWidthField:
    case kHeightField:
    case kCopyrightField:
        delete reinterpret_cast<CStringObject*>(word3);
        return true;
    case kNameModeChoice:
    case kProfileChoice:
        return true;
    case kFormatChoice:
        OnFormatChanged(-1);
        return true;
    case kQualitySlider:
        ShowQuality(int32_t(word2));   // the slider sends its event, then its value
        return true;
    case bus::kColoursChanged:
        UBatchDialog::HandleMessage(code, word1, word2, word3);
        return false;
    default:
        return UBatchDialog::HandleMessage(code, word1, word2, word3);
    }
}

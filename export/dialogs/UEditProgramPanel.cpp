/*
 * Shows one editable row per external program entry and writes the edits back into the caller's
 * list. SetEntries builds the controls, and the row index ties them together: it is added to a
 * base id for each kind of control, and HandleMessage subtracts that base again to find the entry.
 * Enter and a found default program change the entry at once, while typed or browsed text waits in
 * the field until CommitEdits. The list therefore has to outlive the panel's use of it and keep
 * its order and size.
 */
#include "export/dialogs/UEditProgramPanel.h"

#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CStringObject.h"
#include "platform/Controls.h"
#include "platform/Shell.h"
#include "ui/CGdiFont.h"
#include "ui/UButton.h"
#include "ui/ULabel.h"
#include "ui/UScrollBar.h"
#include "ui/UTextView.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

namespace
{
constexpr COLORREF kRowBackground = 0x373737;
}

UEditProgramPanel::UEditProgramPanel(HINSTANCE instance, HWND parent, int32_t id, int32_t x, int32_t y,
                                     int32_t width, int32_t height)
    : USwitchableView(instance, parent, id, x, y, width, height, 0, true)
{
    SetBackgroundColor(kRowBackground);
}

UEditProgramPanel::~UEditProgramPanel() = default;

bool UEditProgramPanel::OnPaint(HWND, PAINTSTRUCT* paint)
{
    if (paint && paint->hdc) {
        // The brush belongs to this call and is deleted after the fill, since each paint would
        // otherwise leave one GDI object behind.
        HBRUSH brush = CreateSolidBrush(GetBackgroundColor());
        ::FillRect(paint->hdc, &paint->rcPaint, brush);
        DeleteObject(brush);
    }
    return true;
}

int32_t UEditProgramPanel::HeightForRows(int32_t n)
{
    // Three rows need 5 + 99 + 5 = 109, so the designed 1100 applies; 40 rows need 5 + 1320 + 5 =
    // 1330. Rows beyond kMaxRows add no height because SetEntries builds none for them.
    return std::max(kDesignHeight, kTopMargin + kRowHeight * std::min(n, kMaxRows) + kTopMargin);
}

void UEditProgramPanel::SetScrollBar(UScrollBar* bar) { scrollBar = bar; }

// Meant to be called once per panel: rowCount only grows here, and controls of an earlier call are
// not removed.
void UEditProgramPanel::SetEntries(std::vector<CEditProgramList::Entry>* list)
{
    entries = list;
    const int32_t n = list ? int32_t(std::min<size_t>(list->size(), kMaxRows)) : 0;
    const HINSTANCE instance = GetInstance();
    const HWND window = GetHwnd();
    for (int32_t i = 0; i < n; ++i) {
        const CEditProgramList::Entry& entry = (*list)[size_t(i)];
        // Counts from the bottom: with three entries, entry 0 lies at 5 + 66 = 71 and entry 2 at
        // 5.
        const int32_t y = kTopMargin + kRowHeight * (n - 1 - i);

        // A copy is put in capitals for display; the entry keeps its own spelling, which the
        // dialog uses to form the preference key. The unsigned char parameter keeps bytes above
        // 0x7F valid for toupper.
        std::string extension = entry.extension;
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
        auto* label = new ULabel(instance, window, kFirstLabel + i, 10, y + 7, 125, 20, "");
        label->SetFont(new CGdiFont(15, "Tahoma", false));
        label->SetAlignment("right");
        label->SetText(extension);
        label->SetBackgroundColor(kRowBackground);
        label->Create();
        label->Subclass(label);
        AdoptChild(label);
        label->Show();
        label->Enable(false);
        labels[size_t(i)] = label;

        auto* field = new UTextView(instance, window, kFirstField + i, 154, y + 4, 410, 20, 0, true, ES_AUTOHSCROLL);
        // The field keeps its own window procedure (Return hands the text to the panel).
        field->SetBackgroundColor(kRowBackground);
        field->SetLimit(kFieldLimit);
        field->SetListener(this);
        field->SetText(entry.program);
        if (g_controler)
            g_controler->AddListener(field);
        AdoptChild(field);
        field->Show();
        fields[size_t(i)] = field;

        auto addButton = [&](int32_t id, int32_t x, int32_t width, const char* caption) {
            auto* button = new UButton(instance, window, id, x, y, width, 28, 0);
            button->SetBackgroundColor(kRowBackground);
            button->Create();
            button->Subclass(button);
            button->SetListener(this);
            button->SetText(caption);
            button->SetTextColor(0xF0F0F0);
            AdoptChild(button);
            button->Show();
            return button;
        };
        defaultButtons[size_t(i)] = addButton(kFirstDefault + i, 572, 30, "A");
        browseButtons[size_t(i)] = addButton(kFirstBrowse + i, 635, 40, ">>");
        // Raised once the row's controls are stored, so the index checks against rowCount reach
        // finished rows.
        ++rowCount;
    }
}

void UEditProgramPanel::CommitEdits()
{
    if (!entries)
        return;
    // Covers the rows that were built; entries past kMaxRows keep the program they had.
    for (int32_t i = rowCount - 1; i >= 0; --i) {
        const char* text = fields[size_t(i)] ? fields[size_t(i)]->GetText() : nullptr;
        (*entries)[size_t(i)].program = text ? text : "";
    }
}

std::string UEditProgramPanel::FindDefaultProgram(const char* extension)
{
    // The desktop's MIME database answers for the type of the extension; no file is made.
    char program[MAX_PATH] = "";
    // FindExecutable's convention: a result of 32 or less is an error code, not a success.
    if (reinterpret_cast<INT_PTR>(FindExecutableForExtensionA(extension, program)) <= 32)
        return {};
    return program;
}

void UEditProgramPanel::BrowseForProgram(int32_t entry)
{
    UTextView* field = fields[size_t(entry)];
    // The buffer is both the dialog's starting value and its result; a longer text is cut to 1023
    // characters.
    char path[1024] = "";
    const char* current = field->GetText();
    std::snprintf(path, sizeof path, "%s", current ? current : "");
    // Pairs of a caption and a pattern, each closed by a null, with an empty string ending the
    // list.
    static const char filter[] = "Programs\0*\0\0";
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = GetHwnd();
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof path;
    // An empty field starts where programs live.
    dialog.lpstrInitialDir = path[0] ? nullptr : "/usr/bin";
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    // Cancelling leaves the field as it was. A chosen path goes into the field alone and reaches
    // the entry through Enter or CommitEdits.
    if (GetOpenFileNameA(&dialog))
        field->SetText(path);
}

bool UEditProgramPanel::HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3)
{
    // With 64 rows the fields take 13734 to 13797, the labels 13800 to 13863, the browse buttons
    // 13864 to 13927 and the default buttons 13928 to 13991. A larger kMaxRows would make these
    // ranges run into each other unless the bases move too.
    if (code >= kFirstField && code < kFirstField + rowCount) {
        // Enter in a field: the entry takes the text at once.
        std::unique_ptr<CStringObject> text(reinterpret_cast<CStringObject*>(word3));
        // The message hands over the text object, so it is held by the smart pointer before this
        // test and is freed even when there are no entries.
        if (text && entries)
            (*entries)[size_t(code - kFirstField)].program = text->CStr() ? text->CStr() : "";
        return true;
    }
    if (code >= kFirstBrowse && code < kFirstBrowse + rowCount) {
        BrowseForProgram(code - kFirstBrowse);
        return true;
    }
    if (code >= kFirstDefault && code < kFirstDefault + rowCount) {
        const int32_t i = code - kFirstDefault;
        const std::string program = FindDefaultProgram(entries ? (*entries)[size_t(i)].extension.c_str() : "");
        fields[size_t(i)]->SetText(program);
        if (!program.empty() && entries)
            (*entries)[size_t(i)].program = program;
        return true;
    }
    return USwitchableView::HandleMessage(code, word1, word2, word3);
}

bool UEditProgramPanel::OnLButtonDown(WPARAM, LPARAM)
{
    if (scrollBar)
        SetFocus(scrollBar->GetHwnd());
    return true;
}

bool UEditProgramPanel::OnMouseWheel(WPARAM wParam, LPARAM lParam)
{
    return scrollBar ? scrollBar->OnMouseWheel(wParam, lParam) : false;
}

/*
 * Keeps one OPENFILENAMEA whose pointers lead into the object's own buffers, so a setter rewrites
 * the text in place and the next dialog picks it up. String objects handed in are deleted once
 * copied. Init runs once from each constructor; the filter and the default extension are wired in
 * only when they are first set.
 */
#include "ui/CFileChooser.h"

#include "core/CStringObject.h"
#include "ui/UControl.h"
#include "ui/UDialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr DWORD kStandardFlags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY;   // 0x880004

// Copies a text into a fixed buffer, cut to fit, and deletes the text object.
void TakeText(CStringObject* text, char* target, size_t size)
{
    // A null text leaves the target as it was, so an earlier value stays in force.
    if (!text) return;
    std::snprintf(target, size, "%s", text->CStr() ? text->CStr() : "");
    delete text;
}

}  // namespace

CFileChooser::CFileChooser(UDialog* ownerDialog)
{
    ownerObject = ownerDialog;
    Init(ownerDialog ? ownerDialog->GetHwnd() : nullptr);
}

CFileChooser::CFileChooser(UControl* ownerControl)
{
    ownerObject = ownerControl;
    Init(ownerControl ? ownerControl->GetHwnd() : nullptr);
}

CFileChooser::CFileChooser(HWND ownerWindow) { Init(ownerWindow); }

void CFileChooser::Init(HWND ownerWindow)
{
    owner = ownerWindow;
    fileBuffer = new char[kFileBufferSize]();
    dialog = OPENFILENAMEA{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.Flags = kStandardFlags;
    dialog.lpstrFile = fileBuffer;
    // One byte less than was allocated, 31999 of 32000, so the last byte stays zero.
    dialog.nMaxFile = kFileBufferSize - 1;
    dialog.lpstrFileTitle = fileTitle;
    dialog.nMaxFileTitle = kFileTitleSize;
    dialog.lpstrInitialDir = initialFolder;
    dialog.lpstrTitle = title;
}

CFileChooser::~CFileChooser() { delete[] fileBuffer; }

BOOL CFileChooser::ChooseOpen(bool allowSeveral)
{
    if (allowSeveral)
        dialog.Flags |= OFN_ALLOWMULTISELECT;
    else
        dialog.Flags &= ~OFN_ALLOWMULTISELECT;
    return GetOpenFileNameA(&dialog);
}

char* CFileChooser::GetFileBuffer() { return fileBuffer; }

BOOL CFileChooser::ChooseSave(CStringObject* defaultName)
{
    // Without a name the buffer keeps its text, such as the last choice, and the dialog proposes
    // that.
    if (defaultName) TakeText(defaultName, fileBuffer, kFileBufferSize - 1);
    dialog.Flags = OFN_OVERWRITEPROMPT;
    return GetSaveFileNameA(&dialog);
}

void CFileChooser::SetInitialFolder(CStringObject* folder) { TakeText(folder, initialFolder, sizeof initialFolder); }
void CFileChooser::SetTitle(CStringObject* text) { TakeText(text, title, sizeof title); }

void CFileChooser::SetTitle(std::string_view text)
{
    // The view need not end in a NUL, hence the explicit length; text beyond 1023 bytes is cut.
    std::snprintf(title, sizeof title, "%.*s", static_cast<int>(text.size()), text.data());
}

void CFileChooser::CopyFilter(const char* bytes, int32_t length)
{
    std::memset(filter, 0, sizeof filter);
    // Leaves room for the two closing NULs: a length of 2000 becomes 1022, and a negative one
    // becomes 0, which gives an empty filter.
    const int32_t n = std::clamp<int32_t>(length, 0, static_cast<int32_t>(sizeof filter) - 2);
    if (bytes && n > 0) std::memcpy(filter, bytes, static_cast<size_t>(n));
    dialog.lpstrFilter = filter;
}

void CFileChooser::SetFilterBytes(const char* bytes, int32_t length)
{
    CopyFilter(bytes, length);
    dialog.nFilterIndex = 3;
}

void CFileChooser::SetFilter(CStringObject* text, int32_t length)
{
    if (!text) return;
    const char* bytes = text->CStr() ? text->CStr() : "";
    // The string's block ends at its first NUL: a longer length would read beyond it.
    const int32_t held = text->Length();
    // With 40 bytes held, a length of 12 copies 12, while 0 or 90 copies 40.
    CopyFilter(bytes, length > 0 ? std::min(length, held) : held);
    // Deleted only after the copy, because bytes points into it.
    delete text;
}

void CFileChooser::SetFilterIndex(int32_t index) { dialog.nFilterIndex = static_cast<DWORD>(index); }

void CFileChooser::SetDefaultExtension(CStringObject* extension)
{
    TakeText(extension, defaultExtension, sizeof defaultExtension);
    dialog.lpstrDefExt = defaultExtension;
}

int32_t CFileChooser::GetMaxFile() { return kFileBufferSize - 1; }

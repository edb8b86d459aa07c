// The open and save dialogs: keeps the dialog structure and its buffers between calls and
// hands back the choice in the file buffer (one full path, or with several files the folder,
// NUL, each name, NUL and a final NUL, which CObjectList::AddMultiSelectFiles turns into
// paths). A cancelled dialog answers false; the chooser shows no message of its own.
#pragma once

#include "platform/Shell.h"

#include <cstdint>
#include <string_view>

class CStringObject;
class UControl;
class UDialog;

class CFileChooser
{
public:
    static constexpr int32_t kFileBufferSize = 32000;
    static constexpr int32_t kFolderSize = 8192;
    static constexpr int32_t kFileTitleSize = 64;
    static constexpr int32_t kTextSize = 1024;

    explicit CFileChooser(UDialog* owner);
    explicit CFileChooser(UControl* owner);
    explicit CFileChooser(HWND owner);
    CFileChooser(const CFileChooser&) = delete;
    CFileChooser& operator=(const CFileChooser&) = delete;
    virtual ~CFileChooser();

    // Non-zero when the user chose with OK.
    virtual BOOL ChooseOpen(bool allowSeveral);
    virtual char* GetFileBuffer();
    // Takes over the proposed name (may be null).
    virtual BOOL ChooseSave(CStringObject* defaultName);
    virtual void SetInitialFolder(CStringObject* folder);
    virtual void SetTitle(CStringObject* title);
    void SetTitle(std::string_view title);
    // Pairs of description and pattern separated by NULs, ending in a double NUL; selects
    // the third entry.
    virtual void SetFilterBytes(const char* bytes, int32_t length);
    // With a length above 0 at most that many bytes of the text, with 0 the whole text; the
    // copy never reaches beyond the string's own bytes. Takes over the text.
    virtual void SetFilter(CStringObject* filter, int32_t length);
    virtual void SetFilterIndex(int32_t index);
    virtual void SetDefaultExtension(CStringObject* extension);
    virtual int32_t GetMaxFile();

    const OPENFILENAMEA& GetDialogData() const { return dialog; }

private:
    void Init(HWND ownerWindow);
    // Copies at most size - 2 bytes and ends them with two NULs, so that a filter always ends.
    void CopyFilter(const char* bytes, int32_t length);

    void* ownerObject = nullptr;
    HWND owner = nullptr;
    OPENFILENAMEA dialog{};
    char initialFolder[kFolderSize] = {};
    char* fileBuffer = nullptr;
    char fileTitle[kTextSize] = {};
    char filter[kTextSize] = {};
    char title[kTextSize] = {};
    char defaultExtension[kTextSize] = {};
};

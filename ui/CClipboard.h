// Text on the clipboard. Calling order: Open (or OpenIfText), then Empty and SetText or
// GetText, then Close.
#pragma once

#include "platform/Shell.h"

#include <string_view>

class CStringObject;

class CClipboard
{
public:
    explicit CClipboard(HWND owner);
    CClipboard(const CClipboard&) = delete;
    CClipboard& operator=(const CClipboard&) = delete;
    // Frees a text block that the clipboard did not take over.
    virtual ~CClipboard();

    virtual bool Open();
    virtual bool Empty();
    // Places a copy of the text (taken over and deleted) as CF_TEXT; false for a null text,
    // a failed allocation or a refused block.
    virtual bool SetText(CStringObject* text);
    // Copies the text.
    bool SetText(std::string_view text);
    virtual bool Close();
    virtual bool OpenIfText();
    // A new string with the clipboard's text, or null.
    virtual CStringObject* GetText();

private:
    HWND owner;
    HGLOBAL textBlock = nullptr;   // the last block placed while the clipboard has not taken it
};

// What views, dialogs and their workers ask of the application object beyond the import's
// needs: the shared values the application keeps (view mode, sort selectors, default
// adjustments, the camera-raw plug-in's version text), its questions and alerts, and the
// services object. The application object (app/CTovixApp) implements it; the libraries of the
// views, search, patterns, export, mail, web server and grabber reach it through the
// application pointer they are created with, without linking the shell:
//
//     CAppHost* host = CAppHost::From(application);   // application: CApplicationBase*
//     CMainCatalog* catalogue = host ? host->GetCatalogue() : nullptr;
//
// Getters may be called from workers: they read members fixed before the views exist.
#pragma once

#include "ui/host/CImportHost.h"
#include "ui/CApplicationBase.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CAppServices;
class CBoundedCounter;
class CFloatRange;
class CKeyWordsViewDataAdapter;
class CPopupMenu;
class CUrlDatabase;
struct ImageAdjustments;

class CAppHost : public CImportHost
{
public:
    // The host behind an application pointer; null when the application is none.
    static CAppHost* From(CApplicationBase* application) { return dynamic_cast<CAppHost*>(application); }

    // The folder of the catalogue databases as this run uses it.
    virtual const char* GetDatabasePath() = 0;
    // File-type registry, drive table and the images' standard menu entries.
    virtual CAppServices* GetServices() = 0;
    // The images' standard menu entries (rotate forward, back, reset) under the three ids and a
    // separator under c + 1, as the services object adds them; false when none were added.
    virtual bool AddStandardMenuItems(CPopupMenu* /*menu*/, int32_t /*a*/, int32_t /*b*/, int32_t /*c*/) { return false; }
    virtual int32_t GetViewMode() = 0;
    virtual CBoundedCounter* GetSortSelectorFirst() = 0;
    virtual CBoundedCounter* GetSortSelectorSecond() = 0;
    virtual ImageAdjustments* GetDefaultAdjustments() = 0;
    virtual ImageAdjustments* GetDefaultAdjustmentsCopy() = 0;
    virtual CFloatRange* GetFloatSetting() = 0;
    virtual CStringObject* GetRawPluginVersionText() = 0;
    // The one keyword data adapter; null when the application keeps none.
    virtual CKeyWordsViewDataAdapter* GetKeyWordsViewDataAdapter() { return nullptr; }
    // The yes/no dialog; takes the text over; false for a null text.
    virtual bool AskQuestion(CStringObject* text) = 0;
    // 0 yes, 1 no, 2 cancel; takes the text over.
    virtual int32_t AskYesNoCancel(CStringObject* text, HWND owner) = 0;
    // Alerts that a view is still working; true (the caller leaves its action undone).
    virtual bool ShowBusyAlert(HWND owner) = 0;
    // The application's answer to IsBusy(warn): the busy alert only when busy and asked to warn.
    bool AnswerBusy(bool busy, bool warn)
    {
        if (busy && warn) ShowBusyAlert(nullptr);
        return busy;
    }
    // "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss" of the local time, as a new string.
    virtual CStringObject* MakeTimestamp(bool withTime) = 0;
    // Replaces the escaped line breaks of a caption ("&#xA;", "&lt;BR&gt;") by CR LF in the
    // text (capacity bytes with its NUL); false when nothing was replaced.
    virtual bool UnescapeLineBreaks(char* /*text*/, size_t /*capacity*/) { return false; }
    // The left column's width ("tovixapp.folderwidth"); null when the application keeps none.
    virtual CBoundedCounter* GetFolderColumnWidth() { return nullptr; }
    // The middle (content) column's width ("tovixapp.foldercontentwidth"); null when the application keeps none.
    virtual CBoundedCounter* GetContentColumnWidth() { return nullptr; }
    // A view's scroll bar dragged sideways with Ctrl held (code 17) sets a column's width: the
    // screen point (x in the low, y in the high 16 bits) taken in window's client coordinates
    // (an x above 20000 stands for a point left of the screen's origin), at least 160. When it
    // differs from the column's width, the width is stored and 51 posted so that the main
    // window lays out again. True when the width changed; false without a column.
    static constexpr int32_t kMinimumColumnWidth = 160;
    static bool DragColumnWidth(CBoundedCounter* column, HWND window, int32_t screenPoint);
    // The x of a screen point (x in the low, y in the high 16 bits) in window's client
    // coordinates; an x above 20000 stands for a point left of the screen's origin.
    static int32_t ClientXOfScreenPoint(HWND window, int32_t screenPoint);
    // The URL grabber's address store ("urls.db"), kept for the whole run; null without one.
    virtual CUrlDatabase* GetUrlDatabase() { return nullptr; }
    // The user's own data folder of the program (without a trailing separator); "" without one.
    virtual const char* GetUserDataFolder() { return ""; }
    // `name` in the user's data folder, the default place of what the program writes for the
    // person (the grabber's downloads, the web server's certificate and cache): an installed
    // program's own folder cannot be written. "" without a host or a data folder.
    static std::string InUserDataFolder(CApplicationBase* application, const char* name);
    // The folder chooser starting in initialFolder (may be null), optionally with its new-folder
    // button: the chosen folder, or "" when cancelled or without a chooser.
    using CImportHost::BrowseForFolder;
    virtual const char* BrowseForFolder(const char* /*title*/, const char* /*initialFolder*/, bool /*newFolderButton*/,
                                        HWND /*owner*/)
    {
        return "";
    }
};

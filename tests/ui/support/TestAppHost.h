// An application object for tests of views and dialogs that reach the application through
// CAppHost: every question the host is asked answers empty (no catalogue, file types,
// services or shared values; a question is declined; the busy alert counts as shown, as the
// application shows it). A test's host derives from it and answers what its test needs.
#pragma once

#include "core/CStringObject.h"
#include "ui/CApplicationBase.h"
#include "ui/host/CAppHost.h"

class TestAppHost : public CApplicationBase, public CAppHost
{
public:
    explicit TestAppHost(HINSTANCE instance = nullptr) : CApplicationBase(instance) {}

    CMainCatalog* GetCatalogue() override { return nullptr; }
    CFileTypeRegistry* GetFileTypeRegistry() override { return nullptr; }
    const char* GetDatabasePath() override { return ""; }
    CAppServices* GetServices() override { return nullptr; }
    int32_t GetViewMode() override { return 0; }
    CBoundedCounter* GetSortSelectorFirst() override { return nullptr; }
    CBoundedCounter* GetSortSelectorSecond() override { return nullptr; }
    ImageAdjustments* GetDefaultAdjustments() override { return nullptr; }
    ImageAdjustments* GetDefaultAdjustmentsCopy() override { return nullptr; }
    CFloatRange* GetFloatSetting() override { return nullptr; }
    CStringObject* GetRawPluginVersionText() override { return nullptr; }
    bool AskQuestion(CStringObject* text) override
    {
        delete text;
        return false;
    }
    // 2: cancelled.
    int32_t AskYesNoCancel(CStringObject* text, HWND) override
    {
        delete text;
        return 2;
    }
    bool ShowBusyAlert(HWND) override { return true; }
    CStringObject* MakeTimestamp(bool) override { return nullptr; }
};

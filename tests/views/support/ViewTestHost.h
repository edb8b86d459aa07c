// An application object for the view tests: the catalogue, the broadcast table and the
// keyword adapter the views ask the host for; everything else answers empty.
#pragma once

#include "ui/host/CAppHost.h"
#include "core/CBroadcastTable.h"
#include "ui/CApplicationBase.h"

#include <string>
#include <vector>

class ViewTestHost : public CApplicationBase, public CAppHost
{
public:
    ViewTestHost() : CApplicationBase(nullptr) {}

    CMainCatalog* GetCatalogue() override { return catalogue; }
    CFileTypeRegistry* GetFileTypeRegistry() override { return nullptr; }
    CBroadcastTable* GetBroadcastTable() override { return &broadcast; }
    CKeyWordsViewDataAdapter* GetKeyWordsViewDataAdapter() override { return keywordAdapter; }
    const char* GetDatabasePath() override { return ""; }
    CAppServices* GetServices() override { return nullptr; }
    int32_t GetViewMode() override { return 0; }
    CBoundedCounter* GetSortSelectorFirst() override { return nullptr; }
    CBoundedCounter* GetSortSelectorSecond() override { return nullptr; }
    ImageAdjustments* GetDefaultAdjustments() override { return nullptr; }
    ImageAdjustments* GetDefaultAdjustmentsCopy() override { return nullptr; }
    CFloatRange* GetFloatSetting() override { return nullptr; }
    CStringObject* GetRawPluginVersionText() override { return nullptr; }
    bool AskQuestion(CStringObject* text) override;
    int32_t AskYesNoCancel(CStringObject* text, HWND) override;
    // As the real application: the alert is shown and the answer is true.
    bool ShowBusyAlert(HWND) override
    {
        alerts.push_back("busy");
        return true;
    }
    CStringObject* MakeTimestamp(bool) override { return nullptr; }
    void ShowAlert(CStringObject* text) override;

    CMainCatalog* catalogue = nullptr;
    CKeyWordsViewDataAdapter* keywordAdapter = nullptr;
    CBroadcastTable broadcast;
    std::vector<std::string> alerts;
};

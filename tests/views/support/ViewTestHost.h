// An application object for the view tests: the catalogue, the broadcast table and the
// keyword adapter the views ask the host for; everything else answers empty.
#pragma once

#include "core/CBroadcastTable.h"
#include "ui/support/TestAppHost.h"

#include <string>
#include <vector>

class ViewTestHost : public TestAppHost
{
public:
    CMainCatalog* GetCatalogue() override { return catalogue; }
    CBroadcastTable* GetBroadcastTable() override { return &broadcast; }
    CKeyWordsViewDataAdapter* GetKeyWordsViewDataAdapter() override { return keywordAdapter; }
    // As the real application: the alert is shown and the answer is true.
    bool ShowBusyAlert(HWND) override
    {
        alerts.push_back("busy");
        return true;
    }
    void ShowAlert(CStringObject* text) override;

    CMainCatalog* catalogue = nullptr;
    CKeyWordsViewDataAdapter* keywordAdapter = nullptr;
    CBroadcastTable broadcast;
    std::vector<std::string> alerts;
};

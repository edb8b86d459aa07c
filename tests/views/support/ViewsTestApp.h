// The application object the view tests give their views: the globals of a running program
// (theme, bus, the project's language texts), a main window, and a fresh catalogue in a
// scratch folder with a few helpers to fill it.
#pragma once

#include "catalogue/CMainCatalog.h"
#include "ui/host/CAppHost.h"
#include "ui/support/TestAppHost.h"
#include "core/CBoundedCounter.h"
#include "core/CRootObject.h"
#include "ui/CApplicationBase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace viewstest {

class TestApp : public TestAppHost
{
public:
    TestApp();
    ~TestApp() override;

    HWND GetMainWindow() override { return mainWindow; }
    CMainCatalog* GetCatalogue() override { return catalogue.get(); }
    const char* GetDatabasePath() override { return folder.c_str(); }
    CBoundedCounter* GetSortSelectorFirst() override { return &sortFirst; }
    CBoundedCounter* GetSortSelectorSecond() override { return &sortSecond; }
    // The questions are answered yes.
    bool AskQuestion(CStringObject* text) override;
    int32_t AskYesNoCancel(CStringObject* text, HWND owner) override;
    // As the real application: busy while a test says a view works, alerting only then.
    bool IsBusy(bool warn) override { return AnswerBusy(busy, warn); }
    bool ShowBusyAlert(HWND) override
    {
        ++busyAlerts;
        return true;
    }
    CBoundedCounter* GetContentColumnWidth() override { return &contentColumnWidth; }

    // Runs one statement with bound values on a connection of its own.
    void Sql(const std::string& sql, const CMainCatalog::SqlArgList& args = {});
    // A file of a folder with its metadata row; returns the file id.
    int64_t AddImage(int64_t folder, const std::string& path, const std::string& cameraModel,
                     const std::string& keywords, const std::string& caption = "");

    std::string folder;
    HWND mainWindow = nullptr;
    std::unique_ptr<CMainCatalog> catalogue;
    CBoundedCounter sortFirst{0};
    CBoundedCounter sortSecond{0};
    CBoundedCounter contentColumnWidth{300};
    bool busy = false;
    int busyAlerts = 0;
};

// Keeps what reaches it through the bus or a direct call; objects are freed by the owner's
// rule: lists and records are deleted when the recorder goes.
class Recorder : public CRootObject
{
public:
    struct Report {
        int32_t code;
        BusWord a, b, c;
    };
    bool HandleMessage(int32_t code, BusWord a, BusWord b, BusWord c) override;
    ~Recorder() override;
    std::vector<Report> Reports();
    std::vector<int32_t> Codes();
    // Objects of these codes are CPtrLists of records, of 154 a record, of 131 a CInt64Range.
private:
    std::mutex mutex;
    std::vector<Report> reports;
};

// Pumps the user-interface thread until the condition holds or five seconds passed.
bool WaitFor(const std::function<bool()>& condition);

}  // namespace viewstest

// The application the search views' tests give their views: the view tests' host with a
// preferences store of its own (reopened as a restart would) and the middle column's width.
#pragma once

#include "core/CBoundedCounter.h"
#include "core/CPrefsStore.h"
#include "views/support/ViewsTestApp.h"

#include <memory>

namespace searchtest {

class SearchApp : public viewstest::TestApp
{
public:
    SearchApp() { ReopenPrefs(); }
    CPrefsStore* GetPrefsStore() override { return prefs.get(); }
    CBoundedCounter* GetContentColumnWidth() override { return &contentWidth; }
    // Writes the store's file and reads it back.
    void ReopenPrefs()
    {
        prefs.reset();
        prefs = std::make_unique<CPrefsStore>((folder + "/").c_str());
    }

    std::unique_ptr<CPrefsStore> prefs;
    CBoundedCounter contentWidth{400};
};

}  // namespace searchtest

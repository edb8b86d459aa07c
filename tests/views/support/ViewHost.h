// A small application object for the browsing view tests: the catalogue and the file types the
// views ask for, on a plain main window, keeping the test environment's globals.
#pragma once

#include "catalogue/CMainCatalog.h"
#include "ui/host/CImportHost.h"
#include "core/ApplicationGlobals.h"
#include "core/CControler.h"
#include "core/CLanguageStore.h"
#include "ui/CApplicationBase.h"
#include "ui/CTheme.h"

// The application base makes globals of its own; the test keeps the environment's (its
// language store reads the project's texts) and puts them back when the application goes.
struct KeptGlobals
{
    KeptGlobals() : controler(g_controler), theme(g_theme), languages(g_languageStore) {}
    ~KeptGlobals() { Restore(); }
    void Restore()
    {
        g_controler = controler;
        g_theme = theme;
        g_languageStore = languages;
    }
    CControler* controler;
    CTheme* theme;
    CLanguageStore* languages;
};

class TestApplication : private KeptGlobals, public CApplicationBase, public CImportHost
{
public:
    TestApplication(HWND window, CMainCatalog* catalogue) : CApplicationBase(nullptr), catalogue(catalogue)
    {
        delete g_controler;
        delete g_theme;
        delete g_languageStore;
        Restore();
        mainWindow = window;
    }
    ~TestApplication() override
    {
        mainWindow = nullptr;
        g_controler = nullptr;   // the base deletes none of the environment's
        g_theme = nullptr;
        g_languageStore = nullptr;
    }
    CMainCatalog* GetCatalogue() override { return catalogue; }
    CFileTypeRegistry* GetFileTypeRegistry() override { return registry; }
    CFileTypeRegistry* registry = nullptr;

private:
    CMainCatalog* catalogue;
};


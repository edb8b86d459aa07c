/*
 * Defines the global pointers, null at load, so early bus::Post calls return false.
 */
#include "core/ApplicationGlobals.h"

CControler* g_controler = nullptr;
CLanguageStore* g_languageStore = nullptr;
CTheme* g_theme = nullptr;

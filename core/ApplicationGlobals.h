// The three objects every part of the program reaches through globals: the message bus, the
// language store and the theme. The application base creates them at start and deletes them
// at exit; in between they are never null. The theme is a framework class (ui/CTheme.h).
#pragma once

class CControler;
class CLanguageStore;
class CTheme;

extern CControler* g_controler;
extern CLanguageStore* g_languageStore;
extern CTheme* g_theme;

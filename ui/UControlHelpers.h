// Small look-ups that the controls and dialogs share: theme colours and face names and
// language texts, with fixed fall-backs while the application's globals are not made yet.
#pragma once

#include "core/ApplicationGlobals.h"
#include "core/CLanguageStore.h"
#include "core/CStringObject.h"
#include "ui/CTheme.h"

#include <cstdint>
#include <string>
#include <utility>

namespace ui {

inline COLORREF ThemeColor(int32_t index) { return g_theme ? g_theme->GetColor(index) : 0x444444; }
inline COLORREF ThemeHighlightColor() { return g_theme ? g_theme->GetHighlightColor() : 0xFFBB77; }
inline int32_t ThemeDialogAlpha() { return g_theme ? g_theme->GetDialogAlpha() : 0; }

// A new string of the theme's face name (the caller's, usually handed to CGdiFont).
inline CStringObject* ThemeFontName(int32_t index)
{
    const char* name = g_theme ? g_theme->GetFontName(index) : nullptr;
    return new CStringObject(name ? name : "Tahoma");
}

// The language store's text (owned by the store), "" without a store.
inline const char* LanguageText(int32_t id) { return g_languageStore ? g_languageStore->GetText(id) : ""; }

// A number formatted with '.' as the program's language writes it (not the system's locale);
// unchanged without a store.
inline std::string LanguageNumber(std::string text)
{
    return g_languageStore ? g_languageStore->WithDecimalSeparator(std::move(text)) : text;
}

}  // namespace ui

// The user-interface texts by number (0 to 1999) in up to 16 languages, loaded from
// "lang.xml". A lookup falls back to the first language of the file and finally to the text
// "lang.xml entries missing", so no control is ever left empty. Each number asked for that no
// language has is logged once on stderr ("tovix: lang.xml has no text N"), so a gap shows up
// in a run instead of only on the screen.
//
// File shape: one line per language, <language key="de">Deutsch</language>; then one line
// per text, <string id="12" de="..." en="..."/>; then </xml>. Lines end with CR LF or LF.
// Texts may hold "&#13;", "&#10;", "<BR>" and "&quot;" for a CR, LF, blank and '"'. Texts
// and names in UTF-8 are kept; texts in code page 1252 are converted to UTF-8.
#pragma once

#include "core/CUtf8Converter.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>
#include <string>

class CObjectList;
class CStringObject;

// The texts of one number, one per language.
class CLanguageText
{
public:
    explicit CLanguageText(int32_t id);
    CLanguageText(const CLanguageText&) = delete;
    CLanguageText& operator=(const CLanguageText&) = delete;
    virtual ~CLanguageText();
    // The stored string of that language, or null; not a copy.
    virtual CStringObject* GetText(int32_t language);
    // Takes over `text` (deleted in every case) as the text of that language.
    virtual void SetText(int32_t language, CStringObject* text);
    virtual int32_t GetId();

private:
    CStringObject* perLanguage[16] = {};
    int32_t id;
};

class CLanguageStore
{
public:
    // Texts are numbered 0 .. kTextCount - 1; a line with another number is ignored.
    static constexpr int32_t kTextCount = 2400;
    static constexpr int32_t kMaxLanguages = 16;
    static constexpr const char* kMissing = "lang.xml entries missing";

    explicit CLanguageStore(void* owner);
    CLanguageStore(const CLanguageStore&) = delete;
    CLanguageStore& operator=(const CLanguageStore&) = delete;

    virtual ~CLanguageStore();
    // Reads the file (the name is taken over); true when the closing line was reached. Texts
    // already loaded stay unless the file replaces them; the languages are read anew.
    virtual bool Load(CStringObject* fileName);
    // The same from the text of a whole file (the program's built-in copy).
    bool LoadText(const char* text, size_t size);
    // Texts are used as printf formats: a text whose conversions (the argument each takes)
    // differ from those of the built-in text of the same number and language would read
    // arguments that are not there. Such a text is replaced by the built-in one. Returns how
    // many were replaced.
    int32_t KeepFormatsOf(CLanguageStore& builtIn);
    // A damaged file lacks texts (or whole languages) that the built-in copy has: each text
    // missing from a language the built-in copy also has is taken from it, and so is each of
    // its languages the file does not name. Returns how many numbers and languages were filled.
    int32_t FillMissingFrom(CLanguageStore& builtIn);
    // The kinds of the arguments a format's conversions take, one letter each ("%s %5d" is "si").
    static std::string Conversions(const char* text);
    // With an entry for `id`: the selected language's stored string (owned by the store; null
    // when that language has no text). Without one: a new "lang.xml entries missing" string
    // that the caller owns.
    virtual CStringObject* GetTextObject(int32_t id);
    // The text of the selected language, else of language 0, else "lang.xml entries
    // missing". Owned by the store.
    virtual const char* GetText(int32_t id);
    virtual int32_t GetLanguageCount();
    // New strings (the caller's), or null for an index outside the languages read.
    virtual CStringObject* GetLanguageKey(int32_t index);
    virtual CStringObject* GetLanguageName(int32_t index);
    virtual bool SelectLanguageByKey(const char* key);
    virtual bool SelectLanguage(int32_t index);

    // The numbers asked for so far that had no text, in the order they were first asked for.
    std::vector<int32_t> GetMissingNumbers();

    bool ParseTexts(CLanguageText* entry, const char* line);
    void StoreText(CLanguageText* entry);
    int32_t GetSelected() const { return selected; }
    // Numbers are written the way the selected language writes them, not the way the
    // system's locale does: the decimal separator (',' in German, '.' in English).
    char GetDecimalSeparator() const;
    // `text` (a number formatted with '.') with the selected language's decimal separator.
    std::string WithDecimalSeparator(std::string text) const;

protected:
    // Logs the number once and returns the fixed "missing" text.
    const char* ReportMissing(int32_t id);

    bool ReadLines(CObjectList& lines);
    void* owner;
    int32_t languageCount = 0;
    CLanguageText* texts[kTextCount] = {};
    char keys[kMaxLanguages][64] = {};
    char names[kMaxLanguages][64] = {};
    int32_t selected = 0;
    CUtf8Converter* converter;
    char* conversionBuffer;  // 4100 bytes, of which the converter fills at most 4095
    std::mutex missingMutex;  // lookups come from worker threads too
    std::vector<int32_t> missingNumbers;
};

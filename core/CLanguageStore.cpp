/*
 * Turns the lines of a language file into a table of texts by number and language, and answers
 * lookups from it. Load and LoadText both collect lines and hand them to ReadLines, which records
 * each language and passes each text line through ParseTexts to StoreText. ParseTexts looks only
 * for the keys read so far, so language lines must come before the texts. KeepFormatsOf and
 * FillMissingFrom then repair a loaded store from a second one. Lookups go by the index in
 * selected, which loading leaves alone; the mutex guards only the list of missing numbers.
 */
#include "core/CLanguageStore.h"
#include "core/AsciiText.h"
#include "core/CObjectList.h"
#include "core/CStringObject.h"
#include "core/CTextFileReader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Copies at most `limit` bytes without cutting a UTF-8 character.
void CopyBounded(char* target, const std::string& source, size_t limit)
{
    ascii::CopyBounded(target, source.data(), source.size(), limit);
}

}  // namespace

// ---- CLanguageText ---------------------------------------------------------------------------

CLanguageText::CLanguageText(int32_t idIn) : id(idIn)
{
}

CLanguageText::~CLanguageText()
{
    for (CStringObject* text : perLanguage)
        delete text;
}

CStringObject* CLanguageText::GetText(int32_t language)
{
    return language >= 0 && language < 16 ? perLanguage[language] : nullptr;
}

// An existing string object gets the new characters instead of being replaced, so a pointer that
// GetText gave out earlier still points to a live object.
void CLanguageText::SetText(int32_t language, CStringObject* text)
{
    std::unique_ptr<CStringObject> owned(text);
    if (language < 0 || language >= 16 || !text)
        return;
    if (perLanguage[language])
        perLanguage[language]->Assign(text->CStr());
    else
        perLanguage[language] = new CStringObject(text->CStr());
}

int32_t CLanguageText::GetId()
{
    return id;
}

// ---- CLanguageStore --------------------------------------------------------------------------

CLanguageStore::CLanguageStore(void* ownerIn)
    : owner(ownerIn), converter(new CUtf8Converter()), conversionBuffer(new char[4100])
{
    conversionBuffer[0] = 0;
}

CLanguageStore::~CLanguageStore()
{
    delete converter;
    delete[] conversionBuffer;
    for (CLanguageText* entry : texts)
        delete entry;
}

bool CLanguageStore::Load(CStringObject* fileName)
{
    std::unique_ptr<CStringObject> owned(fileName);
    // Resetting the languages before any check means that a failed load leaves none, while the
    // texts and the selected index stay. Callers select a language again after loading, since the
    // same index may now stand for another one.
    languageCount = 0;
    if (!fileName || !fileName->CStr())
        return false;
    CObjectList lines;
    {
        CTextFileReader reader(&lines);
        // A &quot; decoded in the whole line would look like the quote that ends a value, and
        // ParseTexts would cut the text there.
        reader.SetDecodeReferences(false);  // each text is decoded once it is cut out of its line
        reader.SetFileName(*fileName);
        reader.Load();
    }
    return ReadLines(lines);
}

bool CLanguageStore::LoadText(const char* text, size_t size)
{
    languageCount = 0;
    CObjectList lines;
    std::string line;
    for (size_t i = 0; text && i < size; ++i) {
        // CR and LF each end a line, so CR LF yields an empty second line, which is dropped. Null
        // text gives no lines at all.
        if (text[i] == '\n' || text[i] == '\r') {
            if (!line.empty())
                lines.Add(new CStringObject(line.c_str()), 0, 0);
            line.clear();
        } else {
            line += text[i];
        }
    }
    // The last line counts even when no line end follows it.
    if (!line.empty())
        lines.Add(new CStringObject(line.c_str()), 0, 0);
    return ReadLines(lines);
}

bool CLanguageStore::ReadLines(CObjectList& lines)
{
    bool closed = false;
    for (CRootObject* item = lines.Iterate(true); item; item = lines.Iterate(false)) {
        auto* lineObject = dynamic_cast<CStringObject*>(item);
        if (!lineObject || !lineObject->CStr())
            continue;
        std::string line = lineObject->CStr();
        // Whatever lies past 2047 bytes of a line is dropped, including any language's text that
        // starts there.
        if (line.size() > 2047)
            line.resize(2047);
        size_t at;
        if ((at = line.find("<language key=\"")) != std::string::npos) {
            const size_t keyStart = at + std::strlen("<language key=\"");
            if (languageCount >= kMaxLanguages)
                continue;  // at most 16 languages; further lines are ignored
            // A key is exactly two characters. In <language key="de">Deutsch</language> keyStart
            // is at the d, and 4 further, past de">, the name starts at the D.
            const std::string key = line.substr(keyStart, 2);
            CopyBounded(keys[languageCount], key, 63);
            std::string name;
            const size_t nameStart = keyStart + 4;
            // substr throws when its start lies past the end, so a line cut off right after the
            // key gets an empty name instead.
            if (nameStart <= line.size()) {
                const size_t nameEnd = line.find('<', nameStart);
                name = line.substr(nameStart, nameEnd == std::string::npos ? std::string::npos : nameEnd - nameStart);
            }
            if (!name.empty()) {
                CTextFileReader::DecodeReferences(name);
                if (converter->FromUtf8(name.c_str(), conversionBuffer, 4095) > 0)
                    name = conversionBuffer;
            }
            CopyBounded(names[languageCount], name, 63);
            ++languageCount;
        } else if ((at = line.find("<string id=\"")) != std::string::npos) {
            const int32_t id = static_cast<int32_t>(std::strtol(line.c_str() + at + std::strlen("<string id=\""), nullptr, 10));
            if (id < 0)
                continue;
            // The new entry passes to StoreText, which replaces an earlier one of the same number
            // whole: languages absent from this line lose their text.
            auto* entry = new CLanguageText(id);
            ParseTexts(entry, line.c_str());
            StoreText(entry);
        } else if (line.find("</xml>") != std::string::npos) {
            closed = true;
            break;
        }
    }
    return closed;
}

// Finds each language's value by searching for its key followed by =": with the keys de and en,
// the line <string id="12" de="Ja" en="Yes"/> gives Ja to language 0 and Yes to language 1. A key
// that is not found leaves that language without a text.
bool CLanguageStore::ParseTexts(CLanguageText* entry, const char* line)
{
    const std::string text = line ? line : "";
    for (int32_t i = 0; i < languageCount; ++i) {
        const std::string search = std::string(keys[i]) + "=\"";
        const size_t at = text.find(search);
        if (at == std::string::npos)
            continue;
        const size_t start = at + search.size();
        const size_t end = text.find('"', start);
        std::string value = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (value.size() > 1023)
            value.resize(1023);
        CTextFileReader::DecodeReferences(value);
        // When the converter gives 0 or less, the decoded value is kept as it is.
        if (!value.empty() && converter->FromUtf8(value.c_str(), conversionBuffer, 4095) > 0)
            value = conversionBuffer;
        // An empty value is stored too, so FillMissingFrom sees this language as having a text and
        // does not fill it.
        entry->SetText(i, new CStringObject(value.c_str()));
    }
    return true;
}

// Walks the text as printf would, noting an argument for each thing that takes one: "%-5.2f of
// %*d%%" gives "dii", d for the number, i for the width given by the star and i for the integer. A
// stray percent sign counts as well: in "50 % of" the blank is a flag and the o a conversion, so
// the result is "u".
std::string CLanguageStore::Conversions(const char* text)
{
    // One letter per argument a conversion takes: i (int), u (unsigned), l/L/q (long, long
    // long, size-like), d (double), s (text), p (pointer), n (never allowed), ? (unknown).
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        // strchr also finds the terminating NUL, so without the test of *p the loop would run past
        // the end of the text.
        while (*p && std::strchr("-+ #0'", *p))
            ++p;
        if (*p >= '1' && *p <= '9') {
            const char* digits = p;
            while (*p >= '0' && *p <= '9')
                ++p;
            if (*p == '$')
                return "?";   // positional arguments: never the program's
            (void)digits;
        }
        if (*p == '*') {
            out += 'i';
            ++p;
        } else {
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                out += 'i';
                ++p;
            }
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        std::string length;
        // Length letters stay in the result, so "%ld" gives "li" and differs from the "i" of "%d":
        // the two read arguments of different types.
        while (*p && std::strchr("hlLqjzt", *p))
            length += *p++;
        // The text ended inside a conversion, as in "100%". Returning here also keeps the outer
        // loop from stepping over the NUL.
        if (!*p)
            return out + "?";
        const char conversion = *p;
        char kind = '?';
        if (std::strchr("di", conversion))
            kind = 'i';
        else if (std::strchr("ouxX", conversion))
            kind = 'u';
        else if (std::strchr("fFeEgGaA", conversion))
            kind = 'd';
        else if (conversion == 'c')
            kind = 'i';
        else if (conversion == 's')
            kind = 's';
        else if (conversion == 'p')
            kind = 'p';
        else if (conversion == 'n')
            kind = 'n';
        out += length + kind;
    }
    return out;
}

// Compares only the kinds and order of the arguments, so a translation may change width or
// wording: "%5d" passes for "%d", but "%d %s" for "%s %d" gives "is" against "si" and is replaced.
int32_t CLanguageStore::KeepFormatsOf(CLanguageStore& builtIn)
{
    int32_t replaced = 0;
    for (int32_t id = 0; id < kTextCount; ++id) {
        if (!texts[id] || !builtIn.texts[id])
            continue;
        for (int32_t language = 0; language < languageCount; ++language) {
            CStringObject* text = texts[id]->GetText(language);
            if (!text || !text->CStr())
                continue;
            // The built-in text of the same language, else its first language's.
            CStringObject* reference = nullptr;
            for (int32_t other = 0; other < builtIn.languageCount && !reference; ++other)
                if (std::strcmp(builtIn.keys[other], keys[language]) == 0)
                    reference = builtIn.texts[id]->GetText(other);
            if (!reference)
                reference = builtIn.texts[id]->GetText(0);
            if (!reference || !reference->CStr())
                continue;
            if (Conversions(text->CStr()) != Conversions(reference->CStr())) {
                texts[id]->SetText(language, new CStringObject(reference->CStr()));
                ++replaced;
            }
        }
    }
    return replaced;
}

// Works in two passes: first source maps each own language to the built-in index with the same
// key, then every number is filled along that map. If this store has only de, and the built-in one
// has de and en with both texts of number 5, en is added as language 1 and number 5 gets its en
// text; as the only gap, that returns 2.
int32_t CLanguageStore::FillMissingFrom(CLanguageStore& builtIn)
{
    int32_t filled = 0;
    // The built-in language of each of this store's languages, by key (-1: none).
    std::vector<int32_t> source;
    for (int32_t language = 0; language < languageCount; ++language)
        source.push_back(-1);
    for (int32_t other = 0; other < builtIn.languageCount; ++other) {
        int32_t own = 0;
        while (own < languageCount && std::strcmp(keys[own], builtIn.keys[other]) != 0)
            ++own;
        // A language not named here is appended, so existing indexes, selected among them, keep
        // their meaning. With all 16 places taken it is left out.
        if (own == languageCount) {
            if (languageCount >= kMaxLanguages)
                continue;
            std::memcpy(keys[languageCount], builtIn.keys[other], sizeof keys[0]);
            std::memcpy(names[languageCount], builtIn.names[other], sizeof names[0]);
            ++languageCount;
            // source must grow along with languageCount, since own is now the index of this new
            // last element.
            source.push_back(-1);
            ++filled;
        }
        source[size_t(own)] = other;
    }
    for (int32_t id = 0; id < kTextCount; ++id) {
        if (!builtIn.texts[id])
            continue;
        bool any = false;
        for (int32_t language = 0; language < languageCount; ++language) {
            const int32_t other = source[size_t(language)];
            CStringObject* reference = other >= 0 ? builtIn.texts[id]->GetText(other) : nullptr;
            if (!reference || !reference->CStr() || (texts[id] && texts[id]->GetText(language)))
                continue;
            // An entry is made only once there is a text for it, so numbers that neither store has
            // stay null and lookups still report them.
            if (!texts[id])
                texts[id] = new CLanguageText(id);
            texts[id]->SetText(language, new CStringObject(reference->CStr()));
            any = true;
        }
        // A number counts once, however many of its languages were filled.
        filled += any ? 1 : 0;
    }
    return filled;
}

// Owns the entry from here on: one with a number outside the table is deleted. Deleting the
// replaced entry ends the life of the strings that lookups returned for it.
void CLanguageStore::StoreText(CLanguageText* entry)
{
    const int32_t id = entry ? entry->GetId() : -1;
    if (id < 0 || id >= kTextCount) {
        delete entry;
        return;
    }
    delete texts[id];
    texts[id] = entry;
}

const char* CLanguageStore::ReportMissing(int32_t id)
{
    // Search and insertion share one lock, so two threads asking for the same number at once log
    // it a single time.
    std::lock_guard lock(missingMutex);
    if (std::find(missingNumbers.begin(), missingNumbers.end(), id) == missingNumbers.end()) {
        missingNumbers.push_back(id);
        std::fprintf(stderr, "tovix: lang.xml has no text %d\n", id);
    }
    return kMissing;
}

std::vector<int32_t> CLanguageStore::GetMissingNumbers()
{
    std::lock_guard lock(missingMutex);
    return missingNumbers;
}

CStringObject* CLanguageStore::GetTextObject(int32_t id)
{
    if (id < 0 || id >= kTextCount || !texts[id])
        return new CStringObject(ReportMissing(id));
    // Unlike GetText, this does not fall back to language 0.
    return texts[id]->GetText(selected);
}

const char* CLanguageStore::GetText(int32_t id)
{
    if (id < 0 || id >= kTextCount || !texts[id])
        return ReportMissing(id);
    if (CStringObject* text = texts[id]->GetText(selected); text && text->CStr())
        return text->CStr();
    if (CStringObject* text = texts[id]->GetText(0); text && text->CStr())
        return text->CStr();
    // Reached when the number has an entry, but neither the selected language nor language 0 has a
    // text in it.
    return ReportMissing(id);
}

int32_t CLanguageStore::GetLanguageCount()
{
    return languageCount;
}

CStringObject* CLanguageStore::GetLanguageKey(int32_t index)
{
    if (index < 0 || index >= languageCount)
        return nullptr;
    return new CStringObject(keys[index]);
}

CStringObject* CLanguageStore::GetLanguageName(int32_t index)
{
    if (index < 0 || index >= languageCount)
        return nullptr;
    return new CStringObject(names[index]);
}

bool CLanguageStore::SelectLanguageByKey(const char* key)
{
    if (!key || !*key)
        return false;
    // The selection changes only on a match, in which case does not count; an unknown key leaves
    // it as it was.
    for (int32_t i = 0; i < languageCount; ++i)
        if (ascii::EqualsNoCase(keys[i], key)) {
            selected = i;
            return true;
        }
    return false;
}

char CLanguageStore::GetDecimalSeparator() const
{
    static const char* const kCommaLanguages[] = {"de", "fr", "it", "es", "nl", "pt", "pl", "cs", "da",
                                                  "sv", "fi", "nb", "no", "ru", "tr", "hu"};
    // The index can lie outside the languages, because loading resets their count but not
    // selected.
    if (selected < 0 || selected >= languageCount)
        return '.';
    for (const char* key : kCommaLanguages)
        if (ascii::EqualsNoCase(keys[selected], key))
            return ',';
    return '.';
}

std::string CLanguageStore::WithDecimalSeparator(std::string text) const
{
    const char separator = GetDecimalSeparator();
    // Each '.' is replaced, so the text should be a single number: "1.5" becomes "1,5" in German,
    // but the full stop of a sentence would change too.
    if (separator != '.')
        std::replace(text.begin(), text.end(), '.', separator);
    return text;
}

bool CLanguageStore::SelectLanguage(int32_t index)
{
    if (index < 0 || index >= languageCount)
        return false;
    selected = index;
    return true;
}

/*
 * Builds a path one component at a time and records each step as an entry of a singly linked list.
 * Add extends the list's one path buffer and gives the new entry its own copy of the result, so
 * earlier entries keep their shorter paths. AddUpMarker shortens the same buffer and appends a
 * marker entry rather than removing one. Add also copies the list's current note into the entry,
 * so SetNote affects only entries added after it.
 */
#include "core/CNamedEntryList.h"

#include "core/CStringObject.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// Copies text into a buffer of the given size, cut before a character that would not fit.
void CopyBounded(char* buffer, size_t size, const char* text)
{
    size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length > size - 1) {
        length = size - 1;
        // text[length] is the first byte left out. While it is a UTF-8 continuation byte, the cut
        // would split a character, so it moves back. With size 4 and "ab" followed by a three-byte
        // character, length goes from 3 to 2 and only "ab" is copied.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    if (length > 0)
        std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

}  // namespace

CNamedEntry::CNamedEntry()
    : name(new CStringObject()), path(new CStringObject()), note(new CStringObject())
{
}

CNamedEntry::~CNamedEntry()
{
    delete name;
    delete path;
    delete extraText;
    delete note;
}

void CNamedEntry::SetNext(CNamedEntry* entry) { next = entry; }
void CNamedEntry::SetValue(int32_t newValue) { value = newValue; }
void CNamedEntry::SetObject(void* newObject) { object = newObject; }
int32_t CNamedEntry::GetValue() const { return value; }
void* CNamedEntry::GetObject() const { return object; }

void CNamedEntry::SetName(CStringObject* newName)
{
    std::unique_ptr<CStringObject> owned(newName);
    name->Assign(newName != nullptr ? newName->CStr() : nullptr);
}

const char* CNamedEntry::GetName() const { return name->CStr(); }
CNamedEntry* CNamedEntry::GetNext() const { return next; }
bool CNamedEntry::IsMarker() const { return marker; }

void CNamedEntry::SetPath(CStringObject* newPath)
{
    std::unique_ptr<CStringObject> owned(newPath);
    path->Assign(newPath != nullptr ? newPath->CStr() : nullptr);
}

const char* CNamedEntry::GetPathText() const { return path->CStr(); }
void CNamedEntry::SetNote(const char* text) { note->Assign(text); }
const char* CNamedEntry::GetNoteText() const { return note->CStr(); }
void CNamedEntry::SetSecondValue(int32_t v) { secondValue = v; }
int32_t CNamedEntry::GetSecondValue() const { return secondValue; }
void CNamedEntry::SetThirdValue(int32_t v) { thirdValue = v; }
int32_t CNamedEntry::GetThirdValue() const { return thirdValue; }

void CNamedEntry::SetExtraText(CStringObject* text)
{
    // Setting the string that is already held must not delete it, or the entry would keep a
    // dangling pointer.
    if (text == extraText)
        return;
    delete extraText;
    extraText = text;
}

const CStringObject* CNamedEntry::GetExtraText() const { return extraText; }

CNamedEntryList::~CNamedEntryList()
{
    DeleteEntries();
}

CNamedEntry* CNamedEntryList::Append(CNamedEntry* entry)
{
    if (last != nullptr)
        last->SetNext(entry);
    else
        first = entry;
    last = entry;
    return entry;
}

bool CNamedEntryList::Add(CStringObject* extraText, CStringObject* name, int32_t value,
                          void* object, int32_t secondValue, int32_t thirdValue)
{
    // Both strings are owned from here on, so the early returns below delete them too.
    std::unique_ptr<CStringObject> ownedExtra(extraText);
    std::unique_ptr<CStringObject> ownedName(name);
    if (name == nullptr || name->CStr() == nullptr)
        return false;
    std::string newPath(path);
    // The first name is appended as it stands; later names are set between backslashes. From "C:",
    // adding "Docs" gives "C:\Docs\", and adding "Work" after it gives "C:\Docs\Work\" without
    // doubling the separator.
    if (first == nullptr) {
        newPath += name->CStr();
    } else {
        if (newPath.empty() || newPath.back() != '\\')
            newPath += '\\';
        newPath += name->CStr();
        newPath += '\\';
    }
    // The longest path is 1023 bytes, which leaves room for the NUL. The test comes before the
    // copy, so a refused name leaves the buffer and the list as they were.
    if (newPath.size() >= static_cast<size_t>(kPathSize))
        return false;
    std::memcpy(path, newPath.c_str(), newPath.size() + 1);

    auto* entry = new CNamedEntry();
    entry->SetName(ownedName.release());
    entry->SetPath(new CStringObject(path));
    entry->SetNote(note);
    if (ownedExtra != nullptr)
        entry->SetExtraText(ownedExtra.release());
    entry->SetValue(value);
    entry->SetObject(object);
    entry->SetSecondValue(secondValue);
    entry->SetThirdValue(thirdValue);
    Append(entry);
    return true;
}

void CNamedEntryList::AddUpMarker()
{
    if (first == nullptr)
        return;
    CutLastComponent();
    auto* entry = new CNamedEntry();
    entry->marker = true;
    entry->SetPath(new CStringObject(path));
    Append(entry);
}

CNamedEntry* CNamedEntryList::Iterate(bool fromFirst)
{
    // The successor is fetched before the entry is returned. After the last entry the stored
    // successor is null, so further calls give null until a call with true starts again, even if
    // entries were appended in between.
    CNamedEntry* entry = fromFirst ? first : iterationNext;
    iterationNext = entry != nullptr ? entry->GetNext() : nullptr;
    return entry;
}

void CNamedEntryList::Clear()
{
    DeleteEntries();
}

void CNamedEntryList::SetNote(const char* text)
{
    CopyBounded(note, sizeof note, text);
}

const char* CNamedEntryList::GetNote() const { return note; }
void CNamedEntryList::SetSelected(int32_t value) { selected = value; }
int32_t CNamedEntryList::GetSelected() const { return selected; }
const char* CNamedEntryList::GetPath() const { return path; }

CStringObject* CNamedEntryList::FindExtraText(int32_t secondValue) const
{
    for (CNamedEntry* entry = first; entry != nullptr; entry = entry->GetNext()) {
        if (entry->GetSecondValue() == secondValue) {
            const CStringObject* extra = entry->GetExtraText();
            // The caller owns the returned copy. The search ends at the first entry with this
            // value, even when that entry has no extra text.
            return extra != nullptr ? new CStringObject(*extra) : nullptr;
        }
    }
    return nullptr;
}

void CNamedEntryList::DeleteEntries()
{
    CNamedEntry* entry = first;
    while (entry != nullptr) {
        CNamedEntry* next = entry->GetNext();
        delete entry;
        entry = next;
    }
    // The iteration pointer is reset as well, since it may point at an entry just freed.
    first = last = iterationNext = nullptr;
}

void CNamedEntryList::CutLastComponent()
{
    size_t length = std::strlen(path);
    if (length <= 3)
        return;
    int found = 0;
    // Add ends a longer path with a backslash, so the second one from the end is where the last
    // component begins: "C:\Docs\Work\" becomes "C:\Docs". Stopping at index 4 keeps the root out
    // of reach, and a path with fewer than two backslashes from there on stays unchanged.
    for (size_t i = length - 1; i >= 4; --i) {
        if (path[i] == '\\' && ++found == 2) {
            path[i] = '\0';
            return;
        }
    }
}

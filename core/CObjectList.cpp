/*
 * Stores objects in a doubly linked list and builds searches, text splitting and iteration on it.
 * New entries are linked and numbered by Append, and removed ones are freed with their item and
 * tag by DeleteEntry. IterateNodes moves the list's single cursor, which ContainsNoCase,
 * AnyItemOccursIn and AddToValue use too, so calling one of them inside an Iterate loop over the
 * same list loses the loop's place. FindSequence and ValueOf follow the links directly and leave
 * the cursor alone.
 */
#include "core/CObjectList.h"

#include "core/CStringObject.h"

#include <cstring>
#include <string>

namespace {

// The longest folder + name that a multiple selection yields.
constexpr size_t kMaxSelectedPath = 1535;

const char* TextOf(const CRootObject* item)
{
    // The dynamic cast gives null for a null item and for an item that is not a string, so the
    // text searches can run over lists of mixed types.
    const auto* string = dynamic_cast<const CStringObject*>(item);
    return string != nullptr ? string->CStr() : nullptr;
}

void AsciiLowerInPlace(std::string& text)
{
    for (char& c : text) {
        // Only ASCII letters change; the bytes of multi-byte UTF-8 characters are outside this
        // range and stay intact.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

}  // namespace

CObjectList::~CObjectList()
{
    Clear();
}

CObjectListEntry* CObjectList::Append(CRootObject* item)
{
    auto* entry = new CObjectListEntry;
    // A sequence number is an identity, not a position, and is not reused after Remove or Clear.
    // With entries 0, 1 and 2, removing 1 leaves 0 and 2, and the next entry added gets 3.
    entry->sequence = nextSequence++;
    entry->item = item;
    entry->previous = tail;
    if (tail != nullptr)
        tail->next = entry;
    else
        head = entry;
    tail = entry;
    ++count;
    modified = true;
    return entry;
}

bool CObjectList::Add(CRootObject* item, int32_t value, int32_t extra)
{
    CObjectListEntry* entry = Append(item);
    entry->value = value;
    entry->extra = extra;
    return true;
}

bool CObjectList::AddWithPair(CRootObject* item, int32_t first, int32_t second, int32_t extra)
{
    CObjectListEntry* entry = Append(item);
    entry->pair[0] = first;
    entry->pair[1] = second;
    entry->extra = extra;
    return true;
}

bool CObjectList::AddWithTag(CRootObject* item, CRootObject* tag, int32_t value, int32_t extra)
{
    CObjectListEntry* entry = Append(item);
    entry->tag = tag;
    entry->value = value;
    entry->extra = extra;
    return true;
}

int32_t CObjectList::Count() const
{
    return count;
}

CObjectListEntry* CObjectList::FindSequence(int32_t number) const
{
    for (CObjectListEntry* entry = head; entry != nullptr; entry = entry->next) {
        if (entry->sequence == number)
            return entry;
    }
    return nullptr;
}

CRootObject* CObjectList::GetBySequence(int32_t number) const
{
    CObjectListEntry* entry = FindSequence(number);
    return entry != nullptr ? entry->item : nullptr;
}

CObjectListEntry* CObjectList::IterateNodes(bool first)
{
    // A null cursor normally means that the iteration has ended or not begun, and it stays null
    // until a call with true. Only resumeAtHead, set by Remove, lets a call with false go on from
    // the head.
    if (first || (cursor == nullptr && resumeAtHead))
        cursor = head;
    else if (cursor != nullptr)
        cursor = cursor->next;
    resumeAtHead = false;
    return cursor;
}

CRootObject* CObjectList::Iterate(bool first)
{
    CObjectListEntry* entry = IterateNodes(first);
    return entry != nullptr ? entry->item : nullptr;
}

void CObjectList::DeleteEntry(CObjectListEntry* entry)
{
    delete entry->item;
    delete entry->tag;
    delete entry;
}

void CObjectList::Clear()
{
    CObjectListEntry* entry = head;
    while (entry != nullptr) {
        // The link must be read before the entry that holds it is freed.
        CObjectListEntry* next = entry->next;
        DeleteEntry(entry);
        entry = next;
    }
    head = tail = cursor = nullptr;
    count = 0;
    resumeAtHead = false;
}

int32_t CObjectList::AddLines(const CStringObject* source)
{
    if (source == nullptr || source->CStr() == nullptr)
        return count;
    std::string line;
    for (const char* p = source->CStr(); *p != '\0'; ++p) {
        // Only an LF completes a line, and empty lines are added too: "a\r\n\r\nb\n" yields three
        // items.
        if (*p == '\n') {
            auto* text = new CStringObject();
            text->Assign(line.c_str());   // a whole line, however long
            Add(text, 0, 0);
            line.clear();
        } else if (*p != '\r') {
            line.push_back(*p);
        }
    }
    return count;
}

int32_t CObjectList::AddMultiSelectFiles(const char* buffer, int32_t length)
{
    if (buffer == nullptr || length <= 0)
        return count;
    std::string firstEntry;
    std::string folder;
    std::string current;
    int entries = 0;
    bool previousWasNul = false;
    for (int32_t i = 0; i < length; ++i) {
        char c = buffer[i];
        if (c != '\0') {
            current.push_back(c);
            previousWasNul = false;
            continue;
        }
        // A second NUL in a row ends the buffer's list. A name that reaches the given length
        // without its NUL is not added.
        if (previousWasNul)
            break;
        previousWasNul = true;
        // The first entry is either the folder or the only file, which is known only once the scan
        // has ended, so it is kept both unchanged and as a folder prefix. "/home", "a.txt",
        // "b.txt" yields "/home/a.txt" and "/home/b.txt", while "/home/a.txt" alone is added as it
        // is.
        if (entries++ == 0) {
            firstEntry = current;
            folder = current;
            // Paths are native: the folder and the names join at '/'.
            if (folder.empty() || folder.back() != '/')
                folder.push_back('/');
        } else {
            std::string path = folder + current;
            if (path.size() > kMaxSelectedPath)
                path.resize(kMaxSelectedPath);
            Add(new CStringObject(path.c_str()), 0, 0);
        }
        current.clear();
    }
    // With only one entry that entry is the full path of the single chosen file.
    if (entries == 1)
        Add(new CStringObject(firstEntry.c_str()), 0, 0);
    return count;
}

bool CObjectList::ContainsNoCase(const CStringObject* source)
{
    if (source == nullptr || source->CStr() == nullptr)
        return false;
    for (CObjectListEntry* entry = IterateNodes(true); entry != nullptr;
         entry = IterateNodes(false)) {
        if (entry->item == nullptr)
            break;
        const char* text = TextOf(entry->item);
        if (text != nullptr && source->EqualsNoCase(text))
            return true;
    }
    return false;
}

bool CObjectList::AnyItemOccursIn(const CStringObject* source)
{
    if (source == nullptr || source->CStr() == nullptr)
        return false;
    std::string haystack(source->CStr());
    AsciiLowerInPlace(haystack);
    // The items are looked for inside the source, not the other way round: an item ".txt" is found
    // in "/Home/Report.TXT". An empty item text matches any source.
    for (CObjectListEntry* entry = IterateNodes(true); entry != nullptr;
         entry = IterateNodes(false)) {
        const char* text = TextOf(entry->item);
        if (text == nullptr)
            continue;
        std::string needle(text);
        AsciiLowerInPlace(needle);
        if (haystack.find(needle) != std::string::npos)
            return true;
    }
    return false;
}

void CObjectList::LowerInPlace(char* text) const
{
    if (text == nullptr)
        return;
    for (char* p = text; *p != '\0'; ++p) {
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p - 'A' + 'a');
    }
}

bool CObjectList::Remove(CRootObject* item)
{
    CObjectListEntry* entry = head;
    // Items are compared by address, not by content, and only the first entry holding the item is
    // removed. The item is deleted with it, so the caller's pointer is dangling after a true
    // result; after false the item is untouched.
    while (entry != nullptr && entry->item != item)
        entry = entry->next;
    if (entry == nullptr)
        return false;
    if (entry->previous != nullptr)
        entry->previous->next = entry->next;
    else
        head = entry->next;
    if (entry->next != nullptr)
        entry->next->previous = entry->previous;
    else
        tail = entry->previous;
    // The cursor never stays on the freed entry: it steps back, so that the next step of
    // an iteration yields the entry that followed the removed one.
    if (cursor == entry) {
        cursor = entry->previous;
        // With entries A, B, C and the cursor on B, removing B puts the cursor on A and the next
        // step yields C. Removing A under the cursor leaves no predecessor, so the flag makes the
        // next step yield B, the new head.
        resumeAtHead = cursor == nullptr;
    }
    DeleteEntry(entry);
    if (count > 0)
        --count;
    modified = true;
    return true;
}

bool CObjectList::IsModified() const
{
    return modified;
}

void CObjectList::SetModified(bool flag)
{
    modified = flag;
}

namespace {

// The outputs of the value and pair variants; nothing is written without an entry.
CRootObject* WithValue(const CObjectListEntry* entry, int32_t* value, int32_t* extra)
{
    if (entry == nullptr)
        return nullptr;
    if (value != nullptr)
        *value = entry->value;
    if (extra != nullptr)
        *extra = entry->extra;
    return entry->item;
}

CRootObject* WithPair(const CObjectListEntry* entry, int32_t* pair, int32_t* extra)
{
    if (entry == nullptr)
        return nullptr;
    // The caller's pointer must have room for two integers.
    if (pair != nullptr) {
        pair[0] = entry->pair[0];
        pair[1] = entry->pair[1];
    }
    if (extra != nullptr)
        *extra = entry->extra;
    return entry->item;
}

}  // namespace

CRootObject* CObjectList::GetBySequenceWithValue(int32_t number, int32_t* value,
                                                 int32_t* extra) const
{
    // A null result means either that no entry has the number or that its item is null; in the
    // second case the outputs are still written.
    return WithValue(FindSequence(number), value, extra);
}

CRootObject* CObjectList::GetBySequenceWithPair(int32_t number, int32_t* pair,
                                                int32_t* extra) const
{
    return WithPair(FindSequence(number), pair, extra);
}

CRootObject* CObjectList::IterateWithValue(bool first, int32_t* value, int32_t* extra)
{
    return WithValue(IterateNodes(first), value, extra);
}

CRootObject* CObjectList::IterateWithPair(bool first, int32_t* pair, int32_t* extra)
{
    return WithPair(IterateNodes(first), pair, extra);
}

int32_t CObjectList::ValueOf(const CStringObject* source) const
{
    if (source == nullptr)
        return -1;
    for (CObjectListEntry* entry = head; entry != nullptr; entry = entry->next) {
        const char* text = TextOf(entry->item);
        if (text != nullptr && source->EqualsText(text))
            return entry->value;
    }
    // A stored value of -1 cannot be told from a text that was not found.
    return -1;
}

void CObjectList::SetUserData(void* pointer, int32_t value)
{
    // The list only keeps this pointer and does not delete it, so its lifetime is the caller's
    // concern.
    userPointer = pointer;
    userValue = value;
}

void CObjectList::GetUserData(void** pointer, int32_t* value) const
{
    if (pointer != nullptr)
        *pointer = userPointer;
    if (value != nullptr)
        *value = userValue;
}

int32_t CObjectList::AddSplitUnique(const char* text, char separator, CObjectList* target,
                                    int32_t value)
{
    if (target == nullptr)
        return 0;
    if (text == nullptr)
        return target->Count();
    // The work is done on local objects and target; the list on which the method is called is not
    // touched.
    CStringObject whole(text);
    CObjectList* parts = whole.Split(separator);
    if (parts != nullptr) {
        for (CRootObject* item = parts->Iterate(true); item != nullptr;
             item = parts->Iterate(false)) {
            auto* part = static_cast<CStringObject*>(item);
            part->TrimLeft(true);
            // Each part is checked against target as filled so far, so repeats within the text are
            // dropped too: "a;b;A" split at ';' adds "a" and "b" to an empty target. An entry that
            // target already holds keeps its own value. A copy is added because parts deletes its
            // own strings below.
            if (part->Length() > 0 && !target->ContainsNoCase(part))
                target->Add(new CStringObject(*part), value, 0);
        }
        delete parts;
    }
    return target->Count();
}

bool CObjectList::AddToValue(const CStringObject* source, int32_t* delta)
{
    if (source == nullptr || delta == nullptr)
        return false;
    for (CObjectListEntry* entry = IterateNodes(true); entry != nullptr;
         entry = IterateNodes(false)) {
        if (entry->item == nullptr)
            break;
        const char* text = TextOf(entry->item);
        if (text != nullptr && source->EqualsNoCase(text)) {
            // The delta is both input and output: with a stored value of 5 and a delta of 3, both
            // become 8. A delta of 0 just reads the value. Only the first matching entry changes,
            // and without a match the delta is left alone.
            entry->value += *delta;
            *delta = entry->value;
            return true;
        }
    }
    return false;
}

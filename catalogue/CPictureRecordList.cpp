/*
 * Collects the folders and files of a walk as a linked chain of records and plays the folder
 * structure back to a visitor. Folder starts, file copies and folder ends are appended in walking
 * order, and that order alone expresses the nesting. One pointer, position, is the tail while the
 * list is filled and the cursor while it is read, so all appending must be done before the first
 * NextRecord or Replay. Clear frees the chain and makes the list ready to be filled again. Beside
 * the chain, the list keeps a side list of objects and various settings for its users.
 */
#include "catalogue/CPictureRecordList.h"

#include "core/CObjectDeleter.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

CPictureRecordList::CPictureRecordList(int32_t rasterSide, int32_t secondParameter)
    : rasterSide(rasterSide), secondParameter(secondParameter)
{
    GetLocalTime(&creationTime);
}

CPictureRecordList::~CPictureRecordList()
{
    Clear();
}

// Serves two kinds of copy. A record entering the list becomes a plain file with a null next and
// the caller's folder text, without path or extra text. A clone keeps kind, next and its own
// texts, but not the first reserved word of the find data.
PictureCopyRules CPictureRecordList::ListRules(const char* folderText, bool forClone) const
{
    const int32_t side = rasterSide > 0 ? rasterSide : 0;
    PictureCopyRules rules{};
    rules.pixelLimit = kPixelLimit;
    rules.rasterABytes = side * side * 2;
    rules.rasterBCBytes = side * side;
    rules.copyPath = forClone;
    rules.copyFolderText = forClone;
    rules.folderTextOverride = forClone ? nullptr : folderText;
    rules.copyExtraText = forClone;
    rules.keepKind = forClone;
    rules.keepNext = forClone;
    rules.firstReservedWord = !forClone;
    rules.copyListValue = true;
    rules.copyHolderValue = false;
    return rules;
}

// The list owns the record from here on and frees it in Clear. Position must be the last record,
// or null in an empty list.
void CPictureRecordList::Append(CPictureRecord* record)
{
    if (position)
        position->next = record;
    else
        head = record;
    position = record;
}

// Stores the path twice, as path and as folderText, because FreeBuffers frees the two separately.
// Null counts as an empty path.
bool CPictureRecordList::AddFolderStart(const char* folderPath, int32_t folderNumber)
{
    const char* text = folderPath ? folderPath : "";
    // The length with its terminator is kept in 16 bits: a longer path is cut to fit.
    const size_t length = std::min<size_t>(std::strlen(text), 0xFFFE);
    auto* record = new (std::nothrow) CPictureRecord;
    char* path = new (std::nothrow) char[length + 1];
    char* folderText = new (std::nothrow) char[length + 1];
    // All three allocations are tried before this test, so one failure releases the others.
    // Deleting a null pointer is harmless, and the chain has not been touched yet.
    if (!record || !path || !folderText) {
        delete record;
        delete[] path;
        delete[] folderText;
        return false;
    }
    std::memcpy(path, text, length);
    path[length] = 0;
    std::memcpy(folderText, text, length + 1);
    // For "/a/" this gives a pathLength of 4 but a folderTextLength of 3. At the longest length,
    // 65534, the sum is 65535 and just fits 16 bits.
    record->pathLength = uint16_t(length + 1);
    record->path = path;
    record->kind = CPictureRecord::kFolderStart;
    record->folderText = folderText;
    record->folderTextLength = int32_t(length);
    record->folderNumber = folderNumber;
    Append(record);
    // Counts folder starts only; AddFolderEnd leaves the counter alone.
    ++folderRecordCount;
    return true;
}

// The record carries nothing but its kind. Each end closes the latest open start, which is how
// Replay follows the depth.
bool CPictureRecordList::AddFolderEnd()
{
    auto* record = new (std::nothrow) CPictureRecord;
    if (!record)
        return false;
    record->kind = CPictureRecord::kFolderEnd;
    Append(record);
    return true;
}

// The caller keeps the source. Since the copy always gets the kind of a file, folder boundaries
// have to be added through AddFolderStart and AddFolderEnd. On failure neither chain nor counter
// changes.
bool CPictureRecordList::AddCopy(const CPictureRecord* source, const char* folderText)
{
    if (!source)
        return false;
    CPictureRecord* copy = CopyPictureRecord(*source, ListRules(folderText, false));
    if (!copy)
        return false;
    Append(copy);
    ++fileRecordCount;
    return true;
}

// Returns the record at the cursor and moves the cursor past it. With records A and B, the calls
// true, false, false give A, B and null, and further calls with false keep giving null. The
// records remain the property of the list.
CPictureRecord* CPictureRecordList::NextRecord(bool restart)
{
    CPictureRecord* record = restart && head ? head : position;
    if (record)
        position = record->next;
    return record;
}

// The clone belongs to the caller, who must free its buffers and delete it. Its next pointer still
// leads to the successor of the source, so it must not be used to free a chain.
CPictureRecord* CPictureRecordList::CloneRecord(const CPictureRecord* source)
{
    return source ? CopyPictureRecord(*source, ListRules(nullptr, true)) : nullptr;
}

// Releases the records, the side list and the two owned objects. Name, root folder, filter, user
// objects and flags keep their values.
void CPictureRecordList::Clear()
{
    for (CPictureRecord* record = head; record;) {
        // The successor must be read before the record is deleted.
        CPictureRecord* following = record->next;
        CPictureRecord::FreeBuffers(record);
        delete record;
        record = following;
    }
    delete sideList;   // deletes its items
    sideList = nullptr;
    head = nullptr;
    position = nullptr;
    fileRecordCount = 0;
    folderRecordCount = 0;
    sideCount = 0;
    // Opens the side list again, since AddPointer refuses items while this is 1.
    addLock = 0;
    delete ownedObjectA;
    ownedObjectA = nullptr;
    delete ownedObjectB;
    ownedObjectB = nullptr;
}

// The result lies in scratch, which the next call overwrites, so a caller who needs it longer must
// copy it. "/data/pics/" has length 11: end moves to 10, start stops at 6, and "pics" is returned.
const char* CPictureRecordList::LastFolderName(const char* folderPath)
{
    const char* text = folderPath ? folderPath : "";
    const size_t length = std::strlen(text);
    // Paths of up to three characters come back whole: "/a/" stays "/a/", while "/ab/" gives "ab".
    if (length < 4) {
        std::snprintf(scratch, sizeof scratch, "%s", text);
        return scratch;
    }
    // Backwards from the end: skip the first separator, stop at the second.
    size_t end = length;
    if (text[end - 1] == '/')
        --end;
    size_t start = end;
    while (start > 0 && text[start - 1] != '/')
        --start;
    // The name is not terminated where it ends inside the path, so the precision limits how much
    // is read.
    std::snprintf(scratch, sizeof scratch, "%.*s", int(end - start), text + start);
    return scratch;
}

// Reports folder boundaries only; file records are passed over. The count covers nested folders:
// start, start, end, start, end, end gives 2, as the outermost one is not counted. The walk uses
// the shared cursor, so the visitor must not call NextRecord meanwhile.
bool CPictureRecordList::Replay(CPictureTreeVisitor* visitor, int32_t* count)
{
    if (!visitor)
        return false;
    scratch[0] = 0;
    int32_t folders = 0;
    int32_t depth = 0;
    for (CPictureRecord* record = NextRecord(true); record; record = NextRecord(false)) {
        if (record->kind == CPictureRecord::kFolderStart) {
            if (depth == 0) {
                // An outermost folder is reported with its full path, a nested one with its last
                // name only.
                visitor->OnFolderStart(record->folderText, record->path, 0, 0, record->folderNumber, 0);
            } else {
                // This name lies in scratch and is overwritten at the next nested folder, so a
                // visitor must copy it to keep it.
                visitor->OnFolderStart(record->folderText, LastFolderName(record->path), 0, 0, record->folderNumber,
                                       0);
                ++folders;
            }
            ++depth;
        } else if (record->kind == CPictureRecord::kFolderEnd) {
            visitor->OnFolderEnd();
            // A surplus folder end still reaches the visitor, but the depth stays at 0 and the
            // next start counts as outermost.
            if (depth > 0)
                --depth;
        }
    }
    if (count)
        *count = folders;
    return true;
}

// Walks with its own pointer, so the shared cursor does not move. The first match wins, without
// regard to case. Folder records have an empty file name and can match only an empty search text.
CPictureRecord* CPictureRecordList::FindByName(const char* fileName)
{
    if (!fileName)
        return nullptr;
    for (CPictureRecord* record = head; record; record = record->next)
        if (strcasecmp(record->findData.cFileName, fileName) == 0)
            return record;
    return nullptr;
}

// The side list is created on the first call and deletes its items when it is deleted itself.
// While addLock is 1 the item is not touched and stays with the caller.
bool CPictureRecordList::AddPointer(CRootObject* item)
{
    if (addLock == 1)
        return false;
    if (!sideList)
        sideList = new CPtrList(true, new CObjectDeleter);
    const bool added = sideList->Add(item);
    if (added)
        ++sideCount;
    return added;
}

CRootObject* CPictureRecordList::PointerAt(int32_t index)
{
    return sideList ? static_cast<CRootObject*>(sideList->GetAt(index)) : nullptr;
}

// Null before the first AddPointer and again after Clear. The list remains the owner.
CPtrList* CPictureRecordList::GetPointerList()
{
    return sideList;
}

int32_t CPictureRecordList::PointerCount()
{
    return sideList ? sideList->Count() : 0;
}

int32_t CPictureRecordList::GetFileRecordCount() { return fileRecordCount; }
int32_t CPictureRecordList::GetFolderRecordCount() { return folderRecordCount; }
void CPictureRecordList::SetName(const char* text) { std::snprintf(name, sizeof name, "%s", text ? text : ""); }
const char* CPictureRecordList::GetName() { return name; }

// Either pointer may be null if that value is not wanted.
void CPictureRecordList::GetParameters(int32_t* side, int32_t* second)
{
    if (side)
        *side = rasterSide;
    if (second)
        *second = secondParameter;
}

void CPictureRecordList::SetFilter(CFileTypeRegistry* registry) { filter = registry; }
CFileTypeRegistry* CPictureRecordList::GetFilter() { return filter; }

void CPictureRecordList::GetCreationTime(SYSTEMTIME* time)
{
    if (time)
        *time = creationTime;
}

void CPictureRecordList::SetCreationTime(const SYSTEMTIME* time)
{
    if (time)
        creationTime = *time;
}

// Only the pointer is stored, and a replaced folder is not deleted here. The flag is set even for
// null, which is why IsRootFolderSet tests the pointer too.
void CPictureRecordList::SetRootFolder(CStringObject* folder)
{
    rootFolder = folder;
    rootFolderSet = 1;
}

// Gives an empty string instead of null when there is no folder or it has no characters.
const char* CPictureRecordList::GetRootFolderText() const
{
    return rootFolder && rootFolder->CStr() ? rootFolder->CStr() : "";
}

bool CPictureRecordList::IsRootFolderSet() { return rootFolderSet != 0 && rootFolder; }
void CPictureRecordList::SetUserObject1(void* object) { userObject1 = object; }
void* CPictureRecordList::GetUserObject1() { return userObject1; }
void CPictureRecordList::SetUserObject2(void* object) { userObject2 = object; }
void* CPictureRecordList::GetUserObject2() { return userObject2; }

void CPictureRecordList::SetSecondText(const char* text)
{
    std::snprintf(secondText, sizeof secondText, "%s", text ? text : "");
}

const char* CPictureRecordList::GetSecondText() { return secondText; }
void CPictureRecordList::SetFlagA(uint8_t flag) { flagA = flag; }
uint8_t CPictureRecordList::GetFlagA() { return flagA; }

// Takes over the object and deletes the previous one; null just drops it. The comparison keeps an
// object alive when it is set a second time.
void CPictureRecordList::SetOwnedObjectA(CStringObject* object)
{
    if (object != ownedObjectA)
        delete ownedObjectA;
    ownedObjectA = object;
}

// Unlike GetRootFolderText this returns null when no object is set, so callers must test for it.
const char* CPictureRecordList::GetOwnedObjectAText() { return ownedObjectA ? ownedObjectA->CStr() : nullptr; }
// This pointer and the two after it are only stored; Clear does not delete them.
void CPictureRecordList::SetObjectC(void* object) { objectC = object; }
void* CPictureRecordList::GetObjectC() { return objectC; }
void CPictureRecordList::SetObjectD(void* object) { objectD = object; }
void* CPictureRecordList::GetObjectD() { return objectD; }
void CPictureRecordList::SetObjectE(void* object) { objectE = object; }
void* CPictureRecordList::GetObjectE() { return objectE; }

// Ownership works as in SetOwnedObjectA: Clear deletes the object, and setting the same one again
// keeps it.
void CPictureRecordList::SetOwnedObjectB(CRootObject* object)
{
    if (object != ownedObjectB)
        delete ownedObjectB;
    ownedObjectB = object;
}

CRootObject* CPictureRecordList::GetOwnedObjectB() { return ownedObjectB; }
void CPictureRecordList::SetFlagB(uint8_t flag) { flagB = flag; }
uint8_t CPictureRecordList::GetFlagB() { return flagB; }

/*
 * Reads and changes the marks held in image records and turns the marked ones into a context menu.
 * ShowContextMenu collects the marked records with CopyMarked, BuildItems chooses the entries by
 * how many there are and by the list's tag, and ShowMenuFor adds the common entries, tracks the
 * menu and reports the command. Carrying out the command is left to the caller. Lists of marked
 * records share the records with the grid's list, so they must not be used once those records are
 * deleted.
 */
#include "views/browse/grid/CImageListSelection.h"

#include "ui/host/CAppHost.h"
#include "core/CPointerArray.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CImageRecord.h"
#include "ui/CPopupMenu.h"
#include "ui/UControlHelpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr size_t kCaptionCut = 120;   // captions with a name or a count are cut here

CImageRecord* RecordAt(CPtrList* list, int32_t index) { return static_cast<CImageRecord*>(list->GetAt(index)); }

void PrepareIndex(CPtrList* list)
{
    list->SetIndexed(true);
    list->BuildIndex();
}

// The language text used as a printf format with one argument. The texts are the program's
// own; only %s and %d are expected, so the argument goes through the one conversion.
void FormatText(char* out, size_t size, int32_t textId, const char* name, int32_t number)
{
    // Only the first matching conversion is replaced: with number 3, "Export %d" becomes "Export
    // 3". A name is used only if the text has %s; a text with neither conversion stays as it is.
    std::string format = ui::LanguageText(textId);
    const size_t s = format.find("%s");
    const size_t d = format.find("%d");
    std::string text;
    if (s != std::string::npos && name)
        text = format.substr(0, s) + name + format.substr(s + 2);
    else if (d != std::string::npos)
        text = format.substr(0, d) + std::to_string(number) + format.substr(d + 2);
    else
        text = format;
    if (text.size() > kCaptionCut) text.resize(kCaptionCut);
    // The finished text goes through "%s", so a percent sign in a file name is not taken for a
    // conversion.
    std::snprintf(out, size, "%s", text.c_str());
}

}  // namespace

CImageListSelection::~CImageListSelection() { delete currentMarked; }

void CImageListSelection::SetCurrentMarked(CPtrList* list)
{
    // Setting the list that is already held must not delete it, or the member would point at freed
    // memory.
    if (list != currentMarked) delete currentMarked;
    currentMarked = list;
}

// The target is not emptied first, so the returned count includes whatever it held before. With a
// null source or target the result is 0.
int32_t CImageListSelection::CopyMarked(CPtrList* source, CPtrList* target)
{
    if (!source || !target) return 0;
    PrepareIndex(source);
    const int32_t n = source->Count();
    for (int32_t i = 0; i < n; ++i) {
        CImageRecord* record = RecordAt(source, i);
        if (record && record->marked != 0) target->Add(record);
    }
    // Indexed again because records were added since any earlier index; callers then read the
    // target by position.
    PrepareIndex(target);
    return target->Count();
}

int32_t* CImageListSelection::MarkOf(CPtrList* list, int32_t index)
{
    CImageRecord* record = RecordAt(list, index);
    return record ? &record->marked : nullptr;
}

// The returned object refers to the caller's pointer variable itself, so that variable must
// outlive it. A grid passes its member; the functions here pass their parameter and finish with
// the object before they return.
CGridSelection CImageListSelection::MarksOf(CPtrList* const& list)
{
    // The grid's list member is read at each call: a new list installed later is the one marked.
    return CGridSelection([&list] { return list ? list->Count() : 0; },
                          [&list](int32_t index) { return MarkOf(list, index); });
}

int32_t CImageListSelection::MarkAll(CPtrList* list, int32_t flag)
{
    if (!list) return 0;
    PrepareIndex(list);
    // Only the low byte decides: 0x100 unmarks, 1 marks.
    MarksOf(list).MarkAll((flag & 0xFF) != 0);
    return list->Count();
}

int32_t CImageListSelection::MarkRange(CPtrList* list, int32_t clickedIndex)
{
    if (!list) return 0;
    const int32_t n = list->Count();
    // An empty list or a click beside the cells changes nothing and still returns the count, so 0
    // for a filled list means that no anchor was found.
    if (n == 0 || clickedIndex < 0) return n;
    return MarksOf(list).ExtendTo(clickedIndex, CGridSelection::Anchor::kFirst, false) ? n : 0;
}

void CImageListSelection::MarkClicked(CPtrList* list, int32_t hit, bool toggle, bool control)
{
    MarkClicked(MarksOf(list), hit, toggle, control);
}

void CImageListSelection::MarkClicked(CGridSelection marks, int32_t hit, bool toggle, bool control)
{
    if (toggle)
        marks.Click(hit, control);
    else
        marks.Mark(hit);
}

int32_t CImageListSelection::CountMarked(CPtrList* list)
{
    if (!list) return 0;
    int32_t count = 0;
    // Passing true starts the pass and false continues it. A null item ends the loop, and only a
    // mark of exactly 1 is counted, whereas CopyMarked takes any value but 0.
    for (void* item = list->Iterate(true); item; item = list->Iterate(false))
        if (static_cast<CImageRecord*>(item)->marked == 1) ++count;
    return count;
}

// Fills the array from the front and returns how many entries were used; with nothing marked that
// is 0. Entries beyond the capacity are dropped. One marked record gives at most 15 entries,
// several give at most 11, so the 20 that ShowMenuFor provides are enough.
int32_t CImageListSelection::BuildItems(CPtrList* marked, int32_t listTag, bool offerHueSearch, MenuItem* items,
                                        int32_t capacity)
{
    int32_t count = 0;
    auto add = [&](int32_t id, int32_t textId, const char* name = nullptr, int32_t number = 0) {
        if (count >= capacity) return;
        items[count].id = id;
        FormatText(items[count].caption, sizeof items[count].caption, textId, name, number);
        ++count;
    };
    // For captions that are ready as they are: no conversion is replaced and the cut at 120 does
    // not apply.
    auto addText = [&](int32_t id, const char* text) {
        if (count >= capacity) return;
        items[count].id = id;
        std::snprintf(items[count].caption, sizeof items[count].caption, "%s", text);
        ++count;
    };
    const int32_t n = marked ? marked->Count() : 0;
    const std::string metadata = std::string(ui::LanguageText(1036)) + "...";
    if (n == 1) {
        const char* path = RecordAt(marked, 0)->filename;
        // The later of the two separators counts, so "D:\in/cat.jpg" is shown as "cat.jpg"; a path
        // without either is used whole.
        const char* slash = std::max(std::strrchr(path, '\\'), std::strrchr(path, '/'));
        const char* name = slash ? slash + 1 : path;
        add(1400, 277, name);
        add(1403, 1001, name);
        // The tag selects between two entries: 1 offers removal from the list, 0 offers 1415
        // further down, other values offer neither.
        if (listTag == 1) add(1401, 164, name);
        add(1422, 1128);
        addText(1408, metadata.c_str());
        add(1424, 1290);
        add(1412, 1064);
        if (listTag == 0) add(1415, 1072);
        add(1418, 1075);
        add(1419, 1077);
        add(1420, 1084);
        add(1421, 1085);
        if (offerHueSearch) add(1423, 1148);
        addText(1416, "-");
        add(1413, 1066);
        add(1414, 1067);
    } else if (n > 1) {
        add(1403, 1002, nullptr, n);
        addText(1408, metadata.c_str());
        add(1424, 1291);
        add(1412, 1064);
        if (listTag == 0) add(1415, 1073);
        add(1418, 1076);
        add(1419, 1077);
        add(1421, 1085);
        addText(1416, "-");
        add(1413, 1066);
        add(1414, 1067);
        if (listTag == 1) add(1402, 167, nullptr, n);
    }
    return count;
}

// The caller owns the returned list, even when the menu was dismissed or could not be created. A
// null list gives an empty result and counts as tag 0.
CPtrList* CImageListSelection::ShowContextMenu(CApplicationBase* application, HWND owner, POINT position,
                                               CPtrList* list, int32_t* chosen, CPointerArray* exclusions)
{
    auto* marked = new CPtrList(false);
    CopyMarked(list, marked);
    ShowMenuFor(application, owner, position, marked, list ? list->GetUserValue() : 0, chosen, exclusions);
    return marked;
}

void CImageListSelection::ShowMenuFor(CApplicationBase* application, HWND owner, POINT position, CPtrList* marked,
                                      int32_t listTag, int32_t* chosen, CPointerArray* exclusions)
{
    // Owned from the first statement on, so the array is freed on the early return as well.
    std::unique_ptr<CPointerArray> excluded(exclusions);
    // Set before the menu is created, so a failure reads like a dismissed menu.
    if (chosen) *chosen = 0;
    CPopupMenu menu(owner, false);
    if (!menu.Create()) return;

    // Without an exclusion array the entry is offered.
    const bool offerHueSearch = !excluded || !excluded->Contains(reinterpret_cast<void*>(intptr_t{1423}));
    MenuItem items[20];
    const int32_t count = BuildItems(marked, listTag, offerHueSearch, items, 20);
    for (int32_t i = 0; i < count; ++i) {
        CStringObject caption(items[i].caption);
        menu.AddItem(items[i].id, &caption, false, false, false);
    }
    CStringObject separator("-");
    // From here on the entries do not depend on the marks, so a grid with nothing marked still
    // gets a menu.
    menu.AddItem(1440, &separator, false, false, false);
    CAppHost* host = CAppHost::From(application);
    if (host) host->AddStandardMenuItems(&menu, 1405, 1406, 1407);
    menu.AddItem(1410, &separator, false, false, false);
    CStringObject close(ui::LanguageText(26));
    menu.AddItem(1411, &close, false, false, false);
    const int32_t command = menu.Track(position.x, position.y);
    // A negative result is reported as 0, the same as no choice. The closing entry comes back as
    // 1411, which Command does not list.
    if (chosen) *chosen = std::max(command, 0);
}

/*
 * Owns the file-type registry and the category store, and keeps two tables that other code reads
 * by index: the drives and the categories of the last menu. ScanDrives rebuilds the drive table,
 * and the name and entry getters read it. BuildCategoryMenu adds entries to a caller's menu and
 * notes each category's id in step with its command, so that GetMenuEntry can turn a chosen
 * command back into a category. Both tables are overwritten in place without a lock.
 */
#include "app/CAppServices.h"

#include "core/BusCodes.h"
#include "ui/host/CAppHost.h"

#include "core/AsciiText.h"
#include "core/ApplicationGlobals.h"
#include "core/CBoundedCounter.h"
#include "core/CControler.h"
#include "core/CPtrList.h"
#include "core/CStringObject.h"
#include "imaging/CFileTypeRegistry.h"
#include "patterns/CCategoryDatabase.h"
#include "patterns/CCategorySample.h"
#include "ui/CApplicationBase.h"
#include "ui/CPopupMenu.h"
#include "ui/UControlHelpers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <memory>

CAppServices::CAppServices(CApplicationBase* application, CStringObject* rawPluginVersionText, int32_t readXmpSidecar)
    : application(application), readXmpSidecar(readXmpSidecar)
{
    counter = std::make_unique<CBoundedCounter>(0);
    counter->SetLower(0);
    counter->SetUpper(100);
    // The attributes are fetched before the registry is made, so they can be handed to it straight
    // afterwards; without them the registry is given null.
    if (application && application->GetSecurityAttributes())
        securityAttributes = application->GetSecurityAttributes()->GetNullDaclAttributes();
    registry = new CFileTypeRegistry(application ? application->GetProgramFolder() : "", rawPluginVersionText,
                                     readXmpSidecar);
    registry->SetSecurityAttributes(securityAttributes);
    // The single store of the pattern classifier, "category.db" in the user's private data
    // folder: it holds samples cut from the user's photos.
    if (CAppHost* host = CAppHost::From(application))
        categoryDatabase = new CCategoryDatabase(new CStringObject(host->GetUserDataFolder()));
}

CAppServices::~CAppServices()
{
    delete categoryDatabase;
    delete registry;
}

bool CAppServices::HandleMessage(int32_t, BusWord, BusWord, BusWord) { return false; }
CCategoryDatabase* CAppServices::GetCategoryDatabase() { return categoryDatabase; }
void* CAppServices::GetUnsetMember() { return reserved; }
bool CAppServices::IsReady() { return true; }
bool CAppServices::IsCounterOne() const { return counter->Get() == 1; }
int32_t CAppServices::GetDriveCount() { return driveCount; }
DriveEntry* CAppServices::GetDriveEntry(int32_t index) { return &drives[index]; }

// Upper and lower case letters match alike. The pointer leads into the drive table, so its text
// changes with the next SetDriveName for that drive or the next ScanDrives.
const char* CAppServices::GetDriveName(char letter)
{
    // The cast matters because toupper is undefined for a negative char.
    const int wanted = std::toupper(static_cast<unsigned char>(letter));
    for (int32_t i = 0; i < driveCount; ++i)
        if (std::toupper(static_cast<unsigned char>(drives[i].letter)) == wanted)
            return drives[i].volumeName;
    return kNoName;
}

bool CAppServices::SetDriveName(char letter, CStringObject* text)
{
    // Ownership is taken before the first return, so the text is freed on every path.
    std::unique_ptr<CStringObject> owned(text);
    if (!text)
        return false;
    const int wanted = std::toupper(static_cast<unsigned char>(letter));
    for (int32_t i = 0; i < driveCount; ++i) {
        if (std::toupper(static_cast<unsigned char>(drives[i].letter)) == wanted) {
            ascii::CopyBounded(drives[i].volumeName, text->CStr(), sizeof(drives[i].volumeName) - 1);
            break;
        }
    }
    // A letter that is not in the table is also answered with true. Only the table's copy of the
    // name changes, not the volume's label.
    return true;
}

int32_t CAppServices::ForwardToFileTypeRegistry(const char* fileName)
{
    return registry ? registry->TypeForFileName(fileName) : 0;
}

void CAppServices::ScanDrives()
{
    driveCount = 0;
    driveMask = GetLogicalDrives();
    // Bit 2 is C:, so A: and B: are passed over. Entries are packed: with only C: and E: present,
    // E: is drives[1], so an index can't be worked out from the letter.
    for (int bit = 2; bit < 26 && driveCount < kDriveSlots; ++bit) {
        if (!(driveMask & (1u << bit)))
            continue;
        const char letter = char('A' + bit);
        char root[4];
        std::snprintf(root, sizeof root, "%c:\\", letter);
        DriveEntry& entry = drives[driveCount];
        // Clears what an earlier scan left in the slot, so that sizes stay 0 when the queries
        // below fail.
        entry = DriveEntry{};
        const bool known = GetVolumeInformationA(root, entry.volumeName, sizeof entry.volumeName, nullptr, nullptr,
                                                 nullptr, nullptr, 0);
        if (known) {
            ULARGE_INTEGER forCaller{}, total{}, totalFree{};
            if (GetDiskFreeSpaceExA(root, &forCaller, &total, &totalFree)) {
                entry.totalBytes = total.QuadPart;
                // This is the space open to the calling user, which can be less than the volume's
                // total free space.
                entry.freeBytes = forCaller.QuadPart;
            }
        } else {
            // A drive that gives no volume information still gets an entry, with its letter and
            // type but an empty name.
            entry.volumeName[0] = '\0';
        }
        entry.hasVolumeInformation = known ? 1 : 0;
        entry.letter = letter;
        entry.driveType = int32_t(GetDriveTypeA(root));
        ++driveCount;
    }
}

int32_t CAppServices::BuildCategoryMenu(CPopupMenu* menu, int32_t headerId, int32_t firstId)
{
    {
        // Listeners answer by raising this counter. The test comes before the table is cleared, so
        // a refused call leaves the previous menu's ids readable.
        CBoundedCounter busy(0);
        bus::Send<bus::kCategoriesBusyQuery>(0, 0, &busy);
        if (busy.Get() != 0)
            return 0;
    }
    // Cleared ahead of the remaining returns, so GetMenuEntry can't give an id from an older menu
    // after a build that added nothing.
    std::fill(std::begin(categoryMenu), std::end(categoryMenu), 0);
    categoryMenuCount = 0;
    if (!categoryDatabase)
        return 0;
    // A null menu is allowed: the caller then gets just the count, with the id table emptied.
    const int32_t total = categoryDatabase->CountCategories();
    if (total <= 0 || !menu)
        return total;
    char suffix[128];
    std::snprintf(suffix, sizeof suffix, "(%s)", ui::LanguageText(422));
    CStringObject header(ui::LanguageText(402));
    menu->AddItem(headerId, &header, true, true, false);
    std::unique_ptr<CPtrList> list(categoryDatabase->ListCategories());
    if (!list)
        return total;
    // Position within the current column. The header and 18 entries fill the first column; at the
    // 19th entry column is 18, so a break is added, the value passes the limit and restarts at 0.
    // The next break therefore comes 19 entries later, at the 38th.
    int32_t column = 0;
    void* item = list->Iterate(true);
    for (int32_t i = 0; i < total && categoryMenuCount < kCategoryMenuSlots; ++i, item = list->Iterate(false)) {
        const auto* category = static_cast<const CategoryRecord*>(item);
        // An inactive category uses up neither a command nor a slot, so commands stay consecutive
        // and command minus firstId is the slot.
        if (!category || !category->active)
            continue;
        const int32_t command = firstId + categoryMenuCount;
        categoryMenu[categoryMenuCount] = category->identifier;
        const bool locked = category->locked == 1;
        // snprintf cuts a longer text to fit, ending included.
        char text[CPopupMenu::kMaxText + 1];
        if (locked)
            std::snprintf(text, sizeof text, "%s %s", category->name, suffix);
        else
            std::snprintf(text, sizeof text, "%s", category->name);
        CStringObject entry(text);
        menu->AddItem(command, &entry, false, locked, false);
        if (column == kColumnLength) {
            // Added by command, the break lands in front of the entry that carries its id.
            menu->AddItem(command, &header, true, true, false);
        }
        ++categoryMenuCount;
        if (++column > kColumnLength)
            column = 0;
    }
    return total;
}

int32_t CAppServices::GetMenuEntry(int32_t index)
{
    return index >= 0 && index < kCategoryMenuSlots ? categoryMenu[index] : 0;
}

bool CAppServices::AddStandardMenuItems(CPopupMenu* menu, int32_t a, int32_t b, int32_t c)
{
    if (!menu)
        return false;
    // The separator takes the command c + 1, so the caller must not give that number to another
    // entry.
    const struct {
        int32_t id;
        const char* text;
    } entries[] = {{a, ui::LanguageText(708)}, {b, ui::LanguageText(709)}, {c, ui::LanguageText(711)}, {c + 1, "-"}};
    for (const auto& entry : entries) {
        CStringObject text(entry.text);
        menu->AddItem(entry.id, &text, false, false, false);
    }
    return true;
}

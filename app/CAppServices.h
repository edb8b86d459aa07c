// The services object of the application: the file-type registry with its import plug-ins, the
// pattern store (category database), the table of the machine's drives, the category menu and
// the standard entries of the images' context menu. Views,
// dialogs and workers reach the registry through GetFileTypeRegistry; the registry pointer is
// set once at construction and only read afterwards, so workers may use it without a lock.
//
// A "drive" is a mount point of the platform layer (C: to Z:); the table stays empty until
// ScanDrives runs, which the application does once at start.
#pragma once

#include "core/CRootObject.h"
#include "platform/Windows.h"

#include <cstdint>
#include <memory>

class CApplicationBase;
class CBoundedCounter;
class CCategoryDatabase;
class CFileTypeRegistry;
class CPopupMenu;
class CStringObject;

struct DriveEntry {
    uint8_t hasVolumeInformation;
    char volumeName[512];
    char letter;
    int32_t driveType;
    uint64_t totalBytes;
    uint64_t freeBytes;
};

class CAppServices : public CRootObject
{
public:
    static constexpr int32_t kDriveSlots = 24;
    static constexpr int32_t kCategoryMenuSlots = 512;
    static constexpr const char* kNoName = "no name available.";
    static constexpr int32_t kColumnLength = 18;   // entries per column after the first

    // `application` gives the program folder, the security attributes and the text object
    // into which the registry writes the camera-raw plug-in's version (may be null).
    CAppServices(CApplicationBase* application, CStringObject* rawPluginVersionText, int32_t readXmpSidecar);
    CAppServices(const CAppServices&) = delete;
    CAppServices& operator=(const CAppServices&) = delete;
    ~CAppServices() override;

    // A listener that takes no message.
    bool HandleMessage(int32_t code, BusWord word1, BusWord word2, BusWord word3) override;

    // The pattern store in the user's data folder; null only without an application host.
    virtual CCategoryDatabase* GetCategoryDatabase();
    // The services' reserved slot, which nothing fills: always null.
    virtual void* GetUnsetMember();
    // The services are whole once constructed: always true.
    virtual bool IsReady();
    virtual const char* GetDriveName(char letter);
    // Takes the text over; false only for a null text.
    virtual bool SetDriveName(char letter, CStringObject* text);
    virtual int32_t GetDriveCount();
    // No range check: the caller keeps the index below GetDriveCount.
    virtual DriveEntry* GetDriveEntry(int32_t index);
    virtual int32_t ForwardToFileTypeRegistry(const char* fileName);
    // Fills the menu with the activated categories of the pattern store: a greyed header (text
    // 402) under `headerId`, then one entry per category under firstId, firstId + 1, ...,
    // locked ones greyed with "(Locked)", a new column before the 19th, 38th, ... entry, at most
    // kCategoryMenuSlots entries. Nothing is built while a listener of bus::kCategoriesBusyQuery reports
    // the categories busy (0 then) or without a store (0); otherwise the number of categories
    // in the store, listed or not.
    virtual int32_t BuildCategoryMenu(CPopupMenu* menu, int32_t headerId, int32_t firstId);
    // The category id of the last built menu's entry `index` (its command minus firstId); 0
    // for a row the last menu did not fill.
    virtual int32_t GetMenuEntry(int32_t index);
    // Entries 708, 709 and 711 under the three commands and a separator under c + 1.
    virtual bool AddStandardMenuItems(CPopupMenu* menu, int32_t a, int32_t b, int32_t c);

    CFileTypeRegistry* GetFileTypeRegistry() { return registry; }
    void ScanDrives();
    // True when the services' counter (0 at construction, bounds 0 and 100) holds 1.
    bool IsCounterOne() const;

private:
    uint32_t driveMask = 0;
    int32_t driveCount = 0;
    DriveEntry drives[kDriveSlots] = {};
    CFileTypeRegistry* registry = nullptr;
    CApplicationBase* application;
    CCategoryDatabase* categoryDatabase = nullptr;
    int32_t categoryMenu[kCategoryMenuSlots] = {};
    int32_t categoryMenuCount = 0;
    SECURITY_ATTRIBUTES* securityAttributes = nullptr;
    void* reserved = nullptr;
    std::unique_ptr<CBoundedCounter> counter;
    int32_t readXmpSidecar;
};

// The catalogue's maintenance jobs of the settings dialog: the backup into a dated folder below
// the database folder and the optimisation (reindex, analyze, page size 8192, vacuum).
//
// The backup first checks the open catalogue ("PRAGMA integrity_check(1);"); a damaged or
// unopenable catalogue is not copied. It then copies every SQLite database file of the folder
// (the catalogue and its neighbours such as "virtualfolder.db") with SQLite's online backup
// inside one read transaction, so each copy is one consistent state of its file even while
// other threads write, and a file copied plainly from a live database could be torn. A copy is
// written beside its target and renamed into place only when complete.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

class CInt64Range;
class CMainCatalog;

class CCatalogueBackup
{
public:
    static constexpr int32_t kFailed = -1;
    static constexpr int32_t kDamaged = -2;            // the integrity check found errors
    static constexpr int32_t kSavedAfterUnfinished = 1; // saved; the last backup had not finished

    // "<folder>/backup/YYYY-MM-DD HH-MM" for the local time `now`.
    static std::string BackupFolder(const std::string& databaseFolder, const std::tm& now);

    // 0 when every database file was copied into BackupFolder(now) (kSavedAfterUnfinished
    // when leftovers of an earlier, unfinished backup were found and removed on the way),
    // kDamaged when the integrity check failed, kFailed when a copy failed (nothing is left
    // half-written then). The progress counter (may be null)
    // counts 100 a file; `animate` (may be null) is set while the integrity check runs.
    // `otherStores` are database files the program keeps elsewhere (the patterns' and the
    // address history's); those that exist are copied too, each once.
    static int32_t Backup(CMainCatalog* catalogue, const std::string& databaseFolder, const std::tm& now,
                          CInt64Range* progress, std::atomic<bool>* animate,
                          const std::vector<std::string>& otherStores = {});

    // 0 on success, else the vacuum's SQLite result (1 when its connection did not open).
    static int32_t Optimise(CMainCatalog* catalogue);

    // Copies one database file with the online backup into `target` (replacing it); false on
    // any failure. progress (may be null) runs from `done` to `done` + 100.
    static bool CopyDatabase(const std::string& source, const std::string& target, CInt64Range* progress,
                             int64_t done);

    // Removes the ".part" files and their journals that killed backups left in the dated
    // folders below `databaseFolder`, and such a folder left empty; true when there were any.
    static bool RemoveUnfinished(const std::string& databaseFolder);

    // "" when "PRAGMA quick_check(1);" answers "ok" on the database file, otherwise what it
    // found first (or why the file could not be read). With `stop`, setting it ends the check
    // early: "" then, and `stopped` (when given) tells so.
    static std::string QuickCheck(const std::string& file, const std::atomic<bool>* stop = nullptr,
                                  bool* stopped = nullptr);
    // The catalogue copies of the dated backups below `databaseFolder`, newest first (unread).
    static std::vector<std::string> BackupCopies(const std::string& databaseFolder);
    // The catalogue copy of the newest dated backup below `databaseFolder` that passes
    // QuickCheck; "" when there is none.
    static std::string NewestSoundBackup(const std::string& databaseFolder);
    // Puts a copy of `backupFile` in the place of the catalogue in `databaseFolder`. The file
    // that was there (with its write-ahead log) is kept beside it under a new name, returned
    // in `keptAs`. False, with the catalogue as it was, when the copy could not be made.
    static bool RestoreBackup(const std::string& backupFile, const std::string& databaseFolder, std::string* keptAs);
};

/*
 * Copies the catalogue and other SQLite stores into a dated folder, checks copies, puts one back
 * in place of a damaged catalogue, and compacts the catalogue in use. Backup and RestoreBackup
 * both go through CopyDatabase, which writes under a temporary name and renames at the end, so a
 * copy under its final name is complete. Leftovers of an interrupted run are cleared by
 * RemoveUnfinished when the next Backup starts. For recovery, NewestSoundBackup picks the file and
 * RestoreBackup swaps it in.
 */
#include "app/CCatalogueBackup.h"

#include "catalogue/CMainCatalog.h"
#include "catalogue/CScopedConnection.h"
#include "core/CInt64Range.h"
#include "platform/Kernel.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kPagesPerStep = 256;
constexpr int64_t kUnitsPerFile = 100;   // the progress of one file
constexpr char kPartSuffix[] = ".part";
constexpr fs::perms kOwnerFolder = fs::perms::owner_all;

// Closes the connection when the scope ends; closing null does nothing. Code that closes db
// earlier must set it to null, or it would be closed twice.
struct Handle {
    sqlite3* db = nullptr;
    ~Handle() { sqlite3_close(db); }
};

// Goes by content, since any file may be called ".db". A file shorter than 16 bytes is refused,
// which includes an empty one.
bool IsSqliteFile(const fs::path& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char magic[16] = {};
    const size_t got = std::fread(magic, 1, sizeof magic, file);
    std::fclose(file);
    return got == sizeof magic && std::string(magic, 15) == "SQLite format 3";
}

// The folder and every missing level below `base` made the owner's alone.
bool MakeOwnerFolder(const fs::path& base, const fs::path& folder)
{
    // The error is not looked at, because the folder test after it decides: a folder that already
    // exists is fine.
    std::error_code error;
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder, error))
        return false;
    // Walks upwards by path length, so folder must lie below base. With "/d" and "/d/backup/x" the
    // last two levels are narrowed and "/d" keeps its permissions.
    for (fs::path level = folder; level.string().size() > base.string().size(); level = level.parent_path())
        fs::permissions(level, kOwnerFolder, fs::perm_options::replace, error);
    return true;
}

// A new, empty file only the owner may read, for SQLite to write the copy into: a copy opened
// by SQLite itself would be made readable by everybody and only narrowed afterwards.
bool CreateOwnerOnlyFile(const std::string& path)
{
    // CREATE_NEW fails when the name exists, so the caller has to remove an old partial file
    // first.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_OWNER_ONLY, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The size test comes first because the unsigned subtraction would wrap for a text shorter
    // than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string CCatalogueBackup::BackupFolder(const std::string& databaseFolder, const std::tm& now)
{
    char name[64];
    // The zero padding and the order from year to minute make name order equal time order, which
    // BackupCopies relies on. Two backups within the same minute share a folder, and the later
    // copies replace those of the same name.
    std::snprintf(name, sizeof name, "%04d-%02d-%02d %02d-%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                  now.tm_hour, now.tm_min);
    return (fs::path(databaseFolder) / "backup" / name).string();
}

// `done` is the progress reached by the files before this one; progress may be null. A source that
// is being written to is waited for, up to ten seconds per lock.
bool CCatalogueBackup::CopyDatabase(const std::string& source, const std::string& target, CInt64Range* progress,
                                    int64_t done)
{
    Handle from;
    Handle to;
    if (sqlite3_open_v2(source.c_str(), &from.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(from.db, 10000);
    const std::string partial = target + kPartSuffix;
    std::error_code ignored;
    // Leftovers of an earlier attempt must go: the partial file would make the creation below
    // fail, and SQLite could take an old journal as belonging to the new file.
    fs::remove(partial, ignored);
    fs::remove(partial + "-journal", ignored);
    if (!CreateOwnerOnlyFile(partial) ||
        sqlite3_open_v2(partial.c_str(), &to.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        fs::remove(partial, ignored);
        return false;
    }
    // One read transaction over the whole copy: the copy is the state of its start, and writers
    // on other connections (write-ahead log) go on meanwhile.
    if (sqlite3_exec(from.db, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    sqlite3_backup* backup = sqlite3_backup_init(to.db, "main", from.db, "main");
    if (!backup) {
        sqlite3_exec(from.db, "ROLLBACK;", nullptr, nullptr, nullptr);
        return false;
    }
    int rc = SQLITE_OK;
    do {
        rc = sqlite3_backup_step(backup, kPagesPerStep);
        if (progress) {
            // The page count is 0 until a step has read the source, so the minimum of 1 avoids a
            // division by zero. Example: done = 100, 1000 pages and 744 remaining give 100 + 100 *
            // 256 / 1000 = 125.
            const int64_t total = std::max(sqlite3_backup_pagecount(backup), 1);
            progress->SetValue(done + kUnitsPerFile * (total - sqlite3_backup_remaining(backup)) / total);
        }
        // Busy and locked are passing states: the same step is tried again after 50 ms, with no
        // limit on the number of tries. Other errors end the loop.
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(50);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    // Finishing is needed after a failure too, as it frees the backup object, and it must come
    // before the target is closed. The rollback only ends the read transaction; the source was not
    // changed.
    const int finished = sqlite3_backup_finish(backup);
    sqlite3_exec(from.db, "ROLLBACK;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_DONE || finished != SQLITE_OK) {
        sqlite3_close(to.db);
        to.db = nullptr;
        fs::remove(partial, ignored);
        return false;
    }
    // A copy in rollback-journal mode stands alone as one file.
    sqlite3_exec(to.db, "PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr);
    // Closed before the rename, so that SQLite has finished with the file and its journal under
    // the old name.
    sqlite3_close(to.db);
    to.db = nullptr;
    std::error_code error;
    // Both names are in the same folder, so the rename is a single step that also replaces an
    // existing target.
    fs::rename(partial, target, error);
    if (error) {
        fs::remove(partial, ignored);
        return false;
    }
    return true;
}

// Returns 0 for a full backup, kSavedAfterUnfinished when remains of an earlier run were also
// cleared, and kDamaged or kFailed otherwise. It stops at the first file that can't be copied;
// files already copied stay in the dated folder.
int32_t CCatalogueBackup::Backup(CMainCatalog* catalogue, const std::string& databaseFolder, const std::tm& now,
                                 CInt64Range* progress, std::atomic<bool>* animate,
                                 const std::vector<std::string>& otherStores)
{
    if (!catalogue)
        return kFailed;
    if (animate)
        *animate = true;
    // Starts as an error, so a connection that does not open also ends in kDamaged, and nothing is
    // copied. The inner block gives the connection back before the copying starts.
    int check = SQLITE_ERROR;
    {
        CScopedConnection conn(catalogue);
        if (conn.IsOpen())
            check = catalogue->CheckIntegrity(conn.get());
    }
    if (animate)
        *animate = false;
    if (check != SQLITE_OK)
        return kDamaged;

    // The catalogue first, then its neighbours in name order.
    std::vector<fs::path> sources;
    const fs::path folder(databaseFolder);
    sources.push_back(folder / CMainCatalog::kFileName);
    std::vector<fs::path> others;
    std::error_code error;
    // Only the folder's own level is read, so the copies under "backup" are not backed up again.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const fs::path& path = entry.path();
        if (entry.is_regular_file(error) && path.extension() == ".db" && path.filename() != CMainCatalog::kFileName &&
            IsSqliteFile(path))
            others.push_back(path);
    }
    std::sort(others.begin(), others.end());
    sources.insert(sources.end(), others.begin(), others.end());
    for (const std::string& store : otherStores) {
        const fs::path path(store);
        if (!fs::is_regular_file(path, error) || !IsSqliteFile(path))
            continue;
        // The same file (the data folder may be the database folder) or one of the same name
        // is copied once.
        const bool listed = std::any_of(sources.begin(), sources.end(), [&](const fs::path& source) {
            return source.filename() == path.filename() || fs::equivalent(source, path, error);
        });
        if (!listed)
            sources.push_back(path);
    }
    // The catalogue was listed without a test, so it is tested here, before anything is created or
    // removed.
    if (!fs::exists(sources.front(), error))
        return kFailed;

    // This has to come before the copying, or it would delete the partial file of this very run.
    const bool unfinished = RemoveUnfinished(databaseFolder);
    const fs::path target(BackupFolder(databaseFolder, now));
    if (!MakeOwnerFolder(folder, target))
        return kFailed;

    if (progress) {
        progress->SetValue(0);
        // Every file counts for 100 units whatever its size: three files give a maximum of 300,
        // and the second one moves the value from 100 to 200.
        progress->SetMaximum(kUnitsPerFile * int64_t(sources.size()));
    }
    int64_t done = 0;
    for (const fs::path& source : sources) {
        if (!CopyDatabase(source.string(), (target / source.filename()).string(), progress, done))
            return kFailed;
        done += kUnitsPerFile;
    }
    return unfinished ? kSavedAfterUnfinished : 0;
}

// Returns whether anything was deleted. Without a "backup" folder the loop has nothing to visit
// and the answer is false.
bool CCatalogueBackup::RemoveUnfinished(const std::string& databaseFolder)
{
    bool found = false;
    std::error_code error;
    for (const auto& dated : fs::directory_iterator(fs::path(databaseFolder) / "backup", error)) {
        if (!dated.is_directory(error))
            continue;
        bool removed = false;
        for (const auto& entry : fs::directory_iterator(dated.path(), error)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file(error) && (EndsWith(name, kPartSuffix) || EndsWith(name, ".part-journal"))) {
                // The removal stands on the left of the `||` so that it runs for each file, even
                // after one has been removed.
                removed = fs::remove(entry.path(), error) || removed;
                std::fprintf(stderr, "tovix: removed %s, left by a backup that did not finish\n", entry.path().c_str());
            }
        }
        // Only a folder emptied by this clean-up is deleted; one with finished copies stays.
        if (removed && fs::is_empty(dated.path(), error))
            fs::remove(dated.path(), error);
        found = found || removed;
    }
    return found;
}

// An empty answer means sound, otherwise it is the reason. A check ended by `stop` also returns an
// empty text, so a caller that passes `stop` has to look at `stopped` before taking the file as
// sound.
std::string CCatalogueBackup::QuickCheck(const std::string& file, const std::atomic<bool>* stop, bool* stopped)
{
    if (stopped)
        *stopped = false;
    Handle db;
    if (sqlite3_open_v2(file.c_str(), &db.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return db.db ? sqlite3_errmsg(db.db) : "cannot open";
    sqlite3_busy_timeout(db.db, 5000);
    // The check is one long step of SQLite's, which only an interrupt from another thread ends;
    // the steps around it ask the flag themselves (an interrupt before the statement runs is lost).
    std::atomic<bool> finished{false};
    std::thread watcher;
    // Asks the flag after every instruction of SQLite's virtual machine; a non-zero answer ends
    // the statement with SQLITE_INTERRUPT.
    if (stop)
        sqlite3_progress_handler(
            db.db, 1, [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
            const_cast<std::atomic<bool>*>(stop));
    // The thread uses this function's locals and the open connection by reference, so it must be
    // joined before either goes away.
    if (stop)
        watcher = std::thread([&] {
            while (!finished && !stop->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!finished)
                sqlite3_interrupt(db.db);
        });
    std::string answer;
    char* message = nullptr;
    const int rc = sqlite3_exec(
        db.db, "PRAGMA quick_check(1);",
        [](void* out, int columns, char** values, char**) {
            // Keeps just the first value, which is "ok" for a sound file or else the first problem
            // found.
            if (columns > 0 && values[0] && static_cast<std::string*>(out)->empty())
                *static_cast<std::string*>(out) = values[0];
            return 0;
        },
        &answer, &message);
    // Set before the join: otherwise the watcher would go on waiting for `stop`, and the join with
    // it.
    finished = true;
    if (watcher.joinable())
        watcher.join();
    std::string reason;
    // An interrupt counts as stopped only when the flag is really set; any other failure gives
    // SQLite's message.
    if (rc == SQLITE_INTERRUPT && stop && stop->load()) {
        if (stopped)
            *stopped = true;
    } else if (rc != SQLITE_OK)
        reason = message ? message : sqlite3_errstr(rc);
    else if (answer != "ok")
        reason = answer.empty() ? "no answer" : answer;
    // SQLite allocated the message, so SQLite frees it, after reason has taken its copy. Null is
    // accepted.
    sqlite3_free(message);
    return reason;
}

std::vector<std::string> CCatalogueBackup::BackupCopies(const std::string& databaseFolder)
{
    std::vector<std::string> copies;
    std::error_code error;
    for (const auto& dated : fs::directory_iterator(fs::path(databaseFolder) / "backup", error)) {
        // Only the final name is looked for, so a folder with nothing but a partial catalogue is
        // left out.
        const fs::path copy = dated.path() / CMainCatalog::kFileName;
        if (dated.is_directory(error) && fs::is_regular_file(copy, error))
            copies.push_back(copy.string());
    }
    // The folders are named by their minute, year first: the last in name order is the newest.
    std::sort(copies.rbegin(), copies.rend());
    return copies;
}

// Checks from the newest copy backwards and stops at the first sound one, so older copies are read
// only when newer ones fail. An empty text means that there is none.
std::string CCatalogueBackup::NewestSoundBackup(const std::string& databaseFolder)
{
    for (const std::string& copy : BackupCopies(databaseFolder))
        if (QuickCheck(copy).empty())
            return copy;
    return {};
}

// The copy is made beside the catalogue before anything is moved, so a failure there leaves the
// catalogue as it was. The swap works on file names, so connections to the catalogue should be
// closed first: one still open would go on using the file that was set aside.
bool CCatalogueBackup::RestoreBackup(const std::string& backupFile, const std::string& databaseFolder,
                                     std::string* keptAs)
{
    const fs::path catalogue = fs::path(databaseFolder) / CMainCatalog::kFileName;
    const std::string restoring = catalogue.string() + ".restoring";
    if (!CopyDatabase(backupFile, restoring, nullptr, 0))
        return false;
    std::error_code error;
    std::string kept = catalogue.string() + ".damaged";
    // Earlier damaged files are kept: when ".damaged" is taken, ".damaged-2" is tried, then
    // ".damaged-3". The log's name is tested too, so that a log kept on its own is not
    // overwritten.
    for (int n = 2; fs::exists(kept, error) || fs::exists(kept + "-wal", error); ++n)
        kept = catalogue.string() + ".damaged-" + std::to_string(n);
    fs::rename(catalogue, kept, error);
    if (error) {
        fs::remove(restoring, error);
        return false;
    }
    // The write-ahead log belongs to the damaged file and goes with it; the shared-memory index
    // is rebuilt from the log.
    if (fs::exists(catalogue.string() + "-wal", error))
        fs::rename(catalogue.string() + "-wal", kept + "-wal", error);
    // An index left from the old file would not match the restored one.
    fs::remove(catalogue.string() + "-shm", error);
    fs::rename(restoring, catalogue, error);
    if (error) {
        // Undoes the first renames, so that the old catalogue and its log stand under their own
        // names again.
        fs::rename(kept, catalogue, error);
        if (fs::exists(kept + "-wal", error))
            fs::rename(kept + "-wal", catalogue.string() + "-wal", error);
        return false;
    }
    if (keptAs)
        *keptAs = kept;
    return true;
}

int32_t CCatalogueBackup::Optimise(CMainCatalog* catalogue)
{
    if (!catalogue)
        return 0;
    {
        CScopedConnection conn(catalogue);
        if (conn.IsOpen()) {
            catalogue->Reindex(conn.get());
            catalogue->Analyze(conn.get());
        }
    }
    // The answer when the second connection does not open; otherwise Vacuum's result replaces it.
    // A null catalogue gave 0 above.
    int32_t result = 1;
    {
        CScopedConnection conn(catalogue);
        if (conn.IsOpen()) {
            catalogue->ExecuteStatement(conn.get(), "PRAGMA page_size = 8192;");
            result = catalogue->Vacuum(conn.get());
        }
    }
    return result;
}

#include "catalogue/CBackgroundCheckpoint.h"

#include "catalogue/CSqliteDatabase.h"

#include <sqlite3.h>

#include <cstdio>
#include <memory>

CBackgroundCheckpoint::CBackgroundCheckpoint(DbConnection* connection)
    : writer(connection ? connection->handle : nullptr)
{
    if (!writer)
        return;
    const char* file = sqlite3_db_filename(writer, "main");
    if (!file || !*file)
        return;   // a database in memory has no log to copy
    path = file;
    sqlite3_wal_hook(writer, &CBackgroundCheckpoint::OnCommit, this);
    thread = std::jthread([this](std::stop_token stop) { Run(stop); });
}

CBackgroundCheckpoint::~CBackgroundCheckpoint()
{
    if (!thread.joinable())
        return;
    // The writer's commits stop calling into this object before it goes.
    sqlite3_wal_autocheckpoint(writer, kLogPages);
    thread.request_stop();
    wake.notify_all();
    thread.join();
}

int CBackgroundCheckpoint::OnCommit(void* self, sqlite3* db, const char* name, int logPages)
{
    auto* owner = static_cast<CBackgroundCheckpoint*>(self);
    if (logPages >= kWriterLogPages) {
        // What the thread has not copied yet, so that the next batch can start the log anew.
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    } else {
        {
            std::lock_guard guard(owner->lock);
            owner->wanted = true;
        }
        owner->wake.notify_one();
    }
    return SQLITE_OK;
}

void CBackgroundCheckpoint::Run(std::stop_token stop)
{
    CSqliteDatabase::PrepareLibrary();
    sqlite3* opened = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(opened, &sqlite3_close);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "tovix: the catalogue's log is copied by its writer: %s\n", sqlite3_errstr(rc));
        return;
    }
    // A connection knows the file's log only once it has read the file.
    sqlite3_exec(db.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    for (;;) {
        {
            std::unique_lock guard(lock);
            if (!wake.wait(guard, stop, [this] { return wanted; }))
                return;   // stopped
            wanted = false;
        }
        // Passive: copies what no reader still needs, without waiting for anyone.
        if (sqlite3_wal_checkpoint_v2(db.get(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) == SQLITE_OK)
            completed.fetch_add(1);
    }
}

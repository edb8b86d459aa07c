// Copies a writing connection's log into the catalogue file from a thread of its own.
//
// In WAL mode the commit that leaves the log at SQLite's threshold copies the log into the
// file on the committing thread. For a long run of batches (an import) that thread is the one
// every reader waits for, and the copies took a sixth of its time. While an object of this
// class lives, each of the writer's commits only wakes its thread, which copies the batch just
// committed on a connection of its own while the writer goes on with the next one (a passive
// checkpoint: it neither waits for nor holds up the writer). The log file starts again from its
// beginning only at a write that finds it copied whole, which a writer that is always a batch
// ahead seldom does: where the log has grown to kWriterLogPages the writer copies the little
// that is left itself, as without this object, and its next batch starts the log anew. The
// same holds where the thread could not open its connection. The object's end gives the writer
// back SQLite's own automatic checkpoint.
//
// Made and ended on the writer's thread, while the writer's connection is open.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

struct DbConnection;
struct sqlite3;

class CBackgroundCheckpoint
{
public:
    explicit CBackgroundCheckpoint(DbConnection* writer);
    ~CBackgroundCheckpoint();
    CBackgroundCheckpoint(const CBackgroundCheckpoint&) = delete;
    CBackgroundCheckpoint& operator=(const CBackgroundCheckpoint&) = delete;

    // SQLite's automatic checkpoint threshold in log pages, which the writer gets back.
    static constexpr int kLogPages = 1000;
    // From here the writer checkpoints at its own commits.
    static constexpr int kWriterLogPages = 4 * kLogPages;

    // Checkpoints the thread has run to their end.
    int64_t CompletedCheckpoints() const { return completed.load(); }

private:
    static int OnCommit(void* self, sqlite3* db, const char* name, int logPages);
    void Run(std::stop_token stop);

    sqlite3* writer = nullptr;
    std::string path;   // the writer's file, which the thread opens again
    std::mutex lock;
    std::condition_variable_any wake;
    bool wanted = false;   // a commit added to the log
    std::atomic<int64_t> completed{0};
    std::jthread thread;   // last: it starts when everything it uses is made
};

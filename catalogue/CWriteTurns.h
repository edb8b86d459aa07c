// Lets the program's writers of one SQLite file take turns with a long run of write
// transactions (an import writing batch after batch).
//
// SQLite hands its write lock to no one in order: a connection that finds it taken sleeps and
// tries again (from 1 ms up to 100 ms apart), while a writer that commits and begins again at
// once has it back within microseconds. Against an import a rating saved meanwhile could find
// the lock taken at every try for its whole busy wait, on a busy machine more so. Every
// connection the program opens waits here instead: it is noted as waiting from its first busy
// try until its write ends (commit or rollback) or its wait does. A long writer calls GiveWay
// between its transactions: the waiting ones are woken at once and write first.
#pragma once

struct sqlite3;

class CWriteTurns
{
public:
    // Makes the connection wait for locks here, for at most timeoutMs, and end its turn at its
    // commits and rollbacks. Called again after the connection's busy wait was changed.
    static void Install(sqlite3* db, int timeoutMs);
    // Before the connection closes: it no longer waits.
    static void Forget(sqlite3* db);
    // Called by a long writer between its transactions, holding no lock: wakes the connections
    // waiting for the lock and returns once they have written (or given up); at once when no
    // one waits. A waiter that has not ended after timeoutMs no longer holds the writer up.
    static void GiveWay(int timeoutMs);

private:
    static int OnBusy(void* db, int tries);
    static int OnCommit(void* db);
    static void OnRollback(void* db);
};

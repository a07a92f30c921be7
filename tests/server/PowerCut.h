#pragma once
// A SQLite VFS for tests that stands a power cut: it wraps the system's VFS and keeps every write to a
// database or its write-ahead log in memory (where reads still see it, as in the system's page cache)
// until the file is synced. At a chosen moment power is cut: the writes not yet synced are lost (or
// some of them, some torn at a sector, reach the disk), and from then on every write, read and sync
// fails until the process "reboots" by opening the files anew with the system's VFS.
//
// What the disk holds is the real file, so a database opened afterwards with the ordinary VFS sees
// exactly what survived.

#include <QString>

#include <cstdint>

struct sqlite3_vfs;

namespace powercut {

// Which of the writes not yet synced reach the disk when power is cut.
enum class Lost {
    All,        // none reaches it
    RandomPart, // a random part does, some torn at a 512-byte boundary
};

class Vfs
{
public:
    // Registers the VFS as SQLite's default; the destructor puts the system's VFS back.
    Vfs(Lost lost, std::uint32_t seed);
    ~Vfs();
    Vfs(const Vfs &) = delete;
    Vfs &operator=(const Vfs &) = delete;

    // Cuts power within the n-th write (or sync) from now, counting from 1: that one does not happen.
    void cutAtWrite(int n);
    void cutAtSync(int n);
    bool isCut() const;
    int writes() const; // writes to databases and logs so far
    int syncs() const;
    // Puts the system's VFS back as the default, so that a "rebooted" open sees the disk. Files still
    // open through this VFS keep working (or failing, once cut) until they are closed.
    void restoreDefault();
};

}

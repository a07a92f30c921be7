/*
 * A test VFS for SQLite that simulates a power cut. Writes and truncations of main database and
 * WAL files wait in an in-memory cache, one per path and shared by every handle of that path.
 * Reads and sizes lay that cache over the real file, and a sync writes it to the real file. When a
 * chosen write or sync count is reached, power is cut. The pending changes are then either dropped
 * or, under Lost::RandomPart, partly written with some writes torn at a sector, and most later
 * operations fail. All callbacks share the single global machine, which the Vfs constructor resets
 * and registers as the default VFS. Other files, such as temporary ones, pass straight through.
 */
#include "PowerCut.h"

#include <sqlite3.h>

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace powercut {

namespace {

// Unit of a torn write: a torn write keeps a whole number of 512-byte sectors.
constexpr int Sector = 512;

// A write or a truncation not yet on the disk.
struct Change
{
    sqlite3_int64 offset = 0; // of a write; the new size of a truncation
    QByteArray data;
    bool truncation = false;
};

// What the page cache holds of one file beyond the disk. Every handle of the path shares it, as
// every open file of a path shares the system's cache.
struct CachedFile
{
    // In the order they were made, so replaying them in order gives the file's current content.
    // Cleared by a sync, the last close, a delete or a cut.
    std::vector<Change> pending;
};

// SQLite hands vfsOpen szOsFile raw bytes, so the non-trivial members are built there by placement
// new and destroyed by hand in fileClose.
struct Handle
{
    sqlite3_file base; // first: SQLite sees a Handle as its sqlite3_file
    sqlite3_file *real;
    std::shared_ptr<CachedFile> cache; // null for the files that are passed through (temporary ones)
    std::string path;
};

// The one state that every callback reaches, since none of them uses its sqlite3_vfs argument.
struct Machine
{
    sqlite3_vfs vfs = {};
    sqlite3_vfs *system = nullptr;
    sqlite3_io_methods methods = {};
    Lost lost = Lost::All;
    std::mt19937 random;
    // Weak, so a cache lives only while some handle holds it. An expired entry gets a fresh cache
    // on the next open, and entries are never erased.
    std::map<std::string, std::weak_ptr<CachedFile>> files;
    int writes = 0, syncs = 0;
    // Compared with the incremented counters, which start at 0, so -1 never triggers a cut.
    int cutWrite = -1, cutSync = -1;
    bool cut = false;
};

Machine machine;

sqlite3_file *real(sqlite3_file *file)
{
    // Valid because base is the first member of Handle.
    return reinterpret_cast<Handle *>(file)->real;
}

int writeToDisk(sqlite3_file *realFile, const Change &c)
{
    if (c.truncation)
        return realFile->pMethods->xTruncate(realFile, c.offset);
    return realFile->pMethods->xWrite(realFile, c.data.constData(), int(c.data.size()), c.offset);
}

// Writes a random part of a file's changes straight to its disk, some torn at a sector.
void writeRandomPart(const std::string &path, const std::vector<Change> &pending)
{
    // Opens the path anew, apart from any handle. If the open fails, nothing of the pending
    // changes reaches the disk.
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0)
        return;
    for (const Change &c : pending) {
        // Each change reaches the disk with a chance of one half.
        if (machine.random() % 2 == 0)
            continue;
        if (c.truncation) {
            [[maybe_unused]] const int rc = ::ftruncate(fd, c.offset);
            continue;
        }
        qsizetype length = c.data.size();
        // A write longer than a sector is torn with a chance of one third. For example, 1500 bytes
        // gives 1500/512 = 2, so 512 or 1024 bytes are kept.
        if (length > Sector && machine.random() % 3 == 0)
            length = Sector * qsizetype(1 + machine.random() % quint32(length / Sector));
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, c.data.constData(), size_t(std::min(length, c.data.size())), c.offset);
    }
    ::close(fd); // the connection using the file is dead now: its locks no longer matter
}

// Power goes: each file keeps what the rule lets reach its disk, and loses the rest.
void cutPower()
{
    // From now on, cached files refuse reads, writes, truncations, syncs and sizes, and every open
    // and delete fails.
    machine.cut = true;
    // Every known file loses power, not only the one whose write or sync hit the count.
    for (auto &[path, weak] : machine.files) {
        const std::shared_ptr<CachedFile> cache = weak.lock();
        if (!cache)
            continue;
        if (machine.lost == Lost::RandomPart)
            writeRandomPart(path, cache->pending);
        // Leaves nothing for a later close to write back.
        cache->pending.clear();
    }
}

// --- the file methods -----------------------------------------------------------------------

int fileClose(sqlite3_file *file)
{
    auto *h = reinterpret_cast<Handle *>(file);
    // The map holds only weak pointers, so a use count of 1 means this is the last handle. Its
    // changes are written back without a sync, and any errors are ignored. After a cut, nothing is
    // written.
    if (h->cache && !machine.cut && h->cache.use_count() == 1) { // the last handle: the system writes it back
        for (const Change &c : h->cache->pending)
            writeToDisk(h->real, c);
        h->cache->pending.clear();
    }
    const int rc = h->real->pMethods ? h->real->pMethods->xClose(h->real) : SQLITE_OK;
    sqlite3_free(h->real);
    using Cache = std::shared_ptr<CachedFile>;
    // These destructor calls pair with the placement new in vfsOpen. SQLite frees the Handle's
    // memory itself.
    h->cache.~Cache();
    h->path.~basic_string();
    return rc;
}

// Replays the pending changes over the disk size: a truncation sets the size, and a write can only
// grow it. For example, disk 4096, a write of 1024 at 4096 gives 5120, and then a truncation to
// 2048 gives 2048.
sqlite3_int64 logicalSize(Handle *h, sqlite3_int64 onDisk)
{
    sqlite3_int64 size = onDisk;
    for (const Change &c : h->cache->pending)
        size = c.truncation ? c.offset : std::max(size, c.offset + c.data.size());
    return size;
}

int fileRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    auto *h = reinterpret_cast<Handle *>(file);
    if (!h->cache)
        return h->real->pMethods->xRead(h->real, buffer, amount, offset);
    if (machine.cut)
        return SQLITE_IOERR_READ;
    // A short disk read is accepted because pending writes may cover bytes past the disk's end.
    // The real read zero-fills what it lacks.
    const int rc = h->real->pMethods->xRead(h->real, buffer, amount, offset);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
        return rc;
    char *out = static_cast<char *>(buffer);
    for (const Change &c : h->cache->pending) { // the cache over the disk, change by change
        if (c.truncation) {
            // Zeroes the buffer from the truncation point on. For example, offset 0, amount 4096
            // and a truncation to 1024 clear bytes 1024 to 4095. Later writes in the list overlay
            // again.
            if (c.offset < offset + amount)
                std::memset(out + std::max<sqlite3_int64>(0, c.offset - offset), 0,
                            size_t(offset + amount - std::max(c.offset, offset)));
            continue;
        }
        const sqlite3_int64 from = std::max(offset, c.offset);
        const sqlite3_int64 to = std::min(offset + amount, c.offset + c.data.size());
        // Copies only the overlap of the change with the requested range.
        if (from < to)
            std::memcpy(out + (from - offset), c.data.constData() + (from - c.offset), size_t(to - from));
    }
    sqlite3_int64 onDisk = 0;
    h->real->pMethods->xFileSize(h->real, &onDisk);
    // Judged against the logical size, not the disk. For example, an empty disk with a pending
    // 4096-byte write at 0 makes a 4096-byte read at 0 succeed.
    return offset + amount <= logicalSize(h, onDisk) ? SQLITE_OK : SQLITE_IOERR_SHORT_READ;
}

int fileWrite(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset)
{
    auto *h = reinterpret_cast<Handle *>(file);
    if (!h->cache)
        return h->real->pMethods->xWrite(h->real, data, amount, offset);
    if (machine.cut)
        return SQLITE_IOERR_WRITE;
    // Only writes to cached files count. The write that reaches the count cuts power before it is
    // recorded, so it is lost as well.
    if (++machine.writes == machine.cutWrite) {
        cutPower();
        return SQLITE_IOERR_WRITE;
    }
    h->cache->pending.push_back({offset, QByteArray(static_cast<const char *>(data), amount), false});
    return SQLITE_OK;
}

int fileTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    auto *h = reinterpret_cast<Handle *>(file);
    if (!h->cache)
        return h->real->pMethods->xTruncate(h->real, size);
    if (machine.cut)
        return SQLITE_IOERR_TRUNCATE;
    // Truncations are not counted and cannot trigger a cut.
    h->cache->pending.push_back({size, QByteArray(), true});
    return SQLITE_OK;
}

// A sync puts the file's changes on the disk. The disk is the real file: a real fsync adds nothing.
int fileSync(sqlite3_file *file, int)
{
    auto *h = reinterpret_cast<Handle *>(file);
    // Temporary files get no sync at all.
    if (!h->cache)
        return SQLITE_OK;
    if (machine.cut)
        return SQLITE_IOERR_FSYNC;
    // The sync that reaches the count cuts power before writing, so its changes are dropped or
    // randomly written.
    if (++machine.syncs == machine.cutSync) {
        cutPower();
        return SQLITE_IOERR_FSYNC;
    }
    for (const Change &c : h->cache->pending) {
        const int rc = writeToDisk(h->real, c);
        // On failure, the whole pending list is kept, including the changes already written.
        if (rc != SQLITE_OK)
            return rc;
    }
    h->cache->pending.clear();
    return SQLITE_OK;
}

int fileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    auto *h = reinterpret_cast<Handle *>(file);
    if (h->cache && machine.cut)
        return SQLITE_IOERR_FSTAT;
    const int rc = h->real->pMethods->xFileSize(h->real, size);
    // Passed-through files report the disk size unchanged.
    if (rc == SQLITE_OK && h->cache)
        *size = logicalSize(h, *size);
    return rc;
}

// Locks pass through even after a cut.
int fileLock(sqlite3_file *file, int level) { return real(file)->pMethods->xLock(real(file), level); }
int fileUnlock(sqlite3_file *file, int level) { return real(file)->pMethods->xUnlock(real(file), level); }
int fileReserved(sqlite3_file *file, int *out) { return real(file)->pMethods->xCheckReservedLock(real(file), out); }

int fileControl(sqlite3_file *file, int op, void *arg)
{
    // A size hint would grow the disk's file behind the cache; memory-mapped reads would bypass it.
    if (op == SQLITE_FCNTL_SIZE_HINT)
        return SQLITE_OK;
    if (op == SQLITE_FCNTL_MMAP_SIZE)
        return SQLITE_NOTFOUND;
    return real(file)->pMethods->xFileControl(real(file), op, arg);
}

int fileSectorSize(sqlite3_file *file) { return real(file)->pMethods->xSectorSize(real(file)); }
int fileCharacteristics(sqlite3_file *file) { return real(file)->pMethods->xDeviceCharacteristics(real(file)); }

// The shared memory of the log's index lives in memory only, as it does on a real machine.
int shmMap(sqlite3_file *file, int page, int size, int extend, void volatile **out)
{
    return real(file)->pMethods->xShmMap(real(file), page, size, extend, out);
}
int shmLock(sqlite3_file *file, int offset, int n, int flags) { return real(file)->pMethods->xShmLock(real(file), offset, n, flags); }
void shmBarrier(sqlite3_file *file) { real(file)->pMethods->xShmBarrier(real(file)); }
int shmUnmap(sqlite3_file *file, int deleteFlag)
{
    // After a cut, the shared-memory file is never deleted, as a crashed process would leave it.
    return real(file)->pMethods->xShmUnmap(real(file), machine.cut ? 0 : deleteFlag);
}
int fetch(sqlite3_file *, sqlite3_int64, int, void **out)
{
    *out = nullptr; // no memory-mapped pages: every read goes through the cache
    return SQLITE_OK;
}
int unfetch(sqlite3_file *, sqlite3_int64, void *) { return SQLITE_OK; }

// --- the VFS --------------------------------------------------------------------------------

int vfsOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *h = reinterpret_cast<Handle *>(file);
    // Cleared first so that SQLite does not call xClose on a handle whose open failed.
    h->base.pMethods = nullptr;
    if (machine.cut)
        return SQLITE_CANTOPEN;
    h->real = static_cast<sqlite3_file *>(sqlite3_malloc(machine.system->szOsFile));
    if (!h->real)
        return SQLITE_NOMEM;
    std::memset(h->real, 0, size_t(machine.system->szOsFile));
    const int rc = machine.system->xOpen(machine.system, name, h->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (h->real->pMethods)
            h->real->pMethods->xClose(h->real);
        sqlite3_free(h->real);
        return rc;
    }
    // SQLite supplies raw memory, so these members are built in place and on success only.
    new (&h->path) std::string(name ? name : "");
    new (&h->cache) std::shared_ptr<CachedFile>();
    // Only main databases and WALs get a cache. Every other file passes straight through.
    if (name && (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL))) {
        // operator[] inserts an empty weak pointer for a path not yet known.
        std::weak_ptr<CachedFile> &known = machine.files[h->path];
        h->cache = known.lock();
        if (!h->cache) {
            h->cache = std::make_shared<CachedFile>();
            known = h->cache;
        }
    }
    // Set last, so SQLite sees methods only on a fully built handle.
    h->base.pMethods = &machine.methods;
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    if (machine.cut)
        return SQLITE_IOERR_DELETE;
    // Drops pending changes, so a file recreated under the same path does not show the old ones.
    // The name must equal the stored path exactly.
    if (const auto it = machine.files.find(name); it != machine.files.end())
        if (const auto cache = it->second.lock())
            cache->pending.clear();
    return machine.system->xDelete(machine.system, name, syncDir);
}

// These VFS calls go straight to the system VFS.
int vfsAccess(sqlite3_vfs *, const char *name, int flags, int *out) { return machine.system->xAccess(machine.system, name, flags, out); }
int vfsFullPathname(sqlite3_vfs *, const char *name, int n, char *out) { return machine.system->xFullPathname(machine.system, name, n, out); }
void *vfsDlOpen(sqlite3_vfs *, const char *name) { return machine.system->xDlOpen(machine.system, name); }
void vfsDlError(sqlite3_vfs *, int n, char *out) { machine.system->xDlError(machine.system, n, out); }
void (*vfsDlSym(sqlite3_vfs *, void *library, const char *symbol))(void) { return machine.system->xDlSym(machine.system, library, symbol); }
void vfsDlClose(sqlite3_vfs *, void *library) { machine.system->xDlClose(machine.system, library); }
int vfsRandomness(sqlite3_vfs *, int n, char *out) { return machine.system->xRandomness(machine.system, n, out); }
int vfsSleep(sqlite3_vfs *, int us) { return machine.system->xSleep(machine.system, us); }
int vfsCurrentTime(sqlite3_vfs *, double *out) { return machine.system->xCurrentTime(machine.system, out); }
int vfsLastError(sqlite3_vfs *, int n, char *out) { return machine.system->xGetLastError(machine.system, n, out); }
int vfsCurrentTime64(sqlite3_vfs *, sqlite3_int64 *out) { return machine.system->xCurrentTimeInt64(machine.system, out); }

}

Vfs::Vfs(Lost lost, std::uint32_t seed)
{
    // Resets the counters, the cut flag and the file map, because every Vfs shares the one global
    // machine.
    machine = Machine();
    machine.system = sqlite3_vfs_find(nullptr);
    machine.lost = lost;
    machine.random.seed(seed);
    // Version 3 methods in SQLite's order, with fetch and unfetch last.
    machine.methods = {3,           fileClose,   fileRead,   fileWrite,  fileTruncate,        fileSync,
                       fileSize,    fileLock,    fileUnlock, fileReserved, fileControl,       fileSectorSize,
                       fileCharacteristics, shmMap, shmLock, shmBarrier, shmUnmap,            fetch,
                       unfetch};
    sqlite3_vfs &v = machine.vfs;
    // Version 2 stops at xCurrentTimeInt64, so no system-call overrides are needed.
    v.iVersion = 2;
    v.szOsFile = int(sizeof(Handle));
    v.mxPathname = machine.system->mxPathname;
    v.zName = "powercut";
    v.xOpen = vfsOpen;
    v.xDelete = vfsDelete;
    v.xAccess = vfsAccess;
    v.xFullPathname = vfsFullPathname;
    v.xDlOpen = vfsDlOpen;
    v.xDlError = vfsDlError;
    v.xDlSym = vfsDlSym;
    v.xDlClose = vfsDlClose;
    v.xRandomness = vfsRandomness;
    v.xSleep = vfsSleep;
    v.xCurrentTime = vfsCurrentTime;
    v.xGetLastError = vfsLastError;
    v.xCurrentTimeInt64 = vfsCurrentTime64;
    // Made the default, so connections that name no VFS use it.
    sqlite3_vfs_register(&machine.vfs, 1);
}

Vfs::~Vfs()
{
    // Puts the system VFS back as the default before this one leaves.
    restoreDefault();
    sqlite3_vfs_unregister(&machine.vfs);
}

// Relative to now. For example, with 10 writes done, cutAtWrite(3) cuts at write 13, the third one
// from now.
void Vfs::cutAtWrite(int n) { machine.cutWrite = machine.writes + n; }
void Vfs::cutAtSync(int n) { machine.cutSync = machine.syncs + n; }
bool Vfs::isCut() const { return machine.cut; }
int Vfs::writes() const { return machine.writes; }
int Vfs::syncs() const { return machine.syncs; }

// Makes the system VFS the default again. This VFS stays registered and can still be chosen by
// name.
void Vfs::restoreDefault()
{
    sqlite3_vfs_register(machine.system, 1);
}

}

/*
 * This header wraps SQLite's default VFS so that a chosen write or sync fails with a chosen code.
 * The constructor copies the default VFS, puts its own open function in the copy and registers the
 * copy as the default. Its open function opens each file through the base VFS into space right
 * after a small header and gives the file a method table that forwards every call. Only xWrite and
 * xSync first ask `fault()`, which reaches the instance through one static pointer. For that
 * reason only one instance can live at a time.
 */
#pragma once
// An SQLite VFS over the default one whose Nth write or sync (counted from when it is armed)
// fails, the way a full or failing disk makes it fail. While it lives it is the default VFS, so
// every store opened meanwhile writes through it. One at a time.
#include <sqlite3.h>

#include <cstring>

namespace storetest {

class FaultyVfs {
public:
    FaultyVfs() {
        base_ = sqlite3_vfs_find(nullptr);
        // Copying the whole base VFS keeps its other functions, such as delete and access, so only
        // opening files differs.
        vfs_ = *base_;
        vfs_.zName = "tesmora-faulty";
        // SQLite allocates this many bytes per open file: the header first, then the base VFS's
        // own file. For example, a base size of 120 gives sizeof(File) + 120.
        vfs_.szOsFile = int(sizeof(File)) + base_->szOsFile;
        vfs_.xOpen = open;
        vfs_.pNext = nullptr;
        // Set before registering, so every open through the new default finds the instance.
        current() = this;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~FaultyVfs() {
        sqlite3_vfs_unregister(&vfs_);
        // Registering the base again with makeDflt 1 makes it the default once more.
        sqlite3_vfs_register(base_, 1);
        current() = nullptr;
    }
    FaultyVfs(const FaultyVfs&) = delete;
    FaultyVfs& operator=(const FaultyVfs&) = delete;

    // The nth write or sync from now fails with code. A full disk (SQLITE_FULL) stays full, so
    // every write after it fails too, until disarm(); any other code fails that one call only.
    void failAt(int n, int code) {
        // Counting restarts at 0, so n counts from this call. An earlier failure is forgotten.
        count_ = 0;
        failAt_ = n;
        code_ = code;
        fired_ = false;
    }
    // A failAt_ of 0 turns fault() off. fired_ is kept, so fired() still reports what happened.
    void disarm() { failAt_ = 0; }
    bool fired() const { return fired_; }

private:
    // `base` comes first so that the sqlite3_file pointer SQLite passes can be cast to File.
    // `inner` points at the base VFS's file just after it.
    struct File {
        sqlite3_file base;
        sqlite3_file* inner;
    };

    // The I/O callbacks are plain functions with no instance pointer, so they share this one
    // static pointer.
    static FaultyVfs*& current() {
        static FaultyVfs* vfs = nullptr;
        return vfs;
    }
    static sqlite3_file* inner(sqlite3_file* f) { return reinterpret_cast<File*>(f)->inner; }

    // SQLITE_OK, or the failure this operation is to meet.
    static int fault(bool isWrite) {
        FaultyVfs* v = current();
        if (!v || v->failAt_ == 0) return SQLITE_OK;
        const bool stillFull = v->fired_ && v->code_ == SQLITE_FULL;
        // Example: after failAt(3, SQLITE_IOERR), calls 1 and 2 pass, call 3 fails, and call 4
        // passes again. With SQLITE_FULL, the short circuit stops counting once it has fired, and
        // every later call fails.
        if (stillFull || ++v->count_ == v->failAt_) {
            v->fired_ = true;
            if (v->code_ == SQLITE_FULL) return SQLITE_FULL;
            // Any code other than SQLITE_FULL is reported as the write or sync form of an I/O
            // error, not as the code itself.
            return isWrite ? SQLITE_IOERR_WRITE : SQLITE_IOERR_FSYNC;
        }
        return SQLITE_OK;
    }

    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
        FaultyVfs* self = current();
        File* f = reinterpret_cast<File*>(file);
        // Zeroing leaves pMethods null, so if the base open fails, SQLite has no close to call on
        // this file.
        std::memset(f, 0, sizeof(File));
        f->inner = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + sizeof(File));
        int rc = self->base_->xOpen(self->base_, name, f->inner, flags, outFlags);
        (void)vfs;
        // Our methods are set only when the base VFS gave the inner file methods of its own.
        if (rc == SQLITE_OK && f->inner->pMethods) f->base.pMethods = &methods();
        return rc;
    }

    static const sqlite3_io_methods& methods() {
        // Version 3 fills every slot, including shared memory and memory mapping. Each entry
        // forwards to the inner file.
        static const sqlite3_io_methods m = {
            3,
            [](sqlite3_file* f) {
                sqlite3_file* in = inner(f);
                return in->pMethods->xClose(in);
            },
            [](sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
                return inner(f)->pMethods->xRead(inner(f), buffer, amount, offset);
            },
            [](sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
                // The check comes before the forward, so a failing write never reaches the file.
                if (int rc = fault(true)) return rc;
                return inner(f)->pMethods->xWrite(inner(f), buffer, amount, offset);
            },
            [](sqlite3_file* f, sqlite3_int64 size) { return inner(f)->pMethods->xTruncate(inner(f), size); },
            [](sqlite3_file* f, int flags) {
                if (int rc = fault(false)) return rc;
                return inner(f)->pMethods->xSync(inner(f), flags);
            },
            [](sqlite3_file* f, sqlite3_int64* size) { return inner(f)->pMethods->xFileSize(inner(f), size); },
            [](sqlite3_file* f, int lock) { return inner(f)->pMethods->xLock(inner(f), lock); },
            [](sqlite3_file* f, int lock) { return inner(f)->pMethods->xUnlock(inner(f), lock); },
            [](sqlite3_file* f, int* out) { return inner(f)->pMethods->xCheckReservedLock(inner(f), out); },
            [](sqlite3_file* f, int op, void* arg) { return inner(f)->pMethods->xFileControl(inner(f), op, arg); },
            [](sqlite3_file* f) { return inner(f)->pMethods->xSectorSize(inner(f)); },
            [](sqlite3_file* f) { return inner(f)->pMethods->xDeviceCharacteristics(inner(f)); },
            [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
                return inner(f)->pMethods->xShmMap(inner(f), page, size, extend, out);
            },
            [](sqlite3_file* f, int offset, int n, int flags) {
                return inner(f)->pMethods->xShmLock(inner(f), offset, n, flags);
            },
            [](sqlite3_file* f) { inner(f)->pMethods->xShmBarrier(inner(f)); },
            [](sqlite3_file* f, int deleteFlag) { return inner(f)->pMethods->xShmUnmap(inner(f), deleteFlag); },
            [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
                return inner(f)->pMethods->xFetch(inner(f), offset, amount, out);
            },
            [](sqlite3_file* f, sqlite3_int64 offset, void* p) {
                return inner(f)->pMethods->xUnfetch(inner(f), offset, p);
            },
        };
        return m;
    }

    sqlite3_vfs* base_ = nullptr;
    sqlite3_vfs vfs_{};
    int count_ = 0;
    int failAt_ = 0;
    int code_ = SQLITE_FULL;
    bool fired_ = false;
};

}  // namespace storetest

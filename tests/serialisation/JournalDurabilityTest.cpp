// What of the journal survives an operating-system crash: only what was flushed.
// A file system shim under SQLite keeps, for each file, its contents as of its
// last flush; "the crash" writes those contents to a new directory, which is
// then opened as the station would open it after the restart.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "SerialRequest.h"
#include "platform/SqliteStationDatabase.h"

namespace {

namespace fs = std::filesystem;

// Every file SQLite opens while a CrashShim lives goes through it.
class CrashShim {
public:
    CrashShim() : m_real(sqlite3_vfs_find(nullptr)) {
        s_shim = this;
        m_vfs = *m_real;
        m_vfs.zName = "crash-shim";
        m_vfs.szOsFile = static_cast<int>(sizeof(File)) + m_real->szOsFile;
        m_vfs.xOpen = Open;
        m_vfs.xDelete = Delete;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~CrashShim() {
        sqlite3_vfs_register(m_real, 1);
        sqlite3_vfs_unregister(&m_vfs);
        s_shim = nullptr;
    }

    // Flushes fail (with SQLite's error for a failed fsync) while set.
    bool failFlushes = false;

    // The flushed contents of every file, as files of the same names in to: the
    // disk as a restart after a crash would find it.
    void CrashInto(const fs::path& to) {
        std::lock_guard lock(m_lock);
        fs::create_directories(to);
        for (const auto& [path, contents] : m_flushed)
            std::ofstream(to / fs::path(path).filename(), std::ios::binary) << contents;
    }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        std::string* path;
    };

    static sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags,
                    int* outFlags) {
        File* shimmed = reinterpret_cast<File*>(file);
        shimmed->real = reinterpret_cast<sqlite3_file*>(shimmed + 1);
        const int rc = s_shim->m_real->xOpen(s_shim->m_real, name, shimmed->real, flags, outFlags);
        if (rc != SQLITE_OK) {
            shimmed->base.pMethods = nullptr;
            return rc;
        }
        shimmed->path = new std::string(name ? name : "");
        shimmed->base.pMethods = Methods(shimmed->real->pMethods);
        return SQLITE_OK;
    }

    // A removed file is taken as removed on the disk too (the rollback journal
    // that switched a new file to the write-ahead log).
    static int Delete(sqlite3_vfs*, const char* name, int syncDirectory) {
        {
            std::lock_guard lock(s_shim->m_lock);
            s_shim->m_flushed.erase(name);
        }
        return s_shim->m_real->xDelete(s_shim->m_real, name, syncDirectory);
    }

    static int Sync(sqlite3_file* file, int flags) {
        if (s_shim->failFlushes)
            return SQLITE_IOERR_FSYNC;
        sqlite3_file* real = Real(file);
        const int rc = real->pMethods->xSync(real, flags);
        if (rc != SQLITE_OK)
            return rc;
        sqlite3_int64 size = 0;
        real->pMethods->xFileSize(real, &size);
        std::string contents(static_cast<size_t>(size), '\0');
        if (size > 0)
            real->pMethods->xRead(real, contents.data(), static_cast<int>(size), 0);
        std::lock_guard lock(s_shim->m_lock);
        s_shim->m_flushed[*reinterpret_cast<File*>(file)->path] = std::move(contents);
        return SQLITE_OK;
    }

    // The real file's methods, each called on the real file, and the flush kept.
    static const sqlite3_io_methods* Methods(const sqlite3_io_methods* real) {
        static std::map<const sqlite3_io_methods*, sqlite3_io_methods> shimmed;
        static std::mutex lock;
        std::lock_guard held(lock);
        const auto known = shimmed.find(real);
        if (known != shimmed.end())
            return &known->second;
        sqlite3_io_methods& m = shimmed[real];
        m = *real;
        m.xClose = [](sqlite3_file* f) {
            delete reinterpret_cast<File*>(f)->path;
            return Real(f)->pMethods->xClose(Real(f));
        };
        m.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
            return Real(f)->pMethods->xRead(Real(f), b, n, o);
        };
        m.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
            return Real(f)->pMethods->xWrite(Real(f), b, n, o);
        };
        m.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) {
            return Real(f)->pMethods->xTruncate(Real(f), s);
        };
        m.xSync = Sync;
        m.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) {
            return Real(f)->pMethods->xFileSize(Real(f), s);
        };
        m.xLock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); };
        m.xUnlock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); };
        m.xCheckReservedLock = [](sqlite3_file* f, int* r) {
            return Real(f)->pMethods->xCheckReservedLock(Real(f), r);
        };
        m.xFileControl = [](sqlite3_file* f, int op, void* a) {
            return Real(f)->pMethods->xFileControl(Real(f), op, a);
        };
        m.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
        m.xDeviceCharacteristics = [](sqlite3_file* f) {
            return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
        };
        m.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** p) {
            return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, p);
        };
        m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
            return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
        };
        m.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
        m.xShmUnmap = [](sqlite3_file* f, int remove) {
            return Real(f)->pMethods->xShmUnmap(Real(f), remove);
        };
        m.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
            return Real(f)->pMethods->xFetch(Real(f), o, n, p);
        };
        m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) {
            return Real(f)->pMethods->xUnfetch(Real(f), o, p);
        };
        return &m;
    }

    static inline CrashShim* s_shim = nullptr;
    sqlite3_vfs* m_real;
    sqlite3_vfs m_vfs{};
    std::mutex m_lock;
    std::map<std::string, std::string> m_flushed;
};

struct Dir {
    Dir() {
        path = fs::temp_directory_path() / ("vantor-durability-" + std::to_string(::getpid()) +
                                            "-" + std::to_string(++counter));
        fs::remove_all(path);
    }
    ~Dir() { fs::remove_all(path); }
    static inline int counter = 0;
    fs::path path;
};

std::unique_ptr<CSqliteStationDatabase> OpenDatabase(const fs::path& file) {
    std::string error;
    auto db = CSqliteStationDatabase::Open(file.string(), error);
    EXPECT_NE(db, nullptr) << error;
    return db;
}

CSerialRequest Request(uint64_t from) {
    return TestRequest(from, {1}, "ascii-dec/4", 9999);
}

// The state of each number from 40 on in the file, "" for a free one.
std::map<uint64_t, std::string> States(CSqliteStationDatabase& db) {
    std::map<uint64_t, std::string> states;
    const auto listed = db.List(40, 9999);
    EXPECT_TRUE(listed);
    for (const CSerialEntry& entry : listed.value_or(std::vector<CSerialEntry>{}))
        states[entry.number] =
            entry.state == CSerialEntry::State::Committed ? "committed" : "reserved";
    return states;
}

using Step = bool (*)(CSqliteStationDatabase&, int64_t run);
bool Commit(CSqliteStationDatabase& db, int64_t run) {
    return db.Commit(run);
}
bool Release(CSqliteStationDatabase& db, int64_t run) {
    return db.Release(run);
}
bool CommitAndReserveAgain(CSqliteStationDatabase& db, int64_t run) {
    return db.Commit(run) && db.Reserve(Request(40));
}

// A crash at each point of a device's way through the journal: the reservation
// survives as soon as Reserve has returned; a commit or release (written
// without a flush of its own) may be lost, and then the number is still
// reserved, so the next reservation after the restart passes over it; the next
// reservation's flush takes the commit before it along.
TEST(JournalDurability, ACrashLosesOnlyWhatLeavesTheNumberReserved) {
    struct Case {
        const char* name;
        Step after;
        std::map<uint64_t, std::string> survived;
        uint64_t nextAfterRestart;
    };
    const Case cases[] = {
        {"reserved", nullptr, {{40, "reserved"}}, 41},
        {"committed", Commit, {{40, "reserved"}}, 41},
        {"released", Release, {{40, "reserved"}}, 41},
        {"committed, then the next reserved",
         CommitAndReserveAgain,
         {{40, "committed"}, {41, "reserved"}},
         42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dir dir;
        const fs::path file = dir.path / "station.db";
        CrashShim shim;
        {
            auto db = OpenDatabase(file);
            ASSERT_NE(db, nullptr);
            const auto reserved = db->Reserve(Request(40));
            ASSERT_TRUE(reserved);
            ASSERT_EQ(reserved->front().number, 40u);
            if (c.after) {
                ASSERT_TRUE(c.after(*db, reserved->front().run));
            }
            shim.CrashInto(dir.path / "after-crash");
        }
        auto restarted = OpenDatabase(dir.path / "after-crash" / "station.db");
        ASSERT_NE(restarted, nullptr);
        EXPECT_EQ(States(*restarted), c.survived);
        const auto next = restarted->Reserve(Request(40));
        ASSERT_TRUE(next);
        EXPECT_EQ(next->front().number, c.nextAfterRestart);
    }
}

// A reservation whose flush fails is a failed reservation, and its number is not
// given to the next one.
TEST(JournalDurability, AReservationThatCannotBeFlushedFailsAndKeepsItsNumber) {
    Dir dir;
    CrashShim shim;
    auto db = OpenDatabase(dir.path / "station.db");
    ASSERT_NE(db, nullptr);
    shim.failFlushes = true;
    EXPECT_FALSE(db->Reserve(Request(40)));
    EXPECT_NE(db->Error().find("cannot flush the reservation"), std::string::npos) << db->Error();
    shim.failFlushes = false;
    const auto next = db->Reserve(Request(40));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->front().number, 41u);
    EXPECT_EQ(States(*db), (std::map<uint64_t, std::string>{{40, "reserved"}, {41, "reserved"}}));
}

// A program that does not count its releases (here a plain SQLite connection)
// holds the write lock: a reservation waits and goes on when it is given back,
// and fails, never succeeds, when it is not given back in time.
TEST(JournalDurability, AReservationWaitsForALockHeldByAnotherProgramAndFailsPastTheTimeLimit) {
    Dir dir;
    auto db = OpenDatabase(dir.path / "station.db");
    ASSERT_NE(db, nullptr);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path / "station.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    const auto waited = db->Reserve(Request(40));
    release.join();
    ASSERT_TRUE(waited) << db->Error();
    EXPECT_EQ(waited->front().number, 40u);

    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(db->Reserve(Request(40)));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(States(*db), (std::map<uint64_t, std::string>{{40, "reserved"}}));
}

}  // namespace

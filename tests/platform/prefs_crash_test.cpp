// The save under crashes, faults, damage and other processes: a SQLite VFS
// shim counts every write, sync, truncate and delete, and kills the process
// (or fails the call) at the k-th one; the parent then checks what is on disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "app/prefs_cmd.h"
#include "platform/prefs.h"
#include "save_dir.h"

namespace fs = std::filesystem;
using namespace dw;

namespace {

// What the shim does at its `at`-th counted call (1-based); 0 never.
struct Fault {
  enum Kind { Kill, DiskFull } kind = Kill;
  long at = 0;
  long count = 0;  // calls seen so far
};
Fault gFault;
sqlite3_vfs* gReal = nullptr;

// Counts the call; true when it is the one to fail (a kill never returns).
bool hit() {
  if (++gFault.count != gFault.at) return false;
  if (gFault.kind == Fault::Kill) kill(getpid(), SIGKILL);
  return true;
}

struct ShimFile {
  sqlite3_file base;
  sqlite3_file* real;  // allocated right after this struct
};
sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }

int xClose(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int xRead(sqlite3_file* f, void* p, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), p, n, o); }
int xWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
  return hit() ? SQLITE_FULL : real(f)->pMethods->xWrite(real(f), p, n, o);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 n) {
  return hit() ? SQLITE_FULL : real(f)->pMethods->xTruncate(real(f), n);
}
int xSync(sqlite3_file* f, int flags) { return hit() ? SQLITE_IOERR_FSYNC : real(f)->pMethods->xSync(real(f), flags); }
int xFileSize(sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); }
int xLock(sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); }
int xUnlock(sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
int xCheckReservedLock(sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); }
int xFileControl(sqlite3_file* f, int op, void* a) { return real(f)->pMethods->xFileControl(real(f), op, a); }
int xSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int xShmMap(sqlite3_file* f, int pg, int sz, int ext, void volatile** p) {
  return real(f)->pMethods->xShmMap(real(f), pg, sz, ext, p);
}
int xShmLock(sqlite3_file* f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); }
void xShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int xShmUnmap(sqlite3_file* f, int del) { return real(f)->pMethods->xShmUnmap(real(f), del); }

const sqlite3_io_methods kShimIo = {2,         xClose,     xRead,       xWrite,      xTruncate,
                                    xSync,     xFileSize,  xLock,       xUnlock,     xCheckReservedLock,
                                    xFileControl, xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock,
                                    xShmBarrier, xShmUnmap, nullptr,   nullptr};

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out) {
  auto* shim = reinterpret_cast<ShimFile*>(f);
  shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
  int rc = gReal->xOpen(gReal, name, shim->real, flags, out);
  f->pMethods = rc == SQLITE_OK && shim->real->pMethods ? &kShimIo : nullptr;
  return rc;
}
int xDelete(sqlite3_vfs*, const char* name, int sync) {
  return hit() ? SQLITE_IOERR_DELETE : gReal->xDelete(gReal, name, sync);
}

// Makes the shim SQLite's default VFS in this process (called in children only).
void installShim(Fault fault) {
  static sqlite3_vfs shim;
  gFault = fault;
  if (gReal) return;
  gReal = sqlite3_vfs_find(nullptr);
  shim = *gReal;
  shim.zName = "dw-fault";
  shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + gReal->szOsFile;
  shim.xOpen = xOpen;
  shim.xDelete = xDelete;
  sqlite3_vfs_register(&shim, 1);
}

class SaveCrashTest : public SaveDirTest {
 protected:
  // Runs `body` in a child with the shim installed; `body` reports progress
  // through `report` (an int per finished write). Returns what was reported
  // and the number of counted calls the child made (when it exits normally).
  struct ChildRun {
    std::vector<int> reported;
    bool killed = false;
    long calls = -1;
  };
  template <class Body>
  ChildRun inChild(Fault fault, Body body) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      installShim(fault);
      auto report = [&](int v) {
        if (write(fds[1], &v, sizeof v) != sizeof v) _exit(3);
      };
      try {
        body(report);
      } catch (const SaveError&) {
        _exit(5);
      }
      report(-1000000 - static_cast<int>(gFault.count));
      _exit(0);
    }
    close(fds[1]);
    ChildRun run;
    int v;
    while (read(fds[0], &v, sizeof v) == sizeof v) {
      if (v <= -1000000) run.calls = -1000000 - v;
      else run.reported.push_back(v);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return run;
  }

  // No temporary files are left but those a killed creation may leave.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

// The child's work: open (maybe creating), then write k0…k4, reporting each.
void fiveWrites(const fs::path& file, const std::function<void(int)>& report) {
  auto s = PrefStore::openFile(file);
  report(0);
  for (int i = 1; i <= 5; ++i) {
    if (i == 3) s->deleteKey("k1");
    else s->setInt("k" + std::to_string(i), i * 11);
    report(i);
  }
}

// The k-keys after the first `n` steps of fiveWrites.
std::vector<PrefEntry> afterSteps(int n) {
  std::vector<PrefEntry> out;
  for (int i = 1; i <= std::min(n, 5); ++i) {
    if (i == 3) out.erase(out.begin());  // k1
    else out.push_back({"k" + std::to_string(i), PrefType::Int, PrefValue(i * 11)});
  }
  return out;
}

// After a kill: the save is absent (only when nothing was reported) or opens
// and holds what the earlier state held and every write that was reported;
// the write in flight when the kill came may or may not be there.
void expectWhole(const fs::path& file, const std::vector<int>& reported, const PrefStore* before) {
  if (!fs::exists(file)) {
    EXPECT_TRUE(reported.empty()) << "reported writes but no save";
    EXPECT_EQ(before, nullptr) << "the old save is gone";
    return;
  }
  std::unique_ptr<PrefStore> ro;
  ASSERT_NO_THROW(ro = PrefStore::openReadOnly(file));
  int last = reported.empty() ? 0 : reported.back();
  std::vector<PrefEntry> ks, others;
  for (const PrefEntry& e : ro->entries()) (e.key.rfind("k", 0) == 0 ? ks : others).push_back(e);
  EXPECT_TRUE(ks == afterSteps(last) || ks == afterSteps(last + 1)) << "after step " << last;
  if (before) {
    EXPECT_EQ(others, before->entries());
  }
  std::unique_ptr<PrefStore> rw;
  ASSERT_NO_THROW(rw = PrefStore::openFile(file));
  rw->setInt("after", 1);  // and it can still be written
  for (auto& e : fs::directory_iterator(file.parent_path()))  // the dead child's temporary files are gone
    EXPECT_EQ(e.path().filename().string().rfind(file.filename().string(), 0), 0u) << e.path();
}

// Kills at every counted call of: creating a new save, turning a 0-byte file
// into one, upgrading a version-1 save, and writing to an existing save.
TEST_F(SaveCrashTest, KilledAtEveryWriteLeavesNoSaveOrAWholeOne) {
  fs::path file = dir / "save.db";
  auto makeV1 = [&] {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string sql = "PRAGMA journal_mode=WAL; PRAGMA application_id=" + std::to_string(kPrefsApplicationId) +
                      "; PRAGMA user_version=1; CREATE TABLE prefs(key TEXT PRIMARY KEY, type INTEGER NOT NULL, value);"
                      " INSERT INTO prefs VALUES('old', 2, 'kept'), ('n', 0, 7);";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  };
  struct Start {
    const char* name;
    std::function<void()> make;
  };
  const Start starts[] = {
      {"missing", [&] {}},
      {"0-byte file", [&] { writeBytes(file, ""); }},
      {"version 1 save", makeV1},
      {"existing save", [&] { PrefStore::openFile(file)->setString("old", "kept"); }},
  };
  for (const Start& start : starts) {
    SCOPED_TRACE(start.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    start.make();
    ChildRun full = inChild({}, [&](auto report) { fiveWrites(file, report); });
    ASSERT_FALSE(full.killed);
    ASSERT_EQ(full.reported.size(), 6u);
    ASSERT_GT(full.calls, 5);
    for (long k = 1; k <= full.calls; ++k) {
      SCOPED_TRACE("killed at call " + std::to_string(k));
      fs::remove_all(dir);
      fs::create_directories(dir);
      start.make();
      std::unique_ptr<PrefStore> before;
      std::error_code ec;
      if (fs::file_size(file, ec) > 0 && !ec) before = PrefStore::openReadOnly(file);
      ChildRun run = inChild({Fault::Kill, k}, [&](auto report) { fiveWrites(file, report); });
      ASSERT_TRUE(run.killed);
      if (!fs::exists(file) && std::string(start.name) == "0-byte file") FAIL() << "the empty file vanished";
      expectWhole(file, run.reported, before.get());
      if (HasFatalFailure() || HasFailure()) return;
    }
  }
}

TEST_F(SaveCrashTest, FullDiskIsReportedAndLeavesNothing) {
  fs::path file = dir / "save.db";
  // Fails the first write SQLite makes, as a full disk does.
  ChildRun run = inChild({Fault::DiskFull, 1}, [&](auto report) {
    try {
      PrefStore::openFile(file);
      report(1);
    } catch (const SaveError& e) {
      std::string what = e.what();
      report(what.find("cannot create the save (the disk is full)") != std::string::npos ? 2 : 3);
    }
  });
  ASSERT_EQ(run.reported, std::vector<int>{2});
  EXPECT_EQ(leftovers(), std::vector<std::string>{});

  // A write that fails leaves the store and the file as they were.
  PrefStore::openFile(file)->setInt("a", 1);
  run = inChild({}, [&](auto report) {
    auto s = PrefStore::openFile(file);
    gFault = {Fault::DiskFull, gFault.count + 1};
    try {
      s->setInt("a", 2);
    } catch (const SaveError& e) {
      report(std::string(e.what()).find("the disk is full") != std::string::npos && s->getInt("a") == 1 ? 2 : 3);
    }
  });
  ASSERT_EQ(run.reported, std::vector<int>{2});
  EXPECT_EQ(PrefStore::openFile(file)->getInt("a"), 1);
}

// Random byte changes anywhere in a save: each damaged copy is refused, or
// reads back exactly what was saved (a byte nothing uses).
TEST_F(SaveCrashTest, DamagedBytesAreRefusedNeverMisread) {
  fs::path file = dir / "save.db";
  {
    auto s = PrefStore::openFile(file);
    for (int i = 0; i < 40; ++i) {
      std::string k = "key" + std::to_string(i);
      if (i % 3 == 0) s->setInt(k, i * 1000 + 7);
      else if (i % 3 == 1) s->setFloat(k, i * 0.25f);
      else s->setString(k, std::string(i, char('a' + i % 26)));
    }
  }
  std::vector<PrefEntry> good = PrefStore::openReadOnly(file)->entries();
  std::string bytes = readBytes(file);
  std::mt19937 rng(15);
  fs::path copy = dir / "copy.db";
  int refused = 0, same = 0;
  for (int round = 0; round < 400; ++round) {
    std::string bad = bytes;
    size_t at = rng() % bad.size();
    bad[at] = static_cast<char>(bad[at] ^ (1 + rng() % 255));
    fs::remove(copy.string() + "-wal");
    fs::remove(copy.string() + "-shm");
    writeBytes(copy, bad);
    try {
      auto s = PrefStore::openReadOnly(copy);
      EXPECT_EQ(s->entries(), good) << "byte " << at << " changed and read back wrong";
      ++same;
    } catch (const SaveError&) {
      ++refused;
      EXPECT_EQ(readBytes(copy), bad) << "a refused save was changed";
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(same, 0);
}

// Not a 0-byte file and not a driftwood save: refused by every command and
// left as it was; reading commands never write, not even to an empty file.
TEST_F(SaveCrashTest, ReadingNeverWritesAndOnlyAnEmptyFileBecomesASave) {
  fs::path file = dir / "save.db";
  auto run = [&](std::vector<std::string> args) {
    std::ostringstream out, err;
    args.insert(args.begin(), {"--save", file.string()});
    return std::pair{run_prefs_command(args, out, err), out.str() + err.str()};
  };
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "blank.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA page_size=4096; VACUUM;", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  const std::pair<const char*, std::string> cases[] = {
      {"1 byte", "x"},
      {"1 zero byte", std::string(1, '\0')},
      {"a SQLite header cut short", std::string("SQLite format 3\0", 16) + std::string(40, '\0')},
      {"a blank SQLite database", readBytes(dir / "blank.db")},
      {"text", "key=value\n"},
  };
  for (auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    writeBytes(file, content);
    for (auto cmd : {std::vector<std::string>{"list"}, {"get", "k"}, {"delete", "k"}, {"set", "k", "int", "1"}}) {
      auto [code, text] = run(cmd);
      EXPECT_EQ(code, 2) << cmd[0] << ": " << text;
      EXPECT_NE(text.find(file.string()), std::string::npos) << text;
    }
    EXPECT_THROW(PrefStore::openFile(file), SaveError);
    EXPECT_EQ(readBytes(file), content);
  }

  writeBytes(file, "");
  EXPECT_EQ(run({"list"}), (std::pair{0, std::string()}));
  EXPECT_EQ(run({"get", "k"}).first, 1);
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_THROW(PrefStore::openReadOnly(file)->setInt("k", 1), SaveError);
  EXPECT_EQ(run({"set", "k", "int", "4"}).first, 0);
  EXPECT_EQ(run({"get", "k"}), (std::pair{0, std::string("int 4\n")}));
}

// A save made by the previous schema opens, keeps its rows and gains its
// checksums the first time it is written to; a read leaves it alone.
TEST_F(SaveCrashTest, VersionOneSaveIsUpgradedOnlyWhenWritten) {
  fs::path file = dir / "save.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  std::string sql = "PRAGMA journal_mode=WAL; PRAGMA application_id=" + std::to_string(kPrefsApplicationId) +
                    "; PRAGMA user_version=1; CREATE TABLE prefs(key TEXT PRIMARY KEY, type INTEGER NOT NULL, value);"
                    " INSERT INTO prefs VALUES('name', 2, 'wolf'), ('level', 0, 3), ('vol', 1, 0.5),"
                    " ('nan', 1, X'0000C07F');";
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  std::string v1 = readBytes(file);

  auto expectRows = [](const PrefStore& s) {
    EXPECT_EQ(s.getString("name"), "wolf");
    EXPECT_EQ(s.getInt("level"), 3);
    EXPECT_EQ(s.getFloat("vol"), 0.5f);
    EXPECT_TRUE(std::isnan(s.getFloat("nan")));
    EXPECT_EQ(s.entries().size(), 4u);
  };
  expectRows(*PrefStore::openReadOnly(file));
  EXPECT_EQ(readBytes(file), v1);
  expectRows(*PrefStore::openFile(file));
  PrefStore::openFile(file)->setInt("level", 4);
  auto s = PrefStore::openReadOnly(file);
  EXPECT_EQ(s->getInt("level"), 4);
  EXPECT_EQ(s->getString("name"), "wolf");

  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), kPrefsSchemaVersion);
  sqlite3_finalize(st);
  // A row changed behind the store's back no longer matches its checksum.
  ASSERT_EQ(sqlite3_exec(db, "UPDATE prefs SET value = 5 WHERE key = 'level'", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  try {
    PrefStore::openReadOnly(file);
    ADD_FAILURE() << "a changed row was read";
  } catch (const SaveError& e) {
    EXPECT_NE(std::string(e.what()).find("row for key \"level\" does not match its checksum"), std::string::npos)
        << e.what();
  }
}

// Eight processes open one save at once (the first creates it) and each
// writes its own keys; all succeed, and every key is there.
TEST_F(SaveCrashTest, ParallelProcessesShareOneSave) {
  fs::path file = dir / "sub" / "save.db";
  std::vector<pid_t> kids;
  for (int p = 0; p < 8; ++p) {
    pid_t pid = fork();
    if (pid == 0) {
      try {
        auto s = PrefStore::openFile(file);
        for (int i = 0; i < 20; ++i) s->setInt("p" + std::to_string(p) + "-" + std::to_string(i), i);
        s->setInt("shared", p);
      } catch (const SaveError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        _exit(1);
      }
      _exit(0);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto s = PrefStore::openReadOnly(file);
  EXPECT_EQ(s->entries().size(), 8u * 20 + 1);
  for (auto& e : fs::directory_iterator(dir / "sub"))  // no temporary file is left behind
    EXPECT_EQ(e.path().filename().string().rfind("save.db", 0), 0u) << e.path();
}

}  // namespace

#include "platform/prefs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <pwd.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

namespace fs = std::filesystem;

namespace dw {

const char* prefTypeName(PrefType type) {
  switch (type) {
    case PrefType::Int: return "int";
    case PrefType::Float: return "float";
    case PrefType::String: return "string";
  }
  return "?";
}

SaveError::SaveError(const fs::path& file, const std::string& problem)
    : std::runtime_error(file.string() + ": " + problem), path(file.string()) {}

fs::path default_save_path() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "driftwood" / "save.db";
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* pw = getpwuid(getuid());
    home = pw && pw->pw_dir && *pw->pw_dir ? pw->pw_dir : ".";
  }
  return fs::path(home) / ".local" / "share" / "driftwood" / "save.db";
}

namespace {

PrefType typeOf(const PrefValue& v) { return static_cast<PrefType>(v.index()); }

// string_view::data() may be null for an empty view, which SQLite would bind as NULL.
const char* bytes(std::string_view s) { return s.empty() ? "" : s.data(); }

struct Conn {
  sqlite3* db = nullptr;
  Conn() = default;
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  ~Conn() { sqlite3_close_v2(db); }
};

struct Stmt {
  sqlite3_stmt* s = nullptr;
  Stmt() = default;
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt() { sqlite3_finalize(s); }
};

// The cause of a failed SQLite call, worded for a person: a full disk, a lock
// held by another process, or SQLite's own message with the system's reason.
std::string cause(int rc, sqlite3* db) {
  std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  switch (rc & 0xff) {
    case SQLITE_FULL: return "the disk is full";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "another process holds the save; still locked after " + std::to_string(kPrefsBusyMs / 1000) + " s";
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
      if (int e = db ? sqlite3_system_errno(db) : 0) return msg + ": " + std::strerror(e);
      return msg;
    default: return msg;
  }
}

// What a SQLite failure while reading a save means, for the message.
std::string describe(int rc, sqlite3* db) {
  if (rc == SQLITE_READONLY_ROLLBACK)
    return "cannot read (an interrupted transaction in its journal must be rolled back first)";
  switch (rc & 0xff) {
    case SQLITE_NOTADB: return "not a SQLite database";
    case SQLITE_CORRUPT: return "damaged save (" + std::string(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + ")";
    default: return "cannot read (" + cause(rc, db) + ")";
  }
}

void prepare(sqlite3* db, const char* sql, Stmt& st, const fs::path& file) {
  int rc = sqlite3_prepare_v2(db, sql, -1, &st.s, nullptr);
  if (rc != SQLITE_OK) throw SaveError(file, describe(rc, db));
}

int64_t queryInt(sqlite3* db, const char* sql, const fs::path& file) {
  Stmt st;
  prepare(db, sql, st, file);
  int rc = sqlite3_step(st.s);
  if (rc == SQLITE_ROW) return sqlite3_column_int64(st.s, 0);
  if (rc == SQLITE_DONE) return 0;
  throw SaveError(file, describe(rc, db));
}

void exec(sqlite3* db, const char* sql, const fs::path& file, const char* doing) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw SaveError(file, std::string(doing) + " (" + cause(rc, db) + ")");
}

void configure(sqlite3* db) {
  sqlite3_extended_result_codes(db, 1);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_busy_timeout(db, kPrefsBusyMs);
}

void open(const fs::path& file, int flags, Conn& c, const char* doing) {
  int rc = sqlite3_open_v2(file.c_str(), &c.db, flags, nullptr);
  if (rc != SQLITE_OK) throw SaveError(file, std::string(doing) + " (" + cause(rc, c.db) + ")");
  configure(c.db);
}

std::string columnBytes(sqlite3_stmt* s, int col) {
  const void* p = sqlite3_column_blob(s, col);
  int n = sqlite3_column_bytes(s, col);
  return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

// The row checksum: FNV-1a over the type, the key's length and bytes and the
// value (int and float as 4 little-endian bytes), then a final mix so that
// nearby inputs give unrelated sums.
int64_t rowSum(std::string_view key, const PrefValue& value) {
  uint64_t h = 0xcbf29ce484222325ull;
  auto eat = [&](const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 0x100000001b3ull;
  };
  auto eat32 = [&](uint32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    eat(b, 4);
  };
  eat32(static_cast<uint32_t>(value.index()));
  eat32(static_cast<uint32_t>(key.size()));
  eat(key.data(), key.size());
  if (auto* i = std::get_if<int32_t>(&value)) {
    eat32(static_cast<uint32_t>(*i));
  } else if (auto* f = std::get_if<float>(&value)) {
    uint32_t bits;
    std::memcpy(&bits, f, sizeof bits);
    eat32(bits);
  } else {
    const std::string& str = std::get<std::string>(value);
    eat(str.data(), str.size());
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return static_cast<int64_t>(h);
}

// The number of rows and the XOR of their sums, as the digest table keeps them.
struct Digest {
  int64_t rows = 0;
  int64_t sum = 0;
  void add(int64_t rowsum) { ++rows, sum ^= rowsum; }
  void remove(int64_t rowsum) { --rows, sum ^= rowsum; }
};

PrefValue readValue(sqlite3_stmt* s, int col, int64_t type, const std::string& where,
                    const std::function<SaveError(const std::string&)>& damaged) {
  int vt = sqlite3_column_type(s, col);
  if (type == static_cast<int>(PrefType::Int)) {
    int64_t v = sqlite3_column_int64(s, col);
    if (vt != SQLITE_INTEGER || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
      throw damaged(where + " is not a 32-bit integer");
    return static_cast<int32_t>(v);
  }
  if (type == static_cast<int>(PrefType::Float)) {
    if (vt == SQLITE_FLOAT || vt == SQLITE_INTEGER) return static_cast<float>(sqlite3_column_double(s, col));
    if (vt == SQLITE_BLOB && sqlite3_column_bytes(s, col) == 4) {
      auto* b = static_cast<const unsigned char*>(sqlite3_column_blob(s, col));
      uint32_t bits = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
      float f;
      std::memcpy(&f, &bits, sizeof f);
      return f;
    }
    throw damaged(where + " is not a float");
  }
  if (type == static_cast<int>(PrefType::String)) {
    if (vt != SQLITE_TEXT && vt != SQLITE_BLOB) throw damaged(where + " is not a string");
    return columnBytes(s, col);
  }
  throw damaged(where + " has unknown type " + std::to_string(type));
}

// Reads every row of a save of schema `version`, checking each against its
// checksum and the whole against the digest (version 2 on).
template <class Map>
Map loadRows(sqlite3* db, const fs::path& file, int64_t version) {
  auto damaged = [&](const std::string& what) { return SaveError(file, "damaged save (" + what + ")"); };
  bool summed = version >= 2;
  Stmt st;
  int rc = sqlite3_prepare_v2(db, summed ? "SELECT key, type, value, sum FROM prefs" : "SELECT key, type, value FROM prefs",
                              -1, &st.s, nullptr);
  if (rc != SQLITE_OK) throw damaged(std::string("prefs table: ") + sqlite3_errmsg(db));
  Map out;
  Digest digest;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    int kt = sqlite3_column_type(st.s, 0);
    if (kt != SQLITE_TEXT && kt != SQLITE_BLOB) throw damaged("a row has no key");
    std::string key = columnBytes(st.s, 0);
    std::string where = "row for key \"" + key + "\"";
    if (sqlite3_column_type(st.s, 1) != SQLITE_INTEGER) throw damaged(where + " has no type");
    PrefValue value = readValue(st.s, 2, sqlite3_column_int64(st.s, 1), where, damaged);
    if (summed) {
      int64_t sum = rowSum(key, value);
      if (sqlite3_column_type(st.s, 3) != SQLITE_INTEGER || sqlite3_column_int64(st.s, 3) != sum)
        throw damaged(where + " does not match its checksum");
      digest.add(sum);
    }
    if (!out.emplace(std::move(key), std::move(value)).second) throw damaged(where + " is there twice");
  }
  if (rc != SQLITE_DONE) throw SaveError(file, describe(rc, db));
  if (summed) {
    Stmt dg;
    rc = sqlite3_prepare_v2(db, "SELECT rows, sum FROM digest", -1, &dg.s, nullptr);
    if (rc != SQLITE_OK) throw damaged(std::string("digest table: ") + sqlite3_errmsg(db));
    int n = 0;
    Digest stored;
    while ((rc = sqlite3_step(dg.s)) == SQLITE_ROW) {
      ++n;
      stored = {sqlite3_column_int64(dg.s, 0), sqlite3_column_int64(dg.s, 1)};
      if (sqlite3_column_type(dg.s, 0) != SQLITE_INTEGER || sqlite3_column_type(dg.s, 1) != SQLITE_INTEGER) n = -1;
    }
    if (rc != SQLITE_DONE) throw SaveError(file, describe(rc, db));
    if (n != 1) throw damaged("the digest table does not hold one row");
    if (stored.rows != digest.rows || stored.sum != digest.sum)
      throw damaged("rows are missing or were added: the digest does not match");
  }
  return out;
}

// What the first bytes of an existing, non-empty file say it is.
void checkHeader(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw SaveError(file, std::string("cannot open (") + std::strerror(errno) + ")");
  char head[100];
  ssize_t n = ::read(fd, head, sizeof head);
  int err = errno;
  ::close(fd);
  if (n < 0) throw SaveError(file, std::string("cannot read (") + std::strerror(err) + ")");
  if (n < static_cast<ssize_t>(sizeof head) || std::memcmp(head, "SQLite format 3", 16) != 0)
    throw SaveError(file, "not a SQLite database");
}

// Looks at an existing file through a read-only connection, which can neither
// roll back a journal nor checkpoint a WAL into the file: nothing is written.
// Returns the save's schema version; fills `rows` when given.
template <class Map>
int64_t inspect(const fs::path& file, Map* rows) {
  checkHeader(file);
  Conn c;
  open(file, SQLITE_OPEN_READONLY, c, "cannot open");
  exec(c.db, "BEGIN", file, "cannot read");  // one snapshot for the rows and their digest

  int64_t appId = queryInt(c.db, "PRAGMA application_id", file);
  int64_t version = queryInt(c.db, "PRAGMA user_version", file);
  if (appId != kPrefsApplicationId) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "not a driftwood save (SQLite database with application_id 0x%08x)",
                  static_cast<unsigned>(appId));
    throw SaveError(file, buf);
  }
  if (queryInt(c.db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'prefs'", file) == 0)
    throw SaveError(file, "not a driftwood save (no prefs table)");
  if (version > kPrefsSchemaVersion)
    throw SaveError(file, "saved by a newer driftwood (schema version " + std::to_string(version) +
                              ", this one reads up to " + std::to_string(kPrefsSchemaVersion) + ")");
  if (version < 1) throw SaveError(file, "damaged save (schema version " + std::to_string(version) + ")");
  if (version == 1 && queryInt(c.db, "SELECT count(*) FROM sqlite_schema WHERE name = 'digest'", file) != 0)
    throw SaveError(file, "damaged save (schema version 1 with a digest table)");

  {
    Stmt st;
    prepare(c.db, "PRAGMA quick_check(5)", st, file);
    std::string problems;
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
      auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
      std::string line = t ? t : "";
      if (line == "ok") continue;
      if (!problems.empty()) problems += "; ";
      problems += line;
    }
    if (rc != SQLITE_DONE) throw SaveError(file, describe(rc, c.db));
    if (!problems.empty()) throw SaveError(file, "damaged save (" + problems + ")");
  }
  Map loaded = loadRows<Map>(c.db, file, version);
  if (rows) *rows = std::move(loaded);
  return version;
}

void fsyncDir(const fs::path& dir) {
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);  // the new directory entry survives a power loss too
    ::close(dfd);
  }
}

void removeTemp(const fs::path& tmp) {
  std::error_code ec;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(tmp.string() + suffix, ec);
}

// Builds a complete, empty save in a new temporary file beside `file` and
// returns its path. The schema is written through a rollback journal and the
// file then switched to WAL, so when the connection closes every byte is in
// the file itself, synced.
fs::path buildNewSave(const fs::path& file, std::optional<mode_t> mode) {
  // Named by process and a counter; O_EXCL makes sure it is ours. Created
  // 0644 less the umask, like any new file, unless `mode` says otherwise.
  static unsigned counter = 0;
  std::string prefix = (file.parent_path() / ("." + file.filename().string() + ".new-")).string() +
                       std::to_string(::getpid()) + "-";
  fs::path tmp;
  int fd = -1;
  for (int tries = 0; fd < 0; ++tries) {
    tmp = prefix + std::to_string(counter++);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && (errno != EEXIST || tries == 100))
      throw SaveError(file, std::string("cannot create the save (") + std::strerror(errno) + ")");
  }
  if (mode) ::fchmod(fd, *mode);
  ::close(fd);
  try {
    Conn c;
    open(tmp, SQLITE_OPEN_READWRITE, c, "cannot create the save");
    std::string init = "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; BEGIN;"
                       " PRAGMA application_id=" + std::to_string(kPrefsApplicationId) +
                       "; PRAGMA user_version=" + std::to_string(kPrefsSchemaVersion) +
                       "; CREATE TABLE prefs(key TEXT PRIMARY KEY, type INTEGER NOT NULL, value, sum INTEGER NOT NULL);"
                       " CREATE TABLE digest(rows INTEGER NOT NULL, sum INTEGER NOT NULL);"
                       " INSERT INTO digest VALUES(0, 0); COMMIT; PRAGMA journal_mode=WAL;";
    exec(c.db, init.c_str(), file, "cannot create the save");
    int rc = sqlite3_close(c.db);
    c.db = nullptr;
    if (rc != SQLITE_OK) throw SaveError(file, "cannot create the save (" + cause(rc, nullptr) + ")");
  } catch (...) {
    removeTemp(tmp);
    throw;
  }
  return tmp;
}

// Removes the temporary files that a process killed while creating this save
// left beside it: those named by a process that no longer exists.
void removeStaleTemps(const fs::path& file) {
  std::string prefix = "." + file.filename().string() + ".new-";
  std::error_code ec;
  fs::path parent = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  for (auto it = fs::directory_iterator(parent, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      std::error_code rm;
      fs::remove(it->path(), rm);
    }
  }
}

// Makes a new save where nothing is: built aside, then linked into place so
// that a save another process made meanwhile is kept, not replaced.
void createSave(const fs::path& file) {
  std::error_code ec;
  fs::path parent = file.parent_path();
  if (!parent.empty()) {
    fs::create_directories(parent, ec);
    if (ec) throw SaveError(file, "cannot create directory " + parent.string() + " (" + ec.message() + ")");
  }
  fs::path tmp = buildNewSave(file, std::nullopt);
  int rc = ::link(tmp.c_str(), file.c_str());
  if (rc != 0 && (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EMLINK))
    rc = ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE);  // no hard links here
  int err = errno;
  removeTemp(tmp);
  if (rc != 0 && err != EEXIST)  // EEXIST: another process made it; it is opened like any save
    throw SaveError(file, std::string("cannot create the save (") + std::strerror(err) + ")");
  fsyncDir(parent);
}

// Turns a 0-byte file into a new save by renaming a whole one over it. An
// exclusive lock on the empty file keeps two processes from doing it at once;
// whoever comes second finds the path no longer names the file it locked.
void replaceEmpty(const fs::path& file) {
  std::error_code ec;
  if (fs::file_size(file.string() + "-wal", ec) > 0 && !ec)
    throw SaveError(file, "an empty save with a write-ahead log beside it; not touched");
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;  // gone meanwhile: looked at again
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  if (::flock(fd, LOCK_EX) != 0) throw SaveError(file, std::string("cannot lock (") + std::strerror(errno) + ")");
  struct stat locked, now;
  if (::fstat(fd, &locked) != 0 || ::stat(file.c_str(), &now) != 0 || locked.st_ino != now.st_ino ||
      locked.st_dev != now.st_dev || locked.st_size != 0)
    return;  // replaced or written meanwhile: looked at again
  fs::path tmp = buildNewSave(file, locked.st_mode & 07777);  // the empty file's permissions
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    int err = errno;
    removeTemp(tmp);
    throw SaveError(file, std::string("cannot create the save (") + std::strerror(err) + ")");
  }
  fsyncDir(file.parent_path());
}

// Throws with `doing` and the key when a statement of a write returned `rc`,
// neither a row nor done.
void check(int rc, sqlite3* db, sqlite3_stmt* s, const fs::path& file, std::string_view key, const char* doing) {
  if (rc == SQLITE_DONE || rc == SQLITE_ROW) return;
  std::string msg = cause(rc, db);
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  throw SaveError(file, std::string(doing) + " \"" + std::string(key) + "\" (" + msg + ")");
}

// Runs a statement of a write to its end and resets it.
void step(sqlite3* db, sqlite3_stmt* s, const fs::path& file, std::string_view key, const char* doing) {
  check(sqlite3_step(s), db, s, file, key, doing);
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
}

}  // namespace

// The write connection and its statements. Every write is one IMMEDIATE
// transaction that replaces the row and updates the digest from what is in
// the file (not the in-memory copy), so writes of other processes stay counted.
struct PrefStore::Db {
  Conn conn;
  Stmt begin, commit, rollback, oldSum, readDigest, upsert, remove, writeDigest;

  void prepareAll(const fs::path& file) {
    sqlite3* db = conn.db;
    prepare(db, "BEGIN IMMEDIATE", begin, file);
    prepare(db, "COMMIT", commit, file);
    prepare(db, "ROLLBACK", rollback, file);
    prepare(db, "SELECT sum FROM prefs WHERE key = ?1", oldSum, file);
    prepare(db, "SELECT rows, sum FROM digest", readDigest, file);
    prepare(db,
            "INSERT INTO prefs(key, type, value, sum) VALUES(?1, ?2, ?3, ?4) "
            "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value, sum = excluded.sum",
            upsert, file);
    prepare(db, "DELETE FROM prefs WHERE key = ?1", remove, file);
    prepare(db, "UPDATE digest SET rows = ?1, sum = ?2", writeDigest, file);
  }

  // Runs `change` (which binds and steps its statements) inside a transaction
  // with the digest read before and written after it.
  template <class Change>
  void transact(const fs::path& file, std::string_view key, const char* doing, Change&& change) {
    sqlite3* db = conn.db;
    step(db, begin.s, file, key, doing);
    try {
      sqlite3_bind_text64(oldSum.s, 1, bytes(key), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      int rc = sqlite3_step(oldSum.s);
      check(rc, db, oldSum.s, file, key, doing);
      std::optional<int64_t> old;
      if (rc == SQLITE_ROW) old = sqlite3_column_int64(oldSum.s, 0);
      sqlite3_reset(oldSum.s);
      sqlite3_clear_bindings(oldSum.s);
      rc = sqlite3_step(readDigest.s);
      check(rc, db, readDigest.s, file, key, doing);
      if (rc != SQLITE_ROW) {
        sqlite3_reset(readDigest.s);
        throw SaveError(file, std::string(doing) + " \"" + std::string(key) + "\" (damaged save: no digest)");
      }
      Digest dg{sqlite3_column_int64(readDigest.s, 0), sqlite3_column_int64(readDigest.s, 1)};
      sqlite3_reset(readDigest.s);
      if (old) dg.remove(*old);
      change(dg);
      sqlite3_bind_int64(writeDigest.s, 1, dg.rows);
      sqlite3_bind_int64(writeDigest.s, 2, dg.sum);
      step(db, writeDigest.s, file, key, doing);
      step(db, commit.s, file, key, doing);
    } catch (...) {
      sqlite3_step(rollback.s);
      sqlite3_reset(rollback.s);
      throw;
    }
  }
};

PrefStore::PrefStore() = default;
PrefStore::~PrefStore() = default;

std::unique_ptr<PrefStore> PrefStore::inMemory() { return std::unique_ptr<PrefStore>(new PrefStore()); }

namespace {

// The kind of thing at `file`, or a SaveError for what can never be a save.
fs::file_status statusOf(const fs::path& file) {
  if (file.empty()) throw SaveError(file, "no save file named");
  std::error_code ec;
  fs::file_status st = fs::status(file, ec);
  if (st.type() == fs::file_type::not_found) return st;
  if (ec) throw SaveError(file, "cannot open (" + ec.message() + ")");
  if (fs::is_directory(st)) throw SaveError(file, "is a directory, not a save");
  if (!fs::is_regular_file(st)) throw SaveError(file, "not a regular file");
  return st;
}

bool isEmptyFile(const fs::path& file) {
  std::error_code ec;
  return fs::file_size(file, ec) == 0 && !ec;
}

}  // namespace

std::unique_ptr<PrefStore> PrefStore::openReadOnly(const fs::path& file) {
  std::unique_ptr<PrefStore> store(new PrefStore());
  store->path_ = file;
  store->readOnly_ = true;
  fs::file_status st = statusOf(file);
  if (st.type() == fs::file_type::not_found || isEmptyFile(file)) return store;
  inspect<Map>(file, &store->values_);
  return store;
}

std::unique_ptr<PrefStore> PrefStore::openFile(const fs::path& file) {
  // A missing or 0-byte file becomes a new save, then is opened like any save.
  // Another process may do the same at once; a few rounds settle who won.
  for (int round = 0;; ++round) {
    if (round == 0 && !file.empty()) removeStaleTemps(file);
    fs::file_status st = statusOf(file);
    if (st.type() == fs::file_type::not_found) createSave(file);
    else if (isEmptyFile(file)) replaceEmpty(file);
    else break;
    if (round == 8) throw SaveError(file, "cannot create the save (the file keeps changing)");
  }

  int64_t version = inspect<Map>(file, nullptr);

  std::unique_ptr<PrefStore> store(new PrefStore());
  store->path_ = file;
  store->db_ = std::make_unique<Db>();
  Db& d = *store->db_;
  open(file, SQLITE_OPEN_READWRITE, d.conn, "cannot open for writing");
  sqlite3* db = d.conn.db;
  if (sqlite3_db_readonly(db, "main") == 1) throw SaveError(file, "cannot be written (read-only)");

  {
    Stmt mode;
    prepare(db, "PRAGMA journal_mode=WAL", mode, file);
    int rc = sqlite3_step(mode.s);
    if (rc != SQLITE_ROW) throw SaveError(file, "cannot open for writing (" + cause(rc, db) + ")");
    auto* t = reinterpret_cast<const char*>(sqlite3_column_text(mode.s, 0));
    std::string m = t ? t : "?";
    if (m != "wal") throw SaveError(file, "cannot use write-ahead logging (journal mode stays " + m + ")");
  }
  exec(db, "PRAGMA synchronous=FULL", file, "cannot set synchronous=FULL");

  exec(db, "BEGIN IMMEDIATE", file, "cannot open for writing");
  try {
    version = queryInt(db, "PRAGMA user_version", file);  // another process may have upgraded it
    if (version == 1) {
      // The upgrade: a checksum for every row and the digest, in this one transaction.
      Map rows = loadRows<Map>(db, file, 1);
      exec(db,
           "ALTER TABLE prefs ADD COLUMN sum INTEGER NOT NULL DEFAULT 0;"
           " CREATE TABLE digest(rows INTEGER NOT NULL, sum INTEGER NOT NULL)",
           file, "cannot upgrade the save");
      Stmt set;
      prepare(db, "UPDATE prefs SET sum = ?2 WHERE key = ?1", set, file);
      Digest dg;
      for (auto& [k, v] : rows) {
        int64_t sum = rowSum(k, v);
        dg.add(sum);
        sqlite3_bind_text64(set.s, 1, bytes(k), k.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        sqlite3_bind_int64(set.s, 2, sum);
        step(db, set.s, file, k, "cannot upgrade the save at");
      }
      std::string fin = "INSERT INTO digest VALUES(" + std::to_string(dg.rows) + ", " + std::to_string(dg.sum) +
                        "); PRAGMA user_version=" + std::to_string(kPrefsSchemaVersion);
      exec(db, fin.c_str(), file, "cannot upgrade the save");
    } else if (version != kPrefsSchemaVersion) {
      throw SaveError(file, "changed while being opened (schema version " + std::to_string(version) + ")");
    }
    store->values_ = loadRows<Map>(db, file, kPrefsSchemaVersion);
    exec(db, "COMMIT", file, "cannot open for writing");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  d.prepareAll(file);
  return store;
}

void PrefStore::checkWritable() const {
  if (readOnly_) throw SaveError(path_, "opened for reading only");
}

void PrefStore::write(std::string_view key, PrefValue value) {
  checkWritable();
  PrefType type = typeOf(value);
  if (db_) {
    db_->transact(path_, key, "cannot save", [&](Digest& dg) {
      sqlite3_stmt* s = db_->upsert.s;
      int64_t sum = rowSum(key, value);
      sqlite3_bind_text64(s, 1, bytes(key), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      sqlite3_bind_int(s, 2, static_cast<int>(type));
      if (auto* i = std::get_if<int32_t>(&value)) {
        sqlite3_bind_int(s, 3, *i);
      } else if (auto* f = std::get_if<float>(&value)) {
        if (std::isnan(*f)) {  // SQLite turns a NaN REAL into NULL: keep its bits instead
          uint32_t bits;
          std::memcpy(&bits, f, sizeof bits);
          unsigned char b[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
          sqlite3_bind_blob(s, 3, b, 4, SQLITE_TRANSIENT);
        } else {
          sqlite3_bind_double(s, 3, static_cast<double>(*f));
        }
      } else {
        const std::string& str = std::get<std::string>(value);
        sqlite3_bind_text64(s, 3, bytes(str), str.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      }
      sqlite3_bind_int64(s, 4, sum);
      step(db_->conn.db, s, path_, key, "cannot save");
      dg.add(sum);
    });
  }
  std::string k(key);
  auto it = values_.find(key);
  if (it != values_.end())
    it->second = std::move(value);
  else
    it = values_.emplace(k, std::move(value)).first;
  if (listener_) listener_(k, type, PrefEntry{k, type, it->second});
}

void PrefStore::deleteKey(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return;
  checkWritable();
  if (db_) {
    db_->transact(path_, key, "cannot delete", [&](Digest&) {
      sqlite3_stmt* s = db_->remove.s;
      sqlite3_bind_text64(s, 1, bytes(key), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      step(db_->conn.db, s, path_, key, "cannot delete");
    });
  }
  PrefType type = typeOf(it->second);
  std::string k = it->first;
  values_.erase(it);
  if (listener_) listener_(k, type, std::nullopt);
}

std::vector<PrefEntry> PrefStore::entries() const {
  std::vector<PrefEntry> out;
  out.reserve(values_.size());
  for (auto& [k, v] : values_) out.push_back(PrefEntry{k, typeOf(v), v});
  std::sort(out.begin(), out.end(), [](const PrefEntry& a, const PrefEntry& b) { return a.key < b.key; });
  return out;
}

std::optional<PrefEntry> PrefStore::entry(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return PrefEntry{it->first, typeOf(it->second), it->second};
}

}  // namespace dw

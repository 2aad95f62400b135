#include "platform/prefs.h"

#include <fcntl.h>
#include <pwd.h>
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

// What a SQLite failure while reading a save means, for the message.
std::string describe(int rc, sqlite3* db) {
  std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  if (rc == SQLITE_READONLY_ROLLBACK)
    return "cannot read (an interrupted transaction in its journal must be rolled back first)";
  switch (rc & 0xff) {
    case SQLITE_NOTADB: return "not a SQLite database";
    case SQLITE_CORRUPT: return "damaged save (" + msg + ")";
    default: return "cannot read (" + msg + ")";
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

std::string queryText(sqlite3* db, const char* sql, const fs::path& file) {
  Stmt st;
  prepare(db, sql, st, file);
  int rc = sqlite3_step(st.s);
  if (rc == SQLITE_ROW) {
    auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
    return t ? t : "";
  }
  if (rc == SQLITE_DONE) return {};
  throw SaveError(file, describe(rc, db));
}

void exec(sqlite3* db, const char* sql, const fs::path& file, const char* doing) {
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw SaveError(file, std::string(doing) + " (" + msg + ")");
  }
}

std::string columnBytes(sqlite3_stmt* s, int col) {
  const void* p = sqlite3_column_blob(s, col);
  int n = sqlite3_column_bytes(s, col);
  return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

template <class Map>
Map loadRows(sqlite3* db, const fs::path& file) {
  Stmt st;
  prepare(db, "SELECT key, type, value FROM prefs", st, file);
  Map out;
  int rc;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    auto damaged = [&](const std::string& what) {
      return SaveError(file, "damaged save (" + what + ")");
    };
    int kt = sqlite3_column_type(st.s, 0);
    if (kt != SQLITE_TEXT && kt != SQLITE_BLOB) throw damaged("a row has no key");
    std::string key = columnBytes(st.s, 0);
    std::string where = "row for key \"" + key + "\"";
    if (sqlite3_column_type(st.s, 1) != SQLITE_INTEGER) throw damaged(where + " has no type");
    int64_t type = sqlite3_column_int64(st.s, 1);
    int vt = sqlite3_column_type(st.s, 2);
    PrefValue value;
    if (type == static_cast<int>(PrefType::Int)) {
      int64_t v = sqlite3_column_int64(st.s, 2);
      if (vt != SQLITE_INTEGER || v < std::numeric_limits<int32_t>::min() ||
          v > std::numeric_limits<int32_t>::max())
        throw damaged(where + " is not a 32-bit integer");
      value = static_cast<int32_t>(v);
    } else if (type == static_cast<int>(PrefType::Float)) {
      if (vt == SQLITE_FLOAT || vt == SQLITE_INTEGER) {
        value = static_cast<float>(sqlite3_column_double(st.s, 2));
      } else if (vt == SQLITE_BLOB && sqlite3_column_bytes(st.s, 2) == 4) {
        auto* b = static_cast<const unsigned char*>(sqlite3_column_blob(st.s, 2));
        uint32_t bits = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        value = f;
      } else {
        throw damaged(where + " is not a float");
      }
    } else if (type == static_cast<int>(PrefType::String)) {
      if (vt != SQLITE_TEXT && vt != SQLITE_BLOB) throw damaged(where + " is not a string");
      value = columnBytes(st.s, 2);
    } else {
      throw damaged(where + " has unknown type " + std::to_string(type));
    }
    if (!out.emplace(std::move(key), std::move(value)).second) throw damaged(where + " is there twice");
  }
  if (rc != SQLITE_DONE) throw SaveError(file, describe(rc, db));
  return out;
}

enum class FileKind { Empty, Save };

// Looks at an existing file through a read-only connection, which can neither
// roll back a journal nor checkpoint a WAL into the file: nothing is written.
template <class Map>
FileKind inspect(const fs::path& file) {
  Conn c;
  int rc = sqlite3_open_v2(file.c_str(), &c.db, SQLITE_OPEN_READONLY, nullptr);
  if (rc != SQLITE_OK)
    throw SaveError(file, std::string("cannot open (") + (c.db ? sqlite3_errmsg(c.db) : sqlite3_errstr(rc)) + ")");
  sqlite3_extended_result_codes(c.db, 1);
  sqlite3_db_config(c.db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);

  int64_t appId = queryInt(c.db, "PRAGMA application_id", file);
  int64_t version = queryInt(c.db, "PRAGMA user_version", file);
  int64_t objects = queryInt(c.db, "SELECT count(*) FROM sqlite_schema", file);
  if (appId == 0 && version == 0 && objects == 0) return FileKind::Empty;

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

  {
    Stmt st;
    prepare(c.db, "PRAGMA quick_check(5)", st, file);
    std::string problems;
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
  loadRows<Map>(c.db, file);
  return FileKind::Save;
}

void createEmptyFile(const fs::path& file) {
  std::error_code ec;
  fs::path parent = file.parent_path();
  if (!parent.empty()) {
    fs::create_directories(parent, ec);
    if (ec) throw SaveError(file, "cannot create directory " + parent.string() + " (" + ec.message() + ")");
  }
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return;  // appeared meanwhile: inspected like any existing file
    throw SaveError(file, std::string("cannot create (") + std::strerror(errno) + ")");
  }
  ::close(fd);
  int dfd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);  // the new directory entry survives a power loss too
    ::close(dfd);
  }
}

}  // namespace

struct PrefStore::Db {
  Conn conn;
  Stmt upsert;
  Stmt remove;

  void run(sqlite3_stmt* s, const fs::path& file, std::string_view key, const char* doing) {
    int rc = sqlite3_step(s);
    std::string msg = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(conn.db);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE)
      throw SaveError(file, std::string(doing) + " \"" + std::string(key) + "\" (" + msg + ")");
  }
};

PrefStore::PrefStore() = default;
PrefStore::~PrefStore() = default;

std::unique_ptr<PrefStore> PrefStore::inMemory() { return std::unique_ptr<PrefStore>(new PrefStore()); }

std::unique_ptr<PrefStore> PrefStore::openFile(const fs::path& file) {
  if (file.empty()) throw SaveError(file, "no save file named");
  std::error_code ec;
  fs::file_status st = fs::status(file, ec);
  if (st.type() == fs::file_type::not_found) {
    createEmptyFile(file);
    st = fs::status(file, ec);
  }
  if (ec) throw SaveError(file, "cannot open (" + ec.message() + ")");
  if (fs::is_directory(st)) throw SaveError(file, "is a directory, not a save");
  if (!fs::is_regular_file(st)) throw SaveError(file, "not a regular file");

  FileKind kind = inspect<Map>(file);

  std::unique_ptr<PrefStore> store(new PrefStore());
  store->path_ = file;
  store->db_ = std::make_unique<Db>();
  Db& d = *store->db_;
  int rc = sqlite3_open_v2(file.c_str(), &d.conn.db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK)
    throw SaveError(file, std::string("cannot open for writing (") +
                              (d.conn.db ? sqlite3_errmsg(d.conn.db) : sqlite3_errstr(rc)) + ")");
  sqlite3* db = d.conn.db;
  sqlite3_extended_result_codes(db, 1);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_busy_timeout(db, 5000);
  if (sqlite3_db_readonly(db, "main") == 1) throw SaveError(file, "cannot be written (read-only)");

  std::string mode = queryText(db, "PRAGMA journal_mode=WAL", file);
  if (mode != "wal") throw SaveError(file, "cannot use write-ahead logging (journal mode stays " + mode + ")");
  exec(db, "PRAGMA synchronous=FULL", file, "cannot set synchronous=FULL");

  if (kind == FileKind::Empty) {
    // One transaction: a crash leaves either nothing or a complete empty save.
    exec(db, "BEGIN IMMEDIATE", file, "cannot create the save");
    try {
      int64_t objects = queryInt(db, "SELECT count(*) FROM sqlite_schema", file);
      int64_t appId = queryInt(db, "PRAGMA application_id", file);
      if (objects == 0 && appId == 0) {
        std::string init = "PRAGMA application_id=" + std::to_string(kPrefsApplicationId) +
                           "; PRAGMA user_version=" + std::to_string(kPrefsSchemaVersion) +
                           "; CREATE TABLE prefs(key TEXT PRIMARY KEY, type INTEGER NOT NULL, value)";
        exec(db, init.c_str(), file, "cannot create the save");
      } else if (appId != kPrefsApplicationId) {
        throw SaveError(file, "changed while being opened; not a driftwood save");
      }
      exec(db, "COMMIT", file, "cannot create the save");
    } catch (...) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  store->values_ = loadRows<Map>(db, file);
  prepare(db,
          "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
          "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
          d.upsert, file);
  prepare(db, "DELETE FROM prefs WHERE key = ?1", d.remove, file);
  return store;
}

void PrefStore::write(std::string_view key, PrefValue value) {
  PrefType type = typeOf(value);
  if (db_) {
    sqlite3_stmt* s = db_->upsert.s;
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
    db_->run(s, path_, key, "cannot save");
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
  if (db_) {
    sqlite3_stmt* s = db_->remove.s;
    sqlite3_bind_text64(s, 1, bytes(key), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    db_->run(s, path_, key, "cannot delete");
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

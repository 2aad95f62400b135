// The persistent preference store: named ints, floats and strings that survive
// restarts (the game's PlayerPrefs).
//
// A file store is a SQLite database in WAL mode with synchronous=FULL. Every
// set or delete is its own durable transaction: once it returns, killing the
// process at any moment loses nothing. Reads are served from an in-memory copy
// loaded at open, so they never touch SQLite; a write goes to the file first
// and to the copy only once it has committed. Writes made by another process
// (another driftwood, `driftwood prefs set`) after the open are not seen by
// this store's reads, and are not undone by its writes of other keys. A save
// another process is writing is waited for (kPrefsBusyMs) before giving up.
//
// A save is marked as driftwood's by PRAGMA application_id = kPrefsApplicationId
// and user_version = kPrefsSchemaVersion, and holds two tables
//   prefs(key TEXT PRIMARY KEY, type INTEGER NOT NULL, value, sum INTEGER NOT NULL)
//   digest(rows INTEGER NOT NULL, sum INTEGER NOT NULL)   -- exactly one row
// with type 0 = int (value INTEGER), 1 = float (value REAL, which holds every
// float exactly; a NaN, which SQLite cannot keep as REAL, is a 4-byte BLOB of
// its bits, little-endian), 2 = string (value TEXT; embedded NULs are kept).
// `sum` is a 64-bit checksum of the row's key, type and value; digest holds the
// number of rows and the XOR of their sums, updated in the same transaction as
// every write. SQLite keeps no checksums of its own, so these are what catch a
// damaged byte that would otherwise read back as another key or value.
// Version 1 saves (no sum, no digest) are upgraded in one transaction the first
// time they are opened for writing; read-only opens read them as they are.
//
// Opening checks a file before anything may write to it (read-only connection:
// is it SQLite, is it a driftwood save, does PRAGMA quick_check pass, do the
// rows match their checksums); whatever fails throws SaveError and the file's
// bytes are left as they were (SQLite may leave -wal/-shm files beside it).
// Only a path that does not exist or a 0-byte file becomes a new save: it is
// built in a temporary file in the same directory and renamed into place, so a
// crash at any point leaves either no save or a whole one.
//
// Not thread-safe: use a store from one thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace dw {

inline constexpr int32_t kPrefsApplicationId = 0x44574F44;  // "DWOD"
inline constexpr int32_t kPrefsSchemaVersion = 2;
inline constexpr int kPrefsBusyMs = 10000;  // how long to wait for another process's write

enum class PrefType { Int = 0, Float = 1, String = 2 };  // variant index order too

using PrefValue = std::variant<int32_t, float, std::string>;

struct PrefEntry {
  std::string key;
  PrefType type = PrefType::Int;
  PrefValue value;
  bool operator==(const PrefEntry&) const = default;
};

// The type word used by `driftwood prefs` and the trace: "int", "float", "string".
const char* prefTypeName(PrefType type);

// A save that cannot be opened, read or written. what() is "PATH: what is wrong".
struct SaveError : std::runtime_error {
  std::string path;
  SaveError(const std::filesystem::path& file, const std::string& problem);
};

// $XDG_DATA_HOME/driftwood/save.db when XDG_DATA_HOME is set to an absolute
// path, else $HOME/.local/share/driftwood/save.db (HOME from the password
// database when unset).
std::filesystem::path default_save_path();

class PrefStore {
 public:
  using Listener =
      std::function<void(const std::string& key, PrefType type, const std::optional<PrefEntry>& after)>;

  // Opens the save at `file`, creating it (and missing parent directories) if
  // the path does not exist. Throws SaveError; never alters a file it refuses.
  static std::unique_ptr<PrefStore> openFile(const std::filesystem::path& file);
  // Opens the save at `file` for reading only: nothing is created, upgraded or
  // written, and every write throws SaveError. A path that does not exist or a
  // 0-byte file reads as an empty save.
  static std::unique_ptr<PrefStore> openReadOnly(const std::filesystem::path& file);
  // A store that lives only as long as the object; otherwise identical.
  static std::unique_ptr<PrefStore> inMemory();

  ~PrefStore();
  PrefStore(const PrefStore&) = delete;
  PrefStore& operator=(const PrefStore&) = delete;

  bool hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }
  // A missing key, or one written as another type, reads as `def`.
  int32_t getInt(std::string_view key, int32_t def = 0) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    auto* v = std::get_if<int32_t>(&it->second);
    return v ? *v : def;
  }
  float getFloat(std::string_view key, float def = 0.0f) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    auto* v = std::get_if<float>(&it->second);
    return v ? *v : def;
  }
  std::string getString(std::string_view key, std::string_view def = {}) const {
    auto it = values_.find(key);
    if (it != values_.end())
      if (auto* v = std::get_if<std::string>(&it->second)) return *v;
    return std::string(def);
  }

  // A write replaces value and type. Throws SaveError if the file cannot be
  // written; the store is then unchanged.
  void setInt(std::string_view key, int32_t v) { write(key, PrefValue(v)); }
  void setFloat(std::string_view key, float v) { write(key, PrefValue(v)); }
  void setString(std::string_view key, std::string_view v) { write(key, PrefValue(std::string(v))); }
  // Deleting a missing key does nothing (and calls no listener).
  void deleteKey(std::string_view key);

  std::vector<PrefEntry> entries() const;  // sorted by key (bytewise)
  std::optional<PrefEntry> entry(std::string_view key) const;

  // Called after every successful write or delete: `type` is the type written
  // (for a delete, the type the key had), `after` the entry now there (empty
  // for a delete). An exception from the listener reaches the caller of the
  // write, which has already been made. Pass {} to remove.
  void setListener(Listener fn) { listener_ = std::move(fn); }

  // The file behind the store; empty for an in-memory one.
  const std::filesystem::path& path() const { return path_; }

 private:
  struct Db;
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  using Map = std::unordered_map<std::string, PrefValue, KeyHash, std::equal_to<>>;

  PrefStore();
  void write(std::string_view key, PrefValue value);
  void checkWritable() const;

  std::filesystem::path path_;
  std::unique_ptr<Db> db_;  // null for an in-memory store
  Map values_;
  Listener listener_;
  bool readOnly_ = false;
};

}  // namespace dw

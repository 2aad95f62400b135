/*
 * Exercises a typed key-value store kept in a SQLite file or in memory, and the command that reads
 * and edits it. Tests write through one store, let it be destroyed and open the same path again,
 * so the checks see what reached the file. Others hand the store files it must turn down, or kill
 * a process in the middle of its writes. The command runs in-process on string streams, so its
 * exit code, output and errors can be compared directly.
 */
#include "platform/prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

// The command lives in the app, which the test target does not link: compile it here.
#include "app/prefs_cmd.h"
#include "save_dir.h"

namespace fs = std::filesystem;
using namespace dw;

namespace {

class PrefStoreTest : public SaveDirTest {
 protected:
  // Opening `file` must throw a SaveError naming it and `problem`, leaving its bytes alone.
  static void expectRefused(const fs::path& file, const std::string& problem) {
    std::string before = readBytes(file);
    try {
      PrefStore::openFile(file);
      ADD_FAILURE() << "opened " << file;
    } catch (const SaveError& e) {
      EXPECT_EQ(e.path, file.string());
      EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(problem), std::string::npos) << e.what();
    }
    EXPECT_EQ(readBytes(file), before) << "file changed";
  }
};

// Gives the raw bits so that floats can be compared exactly: with == a NaN never equals itself,
// and -0.0f (0x80000000) would pass for 0.0f (0x00000000). memcpy reads them without breaking the
// aliasing rules.
uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// Each string serves as a key and must stay distinct, because the test expects one entry per
// string; "plain" and "Plain" show that case counts. The embedded NUL needs the explicit length, 3
// + 1 + 6 = 10, or the string would end at "nul".
const std::vector<std::string> kAwkward = {
    "",
    "plain",
    "Plain",
    "with \"double\" and 'single' quotes",
    "'; DROP TABLE prefs; --",
    "\" OR 1=1 --",
    "back\\slash and %_ wildcards ?1 :name @x $y",
    "tab\tnew\nline",
    std::string("nul\0inside", 10),
    "ünïcödé ✓ 日本語 🐺",
};

TEST_F(PrefStoreTest, RoundTripThroughReopenedFile) {
  fs::path file = dir / "a" / "b" / "save.db";  // missing parent directories are made
  const float floats[] = {0.1f,
                          -0.0f,
                          std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::max(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()};
  {
    auto s = PrefStore::openFile(file);
    s->setInt("min", std::numeric_limits<int32_t>::min());
    s->setInt("max", std::numeric_limits<int32_t>::max());
    for (size_t i = 0; i < std::size(floats); ++i) s->setFloat("f" + std::to_string(i), floats[i]);
    s->setString("empty", "");
    s->setString("text", "hello");
  }
  auto s = PrefStore::openFile(file);
  EXPECT_EQ(s->getInt("min"), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(s->getInt("max"), std::numeric_limits<int32_t>::max());
  for (size_t i = 0; i < std::size(floats); ++i) {
    auto e = s->entry("f" + std::to_string(i));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, PrefType::Float);
    EXPECT_EQ(bitsOf(std::get<float>(e->value)), bitsOf(floats[i])) << i;
  }
  EXPECT_TRUE(s->hasKey("empty"));
  EXPECT_EQ(s->getString("empty", "def"), "");
  EXPECT_EQ(s->getString("text"), "hello");
  auto all = s->entries();
  ASSERT_EQ(all.size(), 10u);
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](auto& a, auto& b) { return a.key < b.key; }));
}

TEST_F(PrefStoreTest, TypeMismatchMissingReplaceAndDelete) {
  auto file = PrefStore::openFile(dir / "save.db");
  auto mem = PrefStore::inMemory();
  for (PrefStore* s : {file.get(), mem.get()}) {
    std::vector<std::string> seen;
    // The listener holds `seen` by reference, and `seen` lives for one pass of the loop, so
    // neither store may be written after its pass.
    s->setListener([&](const std::string& key, PrefType type, const std::optional<PrefEntry>& after) {
      seen.push_back(key + ":" + prefTypeName(type) + ":" + (after ? format_pref_value(after->value) : "gone"));
    });
    s->setString("k", "7");
    // Nothing is converted: the string "7" would parse as an int, yet asking for an int gives the
    // default.
    EXPECT_EQ(s->getInt("k", -1), -1);
    EXPECT_EQ(s->getFloat("k", 2.5f), 2.5f);
    EXPECT_EQ(s->getString("k"), "7");
    EXPECT_EQ(s->getInt("missing", 42), 42);
    EXPECT_EQ(s->getString("missing", "d"), "d");
    EXPECT_FALSE(s->hasKey("K"));  // case-sensitive
    s->setInt("k", 7);  // replaces value and type
    EXPECT_EQ(s->getInt("k"), 7);
    EXPECT_EQ(s->getString("k", "none"), "none");
    s->deleteKey("k");
    s->deleteKey("k");  // missing: nothing happens
    EXPECT_FALSE(s->hasKey("k"));
    EXPECT_FALSE(s->entry("k"));
    EXPECT_EQ(s->getInt("k", 3), 3);
    // Four writes give three events, since the second delete finds nothing. Replacing reports the
    // new type, and a delete reports the type the removed entry had, with no entry after it.
    EXPECT_EQ(seen, (std::vector<std::string>{"k:string:\"7\"", "k:int:7", "k:int:gone"}));
  }
  file.reset();
  EXPECT_TRUE(PrefStore::openFile(dir / "save.db")->entries().empty());
}

TEST_F(PrefStoreTest, AwkwardKeysAndValues) {
  {
    auto s = PrefStore::openFile(dir / "save.db");
    for (auto& k : kAwkward) s->setString(k, k + "|" + k);
  }
  auto s = PrefStore::openFile(dir / "save.db");
  ASSERT_EQ(s->entries().size(), kAwkward.size());
  for (auto& k : kAwkward) EXPECT_EQ(s->getString(k), k + "|" + k);
}

TEST_F(PrefStoreTest, RefusesNonSqliteFile) {
  fs::path file = dir / "notes.txt";
  std::string text;
  // The 200 lines come to 4890 bytes, well past SQLite's 100-byte header, so the file cannot be
  // refused merely for being short.
  for (int i = 0; i < 200; ++i) text += "not a database, line " + std::to_string(i) + "\n";
  writeBytes(file, text);
  expectRefused(file, "not a SQLite database");
}

TEST_F(PrefStoreTest, RefusesForeignDatabase) {
  fs::path file = dir / "other.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // WAL mode is recorded in the file header, so an open that switched the journal mode before
  // refusing would change the bytes and be caught.
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  expectRefused(file, "not a driftwood save");

  // The driftwood application_id, but no prefs table.
  fs::path marked = dir / "marked.db";
  ASSERT_EQ(sqlite3_open(marked.c_str(), &db), SQLITE_OK);
  // With the right id in place the refusal has to come from the absent table, not from the check
  // that stopped the file above.
  std::string sql = "PRAGMA application_id=" + std::to_string(kPrefsApplicationId) +
                    "; PRAGMA user_version=1; CREATE TABLE other(x);";
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  expectRefused(marked, "no prefs table");
}

TEST_F(PrefStoreTest, RefusesDamagedSave) {
  fs::path file = dir / "save.db";
  {
    auto s = PrefStore::openFile(file);
    for (int i = 0; i < 300; ++i) s->setString("key" + std::to_string(i), std::string(100, 'a' + i % 26));
  }
  std::string bytes = readBytes(file);
  // The damage covers 6000 bytes around the middle. With more than 32768 bytes in all it starts
  // beyond 16384 - 3000 = 13384, so the header and the first 4096 bytes stay intact and the
  // refusal must rest on a look deeper into the file.
  ASSERT_GT(bytes.size(), 8u * 4096);
  for (size_t i = bytes.size() / 2 - 3000; i < bytes.size() / 2 + 3000; ++i) bytes[i] = char(i * 37);
  writeBytes(file, bytes);
  expectRefused(file, "damaged save");
}

TEST_F(PrefStoreTest, EmptyFileBecomesASave) {
  fs::path file = dir / "save.db";
  writeBytes(file, "");
  PrefStore::openFile(file)->setInt("x", 1);
  EXPECT_EQ(PrefStore::openFile(file)->getInt("x"), 1);
  EXPECT_THROW(PrefStore::openFile(dir), SaveError);  // a directory
}

// A child writes keys one by one and reports each write that returned; it is
// killed in the middle. Every reported write must be in the save.
TEST_F(PrefStoreTest, WritesThatReturnedSurviveSigkill) {
  fs::path file = dir / "save.db";
  // This store is closed before the fork, because a SQLite connection must not be carried into a
  // child process.
  PrefStore::openFile(file)->setString("before", "x");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    // No exception may leave this block, or the child would go on running the test framework as a
    // second copy. _exit also skips the exit handlers and buffered output inherited from the
    // parent.
    try {
      auto s = PrefStore::openFile(file);
      for (int32_t i = 0;; ++i) {
        if (i % 2) s->setInt("k" + std::to_string(i), i);
        else s->setString("k" + std::to_string(i), std::to_string(i));
        // The number is sent only after the set call returned, so whatever the parent reads stands
        // for a finished write.
        if (write(fds[1], &i, sizeof i) != sizeof i) _exit(3);
      }
    } catch (...) {
      _exit(4);
    }
  }
  // The parent must drop its own write end, or the draining loop below would wait for ever once
  // the child is dead.
  close(fds[1]);
  int32_t last = -1, got;
  while (last < 150 && read(fds[0], &got, sizeof got) == sizeof got) last = got;
  ASSERT_EQ(last, 150) << "child stopped early";
  kill(pid, SIGKILL);
  while (read(fds[0], &got, sizeof got) == sizeof got) last = got;  // reported before it died
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by signal rules out exit codes 3 and 4, which would mean that the child failed by
  // itself.
  ASSERT_TRUE(WIFSIGNALED(status));

  auto s = PrefStore::openFile(file);
  EXPECT_EQ(s->getString("before"), "x");
  for (int32_t i = 0; i <= last; ++i) {
    std::string k = "k" + std::to_string(i);
    if (i % 2) EXPECT_EQ(s->getInt(k, -1), i) << k;
    else EXPECT_EQ(s->getString(k), std::to_string(i)) << k;
  }
}

struct CmdRun {
  int code;
  std::string out, err;
};
CmdRun prefs(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = run_prefs_command(args, out, err);
  return {code, out.str(), err.str()};
}

TEST_F(PrefStoreTest, PrefsCommand) {
  std::string save = (dir / "save.db").string();
  auto usage = [&](std::vector<std::string> args, const std::string& problem) {
    CmdRun r = prefs(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(problem), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
  };
  usage({"--save", save}, "no command");
  usage({"frobnicate", "--save", save}, "unknown command: frobnicate");
  usage({"get", "--save", save}, "get needs KEY");
  usage({"get", "a", "b", "--save", save}, "too many arguments");
  usage({"set", "k", "int", "--save", save}, "set needs VALUE");
  usage({"set", "k", "int", "abc", "--save", save}, "not an integer: abc");
  // 4294967296 is 2^32, which would wrap to 0 if it were cut to 32 bits.
  usage({"set", "k", "int", "4294967296", "--save", save}, "not a 32-bit integer");
  usage({"set", "k", "float", "1.5x", "--save", save}, "not a float: 1.5x");
  usage({"set", "k", "bool", "1", "--save", save}, "unknown type: bool");
  usage({"list", "--save"}, "--save needs a FILE");
  usage({"list", "--bogus", "--save", save}, "unknown option: --bogus");
  EXPECT_FALSE(fs::exists(save));  // no usage error touched the save

  CmdRun r = prefs({"get", "k", "--save", save});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("k is missing"), std::string::npos);
  EXPECT_FALSE(fs::exists(save));  // reading creates nothing

  EXPECT_EQ(prefs({"--save", save, "set", "name", "string", "say \"hi\" \\o/"}).code, 0);
  EXPECT_EQ(prefs({"--save=" + save, "set", "score", "int", "-12"}).code, 0);
  EXPECT_EQ(prefs({"--save", save, "set", "vol", "float", "0.1"}).code, 0);
  // After -- nothing is read as an option, so --odd can be a key.
  EXPECT_EQ(prefs({"--save", save, "set", "--", "--odd", "int", "1"}).code, 0);
  EXPECT_EQ(PrefStore::openFile(save)->getFloat("vol"), 0.1f);
  r = prefs({"list", "--save", save});
  EXPECT_EQ(r.code, 0);
  // Lines are sorted by key, which puts '-' before the letters; strings are quoted, with quotes
  // and backslashes inside them escaped.
  EXPECT_EQ(r.out, "--odd int 1\nname string \"say \\\"hi\\\" \\\\o/\"\nscore int -12\nvol float 0.1\n");
  r = prefs({"get", "score", "--save", save});
  EXPECT_EQ(r.out, "int -12\n");
  EXPECT_EQ(prefs({"delete", "score", "--save", save}).code, 0);
  EXPECT_EQ(prefs({"get", "score", "--save", save}).code, 1);

  fs::path bad = dir / "bad.db";
  writeBytes(bad, std::string(5000, 'x'));
  r = prefs({"list", "--save", bad.string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find(bad.string()), std::string::npos) << r.err;
}

TEST(PrefsDefaultPath, FollowsXdgDataHome) {
  const char* old = std::getenv("XDG_DATA_HOME");
  // The value is copied because setenv may invalidate the pointer from getenv. After that `old` is
  // only tested for null, to tell an unset variable from an empty one.
  std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", "/xdg/data", 1);
  EXPECT_EQ(default_save_path(), fs::path("/xdg/data/driftwood/save.db"));
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(default_save_path().filename(), "save.db");
  EXPECT_NE(default_save_path().string().find(".local/share/driftwood/"), std::string::npos);
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

}  // namespace

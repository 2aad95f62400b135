// `driftwood test` pieces: which scripts a run takes, how shards split them,
// what a script expects, how a failure reads.
#include "app/test_cmd.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>

namespace fs = std::filesystem;
using namespace dw::runner;

namespace {

// A small tree with eight scripts at three depths, plus one .md file that a search must leave out.
struct Suite : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("dw_suite_" + std::to_string(::getpid()));
  void SetUp() override {
    fs::create_directories(dir / "a" / "deep");
    fs::create_directories(dir / "b");
    for (const char* f : {"a/1.dws", "a/2.dws", "a/deep/3.dws", "b/4.dws", "b/5.dws", "b/6.dws", "b/7.dws", "x.dws"})
      std::ofstream(dir / f) << "frames 1\n";
    std::ofstream(dir / "b" / "readme.md") << "not a script";
  }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(Suite, ShardsSplitTheSortedListIntoPartsThatAddUpToTheWhole) {
  TestOptions opts;
  opts.paths = {dir / "b", dir, dir / "x.dws"};  // overlapping paths count each script once
  std::vector<fs::path> whole = find_scripts(opts);
  ASSERT_EQ(whole.size(), 8u);
  EXPECT_TRUE(std::is_sorted(whole.begin(), whole.end()));
  // 11 is more than the eight scripts, so some shards must come back empty, and an empty shard
  // must not throw the way an unmatched filter does.
  for (int n : {1, 2, 3, 8, 11}) {
    // A multiset keeps duplicates, so a script handed to two shards shows up as an extra entry. It
    // also iterates in sorted order, which lets it be compared with the whole list directly.
    std::multiset<fs::path> seen;
    for (int k = 1; k <= n; ++k) {
      opts.shard = k;
      opts.shards = n;
      auto part = find_scripts(opts);
      EXPECT_EQ(part, find_scripts(opts)) << "the same split every time";
      // The bound is the count divided by n, rounded up: for 3 shards (8 + 2) / 3 = 3, which
      // forces a split of 3, 3 and 2 in some order.
      EXPECT_LE(part.size(), (whole.size() + n - 1) / n);
      seen.insert(part.begin(), part.end());
    }
    EXPECT_EQ(std::vector<fs::path>(seen.begin(), seen.end()), whole) << n << " shards";
  }
}

TEST_F(Suite, FilterAndMissingPaths) {
  TestOptions opts;
  opts.paths = {dir};
  opts.filter = "*/a/*";
  EXPECT_EQ(find_scripts(opts).size(), 3u);  // the glob's * crosses folders
  opts.filter = "*/nothing*";
  EXPECT_THROW(find_scripts(opts), std::runtime_error);
  // With the filter cleared, the next throw can come only from the missing path.
  opts.filter.clear();
  opts.paths = {dir / "missing"};
  EXPECT_THROW(find_scripts(opts), std::runtime_error);
}

TEST(TestCommand, ExpectedExitShardAndFailureLine) {
  // The marker counts on any line, but only at the line's start and with its exact spacing; the
  // last two cases break one of these each and fall back to 0.
  struct {
    const char* text;
    int code;
  } exits[] = {{"frames 1\n", 0}, {"# exit: 1\nframes 1\n", 1}, {"frames 1\n# exit: 2\n", 2},
               {"frames 1  # exit: 1\n", 0}, {"#exit: 1\n", 0}};
  for (auto& e : exits) EXPECT_EQ(expected_exit(e.text), e.code) << e.text;

  EXPECT_EQ(parse_shard("2/3"), (std::pair{2, 3}));
  // Shard numbers start at 1 and may not exceed the total, and text left over after the second
  // number rejects the whole string.
  for (const char* bad : {"0/3", "4/3", "1/0", "1", "1/2x", "-1/2", ""}) EXPECT_FALSE(parse_shard(bad)) << bad;

  ScriptResult r;
  r.file = "s.dws";
  r.code = 1;
  // The first line is kept as the head, the expected and actual lines are joined to it with their
  // padding removed, and the command and the closing summary are dropped.
  r.message = "s.dws:3: expect failed (frame 2, game 0.017 s, unscaled 0.033 s)\n  expected: == 3\n  actual:   2\n"
              "  expect pref a == 3\nfailed: 2 frames, 0.017 game s, 0.033 unscaled s, 0.1 wall s, 9 events\n";
  EXPECT_EQ(failure_line(r),
            "FAIL   s.dws:3: expect failed (frame 2, game 0.017 s, unscaled 0.033 s); expected == 3; actual 2");
  // Exiting 0 is a failure when another code was expected. With no message to quote, the line is
  // built from the file name and the two codes.
  r.code = 0;
  r.expected = 1;
  r.message.clear();
  EXPECT_EQ(failure_line(r), "FAIL   s.dws: exited 0; expected exit 1, got 0");
}

}  // namespace

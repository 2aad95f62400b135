// `driftwood test`: plays many scripts, each in its own process with its own
// fresh save, several at a time, and reports them as a list, a closing count
// and (for CI) JUnit XML.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace dw::runner {

struct TestOptions {
  std::vector<std::filesystem::path> paths;  // files and folders (searched for *.dws)
  unsigned jobs = 0;                         // 0: the number of cores
  std::optional<std::filesystem::path> junit;
  int shard = 1, shards = 1;                 // run the K-th of N parts of the list
  std::string filter;                        // a glob over the script's path; empty: all
  std::filesystem::path content;
  uint64_t seed = 1;
  int fps = 60;
  std::filesystem::path binary;              // the driftwood command to run each script with
};

// The exit code a script expects: N from a line "# exit: N", else 0.
int expected_exit(const std::string& text);

// Every .dws under the paths (a file is taken as it is), sorted, without
// duplicates, matching the filter; then the shard's part: entries whose
// position i (from 0) has i % shards == shard - 1. The same list and shard
// count always split the same way, and the shards together are the whole.
// Throws std::runtime_error naming a path that does not exist.
std::vector<std::filesystem::path> find_scripts(const TestOptions& opts);

struct ScriptResult {
  std::filesystem::path file;
  int expected = 0;     // from "# exit: N"
  int code = 0;         // what the run exited with (-1: killed by a signal)
  std::string message;  // the run's messages (standard error)
  double seconds = 0;   // wall time
  bool passed() const { return code == expected; }
};

// A one-line account of a result that did not pass: file, line, what was
// expected and what happened.
std::string failure_line(const ScriptResult& r);

// JUnit XML: one testsuite, a testcase per script; a failed check is a
// <failure>, a script that does not fit the content (exit 2) an <error>.
std::string junit_xml(const std::vector<ScriptResult>& results, double seconds);

// Parses "K/N" with 1 <= K <= N; empty on a malformed value.
std::optional<std::pair<int, int>> parse_shard(const std::string& text);

// The whole command: 0 when every script passed, 1 when some did not, 2 for
// bad usage (no such path, an unwritable JUnit file, no script found).
int test_command(const TestOptions& opts, std::ostream& out, std::ostream& err);

}  // namespace dw::runner

// `driftwood run`: plays a script against the game content and reports what
// happens as a trace.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/script.h"
#include "app/trace_format.h"
#include "platform/runtime.h"

namespace dw {
class Content;
class PrefStore;
}  // namespace dw

namespace dw::runner {

struct RunOptions {
  std::filesystem::path content;          // the content directory
  std::optional<std::filesystem::path> save;  // none: the user's default save
  bool fresh = false;                     // an empty save in memory
  std::string scene;                      // empty: build scene 0
  uint64_t seed = 1;
  int fps = 60;
  double seconds = 10;                    // with no script
  std::optional<std::filesystem::path> trace;  // none: standard output
  std::optional<TraceFormat> format;      // none: text on a terminal, else jsonl
  LogLevel logLevel = LogLevel::Info;
  std::vector<std::string> only;          // trace kinds to print (empty: all)
  std::vector<std::string> except;        // trace kinds not to print
  bool summary = true;                    // the closing summary line on stderr
  int64_t hashEvery = 0;  // > 0: a `hash` event of the whole state every N frames
  // > 0: the hash of every Nth such frame is checked against one made afresh; a difference fails the run.
  int64_t hashCheckEvery = 0;
  // State dumps (JSON) written after these frames.
  std::vector<std::pair<int64_t, std::filesystem::path>> dumpAt;
  std::optional<std::filesystem::path> recordPath;  // run_command records the run here
  std::ostream* record = nullptr;                   // run_script: the run's recording (app/recorder.h)
  bool chromeTrace = false;                         // run_command: the trace as Chrome trace events
  class ChromeTraceSink* chrome = nullptr;          // run_script: told of frames and routines
  double snapEvery = 0;                             // > 0: a picture every S unscaled seconds …
  std::filesystem::path snapDir;                    // … written here as frame_NNNNNN.svg
};

// What a run did, for the closing summary.
struct RunStats {
  int64_t frames = 0;
  double game = 0;    // game (scaled) seconds of the scene playing at the end
  double real = 0;    // unscaled seconds
  size_t events = 0;  // events printed to the trace
};

// Exit codes of the command.
enum Exit { kOk = 0, kExpectFailed = 1, kBadInput = 2 };

// Runs a parsed script (or, when null, opts.seconds of frames with no input).
// Messages go to `err`; the trace to `trace`.
// Events whose kind `opts.only`/`opts.except` leave out reach `event` checks
// but not `trace`.
int run_script(const Script* script, Content& content, PrefStore& prefs, const RunOptions& opts,
               TraceSink& trace, std::ostream& err, RunStats* stats = nullptr);

// The `run` subcommand once its options are parsed: reads the script (a file,
// `-` for standard input, none for opts.seconds of frames), the content and
// the save, plays, writes the trace and the summary.
int run_command(const RunOptions& opts, const std::optional<std::string>& script, std::ostream& out,
                std::ostream& err);
int scenes_command(const std::filesystem::path& content, std::ostream& out, std::ostream& err);
int check_command(const std::filesystem::path& content, std::ostream& out, std::ostream& err);
// Plays a recording (app/recorder.h) with its scene, seed and frame rate: `opts` gives
// the rest (content, save, trace); the recording's header overrides scene, seed and fps.
int replay_command(RunOptions opts, const std::string& recording, std::ostream& out, std::ostream& err);

// Loads the content, printing its errors to `err`; null when it cannot load.
std::unique_ptr<Content> load_content(const std::filesystem::path& dir, std::ostream& err);

// " (did you mean 'X'?)" for the closest candidate, or "" when none is close.
std::string did_you_mean(std::string_view word, const std::vector<std::string>& candidates);

// The content directory used when none is given: $DRIFTWOOD_CONTENT, the
// installed one beside the binary (../share/driftwood/content), or the tree's.
std::filesystem::path default_content_dir();

}  // namespace dw::runner

// `driftwood run`: plays a script against the game content and reports what
// happens as a trace.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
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
  int64_t hashEvery = 0;  // > 0: a `hash` event of the whole state every N frames
  // State dumps (JSON) written after these frames.
  std::vector<std::pair<int64_t, std::filesystem::path>> dumpAt;
  std::ostream* record = nullptr;  // when set: the run's recording (app/recorder.h)
  class ChromeTraceSink* chrome = nullptr;  // when set: told of frames and routines
  double snapEvery = 0;             // > 0: a picture every S unscaled seconds …
  std::filesystem::path snapDir;    // … written here as frame_NNNNNN.svg
};

// Exit codes of the command.
enum Exit { kOk = 0, kExpectFailed = 1, kBadInput = 2 };

// Runs a parsed script (or, when null, opts.seconds of frames with no input).
// Messages go to `err`; the trace to `trace`.
int run_script(const Script* script, Content& content, PrefStore& prefs, const RunOptions& opts,
               TraceSink& trace, std::ostream& err);

// The whole `run` subcommand: options, content, save, script, trace.
int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int scenes_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int check_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// Plays a recording: `run` with the recording's scene, seed and frame rate.
int replay_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The content directory used when none is given: $DRIFTWOOD_CONTENT, the
// installed one beside the binary (../share/driftwood/content), or the tree's.
std::filesystem::path default_content_dir();

}  // namespace dw::runner

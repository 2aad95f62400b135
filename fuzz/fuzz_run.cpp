// Parses and plays an untrusted script against the shipped content, with a
// save in memory. So that one input stays fast, only its first commands run
// and each plays at most a second or two of game time (frames, wait and
// until … within are cut short); the shipped scripts make good seeds so.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <streambuf>
#include <variant>
#include <string_view>
#include <vector>

#include "app/runner.h"
#include "app/script.h"
#include "platform/content.h"
#include "platform/prefs.h"

using namespace dw;
using namespace dw::runner;

namespace {

constexpr int kFps = 30;
constexpr size_t kMaxCommands = 40;
constexpr int64_t kMaxFrames = 45;  // per command
constexpr double kMaxSeconds = 1.5;

std::unique_ptr<Content> g_content;

struct NullSink : TraceSink {
  void emit(const TraceEvent&) override {}
};

struct NullBuf : std::streambuf {
  int overflow(int c) override { return c; }
};

void shorten(Script& s) {
  if (s.commands.size() > kMaxCommands) s.commands.resize(kMaxCommands);
  for (auto& c : s.commands) {
    if (auto* f = std::get_if<FramesArg>(&c.args)) f->count = std::min(f->count, kMaxFrames);
    if (auto* w = std::get_if<SecondsArg>(&c.args)) w->seconds = std::min(w->seconds, kMaxSeconds);
    if (auto* u = std::get_if<UntilArg>(&c.args)) u->within = std::min(u->within, kMaxSeconds);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::vector<ContentError> errors;
  g_content = Content::load(DRIFTWOOD_CONTENT_DIR, errors);
  if (!g_content) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Script script;
  try {
    script = parse_script(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.dws");
  } catch (const ScriptError&) {
    return 0;
  }
  shorten(script);
  RunOptions opts;
  opts.fresh = true;
  opts.fps = kFps;
  opts.logLevel = LogLevel::Error;
  auto prefs = PrefStore::inMemory();
  NullSink trace;
  NullBuf buf;
  std::ostream err(&buf);
  int code = run_script(&script, *g_content, *prefs, opts, trace, err);
  if (code != kOk && code != kExpectFailed && code != kBadInput) std::abort();
  return 0;
}

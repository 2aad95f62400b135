// Seeing a run: the cost of hashing the whole state of level 1's scene, of
// hashing it every frame of a level run (as a ratio to the same run without),
// and of one picture of the full island. Check values: the hash of an
// unchanged state is the same every time, the hashed run emits one hash event
// a frame, the picture is a whole SVG with the player on it.
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/runner.h"
#include "app/snap.h"
#include "bench.h"
#include "platform/animation.h"
#include "platform/content.h"
#include "platform/prefs.h"
#include "platform/state_hash.h"

namespace {

using namespace dw;

constexpr int kRunFrames = 1200;  // 20 s of level 2 after its loading screen

Content* content() {
  static std::unique_ptr<Content> c = [] {
    std::vector<ContentError> errors;
    return Content::load(DRIFTWOOD_CONTENT_DIR, errors);
  }();
  return c.get();
}

// Level 1 of the campaign, a second into play: the whole island is loaded.
struct Level1 {
  std::unique_ptr<PrefStore> prefs = PrefStore::inMemory();
  Engine engine;
  Level1() {
    engine.makeCurrent();
    installMediaSubsystem(engine);
    engine.setSource(content());
    engine.setPrefs(prefs.get());
    prefs->setInt("Selected_level", 1);
    prefs->setInt("crosshair_set", 1);
    engine.loadSceneNow("Level1");
    for (int i = 0; i < 60; ++i) engine.frame();
  }
};

void BM_HashFrame(benchmark::State& state) {
  if (!content()) return state.SkipWithError("content did not load");
  Level1 level;
  const uint64_t first = hashState(level.engine);
  for (auto _ : state) {
    uint64_t h = hashState(level.engine);
    if (h != first) return state.SkipWithError("the hash of an unchanged state changed");
    benchmark::DoNotOptimize(h);
  }
}

void BM_Snap(benchmark::State& state) {
  if (!content()) return state.SkipWithError("content did not load");
  Level1 level;
  size_t bytes = 0;
  for (auto _ : state) {
    std::string svg = runner::snapSvg(level.engine);
    if (svg.rfind("</svg>") == std::string::npos || svg.find("<g id=\"player\">") == std::string::npos)
      return state.SkipWithError("the picture is not a whole SVG with the player on it");
    bytes = svg.size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

struct CountingSink : TraceSink {
  int64_t hashes = 0;
  void emit(const TraceEvent& e) override { hashes += e.kind == "hash"; }
};

// The same level run with and without a hash every frame, in pairs run one
// right after the other (which goes first alternates), so a change in the
// machine's speed hits both of a pair alike. The `ratio` counter is the
// median of the pairs' ratios; a_ns and b_ns are the plain means.
void BM_HashEveryFrame(benchmark::State& state) {
  if (!content()) return state.SkipWithError("content did not load");
  const runner::Script script = runner::parse_script(
      "pref set Selected_level int 2\npref set crosshair_set int 1\nload Level1\n"
      "until active @Gameplay_Script_Handler.gp_1 within 3\n"
      "axis Horizontal_Touch 6\ndown Canvas/Buttons_Layout/Forward\nframes " +
          std::to_string(kRunFrames) + "\n",
      "hash_every_frame");
  double hashed = 0, plain = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    double took[2] = {0, 0};
    for (int turn = 0; turn < 2; ++turn) {
      const int pass = (turn + static_cast<int>(ratios.size())) % 2;  // 0 hashed, 1 plain
      runner::RunOptions opts;
      opts.fresh = true;
      opts.hashEvery = pass == 0 ? 1 : 0;
      auto prefs = PrefStore::inMemory();
      CountingSink sink;
      std::ostringstream err;
      auto t0 = bench::Clock::now();
      int code = runner::run_script(&script, *content(), *prefs, opts, sink, err);
      took[pass] = bench::secondsSince(t0);
      (pass == 0 ? hashed : plain) += took[pass];
      if (code != 0) {
        std::cerr << err.str();
        return state.SkipWithError("the level run failed");
      }
      if (pass == 0 && sink.hashes < kRunFrames) return state.SkipWithError("fewer hash events than frames");
    }
    ratios.push_back(took[0] / took[1]);
  }
  state.counters["ratio"] = bench::median(std::move(ratios));
  state.counters["a_ns"] = hashed * 1e9 / static_cast<double>(state.iterations());
  state.counters["b_ns"] = plain * 1e9 / static_cast<double>(state.iterations());
}

}  // namespace

namespace bench {

Suite stateSuite() {
  Suite s;
  s.registerBenchmarks = [] {
    benchmark::RegisterBenchmark("hash_frame", BM_HashFrame)->Repetitions(3)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("snap", BM_Snap)->Repetitions(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("hash_every_frame", BM_HashEveryFrame)
        ->Iterations(10)
        ->Repetitions(3)
        ->Unit(benchmark::kMillisecond);
  };
  s.figures = [](const Results& r, std::vector<Figure>& out) {
    out.push_back({"hash_frame_us", r.ns("hash_frame") / 1e3, "us", 1});
    out.push_back({"hash_every_1_ratio", r.ratio("hash_every_frame"), "x", 2});
    out.push_back({"snap_ms", r.ns("snap") / 1e6, "ms", 2});
  };
  return s;
}

}  // namespace bench

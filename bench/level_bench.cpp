// Level play in real time: Level1 through the runner, the player walking in
// a wide circle with the pistol, firing twice a second while a zombie group
// comes for him. One iteration plays the whole script (scene load included,
// content parsed once beforehand); the figure is game seconds of the walk per
// wall second. The script's own expect lines are the check values: shots
// fired, ground covered, the game not paused or slowed.
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "app/runner.h"
#include "bench.h"
#include "platform/content.h"
#include "platform/prefs.h"

namespace {

using namespace dw;

constexpr int kFireEvery = 30;  // frames
constexpr int kRounds = 400;    // of kFireEvery frames: 200 game seconds at 60 fps (before hunger ends the level)
constexpr double kGameSeconds = kRounds * kFireEvery / 60.0;

std::string playScript() {
  std::ostringstream s;
  s << "pref set Selected_level int 2\n"
       "pref set crosshair_set int 1\n"
       "load Level1\n"
       "until active @Gameplay_Script_Handler.gp_1 within 3\n"
       "set \"FPS Player/M1911\" WeaponState.haveWeapon true\n"
       "set \"FPS Player/M1911\" WeaponState.ammo 100000\n"
       "call WeaponInventory.selectWeapon 2\n"
       "activate Zombies/Group_4\n"
       "axis Horizontal_Touch 6\n"
       "down Canvas/Buttons_Layout/Forward\n";
  for (int i = 0; i < kRounds; ++i) s << "key Fire\nframes " << kFireEvery << "\n";
  s << "expect timescale == 1\n"
       "expect field \"FPS Player/M1911\" WeaponState.shotsFired > 50\n"
       "expect distance \"FPS Player\" 0 1 9 > 3\n";
  return s.str();
}

// Counts what the run emits, as a real sink would see it.
struct CountingSink : TraceSink {
  int64_t events = 0;
  void emit(const TraceEvent&) override { ++events; }
};

void BM_LevelPlay(benchmark::State& state) {
  std::vector<ContentError> errors;
  auto content = Content::load(DRIFTWOOD_CONTENT_DIR, errors);
  if (!content) {
    state.SkipWithError("content did not load");
    return;
  }
  const std::string text = playScript();
  const runner::Script script = runner::parse_script(text, "level_play");
  runner::RunOptions opts;
  opts.fresh = true;
  for (auto _ : state) {
    auto prefs = PrefStore::inMemory();
    CountingSink sink;
    std::ostringstream err;
    auto t0 = bench::Clock::now();
    int code = runner::run_script(&script, *content, *prefs, opts, sink, err);
    state.SetIterationTime(bench::secondsSince(t0));
    if (code != 0 || sink.events == 0) {
      std::cerr << "level play: exit " << code << "\n" << err.str();
      state.SkipWithError("the level play's checks failed");
      break;
    }
    state.counters["trace_events"] = static_cast<double>(sink.events);
  }
}

}  // namespace

namespace bench {

Suite levelSuite() {
  Suite s;
  s.registerBenchmarks = [] {
    benchmark::RegisterBenchmark("level_play", BM_LevelPlay)->UseManualTime()->Iterations(3)->Repetitions(3)->Unit(
        benchmark::kMillisecond);
  };
  s.figures = [](const Results& r, std::vector<Figure>& out) {
    out.push_back({"level_realtime_x", kGameSeconds / (r.ns("level_play") / 1e9), "x", 0});
  };
  return s;
}

}  // namespace bench

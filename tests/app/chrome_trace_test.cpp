// The trace as Chrome trace events: the fields the format needs, frames on one
// clock across scenes, routines as matched async slices.
#include "app/chrome_trace.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "app/runner.h"
#include "platform/content.h"
#include "shipped_content.h"
#include "platform/prefs.h"

using namespace dw;

namespace {

using dw::testing::shippedContent;

// Plays a short scripted session into the sink, then walks the events once, collecting counts and
// pairings that are judged after the loop.
TEST(ChromeTrace, ARunOpensAsTraceEvents) {
  runner::Script script = runner::parse_script(
      "pref set Selected_level int 2\n"
      "pref set crosshair_set int 1\n"
      "load Level1\n"
      "until active @Gameplay_Script_Handler.gp_1 within 3\n"
      "press Canvas/GamePlayButtons/GP_1/Pause\n"
      "frames 5\n",
      "t.dws");
  auto prefs = PrefStore::inMemory();
  std::ostringstream out, err;
  {
    // The sink and its options live in this inner block, so anything the sink writes on
    // destruction is in the stream before it is parsed.
    runner::ChromeTraceSink sink(out);
    runner::RunOptions opts;
    opts.chrome = &sink;
    ASSERT_EQ(runner::run_script(&script, shippedContent(), *prefs, opts, sink, err), 0) << err.str();
  }
  nlohmann::json doc = nlohmann::json::parse(out.str());
  ASSERT_TRUE(doc["traceEvents"].is_array());
  // Filled as the events are read, so a thread's name has to precede the first instant on its
  // track.
  std::set<std::pair<int, int>> named;  // (pid, tid) with a thread name
  std::map<uint64_t, int> open;         // routine id -> starts minus ends
  double lastFrame = -1;
  int frames = 0, instants = 0, routines = 0;
  std::set<std::string> scenes;
  for (const auto& e : doc["traceEvents"]) {
    ASSERT_TRUE(e.contains("ph") && e.contains("pid")) << e;
    const std::string ph = e["ph"];
    // Metadata events are skipped before the timestamp checks, which they need not satisfy.
    if (ph == "M") {
      if (e["name"] == "thread_name") named.insert({e["pid"].get<int>(), e["tid"].get<int>()});
      continue;
    }
    ASSERT_TRUE(e["ts"].is_number()) << e;
    ASSERT_TRUE(e.contains("tid")) << e;
    // Complete slices under pid 1 are the frames. Starting lastFrame at -1 lets the first one
    // begin at 0, and a clock that restarted with a new scene would fail here.
    if (ph == "X" && e["pid"] == 1) {
      EXPECT_GE(e["ts"].get<double>(), lastFrame) << "frames follow one clock";
      EXPECT_GE(e["dur"].get<double>(), 0);
      EXPECT_TRUE(e["args"]["cost_us"].is_number());
      lastFrame = e["ts"].get<double>();
      ++frames;
    }
    if (ph == "i") {
      EXPECT_TRUE(named.count({e["pid"].get<int>(), e["tid"].get<int>()})) << "an instant's track has a name: " << e;
      ++instants;
    }
    if (ph == "b") {
      ++open[e["id"].get<uint64_t>()];
      ++routines;
      EXPECT_TRUE(e["args"].contains("owner"));
    }
    if (ph == "e") --open[e["id"].get<uint64_t>()];
    if (ph == "B") scenes.insert(e["name"].get<std::string>());
  }
  EXPECT_GT(frames, 100);
  EXPECT_GT(instants, 5);
  EXPECT_GT(routines, 3);
  // The script loads only Level1; Splash is the scene the run starts in.
  EXPECT_EQ(scenes, (std::set<std::string>{"Splash", "Level1"}));
  // A routine without an end leaves 1 and an end without a start leaves -1, so routines still
  // running when the run stops need a closing event too.
  for (auto& [id, n] : open) EXPECT_EQ(n, 0) << "routine " << id << " starts and ends once";
}

}  // namespace

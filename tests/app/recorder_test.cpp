// A game played in a host with uneven frame times, recorded and replayed
// headless to the same state hashes, frame for frame.
#include "app/recorder.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/runner.h"
#include "platform/animation.h"
#include "platform/content.h"
#include "shipped_content.h"
#include "platform/prefs.h"
#include "platform/state_hash.h"

using namespace dw;

namespace {

using dw::testing::shippedContent;

// Collects the state hashes of a trace.
struct Hashes : TraceSink {
  // One entry per hash event, in the order the run emits them, so the list can be compared index
  // by index with the host's own.
  std::vector<std::string> values;
  // Every other kind of event is dropped. A hash event has to carry a string field "state": the
  // result of find is dereferenced unchecked, and std::get throws if the value holds another type.
  void emit(const TraceEvent& e) override {
    if (e.kind == "hash") values.push_back(std::get<std::string>(*e.find("state")));
  }
};

TEST(Recorder, UnevenHostFramesReplayToTheSameHashes) {
  std::ostringstream recording;
  std::vector<std::string> hostHashes;
  {
    // The inner scope ends the host's engine and recorder before the recording is read and
    // replayed, so the two runs are not alive together.
    auto prefs = PrefStore::inMemory();
    // The replay starts from a store of its own where these are not set, so their effect on the
    // game can reach it only through the recording.
    prefs->setInt("Selected_level", 2);
    prefs->setInt("crosshair_set", 1);
    Engine engine;
    engine.makeCurrent();
    installMediaSubsystem(engine);
    engine.setSource(&shippedContent());
    engine.setPrefs(prefs.get());
    engine.seed(3);
    Recorder rec(engine, recording);
    // The scene and seed given here match the ones the engine gets, and readRecordingHeader must
    // return them later. Recording begins before the scene loads.
    rec.begin("Level1", 3);
    engine.loadSceneNow("Level1");
    const double times[] = {1.0 / 60, 1.0 / 30, 1.0 / 144, 0.05, 1.0 / 90, 0.0123};
    auto play = [&](int frames) {
      for (int i = 0; i < frames; ++i) {
        // The count of hashes so far picks the frame time, so the cycle of six runs on across
        // calls to play. After 190 frames, 190 % 6 = 4, and the next frame lasts 1/90 s.
        rec.frame(times[hostHashes.size() % std::size(times)]);
        char hex[19];
        // Sixteen zero-padded hex digits and the terminator take 17 of the 19 bytes. The padding
        // matters because hashes are compared as text with those in the trace.
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hashState(engine)));
        hostHashes.push_back(hex);
      }
    };
    play(150);  // past the loading screen
    SceneObject* pad = engine.find("Canvas/TouchArea").get();
    SceneObject* forward = engine.find("Canvas/Buttons_Layout/Forward").get();
    ASSERT_TRUE(pad && forward);
    // The inputs overlap on purpose: the drag lasts 40 frames, Forward stays down for 70, and the
    // jump falls in the middle of that hold.
    rec.drag(*pad, 30, -4);
    rec.pointerDown(*forward);
    play(40);
    rec.lift(*pad);
    rec.tap("Jump");
    play(30);
    rec.pointerUp(*forward);
    rec.axis("Horizontal", 0.5f);
    play(30);
  }

  runner::Script script = runner::parse_script(recording.str(), "recording.dws");
  std::string scene;
  uint64_t seed = 0;
  int fps = 0;
  ASSERT_TRUE(readRecordingHeader(recording.str(), scene, seed, fps));
  EXPECT_EQ(scene, "Level1");
  runner::RunOptions opts;
  opts.scene = scene;
  opts.seed = seed;
  opts.hashEvery = 1;
  auto prefs = PrefStore::inMemory();
  Hashes replayed;
  std::ostringstream err;
  ASSERT_EQ(runner::run_script(&script, shippedContent(), *prefs, opts, replayed, err), 0) << err.str();
  // Vector equality also compares lengths, so the replay must give exactly 250 hashes (150 + 40 +
  // 30 + 30); one frame more or less fails.
  EXPECT_EQ(replayed.values, hostHashes);
  // The player did move: the run is not trivially the same.
  EXPECT_NE(hostHashes[160], hostHashes[200]);
}

// Each call uses a fresh preference store, so runs cannot pass settings to each other. A non-zero
// exit code is a non-fatal failure, and the text gathered so far is still returned.
std::string trace(const runner::Script& script, runner::RunOptions opts) {
  auto prefs = PrefStore::inMemory();
  std::ostringstream out, err;
  runner::StreamTraceSink sink(out, runner::TraceFormat::Jsonl);
  EXPECT_EQ(runner::run_script(&script, shippedContent(), *prefs, opts, sink, err), 0) << err.str();
  sink.flush();
  return out.str();
}

TEST(Recorder, AScriptsRunReplaysToTheSameTrace) {
  // Presses, a held button, a field set by hand and a finger that turns the
  // view each frame (face): all of it is in the recording.
  runner::Script script = runner::parse_script(
      "pref set Selected_level int 2\n"
      "pref set crosshair_set int 1\n"
      "load Level1\n"
      "until active @Gameplay_Script_Handler.gp_1 within 3\n"
      "face Island/Spring\n"
      "down Canvas/Buttons_Layout/Forward\n"
      "wait 1\n"
      "set Gameplay_Script_Handler.zombiesKilled 2\n"
      "up Canvas/Buttons_Layout/Forward\n"
      "press Canvas/GamePlayButtons/GP_1/Pause\n"
      "frames 10\n",
      "t.dws");
  std::ostringstream recording;
  runner::RunOptions opts;
  opts.seed = 9;
  opts.fps = 30;
  opts.hashEvery = 1;
  // RunOptions holds only a pointer, so the stream must outlive the run. Copying opts into trace
  // still writes to this same stream.
  opts.record = &recording;
  opts.except = {"step"};  // the script's own lines; a recording has other lines
  std::string original = trace(script, opts);

  runner::Script replay = runner::parse_script(recording.str(), "recording.dws");
  runner::RunOptions again;
  std::string scene;
  // Seed and frame rate go straight from the header into the replay's options, so they are not
  // taken from the first run's settings.
  ASSERT_TRUE(readRecordingHeader(recording.str(), scene, again.seed, again.fps));
  EXPECT_EQ(again.seed, 9u);
  EXPECT_EQ(again.fps, 30);
  // These two options shape the trace text itself and must equal the first run's, or the string
  // comparison would fail for that reason alone.
  again.hashEvery = 1;
  again.except = {"step"};
  EXPECT_EQ(trace(replay, again), original);
}

TEST(Recorder, WordsAreQuotedWhereTheScriptNeedsIt) {
  // A word is quoted if it has a space or a quote, starts with '#', or is empty. Bare, these would
  // split in two, start a comment or vanish.
  EXPECT_EQ(Recorder::word("Canvas/Play"), "Canvas/Play");
  EXPECT_EQ(Recorder::word("FPS Player/M1911"), "\"FPS Player/M1911\"");
  EXPECT_EQ(Recorder::word("say \"hi\""), "\"say \\\"hi\\\"\"");
  EXPECT_EQ(Recorder::word("#1"), "\"#1\"");
  EXPECT_EQ(Recorder::word(""), "\"\"");
}

}  // namespace

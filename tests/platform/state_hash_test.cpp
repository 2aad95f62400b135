#include "platform/state_hash.h"

#include <gtest/gtest.h>

#include "platform/content.h"
#include "shipped_content.h"
#include "platform/prefs.h"

using namespace dw;

namespace {

using dw::testing::shippedContent;

// Level 2 of the campaign played for `frames` frames, hashed after each.
struct Level {
  Engine engine;
  explicit Level(uint64_t seed) {
    engine.makeCurrent();
    engine.setSource(&shippedContent());
    engine.seed(seed);
    engine.prefs().setInt("Selected_level", 2);
    engine.prefs().setInt("crosshair_set", 1);
    engine.loadSceneNow("Level1");
  }
  std::vector<uint64_t> play(int frames) {
    std::vector<uint64_t> hashes;
    for (int i = 0; i < frames; ++i) {
      engine.frame();
      hashes.push_back(hashState(engine));
    }
    return hashes;
  }
};

TEST(StateHash, SameRunSameHashesFrameByFrame) {
  std::vector<uint64_t> a = Level(1).play(150);
  std::vector<uint64_t> b = Level(1).play(150);
  EXPECT_EQ(a, b);
  // The state moves on: consecutive frames differ.
  EXPECT_NE(a[10], a[11]);
}

TEST(StateHash, ChangesWithAnyPartOfTheState) {
  Level level(1);
  level.play(5);
  Engine& e = level.engine;
  const uint64_t base = hashState(e);
  EXPECT_EQ(hashState(e), base);

  SceneObject* player = e.find("FPS Player").get();
  ASSERT_NE(player, nullptr);
  Vec3 at = player->localPosition();
  player->setLocalPosition(at + Vec3{0, 0, 0.001f});
  EXPECT_NE(hashState(e), base) << "a transform";
  player->setLocalPosition(at);
  EXPECT_EQ(hashState(e), base);

  Component& first = *player->components().front();
  first.setEnabled(!first.enabled());
  EXPECT_NE(hashState(e), base) << "an enabled flag";
  first.setEnabled(!first.enabled());
  EXPECT_EQ(hashState(e), base);

  e.random().next();
  EXPECT_NE(hashState(e), base) << "the random source";
  const uint64_t drawn = hashState(e);
  e.setTimeScale(0.5f);
  EXPECT_NE(hashState(e), drawn) << "the time scale";
}

TEST(StateHash, NegativeZeroHashesAsZero) {
  Level level(1);
  SceneObject* player = level.engine.find("FPS Player").get();
  ASSERT_NE(player, nullptr);
  player->setLocalScale({0.0f, 1, 1});
  const uint64_t zero = hashState(level.engine);
  player->setLocalScale({-0.0f, 1, 1});
  EXPECT_EQ(hashState(level.engine), zero);
}

TEST(StateHash, DumpNamesObjectsFieldsAndReferencesByPath) {
  Level level(7);
  level.play(3);
  nlohmann::json d = dumpState(level.engine);
  EXPECT_EQ(d["scene"], "Level1");
  EXPECT_EQ(d["random"]["seed"], 7);
  const nlohmann::json* gsh = nullptr;
  for (auto& o : d["objects"])
    if (o["path"] == "Gameplay_Script") gsh = &o;
  ASSERT_NE(gsh, nullptr);
  const auto& fields = (*gsh)["components"][0]["fields"];
  EXPECT_EQ(fields["pause_dailoug"], "Canvas/PauseDialog");
  EXPECT_EQ(fields["selectedLevel_Prefs"], 2);
}

}  // namespace

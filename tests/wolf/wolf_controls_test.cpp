// The playable wolf's buttons: the per-frame order run then walk, the idle
// clip once per idle period, attacks and jumps.
#include <array>

#include "wolf_world.h"

namespace dw::testing_wolf {
namespace {

// Gives each test a fresh level 17 world that has already run its first frame. Tests call the
// button handlers directly, let frames pass and read travel from the wolf's z alone.
struct Controls : ::testing::Test {
  WolfWorld w{17};
  void SetUp() override { w.finish(); }
  float z() const { return w.wolf->position().z; }
};

TEST_F(Controls, ButtonsHeldTogetherResolveRunThenWalk) {
  struct Case {
    const char* name;
    bool run, walk;
    float speed;
  };
  const std::array<Case, 4> cases{{{"run", true, false, 6}, {"walk", false, true, 2},
                                   {"run and walk", true, true, 0}, {"nothing", false, false, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.controls->runButton_State(c.run ? "Down" : "Up");
    w.controls->walkButton_State(c.walk ? "Down" : "Up");
    const float before = z();
    w.seconds(1);
    // At 60 frames a second one frame of running covers 6 / 60 = 0.1, so in the run case a single
    // lost or extra frame exceeds the 0.05 allowed.
    EXPECT_NEAR(z() - before, c.speed, 0.05f);
  }
  // Texts other than "Down" and "Up" change nothing.
  w.controls->runButton_State("down");
  EXPECT_FALSE(w.controls->runButton);
}

TEST_F(Controls, RunPressedDuringAJumpMovesAtOnceAndPlaysRunWhenTheJumpEnds) {
  w.controls->jumpButton_State();
  EXPECT_TRUE(w.wolfAnim->IsPlaying("Jump High"));
  w.frames(6);
  w.controls->runButton_State("Down");
  EXPECT_FALSE(w.wolfAnim->IsPlaying("Run"));
  const float before = z();
  // 6 + 30 frames make 0.6 s, still inside the 0.8 s jump; the further 0.3 s below makes 0.9 s,
  // past its end.
  w.seconds(0.5);
  EXPECT_NEAR(z() - before, 3, 0.15f);  // run speed while still in the air
  EXPECT_TRUE(w.controls->jumpButton);
  w.seconds(0.3);
  EXPECT_FALSE(w.controls->jumpButton);
  EXPECT_TRUE(w.wolfAnim->IsPlaying("Run"));
}

TEST_F(Controls, IdleStartsOncePerIdlePeriod) {
  w.controls->walkButton_State("Down");
  w.frames(2);
  w.controls->walkButton_State("Up");
  w.frames(1);
  EXPECT_TRUE(w.wolfAnim->IsPlaying("Idled"));
  w.wolfAnim->Play("Howling");  // something else takes over: idle is not restarted
  w.frames(30);
  EXPECT_TRUE(w.wolfAnim->IsPlaying("Howling"));
  // A new press opens a new idle period.
  w.controls->jumpButton_State();
  w.seconds(1);
  EXPECT_TRUE(w.wolfAnim->IsPlaying("Idled"));
}

TEST_F(Controls, IdleDoesNotInterruptEating) {
  w.controls->walkButton_State("Down");
  w.frames(2);
  w.health->meatEating = true;
  w.wolfAnim->Play("Eating");
  w.controls->walkButton_State("Up");
  w.frames(5);
  EXPECT_TRUE(w.wolfAnim->IsPlaying("Eating"));
  // The idle period counts as opened even though the Idled clip was held back.
  EXPECT_TRUE(w.controls->alreadyCalled);
}

TEST_F(Controls, AnAttackFromARunLeavesTheWolfStanding) {
  w.controls->runButton_State("Down");
  w.frames(10);
  w.controls->attackButton_State();
  EXPECT_FALSE(w.controls->runButton);
  EXPECT_FALSE(w.attackButton->interactable);
  const float before = z();
  // The attack lasts about 1 s whichever clip was drawn (0.7 or 0.9 s long): still on at 0.9 s,
  // over at 1.1 s.
  w.seconds(0.9);
  EXPECT_TRUE(w.controls->attackButton);
  w.seconds(0.2);
  EXPECT_FALSE(w.controls->attackButton);
  EXPECT_TRUE(w.attackButton->interactable);
  w.seconds(1);
  EXPECT_FLOAT_EQ(z(), before);
}

TEST_F(Controls, TheThreeAttackClipsShareTheAttacks) {
  int counts[3] = {};
  const char* names[3] = {"Attack", "Attack 2", "Attack Jump"};
  constexpr int kAttacks = 3000;
  for (int i = 0; i < kAttacks; ++i) {
    // No frame passes between calls, so each one must pick a clip anew while the attack before it
    // is still on.
    w.controls->attackButton_State();
    const std::string clip = w.wolfAnim->currentClip();
    for (int k = 0; k < 3; ++k) counts[k] += clip == names[k];
  }
  EXPECT_EQ(counts[0] + counts[1] + counts[2], kAttacks);
  // An even random draw gives 1000 each with a standard deviation of about 26, so 150 leaves a
  // margin of almost six deviations.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(counts[k], kAttacks / 3, 150) << names[k];
}

}  // namespace
}  // namespace dw::testing_wolf

#include "campaign/level_timer_system.h"

#include <vector>

#include "campaign_fixture.h"
#include "platform/render.h"

using namespace dw;
using dw::testing::CampaignWorld;

namespace {

// A sun at pitch 30 with its timer; the endless modes unless `campaign`.
struct Sky : CampaignWorld {
  SceneObject* sun;
  Light* light;
  LevelTimer_System* timer;

  Sky(float limiter, bool campaign = false) : CampaignWorld(0, campaign) {
    sun = object("Sun");
    sun->setLocalEulerAngles({30, 0, 0});
    light = add<Light>(*sun);
    light->setIntensity(0.5f);
    timer = add<LevelTimer_System>(*object("Timer"));
    timer->directionalLight = sun;
    timer->gsh = gsh;
    timer->directionalLight_Rotation_TimingLevel = 0.5f;
    timer->angleLimiter = limiter;
    timer->dividingFactor = 0.5f;
    timer->dayLight_Delay = 1;
    timer->factor_ForIntensity = 0.001f;
    timer->factor_ForNight = 0.01f;
    finish();
  }
  float x() const { return sun->eulerAngles().x; }
};

// The reported angles of the first running frames of a sun that never pauses.
std::vector<float> runningAngles(int n) {
  Sky sky(1000);
  std::vector<float> out;
  while (!sky.timer->limitTill_now) sky.frames(1);
  for (int i = 0; i < n; ++i) {
    sky.frames(1);
    out.push_back(sky.x());
  }
  EXPECT_TRUE(sky.timer->limitTill_now);
  EXPECT_FALSE(sky.timer->toggle_sunlight);
  EXPECT_NEAR(sky.light->intensity(), 0.5f + 0.001f * static_cast<float>(n), 1e-4);
  return out;
}

}  // namespace

TEST(LevelTimerSystem, EndlessModeStartsByItselfAfterTheSceneWait) {
  Sky sky(1000);
  sky.frames(29);
  EXPECT_FALSE(sky.timer->limitTill_now);
  sky.frames(2);
  EXPECT_TRUE(sky.timer->limitTill_now);
}

TEST(LevelTimerSystem, EndlessModePausesOnAnExactHitThenFadesOutForGood) {
  const std::vector<float> angles = runningAngles(12);
  const float hit = angles[9];
  Sky sky(hit);
  while (!sky.timer->limitTill_now) sky.frames(1);
  sky.frames(10);
  // The hit: the sun stops for dayLight_Delay, still brightening until then.
  EXPECT_FALSE(sky.timer->limitTill_now);
  EXPECT_FALSE(sky.timer->toggle_sunlight);
  EXPECT_EQ(sky.x(), hit);
  const float peak = sky.light->intensity();
  sky.frames(59);
  EXPECT_FALSE(sky.timer->limitTill_now);
  EXPECT_EQ(sky.x(), hit);
  EXPECT_EQ(sky.light->intensity(), peak);
  sky.frames(1);
  EXPECT_TRUE(sky.timer->limitTill_now);
  EXPECT_TRUE(sky.timer->toggle_sunlight);
  // Forced fading while the sun keeps turning; at 0 the timer stops.
  sky.frames(1);
  EXPECT_GT(sky.x(), hit);
  EXPECT_NEAR(sky.light->intensity(), peak - 0.01f, 1e-6);
  sky.frames(100);
  EXPECT_EQ(sky.light->intensity(), 0.0f);
  EXPECT_FALSE(sky.timer->limitTill_now);
  const float stopped = sky.x();
  sky.frames(30);
  EXPECT_EQ(sky.x(), stopped);
}

TEST(LevelTimerSystem, CampaignWaitsForTheSetupAndNeverPauses) {
  const std::vector<float> angles = runningAngles(12);
  Sky sky(angles[9], /*campaign=*/true);
  sky.frames(60);
  EXPECT_FALSE(sky.timer->limitTill_now);
  sky.timer->callDay_lightSystem();
  while (!sky.timer->limitTill_now) sky.frames(1);
  sky.frames(10);
  EXPECT_EQ(sky.x(), angles[9]);
  sky.frames(1);
  EXPECT_TRUE(sky.timer->limitTill_now);
  EXPECT_GT(sky.x(), angles[9]);
}

TEST(LevelTimerSystem, DisabledTimerFreezesButItsRoutineStillRuns) {
  Sky sky(1000);
  sky.timer->setEnabled(false);
  sky.frames(60);
  EXPECT_TRUE(sky.timer->limitTill_now);
  EXPECT_NEAR(sky.x(), 30, 1e-4);
  EXPECT_EQ(sky.light->intensity(), 0.5f);
}

TEST(LevelTimerSystem, ZeroDividingFactorHoldsTheSunStill) {
  Sky sky(1000);
  sky.timer->dividingFactor = 0;
  sky.frames(60);
  EXPECT_TRUE(sky.timer->limitTill_now);
  EXPECT_NEAR(sky.x(), 30, 1e-4);
  EXPECT_GT(sky.light->intensity(), 0.5f);
}

TEST(LevelTimerSystem, AnotherRotationOfTheSunIsTurnedFrom) {
  Sky sky(1000);
  while (!sky.timer->limitTill_now) sky.frames(1);
  sky.frames(30);  // 1 degree
  sky.sun->setEulerAngles({330, 0, 0});
  sky.frames(30);
  EXPECT_NEAR(sky.x(), 331, 1e-3);
}

// The angle the light goes by is the sun's world one: turning what carries
// the sun takes effect on the next frame's light.
TEST(LevelTimerSystem, TurningTheSunsCarrierCountsAtOnce) {
  Sky sky(60);
  sky.timer->dividingFactor = 0;  // the sun itself stands still
  SceneObject* carrier = sky.object("Carrier");
  sky.sun->setParent(carrier);
  while (!sky.timer->limitTill_now) sky.frames(1);
  sky.frames(1);
  const float up = sky.light->intensity();
  EXPECT_NEAR(up, 0.501f, 1e-6);  // at 30 degrees: brightening
  carrier->setLocalEulerAngles({40, 0, 0});
  sky.frames(1);
  EXPECT_NEAR(sky.x(), 70, 1e-3);
  EXPECT_NEAR(sky.light->intensity(), up - 0.01f, 1e-6);  // past the limit: dimming
}

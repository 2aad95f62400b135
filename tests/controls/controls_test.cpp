// Mechanisms of the controls: the dead zone, the look components, the camera
// kick's frozen time and landing dip, the edge trigger and one-shot sounds.
// The mapping's behaviour as a player meets it is in tests/scripts/controls.
#include <gtest/gtest.h>

#include "controls/camera_kick.h"
#include "controls/edge_climb_trigger.h"
#include "controls/input_control.h"
#include "controls/play_audio_at_pos.h"
#include "controls/rotate_camera.h"
#include "platform/input.h"
#include "platform/kit/player_motor.h"
#include "platform/kit/player_status.h"
#include "platform/kit/sights.h"
#include "platform/physics.h"

using namespace dw;

namespace {

TEST(GamepadDeadzone, RescalesTheLengthBeyondTheDeadZone) {
  struct Case {
    Vec3 in;
    float deadzone;
    float length;  // expected
  } cases[] = {
      {{0.12f, 0.16f, 0}, 0.25f, 0},      // 0.2: inside
      {{0.25f, 0, 0}, 0.25f, 0},          // the edge maps to 0
      {{0.375f, 0.5f, 0}, 0.25f, 0.5f},   // 0.625 -> 0.5
      {{0.6f, 0.8f, 0}, 0.25f, 1},        // full stays full
      {{0, -1, 0}, 0, 1},                 // no dead zone
      {{0.6f, 0.8f, 0}, 1, 0},            // a dead zone of 1 swallows all
      {{0, 0, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    Vec3 out = applyDeadzone(c.in, c.deadzone);
    EXPECT_NEAR(out.length(), c.length, 1e-5f) << c.in.x << "," << c.in.y << " dz " << c.deadzone;
    EXPECT_EQ(out.z, 0);
    if (c.length > 0) {
      EXPECT_NEAR(dot(out.normalized(), c.in.normalized()), 1, 1e-5f);
    }
  }
}

struct ControlsScene : ::testing::Test {
  Engine engine;
  ControlsScene() { engine.makeCurrent(); }
  SceneObject& make(const std::string& name, Vec3 pos = {}, ObjRef parent = {}) {
    SceneObject& o = *engine.createObject(name, parent);
    o.setPosition(pos);
    return o;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame();
  }
};

TEST_F(ControlsScene, LookPitchIsNotLimitedAndRollNeverBuildsUp) {
  SceneObject& pivot = make("Pivot");
  auto& look = *make("Look").addComponent<RotateCamera>().get();
  look.OriginTransform = &pivot;
  engine.input().setAxis("Vertical_Touch", 40);  // 100 degrees a second up
  engine.input().setAxis("Horizontal_Touch", 4);
  engine.setFrameTime(0.02);
  frames(100);
  // Nothing stops the view at a limit short of straight up, and it never rolls.
  EXPECT_GT(pivot.forward().y, 0.99f);
  EXPECT_NEAR(pivot.right().y, 0, 1e-4f);
}

TEST_F(ControlsScene, TheWolfOnlyYaws) {
  SceneObject& wolf = make("Wolf");
  auto& look = *wolf.addComponent<RotateCamera_Wolf>().get();
  look.OriginTransform = &wolf;
  look.RotationSpeed = 10;
  engine.input().setAxis("Horizontal_Touch", 5);
  engine.input().setAxis("Vertical_Touch", 5);
  engine.setFrameTime(0.02);
  frames(50);  // about 1 s at 50 degrees a second
  Vec3 e = wolf.eulerAngles();
  EXPECT_NEAR(e.y, 50, 1.01f);
  EXPECT_EQ(e.x, 0);
  EXPECT_EQ(e.z, 0);
}

// A player body with its motor and sights, and a rig whose first child
// carries the camera kick.
struct CameraRig : ControlsScene {
  SceneObject& body = make("Body", {0, 1, 0});
  SceneObject& rig = make("Rig");
  SceneObject& cam = make("Cam", {}, &rig);
  PlayerMotor* motor = nullptr;
  SightsControl* sights = nullptr;
  CameraKick* kick = nullptr;
  CameraRig() {
    body.addComponent<PlayerStatus>();
    body.addComponent<InputControl>();
    body.addComponent<CharacterController>();
    motor = body.addComponent<PlayerMotor>().get();
    motor->lookObj = &rig;
    sights = body.addComponent<SightsControl>().get();
    kick = cam.addComponent<CameraKick>().get();
    kick->playerObj = &body;
    kick->mainCameraTransform = &cam;
    kick->dampOriginY = 0.7f;
  }
};

TEST_F(CameraRig, NothingMovesAtTimeScaleZero) {
  frames(90);
  body.setPosition({5, 1, 5});
  motor->leanAmt = 1;  // would roll the view
  kick->CameraPitchAmt = 3;
  const Vec3 pos = cam.position();
  const Quat rot = cam.rotation();
  const float land = kick->landValue;
  engine.setTimeScale(0);
  frames(30);
  EXPECT_EQ(cam.position(), pos);
  EXPECT_EQ(cam.rotation(), rot);
  EXPECT_EQ(rig.position(), pos);
  EXPECT_EQ(kick->landValue, land);
  engine.setTimeScale(1);
  frames(60);
  EXPECT_NEAR(cam.position().x, 5, 1e-3f);
}

// At 40 frames a second a frame falls on the middle of the dip: it reaches
// the full 0.35 s × 20 / 2 = 3.5, and the weapon 3.5 / 96.
TEST_F(CameraRig, LandingDipReachesItsFullDepthWhenAFrameFallsOnItsMiddle) {
  engine.setFrameTime(0.025);
  frames(60);  // the start's own dip is over
  ASSERT_EQ(kick->landValue, 0);
  body.setPosition({0, 4, 0});
  float deepest = 0;
  int dipFrames = 0;
  for (int i = 0; i < 120; ++i) {
    engine.frame();
    deepest = std::min(deepest, kick->landValue);
    if (kick->landValue < 0) ++dipFrames;
    if (kick->landValue < 0) {
      EXPECT_FLOAT_EQ(sights->jumpAmt, kick->landValue / 96);
    }
  }
  EXPECT_NEAR(deepest, -3.5f, 1e-4f);
  EXPECT_EQ(dipFrames, 13);  // 0.35 s at 40 frames a second, less its two ends
  EXPECT_EQ(kick->landValue, 0);
  EXPECT_EQ(sights->jumpAmt, 0);
}

TEST_F(CameraRig, MissingBodyLeavesTheCameraWhereItIs) {
  frames(10);
  const Vec3 pos = cam.position();
  engine.destroy(body.ref());
  frames(10);
  EXPECT_EQ(cam.position(), pos);
}

TEST_F(ControlsScene, EdgeTriggerSwitchesTheOtherTriggerOn) {
  engine.setFrameTime(0.02);
  SceneObject& edge = make("Edge");
  auto& zone = *edge.addComponent<BoxCollider>().get();
  zone.isTrigger = true;
  auto& climb = *make("Climb", {0, 10, 0}).addComponent<BoxCollider>().get();
  climb.isTrigger = true;
  climb.setEnabled(false);
  edge.addComponent<EdgeClimbTriggerActivate>()->triggerToActivate = &climb;
  frames(2);
  EXPECT_FALSE(climb.enabled());
  make("Climber", {5, 0, 0}).addComponent<SphereCollider>();
  frames(2);
  EXPECT_FALSE(climb.enabled());
  engine.find("Climber")->setPosition({0, 0, 0});
  frames(2);
  EXPECT_TRUE(climb.enabled());
}

TEST_F(ControlsScene, SoundsWithoutAClipLeaveNoObjectBehind) {
  auto& player = *make("Audio").addComponent<PlayAudioAtPos>().get();
  EXPECT_EQ(PlayAudioAtPos::instance.get(), &player);
  Ref<AudioSource> s = player.PlayClipAt(nullptr, {1, 2, 3}, 1, 1, 1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->object().name(), "TempAudio");
  EXPECT_EQ(s->object().position(), (Vec3{1, 2, 3}));
  engine.frame();
  EXPECT_FALSE(s);
  EXPECT_FALSE(engine.find("TempAudio"));
}

}  // namespace

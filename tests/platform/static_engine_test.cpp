// A host that keeps its engine in a static: the engine tears its scene down
// at exit, after statics created later are gone, so nothing a component
// touches on the way out may live outside the engine.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"

using namespace dw;

namespace {

ClipInfo g_clip{"hum", 2.0f};

[[noreturn]] void runWithStaticEngine() {
  static Engine engine;  // built before anything the components below create
  engine.makeCurrent();
  installMediaSubsystem(engine);
  SceneObject& cam = *engine.createObject("Main Camera").get();
  cam.setTag("MainCamera");
  cam.addComponent<Camera>();
  auto anim = cam.addComponent<Animation>();
  anim->clip = &g_clip;
  anim->Play();
  auto speaker = cam.addComponent<AudioSource>();
  speaker->clip = &g_clip;
  speaker->Play();
  cam.addComponent<SphereCollider>();
  engine.frame();
  std::exit(Camera::mainCamera() && anim->isPlaying() && speaker->isPlaying() ? 0 : 3);
}

TEST(StaticEngine, ExitsCleanlyWithLiveCamerasAndMedia) {
  // A fresh process, so the statics are created in the order a host's are.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(runWithStaticEngine(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

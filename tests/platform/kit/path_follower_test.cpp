// The kit's path follower: along the points at its speed, round again or
// staying at the end, halted by stop.
#include <gtest/gtest.h>

#include "platform/kit/path_follower.h"
#include "platform/runtime.h"

using namespace dw;

namespace {

struct PathWorld : ::testing::Test {
  Engine engine;
  ObjRef walker, path;
  PathFollower* f = nullptr;

  PathWorld() {
    engine.makeCurrent();
    engine.setFrameTime(0.1);
    path = engine.createObject("Path");
    for (Vec3 p : {Vec3{0, 0, 4}, Vec3{4, 0, 4}, Vec3{4, 0, 0}}) engine.createObject("P", path)->setPosition(p);
    walker = engine.createObject("Walker");
    f = walker->addComponent<PathFollower>().get();
    f->path = path;
    f->speed = 2;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame();
  }
};

TEST_F(PathWorld, WalksThePointsInOrderAtItsSpeedFacingAhead) {
  frames(10);  // ten frames of 0.1 s walk 2 m
  EXPECT_NEAR(walker->position().z, 2, 1e-4f);
  EXPECT_GT(dot(walker->forward(), Vec3{0, 0, 1}), 0.9999f);
  frames(15);  // 3 m more: past the first corner, 1 m towards the second point
  EXPECT_NEAR(distance(walker->position(), {1, 0, 4}), 0, 1e-4f);
  EXPECT_GT(dot(walker->forward(), Vec3{1, 0, 0}), 0.9999f);
  EXPECT_EQ(f->nextPoint, 1);
}

TEST_F(PathWorld, LoopsOrStaysAtTheEnd) {
  frames(64);  // 12.8 m: the path's 12 m, then on towards the first point again
  EXPECT_EQ(f->nextPoint, 0);
  EXPECT_NEAR(distance(walker->position(), {4, 0, 0}), 0.8f, 1e-3f);
  f->loop = false;
  f->nextPoint = 2;
  walker->setPosition({4, 0, 2});
  frames(20);
  EXPECT_NEAR(distance(walker->position(), {4, 0, 0}), 0, 1e-4f);
}

TEST_F(PathWorld, StopHaltsAndPlayGoesOn) {
  frames(6);
  f->stop();
  const Vec3 at = walker->position();
  frames(10);
  EXPECT_EQ(walker->position(), at);
  f->play();
  frames(1);
  EXPECT_NEAR(distance(walker->position(), at), 0.2f, 1e-4f);
}

}  // namespace

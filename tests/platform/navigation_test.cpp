#include "platform/navigation.h"

#include <gtest/gtest.h>

#include <functional>

using namespace dw;

namespace {

struct NavWorld : ::testing::Test {
  Engine engine;
  NavWorld() { engine.makeCurrent(); }  // frames of 1/60 s
  NavArea& boxArea(Vec3 pos, Vec3 size) {
    auto& a = *engine.createObject("area")->addComponent<NavArea>().get();
    a.object().setPosition(pos);
    a.size = size;
    return a;
  }
  NavAgent& agent(Vec3 pos) {
    SceneObject& o = *engine.createObject("agent");
    o.setPosition(pos);
    return *o.addComponent<NavAgent>().get();
  }
  void run(int frames) {
    for (int i = 0; i < frames; ++i) engine.frame();
  }
};

// Where semi-implicit steering at `speed` with `accel` gets in n frames.
float travelled(float speed, float accel, int n) {
  float v = 0, x = 0, dt = 1.0f / 60;
  for (int i = 0; i < n; ++i) {
    v = std::min(speed, v + accel * dt);
    x += v * dt;
  }
  return x;
}

TEST_F(NavWorld, AgentAcceleratesToItsSpeedAndStopsAtTheDestination) {
  boxArea({0, 0, 0}, {100, 1, 100});
  struct Case {
    const char* what;
    float stoppingDistance;
    bool autoBraking;
    float stopX;
  };
  const Case cases[] = {
      {"braking to the point", 0, true, 20},
      {"braking short of it", 2, true, 18},
      {"no braking: arrives at full speed", 0, false, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NavAgent& a = agent({0, 0, 0});
    a.stoppingDistance = c.stoppingDistance;
    a.autoBraking = c.autoBraking;
    ASSERT_TRUE(a.isOnNavMesh());
    ASSERT_TRUE(a.setDestination({20, 0, 0}));
    EXPECT_TRUE(a.hasPath());
    run(60);  // 3.5 m/s is reached after 0.44 s
    EXPECT_NEAR(a.object().position().x, travelled(3.5f, 8, 60), 1e-3f);
    EXPECT_NEAR(a.velocity().length(), 3.5f, 1e-4f);
    EXPECT_NEAR(a.remainingDistance(), 20 - travelled(3.5f, 8, 60), 1e-3f);
    run(600);
    EXPECT_NEAR(a.object().position().x, c.stopX, 1e-3f);
    EXPECT_EQ(a.object().position().z, 0);
    EXPECT_NEAR(a.velocity().length(), 0, 1e-3f);
    engine.destroy(a.gameObject());
    engine.frame();
  }
}

TEST_F(NavWorld, AgentOffTheMeshOrStoppedStandsStill) {
  boxArea({0, 0, 0}, {10, 1, 10});
  NavAgent& off = agent({20, 0, 0});
  EXPECT_FALSE(off.isOnNavMesh());
  EXPECT_FALSE(off.setDestination({0, 0, 0}));
  NavAgent& on = agent({0, 0, 0});
  ASSERT_TRUE(on.setDestination({4, 0, 0}));
  // Moved off the mesh with a path: it does not move.
  on.object().setPosition({0, 5, 0});
  run(30);
  EXPECT_EQ(off.object().position(), (Vec3{20, 0, 0}));
  EXPECT_EQ(on.object().position(), (Vec3{0, 5, 0}));

  on.object().setPosition({0, 0, 0});
  on.stop();
  run(30);
  EXPECT_EQ(on.object().position(), (Vec3{0, 0, 0}));
  EXPECT_EQ(on.velocity(), Vec3{});
  on.resume();
  run(30);
  EXPECT_GT(on.object().position().x, 0.5f);

  // Off-mesh destinations are moved to the nearest walkable point; the agent
  // stops at the mesh's edge.
  ASSERT_TRUE(on.setDestination({30, 0, 2}));
  EXPECT_EQ(on.destination(), (Vec3{5, 0, 2}));
  run(300);
  EXPECT_NEAR(on.object().position().x, 5, 0.01f);
  on.resetPath();
  EXPECT_FALSE(on.hasPath());
  EXPECT_TRUE(on.warp({-30, 0, 0}));
  EXPECT_EQ(on.object().position(), (Vec3{-5, 0, 0}));
}

// An agent that has arrived (within its stopping distance) but stands just
// off the mesh, within the on-mesh distance, is put on it.
TEST_F(NavWorld, AgentAtRestIsKeptOnTheMesh) {
  boxArea({0, 0, 0}, {10, 1, 10});
  NavAgent& above = agent({1, 0.55f, 0});
  above.stoppingDistance = 1;
  ASSERT_TRUE(above.setDestination({1, 0, 0}));
  run(3);
  EXPECT_EQ(above.object().position(), (Vec3{1, 0.5f, 0}));
  EXPECT_EQ(above.velocity(), Vec3{});
}

// A moving agent whose straight step leaves the walkable area is put back on
// its nearest point every frame, and still gets there.
TEST_F(NavWorld, MovingAgentIsKeptOnTheMesh) {
  // An L: the square (0..4, 0..4) without its (2..4, 2..4) quarter, at y = 0.
  auto& l = *engine.createObject("L")->addComponent<NavArea>().get();
  l.points = {{0, 0, 0}, {4, 0, 0}, {4, 0, 2}, {2, 0, 2}, {2, 0, 4}, {0, 0, 4}};
  l.height = 1;
  boxArea({10, 0, 0}, {4, 1, 4});  // walkable from y -0.5 to 0.5
  struct Case {
    const char* what;
    Vec3 from, to;
  };
  const Case cases[] = {
      {"across the notch of the L", {1, 0, 3.5f}, {3.5f, 0, 1}},
      {"just above a box", {9, 0.55f, 0}, {11, 0.55f, 0}},
  };
  Navigation& nav = navigation();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NavAgent& a = agent(c.from);
    ASSERT_TRUE(a.setDestination(c.to));
    const Vec3 end = a.destination();
    for (int i = 0; i < 240; ++i) {
      engine.frame();
      ASSERT_EQ(nav.sample(a.object().position(), 0), a.object().position()) << "frame " << i;
    }
    EXPECT_NEAR(distance(a.object().position(), end), 0, 1e-4f);
    engine.destroy(a.gameObject());
    engine.frame();
  }
}

TEST_F(NavWorld, AgentTurnsTowardsItsVelocityAtAngularSpeed) {
  boxArea({0, 0, 0}, {100, 1, 100});
  NavAgent& a = agent({0, 0, 0});  // facing +Z
  ASSERT_TRUE(a.setDestination({20, 0, 0}));
  run(15);  // 0.25 s at 120 degrees a second
  EXPECT_NEAR(a.object().eulerAngles().y, 30, 0.05f);
  run(30);
  EXPECT_NEAR(a.object().eulerAngles().y, 90, 0.05f);
  a.updateRotation = false;
  ASSERT_TRUE(a.setDestination({20, 0, -20}));
  run(30);
  EXPECT_NEAR(a.object().eulerAngles().y, 90, 0.05f);
}

TEST_F(NavWorld, PolygonAreasAndTheUnionOfAreas) {
  // An L: the square (0..4, 0..4) without its (2..4, 2..4) quarter, at y = 1.
  auto& l = *engine.createObject("L")->addComponent<NavArea>().get();
  l.points = {{0, 1, 0}, {4, 1, 0}, {4, 1, 2}, {2, 1, 2}, {2, 1, 4}, {0, 1, 4}};
  l.height = 1;  // walkable from y 0.5 to 1.5
  boxArea({10, 0, 0}, {2, 2, 2});
  Navigation& nav = navigation();
  struct Case {
    Vec3 p;
    bool on;
    Vec3 nearest;
  };
  const Case cases[] = {
      {{1, 1, 1}, true, {1, 1, 1}},
      {{3, 1.4f, 1}, true, {3, 1.4f, 1}},
      {{3.2f, 1, 3}, false, {3.2f, 1, 2}},   // in the notch: nearest edge
      {{1, 2, 1}, false, {1, 1.5f, 1}},      // above the band
      {{-1, 1, 1}, false, {0, 1, 1}},
      {{10.5f, 0.5f, 0.5f}, true, {10.5f, 0.5f, 0.5f}},  // the box area
      {{12, 0, 0}, false, {11, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nav.onMesh(c.p), c.on) << c.p.x << "," << c.p.y << "," << c.p.z;
    auto s = nav.sample(c.p);
    ASSERT_TRUE(s.has_value());
    EXPECT_NEAR(distance(*s, c.nearest), 0, 1e-5f) << c.p.x << "," << c.p.y << "," << c.p.z;
  }
  EXPECT_FALSE(nav.sample({3.2f, 1, 3}, 0.5f).has_value());
  // Switching an area off takes it out of the mesh.
  l.setEnabled(false);
  EXPECT_FALSE(nav.onMesh({1, 1, 1}));
}

// World shapes are kept between uses; every kind of change to an area is
// still seen by the next query: its object moved, its parent moved, and each
// of its fields.
TEST_F(NavWorld, AreaChangesAreSeenAtTheNextQuery) {
  SceneObject& rig = *engine.createObject("rig");
  NavArea& a = boxArea({0, 0, 0}, {2, 2, 2});
  a.object().setParent(rig.ref());
  Navigation& nav = navigation();
  ASSERT_TRUE(nav.onMesh({0.5f, 0, 0}));
  struct Step {
    const char* what;
    std::function<void()> change;
    Vec3 on, off;
  };
  const Step steps[] = {
      {"object moved", [&] { a.object().setPosition({10, 0, 0}); }, {10.5f, 0, 0}, {0.5f, 0, 0}},
      {"parent moved", [&] { rig.setPosition({0, 0, 10}); }, {10.5f, 0, 10}, {10.5f, 0, 0}},
      {"centre", [&] { a.center = {0, 0, 5}; }, {10.5f, 0, 15}, {10.5f, 0, 10}},
      {"size", [&] { a.size = {8, 2, 2}; }, {13.5f, 0, 15}, {15.5f, 0, 15}},
      {"points", [&] { a.points = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}; }, {10.2f, 0, 10.2f}, {13.5f, 0, 15}},
      {"point moved", [&] { a.points[1] = {0.3f, 0, 0}; }, {10.1f, 0, 10.1f}, {10.6f, 0, 10.2f}},
      {"height", [&] { a.height = 6; }, {10.1f, 2.5f, 10.1f}, {10.1f, 3.5f, 10.1f}},
  };
  for (const Step& s : steps) {
    s.change();
    EXPECT_TRUE(nav.onMesh(s.on)) << s.what;
    EXPECT_FALSE(nav.onMesh(s.off)) << s.what;
  }
}

}  // namespace

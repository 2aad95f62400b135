#include "platform/physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <utility>

using namespace dw;

namespace {

std::vector<std::string> g_log;

// Logs each trigger callback as "<own object> <kind> <other object>".
class TriggerLog : public Component {
 public:
  static void reflect(TypeBuilder<TriggerLog>&) {}
  void onTriggerEnter(Collider& c) override { note("enter", c); }
  void onTriggerStay(Collider& c) override { note("stay", c); }
  void onTriggerExit(Collider& c) override { note("exit", c); }
  void note(const char* kind, Collider& c) { g_log.push_back(object().name() + " " + kind + " " + c.object().name()); }
};
DW_REGISTER(TriggerLog);

// On entry: destroys what entered and switches off the object named in `victim`.
class TriggerKiller : public Component {
 public:
  std::string victim;
  static void reflect(TypeBuilder<TriggerKiller>& b) { DW_FIELD(b, TriggerKiller, victim); }
  void onTriggerEnter(Collider& c) override {
    engine().destroy(c.gameObject());
    if (ObjRef v = engine().find(victim)) v->setActive(false);
  }
};
DW_REGISTER(TriggerKiller);

// Hears only stays.
class StayOnly : public Component {
 public:
  static void reflect(TypeBuilder<StayOnly>&) {}
  void onTriggerStay(Collider& c) override { g_log.push_back(object().name() + " stay-only " + c.object().name()); }
};
DW_REGISTER(StayOnly);

// Has the callbacks of the type it derives from.
class InheritedLog : public TriggerLog {
 public:
  static void reflect(TypeBuilder<InheritedLog>&) {}
};
DW_REGISTER_DERIVED(InheritedLog, TriggerLog);

struct PhysicsWorld : ::testing::Test {
  Engine engine;
  PhysicsWorld() {
    engine.makeCurrent();
    engine.setFrameTime(0.02);  // one physics step per frame
    g_log.clear();
  }
  SceneObject& make(const std::string& name, Vec3 pos, int layer = 0) {
    SceneObject& o = *Engine::current().createObject(name);
    o.setPosition(pos);
    o.setLayer(layer);
    return o;
  }
  SphereCollider& sphere(const std::string& name, Vec3 pos, float r, bool trigger = false, int layer = 0) {
    auto& c = *make(name, pos, layer).addComponent<SphereCollider>().get();
    c.radius = r;
    c.isTrigger = trigger;
    return c;
  }
  BoxCollider& box(const std::string& name, Vec3 pos, Vec3 size, bool trigger = false, int layer = 0) {
    auto& c = *make(name, pos, layer).addComponent<BoxCollider>().get();
    c.size = size;
    c.isTrigger = trigger;
    return c;
  }
  CapsuleCollider& capsule(const std::string& name, Vec3 pos, float r, float h, int dir, bool trigger = false) {
    auto& c = *make(name, pos).addComponent<CapsuleCollider>().get();
    c.radius = r;
    c.height = h;
    c.direction = dir;
    c.isTrigger = trigger;
    return c;
  }
  void logTriggers(Collider& c) { c.object().addComponent<TriggerLog>(); }
  std::vector<std::string> take() { return std::exchange(g_log, {}); }
};

void expectNear(Vec3 a, Vec3 b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

using Strings = std::vector<std::string>;

// ---- queries --------------------------------------------------------------------

TEST_F(PhysicsWorld, RaycastHitsEachShapeExactly) {
  const float s = std::sqrt(0.5f);
  struct Case {
    const char* what;
    Vec3 origin, dir;
    float maxDistance;
    bool hit;
    float distance;
    Vec3 normal;
  };
  // One shape per case, placed around (0, 0, 5).
  enum Shape { Sphere, ScaledSphere, TurnedBox, CapsuleX };
  struct Row {
    Shape shape;
    Case c;
  };
  const Row rows[] = {
      {Sphere, {"sphere front", {0, 0, 0}, {0, 0, 1}, 100, true, 4, {0, 0, -1}}},
      {Sphere, {"sphere beside", {1.01f, 0, 0}, {0, 0, 1}, 100, false, 0, {}}},
      {Sphere, {"sphere out of reach", {0, 0, 0}, {0, 0, 1}, 3.99f, false, 0, {}}},
      {Sphere, {"sphere at exactly max distance", {0, 0, 0}, {0, 0, 1}, 4, true, 4, {0, 0, -1}}},
      {Sphere, {"sphere from inside", {0, 0, 5}, {0, 0, 1}, 100, false, 0, {}}},
      {Sphere, {"sphere behind", {0, 0, 0}, {0, 0, -1}, 100, false, 0, {}}},
      {ScaledSphere, {"scale grows the radius", {0, 0, 0}, {0, 0, 1}, 100, true, 4, {0, 0, -1}}},
      {TurnedBox, {"box turned 45 degrees", {0.5f, 0, 0}, {0, 0, 1}, 100, true, 5.5f - 2 * s, {s, 0, -s}}},
      {TurnedBox, {"box misses past its corner", {1.5f, 0, 0}, {0, 0, 1}, 100, false, 0, {}}},
      {TurnedBox, {"box from inside", {0, 0, 5}, {1, 0, 0}, 100, false, 0, {}}},
      {CapsuleX, {"capsule body", {0.5f, 0, 0}, {0, 0, 1}, 100, true, 4.5f, {0, 0, -1}}},
      {CapsuleX, {"capsule end cap", {1.3f, 0, 0}, {0, 0, 1}, 100, true, 4.6f, {0.6f, 0, -0.8f}}},
      {CapsuleX, {"capsule along its axis", {-5, 0, 5}, {1, 0, 0}, 100, true, 3.5f, {-1, 0, 0}}},
      {CapsuleX, {"capsule beyond its end", {1.6f, 0, 0}, {0, 0, 1}, 100, false, 0, {}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.c.what);
    Collider* made = nullptr;
    switch (row.shape) {
      case Sphere: made = &sphere("s", {0, 0, 5}, 1); break;
      case ScaledSphere:
        made = &sphere("s", {0, 0, 5}, 0.5f);
        made->object().setLocalScale({2, 1, 1});
        break;
      case TurnedBox:
        made = &box("b", {0, 0, 5}, {2, 2, 2});
        made->object().setEulerAngles({0, 45, 0});
        break;
      case CapsuleX: made = &capsule("c", {0, 0, 5}, 0.5f, 3, 0); break;
    }
    RaycastHit hit;
    bool got = Physics::raycast(row.c.origin, row.c.dir, row.c.maxDistance, Physics::kAllLayers, &hit);
    EXPECT_EQ(got, row.c.hit);
    if (got && row.c.hit) {
      EXPECT_EQ(hit.collider, made);
      EXPECT_EQ(hit.object, &made->object());
      EXPECT_NEAR(hit.distance, row.c.distance, 1e-4f);
      expectNear(hit.normal, row.c.normal);
      expectNear(hit.point, row.c.origin + row.c.dir * row.c.distance);
    }
    engine.destroy(made->gameObject());
    engine.frame();
  }
}

TEST_F(PhysicsWorld, LayerMasksTriggersAndSwitchedOffColliders) {
  sphere("near trigger", {0, 0, 2}, 0.5f, true, 8);
  sphere("solid", {0, 0, 4}, 0.5f, false, 0);
  sphere("far", {0, 0, 6}, 0.5f, false, 9);
  struct Case {
    int32_t mask;
    bool triggers;
    const char* expect;  // nullptr: no hit
  };
  const Case cases[] = {
      {Physics::kAllLayers, false, "solid"},
      {Physics::kAllLayers, true, "near trigger"},
      {Physics::layerMask({9}), false, "far"},
      {Physics::layerMask({8}), false, nullptr},
      {Physics::layerMask({8}), true, "near trigger"},
      {Physics::layerMask({1, 2, 40}), true, nullptr},
      {~Physics::layerMask({0}), false, "far"},
  };
  for (const Case& c : cases) {
    RaycastHit hit;
    bool got = Physics::raycast({0, 0, 0}, {0, 0, 1}, 100, c.mask, &hit, c.triggers);
    ASSERT_EQ(got, c.expect != nullptr) << c.mask;
    if (got) {
      EXPECT_EQ(hit.object->name(), c.expect) << c.mask;
    }
  }
  // Switched-off objects and disabled colliders take no part.
  engine.find("solid")->setActive(false);
  engine.find("far")->component<SphereCollider>()->setEnabled(false);
  EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 100));
  EXPECT_TRUE(Physics::overlapSphere({0, 0, 4}, 3).empty());
  EXPECT_EQ(Physics::overlapSphere({0, 0, 4}, 3, Physics::kAllLayers, true).size(), 1u);
}

TEST_F(PhysicsWorld, RaycastAllIsSortedWithTiesInRegistrationOrder) {
  sphere("c", {0, 0, 9}, 1);
  sphere("tie2", {0.5f, 0, 5}, 1);  // mirror images: entered at the same distance
  sphere("a", {0, 0, 3}, 1, false, 3);
  sphere("tie1", {-0.5f, 0, 5}, 1);
  auto hits = Physics::raycastAll({0, 0, 0}, {0, 0, 1}, 100);
  Strings names;
  for (auto& h : hits) names.push_back(h.object->name());
  ASSERT_EQ(names, (Strings{"a", "tie2", "tie1", "c"}));
  EXPECT_EQ(hits[1].distance, hits[2].distance);

  // A line cast ends at its end point; a nearest-hit cast agrees with the list.
  RaycastHit hit;
  EXPECT_FALSE(Physics::linecast({0, 0, 0}, {0, 0, 1.9f}));
  ASSERT_TRUE(Physics::linecast({0, 0, 0}, {0, 0, 20}, Physics::kAllLayers, &hit));
  EXPECT_EQ(hit.object->name(), "a");
  ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 100, ~Physics::layerMask({3}), &hit));
  EXPECT_EQ(hit.object->name(), "tie2");
}

TEST_F(PhysicsWorld, SphereCastAgainstFacesEdgesAndRoundShapes) {
  struct Case {
    const char* what;
    Vec3 origin;
    float distance;  // < 0: miss
    Vec3 point, normal;
  };
  box("box", {0, 0, 5}, {2, 2, 2});
  const Case cases[] = {
      {"face", {0, 0, 0}, 3.5f, {0, 0, 4}, {0, 0, -1}},
      {"vertical edge", {1.3f, 0, 0}, 3.6f, {1, 0, 4}, {0.6f, 0, -0.8f}},
      {"corner", {1.3f, 1.3f, 0}, 4 - std::sqrt(0.07f), {1, 1, 4}, {0.6f, 0.6f, -std::sqrt(0.07f) / 0.5f}},
      {"clear of the edge", {1.51f, 0, 0}, -1, {}, {}},
      {"touching at the start", {0, 0, 3.6f}, -1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RaycastHit hit;
    bool got = Physics::sphereCast(c.origin, 0.5f, {0, 0, 1}, 100, Physics::kAllLayers, &hit);
    ASSERT_EQ(got, c.distance >= 0);
    if (!got) continue;
    EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
    expectNear(hit.point, c.point);
    expectNear(hit.normal, c.normal);
  }
  // Round shapes sweep as their radius grown by the sphere's.
  engine.find("box")->setActive(false);
  capsule("cap", {0, 0, 5}, 0.5f, 2, 1);
  RaycastHit hit;
  ASSERT_TRUE(Physics::sphereCast({0, 0, 0}, 0.5f, {0, 0, 1}, 100, Physics::kAllLayers, &hit));
  EXPECT_NEAR(hit.distance, 4, 1e-4f);
  expectNear(hit.point, {0, 0, 4.5f});
  EXPECT_EQ(Physics::sphereCastAll({0, 0, 0}, 0.5f, {0, 0, 1}).size(), 1u);
}

TEST_F(PhysicsWorld, OverlapSphereFindsTouchingShapesInRegistrationOrder) {
  auto& b = box("turned box", {3, 0, 0}, {2, 2, 2});
  b.object().setEulerAngles({0, 45, 0});  // its near corner reaches x = 3 - sqrt(2)
  capsule("capsule", {0, 0, 3}, 0.5f, 4, 0);
  sphere("sphere", {-2, 0, 0}, 0.5f);
  sphere("trigger", {0, -1.5f, 0}, 0.5f, true);
  struct Case {
    float radius;
    bool triggers;
    Strings expect;
  };
  const Case cases[] = {
      {1.0f, false, {}},
      {1.6f, false, {"turned box", "sphere"}},
      {1.6f, true, {"turned box", "sphere", "trigger"}},
      {2.51f, false, {"turned box", "capsule", "sphere"}},
  };
  for (const Case& c : cases) {
    Strings got;
    for (Collider* col : Physics::overlapSphere({0, 0, 0}, c.radius, Physics::kAllLayers, c.triggers))
      got.push_back(col->object().name());
    EXPECT_EQ(got, c.expect) << c.radius;
  }
}

// ---- trigger contacts -------------------------------------------------------------

// The step tests only pairs with a collider whose shape changed and keeps
// the others' state: the events are exactly those of a search over every
// pair, through moves, parent moves, turns, field writes, trigger flags and
// switching off and on between steps.
TEST_F(PhysicsWorld, ContactEventsMatchASearchOfEveryPair) {
  auto play = [&](bool everyPair) {
    auto world = std::make_unique<Engine>();
    Engine& e = *world;
    e.makeCurrent();
    e.setFrameTime(0.02);
    physics().bruteForce = everyPair;
    Random rng;
    rng.seed(11);
    std::vector<Collider*> all;
    SceneObject& carrier = make("carrier", {0, 0, 0});
    for (int i = 0; i < 60; ++i) {
      const std::string name = "c" + std::to_string(i);
      const Vec3 p{rng.range(-8.0f, 8.0f), rng.range(0.0f, 2.0f), rng.range(-8.0f, 8.0f)};
      const bool trigger = i % 3 == 0;
      Collider* c = i % 4 == 0   ? static_cast<Collider*>(&box(name, p, {1.5f, 1, 1}, trigger))
                    : i % 4 == 1 ? static_cast<Collider*>(&sphere(name, p, 0.8f, trigger))
                                 : static_cast<Collider*>(&capsule(name, p, 0.4f, 1.8f, i % 3, trigger));
      if (i % 7 == 0) c->object().setParent(carrier.ref());
      logTriggers(*c);
      all.push_back(c);
    }
    all[5]->object().addComponent<SphereCollider>()->isTrigger = true;  // two colliders on one object
    // A zone that stops and starts being a trigger round a resting ball.
    BoxCollider& zone = box("zone", {20, 0, 20}, {3, 3, 3}, true);
    logTriggers(zone);
    logTriggers(sphere("ball", {20, 0, 20}, 0.5f));
    for (int frame = 0; frame < 150; ++frame) {
      if (frame == 50 || frame == 80) zone.isTrigger = frame == 80;
      for (int k = 0; k < 4; ++k) {
        Collider& c = *all[static_cast<size_t>(rng.range(0, 60))];
        c.object().translate({rng.range(-0.6f, 0.6f), 0, rng.range(-0.6f, 0.6f)}, false);
      }
      if (frame % 10 == 3) carrier.translate({0.4f, 0, -0.3f}, false);
      if (frame % 10 == 5) all[static_cast<size_t>(rng.range(0, 60))]->object().setYaw(rng.range(0.0f, 90.0f));
      if (frame % 15 == 7) {
        auto* s = dynamic_cast<SphereCollider*>(all[static_cast<size_t>(rng.range(0, 15)) * 4 + 1]);
        s->radius = rng.range(0.3f, 2.0f);
      }
      if (frame % 20 == 9) all[static_cast<size_t>(rng.range(0, 60))]->isTrigger = frame % 40 == 9;
      if (frame % 12 == 2) all[static_cast<size_t>(rng.range(0, 60))]->setEnabled(frame % 24 != 2);
      e.frame();
    }
    Strings log = take();
    world.reset();
    engine.makeCurrent();
    return log;
  };
  const Strings each = play(true), changed = play(false);
  ASSERT_GT(each.size(), 200u);
  for (const char* kind : {" enter ", " stay ", " exit "})
    EXPECT_TRUE(std::any_of(each.begin(), each.end(), [&](const std::string& l) { return l.find(kind) != l.npos; }))
        << kind;
  EXPECT_EQ(changed, each);
}

TEST_F(PhysicsWorld, TriggerEnterStayExitOverSteps) {
  auto& zone = box("zone", {0, 0, 0}, {2, 2, 2}, true);
  auto& ball = sphere("ball", {5, 0, 0}, 0.5f);
  logTriggers(zone);
  logTriggers(ball);
  SceneObject& b = ball.object();

  engine.frame();
  EXPECT_TRUE(take().empty());
  b.setPosition({1.4f, 0, 0});  // into the face
  engine.frame();
  EXPECT_EQ(take(), (Strings{"zone enter ball", "ball enter zone"}));
  engine.frame();
  EXPECT_EQ(take(), (Strings{"zone stay ball", "ball stay zone"}));
  b.setPosition({3, 0, 0});
  engine.frame();
  EXPECT_EQ(take(), (Strings{"zone exit ball", "ball exit zone"}));
  engine.frame();
  EXPECT_TRUE(take().empty());

  // Switching off reports the exit at once, to the side still active.
  b.setPosition({0, 0, 0});
  engine.frame();
  take();
  b.setActive(false);
  EXPECT_EQ(take(), (Strings{"zone exit ball"}));
  engine.frame();
  EXPECT_TRUE(take().empty());
  b.setActive(true);
  engine.frame();
  EXPECT_EQ(take(), (Strings{"zone enter ball", "ball enter zone"}));
  // Disabling a collider on an active object tells both objects.
  zone.setEnabled(false);
  EXPECT_EQ(take(), (Strings{"zone exit ball", "ball exit zone"}));
  engine.frame();
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(physics().contactCount(), 0u);
}

// Each component hears the kinds it has a callback for, its own or inherited,
// in component order; one with none of its own hears nothing.
TEST_F(PhysicsWorld, TriggerCallbacksReachTheComponentsThatHaveThem) {
  auto& zone = box("zone", {0, 0, 0}, {2, 2, 2}, true);
  auto& ball = sphere("ball", {5, 0, 0}, 0.5f);
  zone.object().addComponent<StayOnly>();
  zone.object().addComponent<InheritedLog>();
  engine.frame();
  ball.object().setPosition({0, 0, 0});
  engine.frame();
  EXPECT_EQ(take(), (Strings{"zone enter ball"}));
  engine.frame();
  EXPECT_EQ(take(), (Strings{"zone stay-only ball", "zone stay ball"}));
  ball.object().setPosition({5, 0, 0});
  engine.frame();
  EXPECT_EQ(take(), (Strings{"zone exit ball"}));
}

TEST_F(PhysicsWorld, TriggerPairsNeedATriggerAndAnotherObjectInKeyOrder) {
  auto& zone = sphere("zone", {0, 0, 0}, 1, true);
  sphere("other", {1.5f, 0, 0}, 1.2f, true);
  sphere("solidA", {-1.4f, 0, 0}, 1);
  sphere("solidB", {-3, 0, 0}, 1);  // touches solidA only: solid pairs are no contacts
  // A second trigger on the zone's object meets the others but not the zone.
  zone.object().addComponent<BoxCollider>()->isTrigger = true;
  for (const char* n : {"zone", "other", "solidA", "solidB"}) engine.find(n)->addComponent<TriggerLog>();
  engine.frame();
  EXPECT_EQ(physics().contactCount(), 4u);
  // Pairs by registration order of (lower, higher); the lower side hears first.
  EXPECT_EQ(take(), (Strings{"zone enter other", "other enter zone",     // zone sphere, other
                             "zone enter solidA", "solidA enter zone",   // zone sphere, solidA
                             "other enter zone", "zone enter other",     // other, zone box
                             "solidA enter zone", "zone enter solidA"}));  // solidA, zone box
}

TEST_F(PhysicsWorld, TriggerOverlapTestsAreExact) {
  const float s = std::sqrt(2.0f);
  struct Case {
    const char* what;
    int shape;  // 0 box turned 45 about Y, 1 capsule along X, 2 sphere
    Vec3 pos;
    bool overlap;
  };
  // Each against an axis-aligned 2 m trigger cube at the origin.
  const Case cases[] = {
      {"turned box corner inside", 0, {1 + s - 0.05f, 0, 0}, true},
      {"turned box corner outside", 0, {1 + s + 0.05f, 0, 0}, false},
      {"turned box face near an edge", 0, {1.6f, 0, 1.6f}, true},
      {"turned box clear of an edge, bounds overlap", 0, {1.9f, 0, 1.9f}, false},
      {"capsule clear of the corner, bounds overlap", 1, {2.4f, 0, 1.4f}, false},
      {"capsule end over the face", 1, {2.4f, 0, 0.5f}, true},
      {"sphere near a corner", 2, {1.25f, 1.25f, 1.25f}, true},
      {"sphere clear of a corner, bounds overlap", 2, {1.3f, 1.3f, 1.3f}, false},
  };
  box("zone", {0, 0, 0}, {2, 2, 2}, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Collider* made = nullptr;
    if (c.shape == 0) {
      made = &box("other", c.pos, {2, 2, 2});
      made->object().setEulerAngles({0, 45, 0});
    } else if (c.shape == 1) {
      made = &capsule("other", c.pos, 0.5f, 3, 0);
    } else {
      made = &sphere("other", c.pos, 0.5f);
    }
    engine.frame();
    EXPECT_EQ(physics().contactCount(), c.overlap ? 1u : 0u);
    engine.destroy(made->gameObject());
    engine.frame();
  }
}

TEST_F(PhysicsWorld, DestroyAndSwitchOffInsideACallback) {
  auto& zone = box("zone", {0, 0, 0}, {4, 4, 4}, true);
  logTriggers(zone);
  zone.object().addComponent<TriggerKiller>()->victim = "b";
  auto& a = sphere("a", {0, 0, 0}, 0.5f);
  auto& b = sphere("b", {1, 0, 0}, 0.5f);
  logTriggers(a);
  logTriggers(b);
  engine.frame();
  // Entering a destroys a (at the frame's end) and switches b off at once:
  // b's entry was already due, its exit follows, then a's exit on destroy.
  EXPECT_EQ(take(), (Strings{"zone enter a", "a enter zone", "zone enter b", "zone exit b", "zone exit a"}));
  EXPECT_FALSE(engine.find("a"));
  EXPECT_EQ(physics().contactCount(), 0u);
  EXPECT_EQ(physics().colliderCount(), 1u);
  engine.frame();
  EXPECT_TRUE(take().empty());
}

TEST_F(PhysicsWorld, AnEngineTakesItsWorldAlong) {
  {
    Engine other;
    other.makeCurrent();
    other.setFrameTime(0.02);
    auto& zone = box("zone", {0, 0, 0}, {2, 2, 2}, true);
    logTriggers(zone);
    logTriggers(sphere("ball", {0, 0, 0}, 0.5f));
    other.frame();
    EXPECT_EQ(take().size(), 2u);
    EXPECT_EQ(physics().contactCount(), 1u);
  }
  EXPECT_TRUE(take().empty());  // no exits while a scene is torn down
  Engine fresh;
  fresh.makeCurrent();
  EXPECT_EQ(physics().colliderCount(), 0u);
  EXPECT_EQ(physics().contactCount(), 0u);
  logTriggers(sphere("ball", {0, 0, 0}, 0.5f));
  fresh.frame();
  EXPECT_TRUE(take().empty());
}

// Many colliders: the sweep finds exactly the pairs a brute-force overlap
// query finds.
TEST_F(PhysicsWorld, BroadPhaseAgreesWithBruteForce) {
  Random rng;
  rng.seed(7);
  std::vector<SphereCollider*> all;
  for (int i = 0; i < 600; ++i) {
    Vec3 p{rng.range(-30.0f, 30.0f), rng.range(-3.0f, 3.0f), rng.range(-30.0f, 30.0f)};
    auto& c = sphere("s" + std::to_string(i), p, rng.range(0.2f, 2.5f), i % 5 == 0);
    all.push_back(&c);
  }
  for (int step = 0; step < 3; ++step) {
    engine.frame();
    std::set<std::pair<Collider*, Collider*>> expected;
    for (SphereCollider* t : all) {
      if (!t->isTrigger) continue;
      for (Collider* o : Physics::overlapSphere(t->object().position(), t->radius, Physics::kAllLayers, true))
        if (o != t) expected.insert(std::minmax<Collider*>(t, o));
    }
    EXPECT_EQ(physics().contactCount(), expected.size());
    // Move a third of them for the next step; the sort order changes.
    for (size_t i = static_cast<size_t>(step); i < all.size(); i += 3)
      all[i]->object().setPosition(all[i]->object().position() + Vec3{rng.range(-5.0f, 5.0f), 0, 0});
  }
}

// ---- bodies and the controller -----------------------------------------------------

TEST_F(PhysicsWorld, BodiesFallOntoStaticTopsOrTheGround) {
  struct Case {
    const char* what;
    bool floorBox;
    bool boxHasBody;
    float restY;  // of the ball's centre (radius 0.5)
  };
  const Case cases[] = {
      {"onto a box top at y=1", true, false, 1.5f},
      {"no collider below: ground plane", false, false, 0.5f},
      {"a box carried by a body is not ground", true, true, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ObjRef floor;
    if (c.floorBox) {
      floor = box("floor", {0, 0.5f, 0}, {10, 1, 10}).gameObject();
      if (c.boxHasBody) floor->addComponent<Rigidbody>()->useGravity = false;
    }
    auto& ball = sphere("ball", {0, 5, 0}, 0.5f);
    auto& body = *ball.object().addComponent<Rigidbody>().get();
    for (int i = 0; i < 100; ++i) engine.frame();
    EXPECT_NEAR(ball.object().position().y, c.restY, 1e-4f);
    EXPECT_EQ(body.velocity.y, 0);
    EXPECT_TRUE(body.grounded());
    engine.destroy(ball.gameObject());
    if (floor) engine.destroy(floor);
    engine.frame();
  }
}

TEST_F(PhysicsWorld, ForceModesAndExplosions) {
  struct Case {
    ForceMode mode;
    Vec3 velocityAfterOneStep;  // mass 2, no gravity, force (4, 0, 0)
  };
  const Case cases[] = {
      {ForceMode::Impulse, {2, 0, 0}},
      {ForceMode::VelocityChange, {4, 0, 0}},
      {ForceMode::Force, {4 * 0.02f / 2, 0, 0}},
      {ForceMode::Acceleration, {4 * 0.02f, 0, 0}},
  };
  for (const Case& c : cases) {
    auto& body = *make("body", {0, 10, 0}).addComponent<Rigidbody>().get();
    body.mass = 2;
    body.useGravity = false;
    body.AddForce({4, 0, 0}, c.mode);
    engine.frame();
    expectNear(body.velocity, c.velocityAfterOneStep, 1e-5f);
    engine.frame();  // forces act for one step only
    expectNear(body.velocity, c.velocityAfterOneStep, 1e-5f);
    EXPECT_NEAR(body.object().position().x, c.velocityAfterOneStep.x * 0.04f, 1e-5f);
    engine.destroy(body.gameObject());
    engine.frame();
  }

  auto& near = *make("near", {3, 10, 4}).addComponent<Rigidbody>().get();  // 5 m from the blast
  auto& far = *make("far", {0, 10, 20}).addComponent<Rigidbody>().get();
  auto& still = *make("kinematic", {0, 10, 1}).addComponent<Rigidbody>().get();
  still.isKinematic = true;
  for (Rigidbody* b : {&near, &far, &still}) b->AddExplosionForce(10, {0, 10, 0}, 10);
  expectNear(near.velocity, Vec3{3, 0, 4} / 5 * (10 * 0.5f));
  expectNear(far.velocity, {});
  engine.frame();
  EXPECT_EQ(still.velocity, Vec3{});
  EXPECT_EQ(still.object().position(), (Vec3{0, 10, 1}));
}

TEST_F(PhysicsWorld, GroundedBodiesSlowToAStop) {
  auto& body = *make("crate", {0, 0, 0}).addComponent<Rigidbody>().get();
  body.velocity = {3, 0, 0};
  for (int i = 0; i < 100; ++i) engine.frame();
  // 3 m/s lost at 0.6 g in 26 steps of 0.02 s: sum of (3 - 0.11772 k) * 0.02.
  EXPECT_EQ(body.velocity, Vec3{});
  EXPECT_NEAR(body.object().position().x, 0.7948f, 1e-3f);
}

TEST_F(PhysicsWorld, ControllerStandsOnTopsStepsUpAndStopsAtWalls) {
  box("floor", {0, -0.5f, 0}, {40, 1, 40});         // top at y = 0
  box("step", {0, 0.1f, 3}, {2, 0.2f, 2});          // top at 0.2, below the step height
  box("wall", {5, 1, 0}, {1, 4, 10});               // face at x = 4.5
  auto& player = *make("player", {0, 1, 0}).addComponent<CharacterController>().get();  // capsule 0..2
  SceneObject& p = player.object();
  logTriggers(player);
  box("zone", {0, 1, -3}, {2, 2, 2}, true);

  int flags = player.Move({0, -0.5f, 0});
  EXPECT_TRUE(player.isGrounded);
  EXPECT_EQ(flags, CharacterController::Below);
  EXPECT_NEAR(p.position().y, 1, 1e-5f);

  player.Move({0, -0.1f, 3});  // onto the step
  expectNear(p.position(), {0, 1.2f, 3}, 1e-4f);
  player.Move({0, 0.5f, 0});  // a jump leaves the ground
  EXPECT_FALSE(player.isGrounded);
  player.Move({0, -1, -3});
  expectNear(p.position(), {0, 1, 0}, 1e-4f);

  flags = player.Move({10, -0.1f, 0});  // into the wall: stops a radius and skin short
  EXPECT_TRUE(flags & CharacterController::Sides);
  EXPECT_NEAR(p.position().x, 4.5f - 0.5f - player.skinWidth, 1e-3f);
  player.Move({-1, 0, 2});  // free to move away from it
  expectNear(p.position(), {3 - player.skinWidth, 1, 2}, 1e-3f);

  // It is a solid collider for queries and triggers.
  RaycastHit hit;
  ASSERT_TRUE(Physics::raycast({3, 1, -5}, {0, 0, 1}, 100, Physics::kAllLayers, &hit));
  EXPECT_EQ(hit.collider, &player);
  player.Move({-3 + player.skinWidth, 0, -5});
  engine.frame();
  EXPECT_EQ(take(), (Strings{"player enter zone"}));
}

}  // namespace

// ---- the query grid ---------------------------------------------------------------

// Random scenes (boxes, spheres, capsules, a few huge or far ones, some moved
// by less than the padding after the last sync): every query through the grid
// gives what the brute-force search gives, ties and order included.
TEST_F(PhysicsWorld, QueryGridAgreesWithBruteForce) {
  Random rng;
  rng.seed(11);
  std::vector<Collider*> all;
  for (int i = 0; i < 400; ++i) {
    Vec3 p{rng.range(-60.0f, 60.0f), rng.range(-2.0f, 4.0f), rng.range(-60.0f, 60.0f)};
    if (i % 50 == 7) p = p * 40.0f;  // far away
    SceneObject& o = make("c" + std::to_string(i), p, i % 4);
    o.setEulerAngles({rng.range(0.0f, 90.0f), rng.range(0.0f, 360.0f), 0});
    Collider* c = nullptr;
    switch (i % 3) {
      case 0: {
        auto& b = *o.addComponent<BoxCollider>().get();
        b.size = i % 97 == 0 ? Vec3{300, 1, 300} : Vec3{rng.range(0.2f, 6.0f), rng.range(0.2f, 3.0f), rng.range(0.2f, 6.0f)};
        c = &b;
        break;
      }
      case 1: {
        auto& s = *o.addComponent<SphereCollider>().get();
        s.radius = rng.range(0.1f, 3.0f);
        c = &s;
        break;
      }
      default: {
        auto& k = *o.addComponent<CapsuleCollider>().get();
        k.radius = rng.range(0.1f, 1.0f);
        k.height = rng.range(0.5f, 5.0f);
        k.direction = i % 3;
        c = &k;
      }
    }
    c->isTrigger = i % 11 == 0;
    all.push_back(c);
  }
  // Equal-distance ties: two identical walls at the same place.
  box("tieA", {0, 1, 70}, {4, 4, 1});
  box("tieB", {0, 1, 70}, {4, 4, 1});

  auto same = [](const RaycastHit& a, const RaycastHit& b) {
    return a.collider == b.collider && a.distance == b.distance;
  };
  auto compare = [&](int round) {
    Physics& w = physics();
    for (int q = 0; q < 300; ++q) {
      SCOPED_TRACE("round " + std::to_string(round) + " query " + std::to_string(q));
      Vec3 o{rng.range(-70.0f, 70.0f), rng.range(-3.0f, 6.0f), rng.range(-70.0f, 70.0f)};
      Vec3 d{rng.range(-1.0f, 1.0f), rng.range(-0.3f, 0.3f), rng.range(-1.0f, 1.0f)};
      if (q % 25 == 0) d = {0, -1, 0};  // straight down
      if (q % 25 == 1) o = {0, 1, 0}, d = {0, 0, 1};  // onto the tied walls
      float maxD = q % 4 == 0 ? INFINITY : rng.range(1.0f, 80.0f);
      float r = q % 3 == 0 ? rng.range(0.05f, 5.0f) : 0.0f;
      int32_t mask = q % 5 == 0 ? Physics::layerMask({1, 2}) : Physics::kAllLayers;
      bool triggers = q % 7 == 0;
      RaycastHit hg, hb;
      w.bruteForce = true;
      bool fb = Physics::sphereCast(o, r, d, maxD, mask, &hb, triggers);
      auto allB = Physics::sphereCastAll(o, r, d, maxD, mask, triggers);
      auto overB = Physics::overlapSphere(o, r * 3, mask, triggers);
      w.bruteForce = false;
      bool fg = Physics::sphereCast(o, r, d, maxD, mask, &hg, triggers);
      auto allG = Physics::sphereCastAll(o, r, d, maxD, mask, triggers);
      auto overG = Physics::overlapSphere(o, r * 3, mask, triggers);
      const bool any = w.castAny(o, r, d, maxD, mask, triggers, [](const Collider&) { return true; });
      ASSERT_EQ(fg, fb);
      ASSERT_EQ(any, fb);
      if (fb) {
        EXPECT_TRUE(same(hg, hb)) << hg.object->name() << " vs " << hb.object->name();
      }
      ASSERT_EQ(allG.size(), allB.size());
      for (size_t i = 0; i < allB.size(); ++i) EXPECT_TRUE(same(allG[i], allB[i]));
      EXPECT_EQ(overG, overB);
    }
  };
  compare(0);
  // Nudge some within the padding (no sync), switch some off, add new ones.
  for (size_t i = 0; i < all.size(); i += 3) {
    Vec3 p = all[i]->object().position();
    all[i]->object().setPosition(p + Vec3{rng.range(-0.4f, 0.4f), 0, rng.range(-0.4f, 0.4f)} * 0.8f);
  }
  for (size_t i = 1; i < all.size(); i += 10) all[i]->setEnabled(false);
  for (int i = 0; i < 30; ++i) sphere("late" + std::to_string(i), {rng.range(-50.0f, 50.0f), 0, rng.range(-50.0f, 50.0f)}, 1);
  compare(1);
  // Teleport a third far away; after a frame the grid has them.
  for (size_t i = 2; i < all.size(); i += 3) all[i]->object().setPosition({rng.range(-60.0f, 60.0f), 0, rng.range(-60.0f, 60.0f)});
  engine.frame();
  compare(2);
}

// The grid's floor is std::floor's, bit for bit, sign of zero aside.
TEST(GridFloor, MatchesTheLibrary) {
  const float cases[] = {0.0f, -0.0f, 0.5f, -0.5f, 1, -1, 3.9999998f, -4.0000005f, 1e-30f, -1e-30f,
                         8388607.5f, -8388607.5f, 8388608, -8388609, 3e9f, -3e9f, INFINITY, -INFINITY};
  for (float f : cases) {
    SCOPED_TRACE(f);
    EXPECT_EQ(detail::floorOf(f), std::floor(f));
  }
  EXPECT_TRUE(std::isnan(detail::floorOf(NAN)));
}

// Swept spheres only look at the cells their path comes near: small balls
// just either side of the cell lines, swept past them along, across and
// diagonally to the lines, must be found as by a look at every collider.
TEST_F(PhysicsWorld, SphereCastsBesideCellLinesAgreeWithBruteForce) {
  const float cell = Physics::kGridCell;
  for (int i = -2; i <= 2; ++i)
    for (int j = -2; j <= 2; ++j)
      for (float ox : {-0.03f, 0.03f, 0.9f, 2.5f})
        for (float oz : {-0.03f, 0.03f, 1.5f, 3.1f})
          sphere("b", {cell * static_cast<float>(i) + ox, 0, cell * static_cast<float>(j) + oz}, 0.05f);
  Random rng;
  rng.seed(3);
  Physics& w = physics();
  auto near = [](const RaycastHit& a, const RaycastHit& b) {
    return a.collider == b.collider && a.distance == b.distance;
  };
  struct Sweep {
    float radius;  // of the swept sphere
    Vec3 d;        // direction
    float side;    // largest offset of the origin from a cell line, in radii
  };
  const Sweep sweeps[] = {
      {0.5f, {1, 0, 0}, 0.9f},  {0.5f, {1, 0, 0}, 1.1f},    {1.9f, {0, 0, -1}, 0.95f}, {3.9f, {1, 0, 0}, 0.99f},
      {4.0f, {0, 0, 1}, 1.0f},  {4.1f, {-1, 0, 0}, 1.01f},  {0.2f, {1, 0, 1}, 0.5f},   {2.5f, {-1, 0, 0.3f}, 0.9f},
      {0.7f, {0.05f, 0, 1}, 1}, {6.0f, {1, 0.01f, 0}, 0.9f}, {0.1f, {1, 0, 0}, 1.6f},
  };
  for (const Sweep& s : sweeps)
    for (int q = 0; q < 40; ++q) {
      SCOPED_TRACE("radius " + std::to_string(s.radius) + " query " + std::to_string(q));
      // Start beside a cell line, offset across the sweep by up to side * radius.
      const Vec3 d = s.d.normalized();
      const Vec3 across = Vec3{-d.z, 0, d.x}.normalized();
      const float line = cell * static_cast<float>(static_cast<int>(rng.range(-3.0f, 3.0f)));
      const float side = q % 4 == 0 ? s.side : rng.range(-s.side, s.side);
      Vec3 o = d * -12.0f + across * (line + side * s.radius) + Vec3{0, rng.range(-0.05f, 0.05f), 0};
      if (q % 5 == 4) o += d * rng.range(0.0f, 20.0f);  // starts among the balls
      // Unbounded, long and short paths (the grid walks each differently).
      for (const float maxD : {INFINITY, rng.range(2.0f, 30.0f), rng.range(0.05f, 3.0f)}) {
        SCOPED_TRACE("length " + std::to_string(maxD));
        RaycastHit hb, hg;
        w.bruteForce = true;
        const bool fb = Physics::sphereCast(o, s.radius, d, maxD, Physics::kAllLayers, &hb);
        const auto allB = Physics::sphereCastAll(o, s.radius, d, maxD);
        w.bruteForce = false;
        const bool fg = Physics::sphereCast(o, s.radius, d, maxD, Physics::kAllLayers, &hg);
        const auto allG = Physics::sphereCastAll(o, s.radius, d, maxD);
        ASSERT_EQ(fg, fb);
        ASSERT_EQ(w.castAny(o, s.radius, d, maxD, Physics::kAllLayers, false, [](const Collider&) { return true; }), fb);
        if (fb) {
          EXPECT_TRUE(near(hg, hb));
        }
        ASSERT_EQ(allG.size(), allB.size());
        for (size_t k = 0; k < allB.size(); ++k) EXPECT_TRUE(near(allG[k], allB[k]));
      }
    }
}

// A crowd piled in one grid cell, as hunters end up round their target:
// casts from inside it agree with brute force, also right after members
// move, turn, change their fields, layer or trigger flag, with no sync in
// between (a query sees each collider as it is now).
TEST_F(PhysicsWorld, CrowdedCellAgreesWithBruteForceAfterEveryChange) {
  Random rng;
  rng.seed(5);
  std::vector<CapsuleCollider*> crowd;
  // Every fifth member is carried by a parent of its own.
  std::vector<SceneObject*> carriers;
  for (int i = 0; i < 300; ++i) {
    float a = rng.range(0.0f, 6.2831853f), r = rng.range(0.3f, 0.7f);
    crowd.push_back(&capsule("z" + std::to_string(i), {std::cos(a) * r, 0, std::sin(a) * r}, 0.5f, 2, 1));
    crowd.back()->object().setLayer(10);
    if (i % 5 == 0) {
      SceneObject& carrier = make("carrier" + std::to_string(i), {0, 0, 0});
      crowd.back()->object().setParent(carrier.ref());
      carriers.push_back(&carrier);
    }
  }
  SceneObject& target = make("target", {0, 1, 0}, 11);
  target.addComponent<CharacterController>();
  box("wall", {0, 1, 3}, {6, 2, 0.2f});
  engine.frame();

  auto compare = [&](const char* after) {
    Physics& w = physics();
    for (int q = 0; q < 120; ++q) {
      SCOPED_TRACE(std::string(after) + ", query " + std::to_string(q));
      const CapsuleCollider& from = *crowd[static_cast<size_t>(q) * 7 % crowd.size()];
      Vec3 o = from.object().position() + Vec3{0, 0.4f, 0};
      // Some start anywhere in the pile, many of them just outside a member.
      if (q % 4 == 1) o = {rng.range(-1.3f, 1.3f), rng.range(-1.0f, 1.5f), rng.range(-1.3f, 1.3f)};
      Vec3 aim = q % 3 == 0 ? Vec3{rng.range(-3.0f, 3.0f), rng.range(0.0f, 2.0f), 4} : Vec3{0, 1.6f, 0};
      Vec3 d = aim - o;
      float len = d.length(), r = q % 2 ? 0.25f : 0.0f;
      int32_t mask = q % 5 == 4 ? Physics::layerMask({11}) : Physics::kAllLayers;
      auto notFrom = [&](const Collider& c) { return &c != &from; };
      RaycastHit hg, hb, ag, ab;
      w.bruteForce = true;
      bool fb = w.cast(o, r, d, len, mask, false, notFrom, &hb);
      bool anyB = w.castAny(o, r, d, len, mask, false, notFrom, &ab);
      auto allB = Physics::sphereCastAll(o, r, d, len, mask);
      w.bruteForce = false;
      bool fg = w.cast(o, r, d, len, mask, false, notFrom, &hg);
      bool anyG = w.castAny(o, r, d, len, mask, false, notFrom, &ag);
      auto allG = Physics::sphereCastAll(o, r, d, len, mask);
      ASSERT_EQ(fg, fb);
      ASSERT_EQ(anyG, fb);
      ASSERT_EQ(anyB, fb);
      if (fb) {
        EXPECT_EQ(hg.collider, hb.collider);
        EXPECT_EQ(hg.distance, hb.distance);
      }
      ASSERT_EQ(allG.size(), allB.size());
      for (size_t i = 0; i < allB.size(); ++i) {
        EXPECT_EQ(allG[i].collider, allB[i].collider);
        EXPECT_EQ(allG[i].distance, allB[i].distance);
      }
    }
  };
  compare("settled");
  struct Change {
    const char* what;
    std::function<void(CapsuleCollider&)> apply;
  } changes[] = {
      {"members step aside", [&](CapsuleCollider& c) { c.object().translate({rng.range(-0.3f, 0.3f), 0, 0.3f}, false); }},
      {"members turn", [&](CapsuleCollider& c) { c.object().setYaw(rng.range(0.0f, 360.0f)); }},
      {"members lie down", [&](CapsuleCollider& c) { c.direction = 0; }},
      {"members shrink", [&](CapsuleCollider& c) { c.radius = 0.1f, c.height = 1; }},
      {"members grow back", [&](CapsuleCollider& c) { c.radius = 0.5f, c.height = 2, c.direction = 1; }},
      {"members change layer", [&](CapsuleCollider& c) { c.object().setLayer(11); }},
      {"members become triggers", [&](CapsuleCollider& c) { c.isTrigger = true; }},
      {"members switch off", [&](CapsuleCollider& c) { c.setEnabled(false); }},
      {"members switch on", [&](CapsuleCollider& c) { c.setEnabled(true); }},
      {"members grow by name",
       [&](CapsuleCollider& c) { typeOf<CapsuleCollider>().field("radius")->set(c, Value{0.8f}); }},
      {"members leave the trigger flag by name",
       [&](CapsuleCollider& c) { typeOf<CapsuleCollider>().field("isTrigger")->set(c, Value{false}); }},
      {"members walk off", [&](CapsuleCollider& c) { c.object().translate({9, 0, 0}, false); }},
      {"members come back", [&](CapsuleCollider& c) { c.object().translate({-8.7f, 0, 0.1f}, false); }},
      {"newcomers join",
       [&](CapsuleCollider& c) {
         capsule("new" + c.object().name(), c.object().position() + Vec3{0.05f, 0, 0}, 0.45f, 1.8f, 1);
       }},
  };
  // Each round changes a quarter of the crowd between two frames, then again
  // right after a frame has rebuilt what the world keeps.
  int k = 0;
  for (const Change& change : changes) {
    ++k;
    for (size_t i = static_cast<size_t>(k) % 4; i < crowd.size(); i += 4) change.apply(*crowd[i]);
    compare(change.what);
    engine.frame();
    for (size_t i = static_cast<size_t>(k + 1) % 4; i < crowd.size(); i += 4) change.apply(*crowd[i]);
    compare(change.what);
  }
  // Parents carry their members along, turn and grow them.
  for (SceneObject* c : carriers) c->translate({0.2f, 0, -0.1f}, false);
  compare("parents move");
  for (SceneObject* c : carriers) c->setYaw(rng.range(0.0f, 360.0f)), c->setLocalScale({1.3f, 0.8f, 1.3f});
  compare("parents turn and scale");
}

// The cached shape of a collider is the shape computed afresh after every
// kind of change that moves it: its own or an ancestor's transform, a new
// parent, or its own fields.
TEST_F(PhysicsWorld, CachedShapesFollowTransformsParentsAndFields) {
  SceneObject& root = make("root", {1, 0, 0});
  SceneObject& mid = *engine.createObject("mid", root.ref()).get();
  SceneObject& other = make("other", {0, 0, 5});
  auto& cap = *engine.createObject("cap", mid.ref())->addComponent<CapsuleCollider>().get();
  auto& ball = *mid.addComponent<SphereCollider>().get();
  auto& crate = *make("crate", {0, 0, 0}).addComponent<BoxCollider>().get();
  engine.createObject("crate child", crate.gameObject());
  struct Change {
    const char* what;
    std::function<void()> apply;
  } changes[] = {
      {"root moves", [&] { root.setPosition({2, 1, 0}); }},
      {"root turns", [&] { root.setEulerAngles({0, 90, 0}); }},
      {"root scales", [&] { root.setLocalScale({2, 1, 3}); }},
      {"mid moves locally", [&] { mid.setLocalPosition({0, 3, 0}); }},
      {"mid rotates about itself", [&] { mid.rotate({30, 0, 0}); }},
      {"cap gets a new parent", [&] { cap.object().setParent(other.ref()); }},
      {"new parent moves", [&] { other.translate({0, 0, 2}, false); }},
      {"cap fields", [&] { cap.radius = 0.2f, cap.height = 4, cap.direction = 2, cap.center = {0, 1, 0}; }},
      {"ball fields", [&] { ball.radius = 3, ball.center = {1, 0, 0}; }},
      {"crate fields", [&] { crate.size = {4, 1, 1}, crate.center = {0, 2, 0}; }},
      {"crate yaw", [&] { crate.object().setYaw(45); }},
  };
  auto same = [](const WorldShape& a, const WorldShape& b) {
    return a.kind == b.kind && a.center == b.center && a.a == b.a && a.b == b.b && a.radius == b.radius &&
           a.half == b.half && a.axis[0] == b.axis[0] && a.axis[1] == b.axis[1] && a.axis[2] == b.axis[2];
  };
  for (const Change& c : changes) {
    for (Collider* k : std::initializer_list<Collider*>{&cap, &ball, &crate}) (void)k->shape();  // cache the old
    c.apply();
    for (Collider* k : std::initializer_list<Collider*>{&cap, &ball, &crate})
      EXPECT_TRUE(same(k->shape(), k->worldShape())) << c.what << ": " << k->object().name();
  }
  // A ray finds the capsule where it is now, not where its shape was cached.
  cap.object().setPosition({40, 0, 40});
  cap.isTrigger = false;
  physics().syncTransforms();
  RaycastHit hit;
  EXPECT_TRUE(Physics::raycast({40, 1, 30}, {0, 0, 1}, 20, Physics::kAllLayers, &hit));
  EXPECT_EQ(hit.collider, &cap);
}


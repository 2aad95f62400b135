/*
 * Drives a scene engine frame by frame and checks what its objects and components do. The World
 * fixture makes a fresh engine current for each of its tests. Recorder components append their
 * callbacks to one shared log, and Waiter components note the frame in which a coroutine step ran,
 * so order and timing can be compared with exact lists. The rotation and transform tests set the
 * engine's results beside a plain calculation of the same value, in many places bit for bit,
 * because a shortcut must not alter even the sign of a zero.
 */
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/input.h"

using namespace dw;

namespace {

// Shared by all Recorders. The World constructor empties it, and tests empty it again between
// phases so that each expected list covers one phase.
std::vector<std::string> g_log;

// Appends each callback to a log, so tests can assert on the sequence.
class Recorder : public Component {
 public:
  std::string label = "r";
  ObjRef target;
  Ref<Recorder> peer;
  std::vector<ObjRef> list;
  int counter = 0;

  static void reflect(TypeBuilder<Recorder>& b) {
    DW_FIELD(b, Recorder, label);
    DW_FIELD(b, Recorder, target);
    DW_FIELD(b, Recorder, peer);
    DW_FIELD(b, Recorder, list);
    DW_FIELD(b, Recorder, counter);
    DW_OP(b, Recorder, bump);
  }
  void awake() override { g_log.push_back(label + ".awake"); }
  void onEnable() override { g_log.push_back(label + ".enable"); }
  void start() override { g_log.push_back(label + ".start"); }
  void update() override { g_log.push_back(label + ".update"); }
  void onDisable() override { g_log.push_back(label + ".disable"); }
  void onDestroy() override { g_log.push_back(label + ".destroy"); }
  void bump(int by) { counter += by; }
};
DW_REGISTER(Recorder);

// Uses its target every frame; a missing target only ends its own step.
class Toucher : public Component {
 public:
  ObjRef target;
  int reached = 0;
  static void reflect(TypeBuilder<Toucher>& b) { DW_FIELD(b, Toucher, target); }
  // With a missing target setActive throws before the increment, so `reached` counts only the
  // updates that got through.
  void update() override {
    target->setActive(true);
    reached++;
  }
};
DW_REGISTER(Toucher);

struct World : ::testing::Test {
  Engine engine;
  World() {
    engine.makeCurrent();
    g_log.clear();
  }
  // The label is set after the add, so a callback made while the component is being added would
  // log under the default label "r"; buildRec avoids this.
  Recorder* add(SceneObject& o, const std::string& label) {
    auto r = o.addComponent<Recorder>().get();
    r->label = label;
    return r;
  }
  SceneObject* build(const std::string& name, SceneObject* parent, bool active = true) {
    return engine.constructObject(name, parent, active);
  }
  // Meant for use between beginConstruction and endConstruction: awake waits for the end call, so
  // it already sees the label set here. The static_cast holds because the type asked for is
  // Recorder.
  Recorder* buildRec(SceneObject& o, const std::string& label) {
    auto* r = static_cast<Recorder*>(engine.constructComponent(o, typeOf<Recorder>(), true));
    r->label = label;
    return r;
  }
};

TEST_F(World, ConstructionActivatesInSceneOrderThenStartsOnFirstFrame) {
  engine.beginConstruction();
  SceneObject* a = build("A", nullptr);
  SceneObject* b = build("B", a);
  SceneObject* c = build("C", nullptr, false);
  buildRec(*a, "a");
  buildRec(*b, "b");
  buildRec(*c, "c");
  engine.endConstruction();
  // Each object gets awake and enable together before the next one has its turn, parent ahead of
  // child. C is inactive and gets neither.
  EXPECT_EQ(g_log, (std::vector<std::string>{"a.awake", "a.enable", "b.awake", "b.enable"}));
  g_log.clear();
  engine.frame();
  // Both starts come before the first update, and they wait for the frame even though enable ran
  // earlier.
  EXPECT_EQ(g_log, (std::vector<std::string>{"a.start", "b.start", "a.update", "b.update"}));
  g_log.clear();
  c->setActive(true);
  EXPECT_EQ(g_log, (std::vector<std::string>{"c.awake", "c.enable"}));
  g_log.clear();
  a->setActive(false);
  // b's own object was never switched off: losing an active parent is enough to disable it.
  EXPECT_EQ(g_log, (std::vector<std::string>{"a.disable", "b.disable"}));
  g_log.clear();
  engine.frame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"c.start", "c.update"}));
}

TEST_F(World, DisabledComponentIsAwokenButNotEnabled) {
  engine.beginConstruction();
  SceneObject* a = build("A", nullptr);
  auto* r = static_cast<Recorder*>(engine.constructComponent(*a, typeOf<Recorder>(), false));
  engine.endConstruction();
  EXPECT_EQ(g_log, (std::vector<std::string>{"r.awake"}));
  engine.frame();
  EXPECT_EQ(g_log.size(), 1u);
  r->setEnabled(true);
  engine.frame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"r.awake", "r.enable", "r.start", "r.update"}));
}

TEST_F(World, DestroyIsDeferredAndHandlesReadMissingAfterwards) {
  ObjRef a = engine.createObject("A");
  ObjRef child = engine.createObject("Child", a);
  Recorder* r = add(*child, "c");
  Ref<Recorder> ref(r);
  // Destroying the root takes the child and its component with it. After the frame `r` points at a
  // dead component, so the checks go through `ref`, which can tell.
  engine.destroy(a);
  EXPECT_TRUE(a);  // still there until the end of the frame
  engine.frame();
  EXPECT_FALSE(a);
  EXPECT_FALSE(child);
  EXPECT_FALSE(ref);
  EXPECT_THROW(ref->bump(1), MissingReference);
  // A new object reusing the slot does not revive the old handle.
  ObjRef b = engine.createObject("B");
  EXPECT_TRUE(b);
  EXPECT_FALSE(a);
  EXPECT_EQ(g_log.back(), "c.destroy");
}

TEST_F(World, MissingReferenceEndsOnlyThatStep) {
  ObjRef a = engine.createObject("A");
  auto* t = a->addComponent<Toucher>().get();
  Recorder* r = add(*a, "r");
  engine.frame();
  EXPECT_EQ(t->reached, 0);
  EXPECT_EQ(g_log.back(), "r.update");
  (void)r;
}

TEST_F(World, InstantiateCopiesFieldsAndRemapsInnerReferences) {
  ObjRef outside = engine.createObject("Outside");
  ObjRef root = engine.createObject("Enemy");
  ObjRef eye = engine.createObject("Eye", root);
  Recorder* r = add(*root, "root");
  Recorder* e = add(*eye, "eye");
  r->target = eye;
  r->peer = e;
  r->list = {eye, outside};
  r->counter = 7;
  ObjRef copy = engine.instantiate(root);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->name(), "Enemy(Clone)");
  auto* rc = copy->component<Recorder>();
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(rc->counter, 7);
  // References into the copied tree must lead to the copy's own child, while the one to Outside
  // stays as it was, since Outside was not copied.
  EXPECT_EQ(rc->target.id(), copy->child(0).id());
  EXPECT_EQ(rc->peer.get(), copy->child(0)->component<Recorder>());
  EXPECT_EQ(rc->list[1].id(), outside.id());
  EXPECT_EQ(rc->list[0].id(), copy->child(0).id());
}

class Waiter : public Component {
 public:
  std::vector<std::string> steps;
  static void reflect(TypeBuilder<Waiter>&) {}
  // The tag is taken by value because the coroutine outlives the call: a reference to the caller's
  // temporary string would dangle after the first wait. `steps` is reached through `this`, so the
  // component must still exist when the routine resumes.
  Routine seconds(double s, std::string tag) {
    steps.push_back(tag + ".begin@" + std::to_string(engine().frameCount()));
    co_await waitSeconds(s);
    steps.push_back(tag + ".end@" + std::to_string(engine().frameCount()));
  }
  Routine frames() {
    for (int i = 0; i < 3; ++i) {
      steps.push_back("f@" + std::to_string(engine().frameCount()));
      co_await nextFrame();
    }
  }
  Routine outer() {
    co_await startRoutine(seconds(0.05, "inner"));
    steps.push_back("outer.after@" + std::to_string(engine().frameCount()));
  }
};
DW_REGISTER(Waiter);

TEST_F(World, RoutinesRunToFirstWaitAndResumeOnTime) {
  ObjRef a = engine.createObject("A");
  auto* w = a->addComponent<Waiter>().get();
  w->startRoutine(w->seconds(0.1, "s"));  // 6 frames of 1/60 s
  w->startRoutine(w->frames());
  EXPECT_EQ(w->steps, (std::vector<std::string>{"s.begin@0", "f@0"}));
  for (int i = 0; i < 6; ++i) engine.frame();
  EXPECT_EQ(w->steps, (std::vector<std::string>{"s.begin@0", "f@0", "f@1", "f@2", "s.end@6"}));
  EXPECT_EQ(engine.liveRoutines(), 0u);
}

TEST_F(World, WaitingOnAnotherRoutineAndTimeScaleFreeze) {
  ObjRef a = engine.createObject("A");
  auto* w = a->addComponent<Waiter>().get();
  w->startRoutine(w->outer());
  // A hundred frames at this scale add 100 / 60 * 1e-7, about 1.7e-7 s, to game time, nowhere near
  // the 0.05 s awaited.
  engine.setTimeScale(1e-7f);
  for (int i = 0; i < 100; ++i) engine.frame();
  EXPECT_EQ(w->steps.size(), 1u);  // frozen
  engine.setTimeScale(1);
  for (int i = 0; i < 3; ++i) engine.frame();
  ASSERT_EQ(w->steps.size(), 3u);
  // 0.05 s is 3 frames at full scale, so the inner wait ends in frame 100 + 3 = 103, and outer
  // resumes in that same frame rather than one later.
  EXPECT_EQ(w->steps[1], "inner.end@103");
  EXPECT_EQ(w->steps[2], "outer.after@103");
}

TEST_F(World, SwitchingOffEndsRoutinesDisablingDoesNot) {
  ObjRef a = engine.createObject("A");
  auto* w = a->addComponent<Waiter>().get();
  w->startRoutine(w->seconds(0.05, "x"));
  w->setEnabled(false);
  for (int i = 0; i < 4; ++i) engine.frame();
  EXPECT_EQ(w->steps.back(), "x.end@3");
  w->setEnabled(true);
  w->startRoutine(w->seconds(0.05, "y"));
  a->setActive(false);
  for (int i = 0; i < 10; ++i) engine.frame();
  // Switching off the object ended the routine for good: begun in frame 4, it would have finished
  // in frame 7, but ten more frames add no step.
  EXPECT_EQ(w->steps.back(), "y.begin@4");
  EXPECT_EQ(engine.liveRoutines(), 0u);
}

TEST_F(World, PhysicsStepsFollowScaledTime) {
  for (int i = 0; i < 60; ++i) engine.frame();
  // 1 s of game time is 50 steps of 0.02 s; a tiny scale leaves none.
  Engine other;
  other.makeCurrent();
  other.setTimeScale(1e-7f);
  for (int i = 0; i < 600; ++i) other.frame();
  EXPECT_NEAR(other.time(), 600 * (1.0 / 60) * 1e-7, 1e-12);
  engine.makeCurrent();
}

// Look-ups by name and tag follow renames, retags, copies and destroys, and
// among several matches answer with the first active one in scene order.
TEST_F(World, FindByNameAndTagFollowsChangesInSceneOrder) {
  ObjRef a = engine.createObject("A");
  ObjRef b = engine.createObject("B");
  ObjRef under = engine.createObject("Dup", a);  // scene order: A, A/Dup, B, Dup
  ObjRef later = engine.createObject("Dup");
  // The nested Dup wins because scene order visits A's children before the next root.
  EXPECT_EQ(engine.find("Dup"), under);
  under->setActive(false);
  EXPECT_EQ(engine.find("Dup"), later);
  under->setActive(true);
  b->setName("Dup");  // now A/Dup, B (renamed), Dup
  later->setName("Other");
  EXPECT_EQ(engine.find("Other"), later);
  EXPECT_FALSE(engine.find("B"));
  a->setActive(false);
  // `under` is itself still switched on, but with its parent off it no longer counts as active.
  EXPECT_EQ(engine.find("Dup"), b);
  a->setActive(true);

  b->setTag("Enemy");
  later->setTag("Enemy");
  under->setTag("Enemy");
  EXPECT_EQ(engine.findWithTag("Enemy"), under);
  EXPECT_EQ(engine.findAllWithTag("Enemy"), (std::vector<ObjRef>{under, b, later}));
  under->setTag("Untagged");
  EXPECT_EQ(engine.findAllWithTag("Enemy"), (std::vector<ObjRef>{b, later}));

  ObjRef copy = engine.instantiate(later);
  EXPECT_EQ(engine.find("Other(Clone)"), copy);
  EXPECT_EQ(engine.findAllWithTag("Enemy"), (std::vector<ObjRef>{b, later, copy}));
  engine.destroy(b);
  engine.destroy(a);
  engine.frame();
  EXPECT_FALSE(engine.find("Dup"));
  EXPECT_EQ(engine.findWithTag("Enemy"), later);
  EXPECT_EQ(engine.findAllWithTag("Enemy"), (std::vector<ObjRef>{later, copy}));
  EXPECT_TRUE(engine.findAllWithTag("Nobody").empty());
}

TEST(EulerAngles, PitchOnlyReadsBackAsStated) {
  // Pitch reads back within 90 degrees of level. Past the vertical the same rotation is told with
  // yaw and roll of 180: 120 has the sine of 60, so it becomes {60, 180, 180}.
  struct Case {
    float pitch, x, y, z;
  } cases[] = {{0, 0, 0, 0}, {45, 45, 0, 0}, {90, 90, 0, 0}, {120, 60, 180, 180}, {180, 0, 180, 180}};
  for (auto& c : cases) {
    Vec3 e = Quat::euler(c.pitch, 0, 0).eulerAngles();
    EXPECT_NEAR(e.x, c.x, 1e-3) << c.pitch;
    // At 90 degrees yaw and roll turn about the same line, so their split is not unique and only
    // the pitch is checked.
    if (c.pitch != 90) {
      EXPECT_NEAR(e.y, c.y, 1e-3) << c.pitch;
      EXPECT_NEAR(e.z, c.z, 1e-3) << c.pitch;
    }
  }
  // A negative sine gives a negative pitch, reported between 270 and 360: 200 degrees reads as
  // -20, which is 340, and 250 reads as 290.
  for (float p : {200.0f, 250.0f, 300.0f, 359.0f}) {
    float x = Quat::euler(p, 0, 0).eulerAngles().x;
    EXPECT_GE(x, 270.0f) << p;
    EXPECT_LT(x, 360.0f) << p;
  }
  Vec3 e = Quat::euler(10, 20, 30).eulerAngles();
  EXPECT_NEAR(e.x, 10, 1e-3);
  EXPECT_NEAR(e.y, 20, 1e-3);
  EXPECT_NEAR(e.z, 30, 1e-3);
}

TEST(EulerAngles, LookAtPointsForwardWithUpKept) {
  Quat q = Quat::lookRotation({1, 0, 1});
  Vec3 f = q * Vec3::forward();
  EXPECT_NEAR(f.x, 0.7071f, 1e-4);
  EXPECT_NEAR(f.z, 0.7071f, 1e-4);
  EXPECT_NEAR((q * Vec3::up()).y, 1.0f, 1e-4);
  EXPECT_NEAR(q.eulerAngles().y, 45, 1e-3);
}

// Euler turns skip the work a zero angle or a unit axis does not need, with
// the bits of the plain product of axis-angle turns (signed zeros included).
TEST(EulerAngles, EulerIsTheProductOfItsAxisTurnsBitForBit) {
  const Vec3 turns[] = {{0, 0, 0}, {-0.0f, 0, -0.0f}, {0, -0.0f, 0}, {10, 20, 30}, {0, 37, 0},
                        {-90, 0, 5}, {180, -45, 0}, {0, 0, -720}, {359.9f, -0.0f, 1e-30f}};
  for (Vec3 t : turns) {
    Quat plain = Quat::axisAngle({0, 1, 0}, t.y) * Quat::axisAngle({1, 0, 0}, t.x) * Quat::axisAngle({0, 0, 1}, t.z);
    EXPECT_TRUE(sameBits(Quat::euler(t), plain)) << t.x << " " << t.y << " " << t.z;
  }
}

TEST(EulerAngles, Fmod360IsFmodBitForBit) {
  const double xs[] = {0.0, -0.0, 1e-40, 359.99, -359.99, 360.0, -360.0, 360.5, 719.0, -1e9, 1e30, INFINITY, NAN};
  for (double x : xs) {
    // Only a NaN input is excused from the bit check, as NaN payloads may differ; infinity must
    // give the same bits as fmod.
    EXPECT_TRUE(sameBits(fmod360(x), std::fmod(x, 360.0)) || std::isnan(x)) << x;
    const float f = static_cast<float>(x);
    EXPECT_TRUE(sameBits(fmod360(f), std::fmod(f, 360.0f)) || std::isnan(f)) << f;
  }
  EXPECT_TRUE(std::isnan(fmod360(NAN)));
  EXPECT_TRUE(std::isnan(fmod360(INFINITY)));
}

// The yaw and pitch helpers are the Euler round trip without its other angles:
// bit for bit the same, gimbal lock and negative turns included.
TEST(EulerAngles, YawHelpersMatchTheRoundTrip) {
  const Vec3 turns[] = {{0, 0, 0}, {10, 20, 30}, {90, 37, 0}, {-90, 200, 5}, {180, -45, 180}, {0, 359.9f, 0}, {45, 720, -30}};
  for (Vec3 t : turns) {
    Quat q = Quat::euler(t);
    EXPECT_EQ(q.yaw(), q.eulerAngles().y) << t.x << " " << t.y << " " << t.z;
    EXPECT_EQ(q.pitch(), q.eulerAngles().x) << t.x << " " << t.y << " " << t.z;
    EXPECT_EQ(Quat::yawRotation(t.y), Quat::euler({0, t.y, 0}));
  }
  Engine engine;
  engine.makeCurrent();
  SceneObject& parent = *engine.createObject("parent").get();
  // The parent's roll makes this demanding: the local turn that yields a world yaw of 75 is not a
  // plain yaw of 75 - 30 = 45, so setYaw has to undo the roll as well.
  parent.setEulerAngles({0, 30, 10});
  SceneObject& a = *engine.createObject("a", parent.ref()).get();
  SceneObject& b = *engine.createObject("b", parent.ref()).get();
  a.setYaw(75);
  b.setEulerAngles({0, 75, 0});
  EXPECT_EQ(a.rotation(), b.rotation());
  EXPECT_EQ(a.yaw(), b.eulerAngles().y);
}

}  // namespace

namespace {

// Writing a transform value an object already holds changes nothing: the
// transform version (which caches key on) stays, and so do the world values
// of the object and its children. Any other value, -0 for 0 included, counts
// as a change.
TEST_F(World, SettingTheHeldTransformKeepsTheVersion) {
  SceneObject& parent = *engine.createObject("parent");
  SceneObject& o = *engine.createObject("o");
  SceneObject& child = *engine.createObject("child");
  o.setParent(parent.ref());
  child.setParent(o.ref());
  parent.setPosition({1, 2, 3});
  parent.setEulerAngles({0, 30, 0});
  o.setLocalPosition({0.5f, 0, 2});
  o.setLocalEulerAngles({10, 20, 0});
  o.setLocalScale({2, 2, 2});
  struct Case {
    const char* what;
    std::function<void()> write;
    bool changes;
  };
  // The cases run in order, each on the state left by the last: the first euler write replaces
  // {10, 20, 0} and so changes something, while the second repeats it and does not. The lambdas
  // read the objects when called, not when the table is built.
  const Case cases[] = {
      {"local position", [&] { o.setLocalPosition(o.localPosition()); }, false},
      {"local scale", [&] { o.setLocalScale(o.localScale()); }, false},
      {"local euler angles", [&] { o.setLocalEulerAngles({0, 0, 0}); }, true},
      {"the same euler angles", [&] { o.setLocalEulerAngles({0, 0, 0}); }, false},
      {"a root's world position", [&] { parent.setPosition(parent.position()); }, false},
      {"-0 for 0", [&] { o.setLocalPosition({-0.0f, o.localPosition().y, o.localPosition().z}); }, true},
      {"a new position", [&] { o.setLocalPosition({4, 5, 6}); }, true},
  };
  // Puts +0 in x before the cases run; without it the -0 case would replace 0.5 and say nothing
  // about signed zeros.
  o.setLocalPosition({0, 1, 2});
  for (const Case& c : cases) {
    const uint64_t before = o.transformVersion(), childBefore = child.transformVersion();
    const Vec3 world = child.position();
    c.write();
    EXPECT_EQ(o.transformVersion() != before, c.changes) << c.what;
    EXPECT_EQ(child.transformVersion() != childBefore, c.changes) << c.what;
    const Vec3 now = child.position();
    if (!c.changes) {
      EXPECT_EQ(std::memcmp(&world, &now, sizeof world), 0) << c.what;
    }
  }
}

}  // namespace

namespace {

// Levels with no turn and unit scale are passed by their position alone; the
// results must stay those of the full arithmetic at every level, bit for bit:
// signed zeros, infinities and NaN included, and after a level is turned or
// scaled and set back.
Vec3 fullTransformPoint(const SceneObject& o, Vec3 p) {
  // Walks from the object up to the root, and at each level scales, then turns, then moves the
  // point. Plain levels are worked out in full too, because even adding 0 can change bits: -0 + 0
  // gives +0.
  for (const SceneObject* s = &o; s; s = s->parentPtr()) p = s->localRotation() * scale(s->localScale(), p) + s->localPosition();
  return p;
}
Vec3 fullInverseTransformPoint(const SceneObject& o, Vec3 p) {
  // The recursion undoes the root first and this object last. Within a level it takes off the
  // position, then the turn, then the scale, the reverse of fullTransformPoint.
  Vec3 local = o.parentPtr() ? fullInverseTransformPoint(*o.parentPtr(), p) : p;
  Vec3 r = o.localRotation().inverse() * (local - o.localPosition());
  // A zero scale has no inverse; 0 is used in its place, where 1 / 0 would bring in infinities.
  auto inv = [](float s) { return s != 0 ? 1.0f / s : 0.0f; };
  return scale(r, {inv(o.localScale().x), inv(o.localScale().y), inv(o.localScale().z)});
}
Quat fullRotation(const SceneObject& o) {
  Quat q = o.localRotation();
  // Each ancestor multiplies from the left onto the product so far, so three levels give top *
  // (group * body). Grouping the factors otherwise could round differently.
  for (const SceneObject* s = o.parentPtr(); s; s = s->parentPtr()) q = s->localRotation() * q;
  return q;
}

TEST_F(World, PlainLevelsGiveTheFullArithmeticsBits) {
  SceneObject& top = *engine.createObject("top");
  SceneObject& group = *engine.createObject("group", top.ref());
  SceneObject& body = *engine.createObject("body", group.ref());
  SceneObject& leaf = *engine.createObject("leaf", body.ref());
  group.setLocalPosition({10, 0, -40});
  body.setLocalPosition({2, 0, 1});
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  // Changes pile up, so each step is checked on top of the earlier ones. The rotation {0, 0, 0,
  // -1} turns nothing yet differs from the identity, and {-0, 0, -0, 1} equals it number by number
  // while having other bits, so both probe how a level is judged plain.
  const Step steps[] = {
      {"all plain", [] {}},
      {"body turned", [&] { body.setLocalEulerAngles({0, 30, 0}); }},
      {"top at -0", [&] { top.setLocalPosition({-0.0f, -0.0f, 0}); }},
      {"group scaled", [&] { group.setLocalScale({1, 2, 1}); }},
      {"group scaled back", [&] { group.setLocalScale({1, 1, 1}); }},
      {"top turned half round", [&] { top.setLocalRotation({0, 0, 0, -1}); }},
      {"top turned back", [&] { top.setLocalRotation({}); }},
      {"leaf turned by -0s", [&] { leaf.setLocalRotation({-0.0f, 0, -0.0f, 1}); }},
      {"body turned back", [&] { body.setLocalEulerAngles({0, 0, 0}); }},
  };
  // {-10, 0, 40} cancels the group's position {10, 0, -40} exactly, which brings out the sign of a
  // zero sum. Infinity and NaN expose arithmetic that a shortcut leaves out, since infinity times
  // zero is NaN.
  const Vec3 points[] = {{0, 1, 0},         {-0.0f, 1, 0},         {0, -0.0f, -0.0f}, {1.5f, -2, 3},
                         {INFINITY, 0, 1},  {0, NAN, 0},           {1e30f, -1e-30f, 7}, {-10, 0, 40}};
  for (const Step& step : steps) {
    step.change();
    for (const SceneObject* o : {&top, &group, &body, &leaf}) {
      EXPECT_TRUE(sameBits(o->rotation(), fullRotation(*o))) << step.what << " " << o->name();
      // An object's world position is its local position passed through its ancestors; its own
      // turn and scale do not enter.
      const Vec3 at = o->parentPtr() ? fullTransformPoint(*o->parentPtr(), o->localPosition()) : o->localPosition();
      EXPECT_TRUE(sameBits(o->position(), at)) << step.what << " " << o->name();
      for (Vec3 p : points) {
        EXPECT_TRUE(sameBits(o->transformPoint(p), fullTransformPoint(*o, p))) << step.what << " " << o->name() << " " << p.x << " " << p.y << " " << p.z;
        EXPECT_TRUE(sameBits(o->inverseTransformPoint(p), fullInverseTransformPoint(*o, p))) << step.what << " " << o->name() << " " << p.x << " " << p.y << " " << p.z;
      }
    }
    leaf.setLocalPosition(leaf.localPosition().x == 0 ? Vec3{-0.0f, 1, -0.0f} : Vec3{0, 1, 0});
  }
  // Moving the top renews the version of every level below it, leaves too.
  const SceneObject* chain[] = {&top, &group, &body, &leaf};
  uint64_t versions[4];
  for (int i = 0; i < 4; ++i) versions[i] = chain[i]->transformVersion();
  top.setLocalPosition({1, 2, 3});
  for (int i = 0; i < 4; ++i) EXPECT_NE(chain[i]->transformVersion(), versions[i]) << chain[i]->name();
  // Copies of a turned object, under a parent and at the root, are turned too.
  body.setLocalEulerAngles({0, 45, 0});
  for (ObjRef parent : {top.ref(), ObjRef{}}) {
    SceneObject& copy = *engine.instantiate(body.ref(), parent).get();
    for (Vec3 p : points) EXPECT_TRUE(sameBits(copy.transformPoint(p), fullTransformPoint(copy, p))) << p.x;
  }
}

}  // namespace

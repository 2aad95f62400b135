#include "platform/state_hash.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/content.h"
#include "shipped_content.h"
#include "platform/kit/player_motor.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/prefs.h"

using namespace dw;

namespace {

using dw::testing::shippedContent;

// Level 2 of the campaign played for `frames` frames, hashed after each.
struct Level {
  Engine engine;
  explicit Level(uint64_t seed) {
    engine.makeCurrent();
    installMediaSubsystem(engine);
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
  // And every NaN as one, in a transform as in a field.
  player->setLocalScale({std::numeric_limits<float>::quiet_NaN(), 1, 1});
  const uint64_t nan = hashState(level.engine);
  player->setLocalScale({std::bit_cast<float>(0xffc01234u), 1, 1});
  EXPECT_EQ(hashState(level.engine), nan);
}

// A component's floats, alone or in a vector, hash by value: -0 as 0 and
// every NaN as one, in a fresh digest and in a kept one.
TEST(StateHash, ComponentFloatsHashByValue) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float otherNan = std::bit_cast<float>(0xffc01234u);
  const struct {
    const char* what;
    float plain, odd;
  } cases[] = {{"-0", 0.0f, -0.0f}, {"a NaN's payload", nan, otherNan}, {"a NaN's sign", nan, -nan}};
  for (const auto& k : cases) {
    Level level(1);
    level.play(3);
    Engine& e = level.engine;
    auto* motor = e.find("FPS Player")->component<PlayerMotor>();
    ASSERT_NE(motor, nullptr);
    StateHashCache kept(e);
    motor->leanAmt = k.plain, motor->velocity = {1, k.plain, 2};
    const uint64_t base = hashState(e);
    EXPECT_EQ(kept.hash(), base) << k.what;
    motor->markChanged();
    motor->leanAmt = k.odd;
    EXPECT_EQ(hashState(e), base) << k.what << " in a float";
    EXPECT_EQ(kept.hash(), base) << k.what << " in a float";
    motor->markChanged();
    motor->leanAmt = k.plain, motor->velocity.y = k.odd;
    EXPECT_EQ(hashState(e), base) << k.what << " in a vector";
    EXPECT_EQ(kept.hash(), base) << k.what << " in a vector";
    motor->markChanged();
    motor->velocity.y = 3;
    EXPECT_NE(hashState(e), base) << k.what << ": a real change";
    EXPECT_EQ(kept.hash(), hashState(e)) << k.what;
  }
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

// Every field read straight from its member writes the bytes the same
// field writes read as a Value, for every component of a playing level.
TEST(StateHash, FieldBytesMatchTheFieldsValues) {
  Level level(1);
  level.play(30);
  size_t fields = 0;
  for (SceneObject* o : level.engine.allObjects())
    for (auto& c : o->components()) {
      StateBytes typed, dynamic;
      fieldBytes(*c, typed);
      for (const FieldInfo* f : c->type().allFields()) dynamic.value(f->get(*c));
      fields += c->type().allFields().size();
      ASSERT_EQ(std::string_view(typed.data(), typed.size()), std::string_view(dynamic.data(), dynamic.size()))
          << o->path() << ":" << c->type().name;
    }
  EXPECT_GT(fields, 1000u);
}

TEST(StateHashCache, EqualsAFreshHashFrameByFrame) {
  Level level(3);
  StateHashCache kept(level.engine);
  for (int i = 0; i < 200; ++i) {
    level.engine.frame();
    ASSERT_EQ(kept.hash(), hashState(level.engine)) << "frame " << i << ": " << kept.check();
  }
}

// Changes made from outside the frame, each of which the kept hash must see.
TEST(StateHashCache, SeesEveryKindOfChange) {
  Level level(1);
  level.play(5);
  Engine& e = level.engine;
  StateHashCache kept(e);
  SceneObject* player = e.find("FPS Player").get();
  SceneObject* script = e.find("Gameplay_Script").get();
  ASSERT_TRUE(player && script && player->childCount() > 0);
  SceneObject* child = player->children().front();
  Component* handler = script->components().front().get();
  const FieldInfo* field = handler->type().field("selectedLevel_Prefs");
  ASSERT_NE(field, nullptr);
  AudioSource* sound = nullptr;
  for (SceneObject* o : e.allObjects())
    if (!sound) sound = o->component<AudioSource>();
  ASSERT_NE(sound, nullptr);
  const FieldInfo* rolloff = sound->type().field("rolloff");
  ASSERT_NE(rolloff, nullptr);
  // A string field and a list of references, each changed in place at its
  // length: the kept state tells them by their memory.
  Component* texted = nullptr;
  const FieldInfo* text = nullptr;
  Component* listed = nullptr;
  const FieldInfo* list = nullptr;
  for (SceneObject* o : e.allObjects())
    for (auto& c : o->components())
      for (const FieldInfo* f : c->type().allFields()) {
        const Value v = f->get(*c);
        if (!text && f->memory && f->type.kind == Kind::String && !std::get<std::string>(v).empty()) texted = c.get(), text = f;
        if (!list && f->type.kind == Kind::List && f->type.elem == Kind::Object && !std::get<ValueList>(v).empty())
          listed = c.get(), list = f;
      }
  ASSERT_TRUE(text && list);
  auto flipText = [&] {
    std::string v = std::get<std::string>(text->get(*texted));
    v[0] = v[0] == 'x' ? 'y' : 'x';
    text->set(*texted, Value(v));
  };
  ObjRef made;
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"a child's transform", [&] { child->setLocalPosition(child->localPosition() + Vec3{0.5f, 0, 0}); }},
      {"a world rotation", [&] { player->setYaw(player->yaw() + 10); }},
      {"an active flag", [&] { child->setActive(!child->activeSelf()); }},
      {"an enabled flag", [&] { handler->setEnabled(!handler->enabled()); }},
      {"a field set by name", [&] { field->set(*handler, Value(int32_t{9})); }},
      {"a name", [&] { child->setName("renamed"); }},
      {"a tag", [&] { child->setTag("Respawn"); }},
      {"a layer", [&] { child->setLayer(child->layer() + 1); }},
      {"a new parent", [&] { child->setParent(script->ref()); }},
      {"a copy", [&] { e.instantiate(script->ref()); }},
      {"a new component", [&] { script->addComponent<SphereCollider>(); }},
      {"a destroyed object, gone at the frame's end", [&] {
         e.destroy(child->ref());
         e.frame();
       }},
      {"a property shown by an enum", [&] { rolloff->set(*sound, Value(std::string("linear"))); }},
      {"a string of the same length", flipText},
      {"a string of the same length, once its raw state is kept", flipText},
      {"a list's element", [&] {
         ValueList v = std::get<ValueList>(list->get(*listed));
         v[0] = Value(std::get<ObjectId>(v[0]) == player->id() ? script->id() : player->id());
         list->set(*listed, Value(v));
       }},
      {"a new root", [&] { made = e.createObject("made at the root"); }},
      {"a child made a root", [&] { player->children().back()->setParent(ObjRef{}); }},
      {"a root renamed", [&] { script->setName("Gameplay_Script, renamed"); }},
      {"a root taken as the templates", [&] { made->setName("(prefabs)"); }},
      {"the templates taken as a root again", [&] { made->setName("made at the root"); }},
      {"a destroyed root, gone at the frame's end", [&] {
         e.destroy(made);
         e.frame();
       }},
      {"a frame", [&] { e.frame(); }},
  };
  uint64_t before = kept.hash();
  for (const Case& c : cases) {
    c.change();
    const uint64_t now = kept.hash();
    EXPECT_EQ(now, hashState(e)) << c.what << ": " << kept.check();
    EXPECT_NE(now, before) << c.what;
    before = now;
  }
}

// The same state reached by two orders of changes hashes equal, kept or not;
// a change undone gives the first hash back.
TEST(StateHashCache, EqualStatesHashEqualHoweverReached) {
  Level a(1), b(1);
  a.play(5);
  b.play(5);
  StateHashCache keptA(a.engine), keptB(b.engine);
  const uint64_t start = keptA.hash();
  EXPECT_EQ(keptB.hash(), start);
  auto move = [](Engine& e) {
    SceneObject* p = e.find("FPS Player").get();
    p->setLocalPosition(p->localPosition() + Vec3{1, 0, 2});
  };
  auto flip = [](Engine& e) {
    Component& c = *e.find("Gameplay_Script")->components().front();
    c.setEnabled(!c.enabled());
  };
  a.engine.makeCurrent();
  move(a.engine);
  keptA.hash();  // seen half way
  flip(a.engine);
  b.engine.makeCurrent();
  flip(b.engine);
  move(b.engine);
  const uint64_t both = keptA.hash();
  EXPECT_EQ(keptB.hash(), both);
  EXPECT_EQ(hashState(a.engine), both);
  EXPECT_NE(both, start);
  a.engine.makeCurrent();
  flip(a.engine);
  flip(a.engine);
  EXPECT_EQ(keptA.hash(), both);
}

// A write through a pointer kept past a hash, with no mark: the check names
// the component whose kept digest went stale.
TEST(StateHashCache, CheckNamesAnUnmarkedWrite) {
  Level level(1);
  level.play(5);
  Engine& e = level.engine;
  StateHashCache kept(e);
  auto* body = e.find("FPS Player")->component<CharacterController>();
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(kept.hash(), hashState(e));
  EXPECT_EQ(kept.check(), "");
  body->radius += 1;
  EXPECT_NE(kept.hash(), hashState(e));
  EXPECT_NE(kept.check().find("FPS Player:CharacterController"), std::string::npos) << kept.check();
}

// The same objects in another order make another state: children taken to
// their siblings' end and a root taken to the roots' end. Kept and fresh
// agree at each step.
TEST(StateHashCache, TheOrderOfPartsCounts) {
  Engine e;
  e.makeCurrent();
  ObjRef parent = e.createObject("parent"), other = e.createObject("other");
  ObjRef a = e.createObject("a", parent), b = e.createObject("b", parent);
  e.createObject("c", parent);
  StateHashCache kept(e);
  std::vector<uint64_t> seen{kept.hash()};
  auto step = [&](const char* what, auto&& change) {
    change();
    const uint64_t now = kept.hash();
    EXPECT_EQ(now, hashState(e)) << what << ": " << kept.check();
    for (uint64_t before : seen) EXPECT_NE(now, before) << what;
    seen.push_back(now);
  };
  step("a child to its siblings' end", [&] {
    a->setParent(other, false);
    a->setParent(parent, false);
  });
  step("another child to their end", [&] {
    b->setParent(other, false);
    b->setParent(parent, false);
  });
  step("a root to the roots' end", [&] {
    parent->setParent(other, false);
    parent->setParent(ObjRef{}, false);
  });
}

}  // namespace

// Every object's record grows and shrinks (longer and shorter names) round
// after round, with frames between: the kept bytes move and are packed
// together again, and the kept digest stays equal to a fresh one.
TEST(StateHashCache, FollowsObjectsWhoseRecordsGrowAndShrink) {
  Level level(1);
  level.play(3);
  Engine& e = level.engine;
  StateHashCache kept(e);
  ASSERT_EQ(kept.hash(), hashState(e));
  const std::string longer = "_with_a_longer_name";
  for (int round = 0; round < 6; ++round) {
    for (SceneObject* o : e.allObjects()) {
      const std::string& n = o->name();
      if (n == "(prefabs)") continue;
      if (round % 2 == 0)
        o->setName(n + longer);
      else if (n.ends_with(longer))
        o->setName(n.substr(0, n.size() - longer.size()));
    }
    ASSERT_EQ(kept.hash(), hashState(e)) << "round " << round << ": " << kept.check();
    e.frame();
    ASSERT_EQ(kept.hash(), hashState(e)) << "round " << round << ", a frame later: " << kept.check();
  }
}

// Sounds that play, end and play once, and agents that steer, stand
// stopped, or stand without a path under a moving parent (their destination
// is where they stand): the kept digest follows them frame by frame.
TEST(StateHashCache, FollowsSoundsAndAgents) {
  Engine e;
  e.makeCurrent();
  e.setFrameTime(0.125);
  installMediaSubsystem(e);
  ClipInfo shortClip{"short", 0.5f}, longClip{"long", 2.0f};
  auto* area = e.createObject("area")->addComponent<NavArea>().get();
  area->size = {100, 1, 100};
  auto* once = e.createObject("once")->addComponent<AudioSource>().get();
  once->clip = &shortClip;
  auto* shots = e.createObject("shots")->addComponent<AudioSource>().get();
  auto* loop = e.createObject("loop")->addComponent<AudioSource>().get();
  loop->clip = &longClip, loop->loop = true;
  auto* walker = e.createObject("walker")->addComponent<NavAgent>().get();
  auto* stopped = e.createObject("stopped")->addComponent<NavAgent>().get();
  ObjRef carrier = e.createObject("carrier");
  e.createObject("rider", carrier)->addComponent<NavAgent>();
  ASSERT_TRUE(walker->setDestination({3, 0, 0}));
  ASSERT_TRUE(stopped->setDestination({-3, 0, 0}));
  stopped->stop();
  once->Play(), loop->Play(), shots->PlayOneShot(&shortClip);
  StateHashCache kept(e);
  for (int i = 0; i < 40; ++i) {
    e.frame();
    if (i % 4 == 0) e.find("carrier")->setPosition({0.5f * static_cast<float>(i), 0, 0});
    if (i == 20) e.find("shots")->component<AudioSource>()->PlayOneShot(&longClip);
    ASSERT_EQ(kept.hash(), hashState(e)) << "frame " << i << ": " << kept.check();
  }
  EXPECT_FALSE(once->isPlaying());
  EXPECT_TRUE(loop->isPlaying());
}

// Counters that change in their update with no mark, one type told quiet.
struct LoudCounter : Component {
  int32_t count = 0;
  void update() override { ++count; }
  static void reflect(TypeBuilder<LoudCounter>& b) { DW_FIELD(b, LoudCounter, count); }
};
DW_REGISTER(LoudCounter);
struct QuietCounter : Component {
  int32_t count = 0;
  void update() override { ++count; }
  static void reflect(TypeBuilder<QuietCounter>& b) {
    b.quietUpdates();
    DW_FIELD(b, QuietCounter, count);
  }
};
DW_REGISTER(QuietCounter);

// Mutable access marks its target; reading does not, so a write behind a
// read alone leaves the kept digest stale (and the check names it).
TEST(StateHashCache, ReadsDoNotMark) {
  Level level(1);
  level.play(5);
  Engine& e = level.engine;
  SceneObject* player = e.find("FPS Player").get();
  auto* body = player->component<CharacterController>();
  ASSERT_NE(body, nullptr);
  const Ref<CharacterController> ref(body);
  struct Case {
    const char* what;
    bool marks;
    std::function<void()> access;
  };
  const Case cases[] = {
      {"get", true, [&] { (void)ref.get(); }},
      {"->", true, [&] { (void)ref->radius; }},
      {"component<T>", true, [&] { (void)player->component<CharacterController>(); }},
      {"peek", false, [&] { (void)ref.peek(); }},
      {"read", false, [&] { (void)ref.read().radius; }},
      {"the presence test", false, [&] { EXPECT_TRUE(ref); }},
      {"SceneObject::peek", false, [&] { (void)player->peek<CharacterController>(); }},
      {"unmarked", false, [&] { (void)ref.unmarked(); }},
  };
  // Move, reached without a mark, marks the controller where it changes it.
  {
    StateHashCache kept(e);
    kept.hash();
    const bool grounded = body->isGrounded;
    ref.unmarked()->Move({0, grounded ? 3.0f : -3.0f, 0});
    ASSERT_NE(body->isGrounded, grounded);
    EXPECT_EQ(kept.hash(), hashState(e)) << kept.check();
  }
  for (const Case& c : cases) {
    StateHashCache kept(e);
    ASSERT_EQ(kept.hash(), hashState(e));
    c.access();
    body->radius += 1;
    EXPECT_EQ(kept.hash() == hashState(e), c.marks) << c.what;
  }
  // A type told that its updates write nothing is not marked for them.
  SceneObject* holder = e.createObject("counters").get();
  auto* loud = holder->addComponent<LoudCounter>().get();
  auto* quiet = holder->addComponent<QuietCounter>().get();
  e.frame();  // started (which marks) and updated once
  StateHashCache kept(e);
  kept.hash();
  e.frame();
  ASSERT_EQ(loud->count, 2);
  ASSERT_EQ(quiet->count, 2);
  EXPECT_NE(kept.hash(), hashState(e));
  EXPECT_NE(kept.check().find("counters:QuietCounter"), std::string::npos) << kept.check();
}

// A component changed at every mark is digested without its raw state kept;
// once it stands still its raw state is kept again, and either way every
// change shows and a mark without one changes nothing.
TEST(StateHashCache, FollowsAComponentThatChangesAtEveryMark) {
  Level level(1);
  level.play(5);
  Engine& e = level.engine;
  StateHashCache kept(e);
  Component* handler = e.find("Gameplay_Script")->components().front().get();
  const FieldInfo* field = handler->type().field("selectedLevel_Prefs");
  ASSERT_NE(field, nullptr);
  const int32_t values[] = {11, 12, 13, 14, 14, 14, 15, 15, 16};
  uint64_t before = kept.hash();
  for (size_t i = 0; i < std::size(values); ++i) {
    field->set(*handler, Value(values[i]));
    const uint64_t now = kept.hash();
    ASSERT_EQ(now, hashState(e)) << "step " << i << ": " << kept.check();
    EXPECT_EQ(now == before, i > 0 && values[i] == values[i - 1]) << "step " << i;
    before = now;
  }
}

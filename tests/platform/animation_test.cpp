#include "platform/animation.h"

#include <gtest/gtest.h>

#include <functional>

using namespace dw;

namespace {

// Records each event call with the game time it came at.
class AnimProbe : public Component {
 public:
  std::vector<std::string> log;
  ObjRef gone;
  static void reflect(TypeBuilder<AnimProbe>& b) {
    DW_OP(b, AnimProbe, mark);
    DW_OP(b, AnimProbe, boom);
  }
  void mark(std::string what) { log.push_back(what + "@" + std::to_string(engine().time())); }
  void boom() {
    log.push_back("boom");
    gone->setActive(false);
  }
};
DW_REGISTER(AnimProbe);

// Frames of 1/8 s: every time below is exact in binary.
struct Anim : ::testing::Test {
  Engine engine;
  ClipInfo walk{"walk", 1.0f}, run{"run", 0.5f}, shoot{"shoot", 0.75f}, idle{"idle", 2.0f};
  AnimProbe* probe;
  Anim() {
    engine.makeCurrent();
    engine.setFrameTime(0.125);
    installMediaSubsystem(engine);
    probe = engine.createObject("Probe")->addComponent<AnimProbe>().get();
  }
  Animation* player(bool autoPlay = false) {
    ObjRef o = engine.createObject("Actor");
    Animation* a = o->addComponent<Animation>().get();
    a->playAutomatically = autoPlay;
    a->clips = {&walk, &run, &shoot, &idle};
    a->clip = &idle;
    return a;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame();
  }
  AnimationEvent event(const char* clip, float time, const char* tag) {
    return {clip, time, Binding{probe->id(), typeOf<AnimProbe>().op("mark"), {std::string(tag)}}};
  }
};

TEST_F(Anim, WrapModesDecideHowLongAClipPlays) {
  struct Case {
    WrapMode mode;
    float speed;
    int framesPlaying;  // frames of 1/8 s after which it still plays; -1: never stops
  } cases[] = {
      {WrapMode::Once, 1, 7},      // 1 s = 8 frames: playing after 7, not after 8
      {WrapMode::Default, 2, 3},   // Default falls back to Once; 0.5 s
      {WrapMode::Once, 0.5f, 15},  // 2 s
      {WrapMode::Loop, 1, -1},
      {WrapMode::ClampForever, 1, -1},
  };
  for (const Case& c : cases) {
    Animation* a = player();
    a->setWrapMode("walk", c.mode);
    a->setSpeed("walk", c.speed);
    ASSERT_TRUE(a->Play("walk"));
    int n = c.framesPlaying < 0 ? 40 : c.framesPlaying;
    frames(n);
    EXPECT_TRUE(a->IsPlaying("walk")) << wrapModeName(c.mode) << " x" << c.speed;
    frames(1);
    EXPECT_EQ(a->IsPlaying("walk"), c.framesPlaying < 0) << wrapModeName(c.mode) << " x" << c.speed;
    a->Stop();
    EXPECT_FALSE(a->isPlaying());
  }
}

TEST_F(Anim, ComponentWrapModeAndSpeedApplyToEveryClip) {
  Animation* a = player();
  a->wrapMode = WrapMode::Loop;
  a->speed = 2;
  a->setWrapMode("shoot", WrapMode::Once);
  a->Play("shoot");        // 0.75 s at double speed: 0.375 s
  a->setLayer("walk", 1);  // another layer: unaffected by shoot
  a->Play("walk");
  frames(3);
  EXPECT_FALSE(a->IsPlaying("shoot"));
  EXPECT_TRUE(a->IsPlaying("walk"));
  EXPECT_FLOAT_EQ(a->time("walk"), 0.75f);  // 3/8 s at double speed
  frames(2);
  EXPECT_FLOAT_EQ(a->time("walk"), 0.25f);  // looped
}

TEST_F(Anim, UnknownClipsPlayNothing) {
  Animation* a = player();
  EXPECT_FALSE(a->Play("dance"));
  EXPECT_FALSE(a->CrossFade("dance"));
  EXPECT_EQ(a->length("dance"), 0.0f);
  EXPECT_EQ(a->length("shoot"), 0.75f);
  EXPECT_FALSE(a->isPlaying());
  EXPECT_EQ(a->currentClip(), "");
}

TEST_F(Anim, PlayStopsTheLayerAndKeepsAPlayingClipsTime) {
  Animation* a = player();
  a->wrapMode = WrapMode::Loop;
  a->setLayer("shoot", 1);
  a->Play("walk");
  a->Play("shoot");
  frames(2);
  a->Play("walk");  // already playing: time kept
  EXPECT_FLOAT_EQ(a->time("walk"), 0.25f);
  a->Play("run");  // same layer as walk
  EXPECT_FALSE(a->IsPlaying("walk"));
  EXPECT_TRUE(a->IsPlaying("shoot"));
  EXPECT_EQ(a->currentClip(), "run");
  a->Play("walk");  // stopped before: starts over
  EXPECT_FLOAT_EQ(a->time("walk"), 0.0f);
}

TEST_F(Anim, CrossFadeFadesTheLayerOutThenStopsIt) {
  Animation* a = player();
  a->wrapMode = WrapMode::Loop;
  a->Play("walk");
  frames(1);
  a->CrossFade("run", 0.5f);
  EXPECT_EQ(a->currentClip(), "run");
  EXPECT_FLOAT_EQ(a->weight("run"), 0.0f);
  frames(2);  // halfway through the fade
  EXPECT_TRUE(a->IsPlaying("walk"));
  EXPECT_FLOAT_EQ(a->weight("walk"), 0.5f);
  EXPECT_FLOAT_EQ(a->weight("run"), 0.5f);
  a->CrossFade("run", 0.5f);  // fading in already: keeps its time
  EXPECT_FLOAT_EQ(a->time("run"), 0.25f);
  frames(2);
  EXPECT_FALSE(a->IsPlaying("walk"));
  EXPECT_TRUE(a->IsPlaying("run"));

  a->CrossFade("walk", 0);  // no fade: a plain Play
  EXPECT_FALSE(a->IsPlaying("run"));
  EXPECT_FLOAT_EQ(a->weight("walk"), 1.0f);
}

TEST_F(Anim, CrossFadingBackToAFadingClipKeepsItPlaying) {
  Animation* a = player();
  a->wrapMode = WrapMode::Loop;
  a->Play("walk");
  a->CrossFade("run", 0.5f);
  frames(2);
  a->CrossFade("walk", 0.5f);  // walk was fading out: it comes back, time kept
  frames(3);                  // past the end of the first fade
  EXPECT_TRUE(a->IsPlaying("walk"));
  EXPECT_FLOAT_EQ(a->time("walk"), 0.625f);
  frames(1);
  EXPECT_FALSE(a->IsPlaying("run"));
}

TEST_F(Anim, SpeedChangesMidPlayKeepThePosition) {
  Animation* a = player();
  a->Play("idle");  // 2 s, once
  frames(4);        // 0.5 s in
  a->speed = 3;
  a->setSpeed("idle", 0.5f);  // an operation picks up both changes at once
  EXPECT_FLOAT_EQ(a->time("idle"), 0.5f);
  frames(4);  // 0.5 s at 1.5x
  EXPECT_FLOAT_EQ(a->time("idle"), 1.25f);
  // A field written between frames is picked up by the next frame's advance,
  // after that frame's time has passed at the old rate.
  a->speed = 1;
  frames(3);
  EXPECT_FLOAT_EQ(a->time("idle"), 1.25f + 0.125f * 1.5f + 0.25f * 0.5f);
}

// A state's own speed written through the state it lent out counts like the
// player's speed: from the next advance on, whatever ran at an unchanged rate.
TEST_F(Anim, AStateSpeedWrittenInPlaceIsPickedUp) {
  Animation* a = player();
  a->Play("idle");
  AnimationState* s = a->state("idle");
  frames(6);  // 0.75 s in, the rates unchanged all along
  s->speed = 2;
  frames(2);  // one frame at the old rate, one at the new
  EXPECT_FLOAT_EQ(a->time("idle"), 0.75f + 0.125f + 0.25f);
}

TEST_F(Anim, SwitchedOffPlayersHoldTheirTime) {
  Animation* a = player();
  a->Play("idle");
  frames(2);
  a->setEnabled(false);
  frames(20);
  EXPECT_TRUE(a->IsPlaying("idle"));
  EXPECT_FLOAT_EQ(a->time("idle"), 0.25f);
  a->setEnabled(true);
  frames(2);
  EXPECT_FLOAT_EQ(a->time("idle"), 0.5f);
}

TEST_F(Anim, PlayAutomaticallyStartsTheDefaultClipOnSwitchOn) {
  Animation* a = player(true);  // switched on before clips were set: nothing yet
  EXPECT_FALSE(a->isPlaying());
  a->object().setActive(false);
  a->object().setActive(true);
  EXPECT_TRUE(a->IsPlaying("idle"));
}

TEST_F(Anim, EventsFireOncePerPassInTimeOrder) {
  Animation* a = player();
  a->setWrapMode("run", WrapMode::Loop);  // 0.5 s
  a->events = {event("run", 0.25f, "run-mid"), event("walk", 0.0f, "walk-start"), event("walk", 0.5f, "walk-mid"),
               event("walk", 2.0f, "never"), event("run", 0.0f, "run-start")};
  a->Play("walk");  // once, 1 s
  a->setLayer("run", 1);
  a->Play("run");
  frames(4);  // t = 0.5
  frames(8);  // t = 1.5
  a->Stop("run");
  frames(8);
  EXPECT_EQ(probe->log, (std::vector<std::string>{
                            "walk-start@0.125000", "run-start@0.125000", "run-mid@0.250000", "walk-mid@0.500000",
                            "run-start@0.500000", "run-mid@0.750000", "run-start@1.000000", "run-mid@1.250000",
                            "run-start@1.500000"}));
  // An event at the end of a once-clip fires as it ends; playing it again re-arms.
  probe->log.clear();
  a->events = {event("shoot", 0.75f, "end")};
  a->Play("shoot");
  frames(12);
  a->Play("shoot");
  frames(12);
  EXPECT_EQ(probe->log, (std::vector<std::string>{"end@3.250000", "end@4.750000"}));
}

TEST_F(Anim, EventsWaitWhileSwitchedOffAndSurviveFailingHandlers) {
  Animation* a = player();
  probe->log.clear();
  a->events = {{"walk", 0.5f, Binding{probe->id(), typeOf<AnimProbe>().op("boom"), {}}}, event("walk", 0.5f, "ok")};
  a->Play("walk");
  frames(2);
  a->setEnabled(false);
  frames(10);
  EXPECT_TRUE(probe->log.empty());
  a->setEnabled(true);
  frames(2);
  EXPECT_EQ(probe->log, (std::vector<std::string>{"boom", "ok@1.750000"}));
}

TEST_F(Anim, EventListsFromSceneFieldsAndCopies) {
  // Scene files give events as three parallel lists; a copy points its
  // handlers at the copy's own components.
  ObjRef actor = engine.createObject("Actor");
  auto* local = actor->addComponent<AnimProbe>().get();
  Animation* a = actor->addComponent<Animation>().get();
  a->playAutomatically = false;
  a->clips = {&walk};
  const TypeInfo& t = typeOf<Animation>();
  t.field("eventClips")->set(*a, ValueList{std::string("walk")});
  t.field("eventTimes")->set(*a, ValueList{0.25f});
  t.field("eventCalls")->set(*a, ValueList{Binding{local->id(), typeOf<AnimProbe>().op("mark"), {std::string("e")}}});
  ASSERT_EQ(a->events.size(), 1u);
  EXPECT_EQ(a->events[0].clip, "walk");
  t.field("wrapMode")->set(*a, std::string("Loop"));
  EXPECT_EQ(a->wrapMode, WrapMode::Loop);

  ObjRef copy = engine.instantiate(actor);
  auto* copyProbe = copy->getComponent<AnimProbe>().get();
  Animation* ca = copy->getComponent<Animation>().get();
  ASSERT_EQ(ca->events.size(), 1u);
  EXPECT_EQ(ca->events[0].call.target, copyProbe->id());
  ca->Play("walk");
  frames(3);
  EXPECT_TRUE(local->log.empty());
  EXPECT_EQ(copyProbe->log, (std::vector<std::string>{"e@0.250000"}));
}

TEST_F(Anim, WithoutTheSubsystemPlayingStateStillReads) {
  Engine other;
  other.makeCurrent();
  other.setFrameTime(0.125);
  Animation* a = other.createObject("A")->addComponent<Animation>().get();
  a->clips = {&walk};
  a->Play("walk");
  for (int i = 0; i < 7; ++i) other.frame();
  EXPECT_TRUE(a->IsPlaying("walk"));
  other.frame();
  EXPECT_FALSE(a->IsPlaying("walk"));
  engine.makeCurrent();
}

// ---- Animator ----

struct AnimatorTest : Anim {
  Animator* animator() {
    Animator* m = engine.createObject("Panel")->addComponent<Animator>().get();
    return m;
  }
};

TEST_F(AnimatorTest, FlagsByNameAndIdReadAcrossKinds) {
  Animator* m = animator();
  int idle = Animator::paramId("Idle");
  EXPECT_EQ(Animator::paramId("Idle"), idle);
  EXPECT_FALSE(m->getBool("Idle"));
  EXPECT_FALSE(m->getBool("NeverSeen"));
  m->setBool(idle, true);
  EXPECT_TRUE(m->getBool("Idle"));
  m->setInteger("Count", 16777217);  // beyond float precision
  EXPECT_EQ(m->getInteger("Count"), 16777217);
  m->setFloat("Blend", 2.75f);
  EXPECT_EQ(m->getInteger("Blend"), 2);
  EXPECT_TRUE(m->getBool("Blend"));
  EXPECT_FLOAT_EQ(m->getFloat("Idle"), 1.0f);
  // The runner reads flags through the operations.
  Value arg = std::string("Idle");
  Value r = typeOf<Animator>().op("getBool")->invoke(*m, std::span<const Value>(&arg, 1));
  ASSERT_NE(std::get_if<bool>(&r), nullptr);
  EXPECT_TRUE(*std::get_if<bool>(&r));
}

TEST_F(AnimatorTest, TransitionsFireOnFlagChangesAndTriggers) {
  Animator* m = animator();
  typeOf<Animator>().field("transitions")->set(
      *m, ValueList{std::string("display_popup_Panel -> Shown"), std::string(" !display_popup_Panel->Hidden "),
                    std::string("Hit -> Flinch"), std::string("broken rule")});
  m->play("Idle");
  m->setBool("display_popup_Panel", false);  // unchanged (unset reads false): no rule
  EXPECT_EQ(m->currentState(), "Idle");
  m->setBool("display_popup_Panel", true);
  EXPECT_EQ(m->currentState(), "Shown");
  m->setBool("display_popup_Panel", false);
  EXPECT_EQ(m->currentState(), "Hidden");
  m->setTrigger("Hit");
  EXPECT_EQ(m->currentState(), "Flinch");
  EXPECT_FALSE(m->getBool("Hit"));  // used up
  m->setBool("display_popup_Panel", false);  // still false: stays
  EXPECT_EQ(m->currentState(), "Flinch");
  m->setTrigger("Unbound");
  EXPECT_TRUE(m->getBool("Unbound"));  // no rule: stays set
}

TEST_F(AnimatorTest, StateTimeAndEventsOncePerEntry) {
  Animator* m = animator();
  m->events = {{"CutScene", 0.5f, Binding{probe->id(), typeOf<AnimProbe>().op("mark"), {std::string("done")}}}};
  m->play("CutScene");
  frames(3);
  m->play("CutScene");  // current state: continues
  EXPECT_FLOAT_EQ(m->stateTime(), 0.375f);
  frames(10);
  EXPECT_EQ(probe->log, (std::vector<std::string>{"done@0.500000"}));
  m->speed = 2;
  m->crossFade("CutScene", 0.1f, -1, 0);  // offset 0: from the start
  frames(2);
  EXPECT_FLOAT_EQ(m->stateTime(), 0.5f);
  EXPECT_EQ(probe->log.size(), 2u);
  m->crossFade("Other", 0.1f);
  EXPECT_EQ(m->currentState(), "Other");
}

TEST_F(AnimatorTest, DefaultStateIsEnteredOnFirstSwitchOn) {
  engine.beginConstruction();
  SceneObject* o = engine.constructObject("Fade", nullptr, true);
  auto* m = static_cast<Animator*>(engine.constructComponent(*o, typeOf<Animator>(), true));
  m->defaultState = "FadeIn";
  engine.endConstruction();
  EXPECT_EQ(m->currentState(), "FadeIn");
}

}  // namespace

// Players with nothing playing are left out of the advance and come back
// when they start again: events and speed changes picked up in the advance
// work after a stop, a switch-off and a long idle spell alike.
TEST(MediaAdvance, StoppedAndIdlePlayersComeBackWhenPlayed) {
  Engine engine;
  engine.makeCurrent();
  engine.setFrameTime(0.125);
  installMediaSubsystem(engine);
  ClipInfo walk{"walk", 1.0f};
  AnimProbe* probe = engine.createObject("Probe")->addComponent<AnimProbe>().get();
  Animation* a = engine.createObject("Actor")->addComponent<Animation>().get();
  a->playAutomatically = false;
  a->clips = {&walk};
  a->setWrapMode("walk", WrapMode::Loop);
  a->events = {{"walk", 0.5f, Binding{probe->id(), typeOf<AnimProbe>().op("mark"), {std::string("step")}}}};
  auto run = [&](int n) {
    for (int i = 0; i < n; ++i) engine.frame();
  };
  struct Pause {
    const char* what;
    std::function<void()> stop, resume;
  } pauses[] = {
      {"stop", [&] { a->Stop(); }, [&] { a->Play("walk"); }},
      {"switch-off", [&] { a->object().setActive(false); }, [&] { a->object().setActive(true); }},
  };
  a->Play("walk");
  run(8);  // 1 s: one pass over 0.5
  ASSERT_EQ(probe->log.size(), 1u);
  for (const Pause& p : pauses) {
    probe->log.clear();
    p.stop();
    run(40);
    EXPECT_TRUE(probe->log.empty()) << p.what;
    p.resume();
    a->speed = 2;  // picked up by the next advance
    run(4);        // 0.5 s at twice the speed: one more pass over 0.5
    EXPECT_EQ(probe->log.size(), 1u) << p.what;
    a->speed = 1;
  }
}

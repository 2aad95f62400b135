/*
 * Runs AudioSource on an Engine whose frame time is fixed, so playback is checked by counting
 * frames instead of waiting. The fixture attaches a trace sink before a source exists; the tests
 * then compare the source's own state with the events the sink kept. Clips are name-and-length
 * records owned by the fixture, and sources only point at them.
 */
#include "platform/audio.h"

#include <gtest/gtest.h>

using namespace dw;

namespace {

struct Sink : TraceSink {
  std::vector<TraceEvent> events;
  void emit(const TraceEvent& e) override {
    if (e.kind == "audio") events.push_back(e);
  }
};

// Frames of 1/8 s: every time below is exact in binary.
struct Audio : ::testing::Test {
  Engine engine;
  Sink sink;
  ClipInfo voice{"VO_help", 1.0f}, step{"step", 0.25f}, music{"music", 4.0f};
  Audio() {
    engine.makeCurrent();
    engine.setFrameTime(0.125);
    engine.setTrace(&sink);
    installMediaSubsystem(engine);
  }
  AudioSource* source(ClipRef clip, const std::string& name = "Speaker") {
    AudioSource* s = engine.createObject(name)->addComponent<AudioSource>().get();
    s->clip = clip;
    return s;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame();
  }
};

TEST_F(Audio, PlaysForLengthOverPitch) {
  // A clip plays for length / |pitch|: at pitch 2 the 1 s voice lasts 0.5 s, which is 4 frames, so
  // it still plays after 3. A negative pitch takes as long as its positive twin.
  struct Case {
    float pitch;
    int framesPlaying;  // still playing after this many frames, not after one more
  } cases[] = {{1, 7}, {2, 3}, {0.5f, 15}, {-1, 7}};
  for (const Case& c : cases) {
    AudioSource* s = source(&voice);
    s->pitch = c.pitch;
    s->Play();
    frames(c.framesPlaying);
    EXPECT_TRUE(s->isPlaying()) << "pitch " << c.pitch;
    frames(1);
    EXPECT_FALSE(s->isPlaying()) << "pitch " << c.pitch;
  }
}

TEST_F(Audio, LoopPausePitchChangeAndClipSwap) {
  AudioSource* s = source(&music);
  s->loop = true;
  s->Play();
  frames(40);  // 5 s: looped once
  EXPECT_TRUE(s->isPlaying());
  EXPECT_FLOAT_EQ(s->time(), 1.0f);

  s->loop = false;
  s->Play();  // from the start
  frames(8);
  s->Pause();
  // 10 s, longer than the 4 s clip: a pause that let time run on could not end at 1.0.
  frames(80);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_FLOAT_EQ(s->time(), 1.0f);  // held where it was paused
  s->UnPause();
  EXPECT_TRUE(s->isPlaying());
  EXPECT_FLOAT_EQ(s->time(), 1.0f);
  s->pitch = 2;  // written between frames: the next advance takes it up
  frames(4);     // 0.125 s at 1x, 0.375 s at 2x
  EXPECT_FLOAT_EQ(s->time(), 1.875f);
  frames(8);  // 1.875 + 2 = 3.875
  EXPECT_TRUE(s->isPlaying());
  // One more frame at 2x adds 0.25 s: 4.125 is past the 4 s end.
  frames(1);
  EXPECT_FALSE(s->isPlaying());

  s->Play();
  s->clip = &voice;  // a new clip stops the old one
  EXPECT_FALSE(s->isPlaying());
  frames(1);
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(Audio, OneShotsCountAsPlayingAndStopWithTheSource) {
  AudioSource* s = source(nullptr, "Feet");
  s->PlayOneShot(&step);
  frames(1);
  s->PlayOneShot(&step);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_FLOAT_EQ(s->time(), 0.0f);  // no main clip
  // The second shot began a frame after the first and lasts 2 frames, so it is the one that ends
  // here.
  frames(2);
  EXPECT_FALSE(s->isPlaying());
  s->PlayOneShot(&step);
  // No frame runs between the two switches, so the shot must not survive them.
  s->object().setActive(false);  // switched off: stopped
  s->object().setActive(true);
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(Audio, EachPlayIsTracedWithItsClipAndVoiceField) {
  ObjRef hud = engine.createObject("HUD");
  AudioSource* line = hud->addComponent<AudioSource>().get();
  line->clip = &voice;
  line->traceField = "wolfHelp";
  AudioSource* plain = source(nullptr, "Button Sound");
  line->Play();
  line->Play();
  plain->Play();  // no clip: traced, plays nothing
  plain->PlayOneShot(&step);

  struct Want {
    std::string object, clip, field;
  } want[] = {{"HUD", "VO_help", "wolfHelp"}, {"HUD", "VO_help", "wolfHelp"}, {"Button Sound", "", ""},
              {"Button Sound", "step", ""}};
  ASSERT_EQ(sink.events.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const TraceEvent& e = sink.events[i];
    EXPECT_EQ(std::get<std::string>(*e.find("object")), want[i].object);
    EXPECT_EQ(std::get<std::string>(*e.find("clip")), want[i].clip);
    // The field may be missing from an event, which counts as empty; "object" and "clip" must be
    // present even when no clip is set.
    const TraceValue* f = e.find("field");
    EXPECT_EQ(f ? std::get<std::string>(*f) : "", want[i].field) << i;
  }
}

TEST_F(Audio, PlayOnAwakeAndCopiesDoNotInheritPlayback) {
  AudioSource* s = source(&music);
  s->Play();
  ObjRef copy = engine.instantiate(s->gameObject());
  EXPECT_FALSE(copy->getComponent<AudioSource>()->isPlaying());
  // Still the one event of the original: copying a playing source starts nothing.
  EXPECT_EQ(sink.events.size(), 1u);

  AudioSource* siren = source(&voice, "Siren");
  siren->playOnAwake = true;
  siren->object().setActive(false);
  siren->object().setActive(true);
  EXPECT_TRUE(siren->isPlaying());
  EXPECT_EQ(sink.events.size(), 2u);

  const TypeInfo& t = typeOf<AudioSource>();
  t.field("rolloff")->set(*siren, std::string("Linear"));
  EXPECT_EQ(siren->rolloff, AudioRolloff::Linear);
  // Writing the reflected field stops the source, just as the enum above is set from its name.
  t.field("isPlaying")->set(*siren, false);
  EXPECT_FALSE(siren->isPlaying());
}

}  // namespace

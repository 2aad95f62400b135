// Animation: the legacy clip player (Animation), the state-machine animator
// (Animator), animation events, and the media subsystem that advances them
// and the audio sources each frame.
//
// Timing is derived, not accumulated: a clip's position is its start
// position plus (player time − start time) × rate, where player time is game
// time with the spans the component was switched off taken out. Queries are
// exact at any moment of a frame. A rate change (component speed, clip speed,
// pitch) takes effect when next noticed: at the next operation on the player
// or in the frame's media advance, whichever comes first — so a change made
// before the advance applies from that frame's time.
//
// The media subsystem is installed per engine with installMediaSubsystem
// (game set-up, the runner, tests). Without it playing state still reads
// right; only animation events and rate-change pick-up in the advance are
// missing.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime.h"

namespace dw {

// Adds the media advance (after the frame's waits, before lateUpdate) to the
// engine. Call once per engine; a repeated call is harmless.
void installMediaSubsystem(Engine& engine);

namespace detail {

class MediaPlayers;

// A component the media subsystem advances each frame while it is live and
// has something playing. Players enlist in onEnable and leave in onDisable;
// a player that starts playing calls wake(), and one the advance finds with
// nothing left to do waits for that call again.
class MediaPlayer {
 public:
  virtual ~MediaPlayer();
  // Called once per frame in the media advance, with the engine's game time.
  // Marks its component for a kept state hash where its fields move on.
  virtual void advanceMedia(double now) = 0;
  // False when an advance now would change nothing anyone can observe.
  virtual bool needsAdvance() const = 0;
  bool enlisted() const { return list_ != nullptr; }

 protected:
  void enlist(Component& self);
  void delist();
  void wake();

 private:
  friend class MediaPlayers;
  MediaPlayers* list_ = nullptr;
  ComponentId id_;
  uint64_t seq_ = 0;     // switch-on order: the advance order
  bool awake_ = false;   // in the list the advance walks
};

// Game time with the spans the player was switched off taken out.
class PlayerClock {
 public:
  double now(double engineTime) const { return (running_ ? engineTime : pausedAt_) - pausedTotal_; }
  bool running() const { return running_; }
  void resume(double engineTime) {
    if (running_) return;
    pausedTotal_ += engineTime - pausedAt_;
    running_ = true;
  }
  void pause(double engineTime) {
    if (!running_) return;
    pausedAt_ = engineTime;
    running_ = false;
  }

 private:
  double pausedTotal_ = 0;
  double pausedAt_ = 0;
  bool running_ = false;
};

}  // namespace detail

// A bound handler called when a playing clip (Animation) or state (Animator;
// `clip` holds the state name) passes `time` seconds into it.
struct AnimationEvent {
  std::string clip;
  float time = 0;
  Binding call;
  bool operator==(const AnimationEvent&) const = default;
};

// In scene files an event list is three parallel list fields: `eventClips`
// (strings), `eventTimes` (floats) and `eventCalls` (bindings); entry i of
// each makes event i. Missing entries read as "", 0 and an empty binding.

enum class WrapMode : uint8_t {
  Default,       // the clip player's own wrap mode (Once when that is Default too)
  Once,          // plays to its end, then stops
  Loop,          // repeats until stopped
  ClampForever,  // plays to its end, then holds the last frame: playing until stopped
};
// "default", "once" (or "clamp"), "loop", "clampForever"; any case. False for anything else.
bool parseWrapMode(std::string_view name, WrapMode& out);
const char* wrapModeName(WrapMode m);

// The playback state of one clip of an Animation. The settings are public;
// timing belongs to the player.
struct AnimationState {
  std::string name;
  ClipRef clip = nullptr;
  WrapMode wrapMode = WrapMode::Default;
  float speed = 1;
  int32_t layer = 0;

 private:
  friend class Animation;
  static constexpr double kNever = std::numeric_limits<double>::infinity();
  double length() const { return clip ? clip->length : 0.0; }
  double position(double t) const { return anchorPos + (t - anchor) * rate; }

  bool playing = false;  // started and not stopped (it may have run out)
  double anchor = 0, anchorPos = 0, rate = 1;
  double stopAt = kNever;  // end of a cross-fade out
  double fadeStart = 0, fadeLength = 0;
  float fromWeight = 1, toWeight = 1;
  uint64_t startSeq = 0;
  double cursor = -1;  // unwrapped position up to which events have fired
};

// Names a clip of one Animation without a string lookup (from Animation::handle).
struct ClipHandle {
  int32_t index = -1;
  explicit operator bool() const { return index >= 0; }
};

// The legacy clip player. Clips come from `clips` and the default `clip`.
// Playing a clip stops the other clips on its layer; cross-fading fades them
// out over the fade time and stops them at its end. Playing a clip that is
// playing keeps its time; one that is stopped or has run out starts at 0
// (at its end when its rate is negative).
class Animation : public Component, public detail::MediaPlayer {
 public:
  static constexpr float kDefaultFade = 0.3f;

  std::vector<ClipRef> clips;
  ClipRef clip = nullptr;  // the default clip
  bool playAutomatically = true;  // play `clip` whenever the component is switched on
  float speed = 1;                // multiplies every clip's speed
  WrapMode wrapMode = WrapMode::Default;
  // Set before the component is switched on, or call refreshEvents after
  // editing entries in place.
  std::vector<AnimationEvent> events;

  // A clip by name; empty when it is not among this player's clips.
  ClipHandle handle(const std::string& name);

  bool Play();  // the default clip
  bool Play(const std::string& name);
  bool Play(ClipHandle h);
  bool CrossFade(const std::string& name, float fade = kDefaultFade);
  bool CrossFade(ClipHandle h, float fade = kDefaultFade);
  void Stop();
  void Stop(const std::string& name);
  bool IsPlaying(const std::string& name) const;
  bool IsPlaying(ClipHandle h) const;
  bool isPlaying() const;  // any clip
  // The clip's nominal length (not scaled by speed); 0 when not among the clips.
  float length(const std::string& name) const;
  // The most recently started clip that is still playing; "" when none.
  std::string currentClip() const;

  void setWrapMode(const std::string& name, WrapMode mode);
  void setSpeed(const std::string& name, float s);
  void setLayer(const std::string& name, int32_t layer);
  // Position within the clip (0 when it is not playing) and moving it.
  float time(const std::string& name) const;
  void setTime(const std::string& name, float t);
  float weight(const std::string& name) const;
  // Settings of a clip's state; null when not among the clips. Valid until
  // the clip list changes.
  AnimationState* state(const std::string& name);
  void refreshEvents() { eventsDirty_ = true; }

  void onEnable() override;
  void onDisable() override;
  void advanceMedia(double now) override;
  bool needsAdvance() const override;

  static void reflect(TypeBuilder<Animation>& b);

 private:
  double now() const;
  void syncStates();
  void ensureStates();
  const AnimationState* find(const std::string& name) const;
  AnimationState* ownState(const std::string& name);  // state() for this player's own use
  WrapMode wrapOf(const AnimationState& s) const;
  bool alive(const AnimationState& s, double t) const;
  float weightAt(const AnimationState& s, double t) const;
  void begin(AnimationState& s, double t);
  void rebuildEventStates();

  // Reflection shims: the scene and the runner see these under the public names.
  std::string wrapModeText() const { return wrapModeName(wrapMode); }
  void setWrapModeText(std::string name);
  std::vector<std::string> eventClips() const;
  std::vector<float> eventTimes() const;
  std::vector<Binding> eventCalls() const;
  void setEventClips(std::vector<std::string> v);
  void setEventTimes(std::vector<float> v);
  void setEventCalls(std::vector<Binding> v);
  bool playNamed(const std::string& name) { return Play(name); }
  bool playDefault() { return Play(); }
  bool crossFadeNamed(const std::string& name, float fade) { return CrossFade(name, fade); }
  void stopAll() { Stop(); }
  void stopNamed(const std::string& name) { Stop(name); }
  bool isPlayingNamed(const std::string& name) { return IsPlaying(name); }
  bool isPlayingAny() { return isPlaying(); }
  float lengthNamed(const std::string& name) { return length(name); }
  std::string currentClipName() { return currentClip(); }
  void setWrapModeNamed(const std::string& name, const std::string& mode);
  float timeNamed(const std::string& name) { return time(name); }

  detail::PlayerClock clock_;
  std::deque<AnimationState> states_;  // deque: state pointers stay valid as clips are added
  std::vector<ClipRef> builtClips_;
  ClipRef builtDefault_ = nullptr;
  bool statesBuilt_ = false;
  uint64_t startSeq_ = 0;
  std::vector<int32_t> eventState_;  // per event: index into states_, -1 when unknown
  size_t eventStatesFor_ = 0;
  bool eventsDirty_ = true;
  // After a sync every state's rate is ratesSpeed_ × its speed, which holds
  // until `speed` changes or a state is added; never once a state was lent out.
  float ratesSpeed_ = 0;
  bool ratesKnown_ = false;
  bool statesLent_ = false;
};

// The state-machine animator. Parameters ("flags") are bool, int, float or
// trigger values by name; they are created when first set, read as 0/false
// while unset, and read across kinds (a bool reads as 0 or 1, a float
// truncates to an int). States have no graph of their own: the current state
// changes through play/crossFade, and through `transitions`, rules of the
// form "FLAG -> STATE" (enter STATE when bool FLAG becomes true or trigger
// FLAG is set) or "!FLAG -> STATE" (when FLAG becomes false). Rules fire on a
// change of the flag, in their order; a trigger is used up by its rule.
// A cross-fade switches the current state at once. State time runs at
// `speed` while the component is live; a state's events fire once each time
// the state is entered, when its time passes theirs (forward play only).
class Animator : public Component, public detail::MediaPlayer {
 public:
  float speed = 1;
  std::string defaultState;  // entered on first switch-on when no state is set
  std::vector<AnimationEvent> events;  // `clip` = state name; see Animation::events

  // Interned parameter ids, the same for every Animator; resolve once.
  static int paramId(std::string_view name);

  void setBool(const std::string& name, bool v) { setBool(paramId(name), v); }
  void setBool(int id, bool v);
  bool getBool(const std::string& name) const { return getBool(knownId(name)); }
  bool getBool(int id) const;
  void setInteger(const std::string& name, int32_t v) { setInteger(paramId(name), v); }
  void setInteger(int id, int32_t v);
  int32_t getInteger(const std::string& name) const { return getInteger(knownId(name)); }
  int32_t getInteger(int id) const;
  void setFloat(const std::string& name, float v) { setFloat(paramId(name), v); }
  void setFloat(int id, float v);
  float getFloat(const std::string& name) const { return getFloat(knownId(name)); }
  float getFloat(int id) const;
  void setTrigger(const std::string& name) { setTrigger(paramId(name)); }
  void setTrigger(int id);
  void resetTrigger(const std::string& name) { resetTrigger(paramId(name)); }
  void resetTrigger(int id);

  // Enters the state (its time from 0) unless it is the current state.
  void play(const std::string& state);
  // Enters the state at `offset` seconds; a negative offset keeps the time
  // when it is the current state. `transition` and `layer` are accepted for
  // the callers' sake; the switch is immediate.
  void crossFade(const std::string& state, float transition, int32_t layer = -1, float offset = -1);
  const std::string& currentState() const { return state_; }
  // Seconds into the current state, scaled by speed.
  float stateTime() const;
  void refreshEvents() { eventsDirty_ = true; }

  void awake() override;
  void onEnable() override;
  void onDisable() override;
  void advanceMedia(double now) override;
  bool needsAdvance() const override { return !state_.empty(); }

  static void reflect(TypeBuilder<Animator>& b);

 private:
  enum class ParamKind : uint8_t { Bool, Int, Float, Trigger };
  struct Param {
    int id;
    ParamKind kind;
    double value;  // bools and triggers 0/1; exact for every int and float
  };
  struct Rule {
    int param;
    bool when;  // the flag's value that fires the rule
    std::string state;
  };

  static int knownId(std::string_view name);  // -1 when never interned
  const Param* param(int id) const;
  Param& param(int id, ParamKind kind);
  void changed(int id, bool value, bool trigger);
  void enter(const std::string& state, double offset);
  double now() const;
  void sync();
  void rebuildStateEvents();

  // Reflection shims.
  std::vector<std::string> transitionsText() const { return transitions_; }
  void setTransitionsText(std::vector<std::string> rules);
  std::vector<std::string> eventClips() const;
  std::vector<float> eventTimes() const;
  std::vector<Binding> eventCalls() const;
  void setEventClips(std::vector<std::string> v);
  void setEventTimes(std::vector<float> v);
  void setEventCalls(std::vector<Binding> v);
  void setBoolNamed(const std::string& n, bool v) { setBool(n, v); }
  bool getBoolNamed(const std::string& n) { return getBool(n); }
  void setIntegerNamed(const std::string& n, int32_t v) { setInteger(n, v); }
  int32_t getIntegerNamed(const std::string& n) { return getInteger(n); }
  void setFloatNamed(const std::string& n, float v) { setFloat(n, v); }
  float getFloatNamed(const std::string& n) { return getFloat(n); }
  void setTriggerNamed(const std::string& n) { setTrigger(n); }
  void resetTriggerNamed(const std::string& n) { resetTrigger(n); }
  void crossFadeNamed(const std::string& s, float t) { crossFade(s, t); }
  std::string currentStateName() { return state_; }
  float stateTimeNow() { return stateTime(); }

  std::vector<Param> params_;
  std::vector<std::string> transitions_;
  std::vector<Rule> rules_;
  detail::PlayerClock clock_;
  std::string state_;
  double anchor_ = 0, anchorPos_ = 0, rate_ = 1;
  double cursor_ = -1;
  std::vector<int32_t> stateEvents_;  // events of the current state
  bool eventsDirty_ = true;
  size_t eventsFor_ = 0;
};

}  // namespace dw

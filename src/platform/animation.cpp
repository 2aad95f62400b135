/*
 * Keeps playback as an anchor time, an anchor position and a rate, so positions are computed on
 * demand and the per-frame work is to fold in speed changes and fire timed events. Animation and
 * Animator enlist in a per-engine list on enable and leave it on disable; MediaSubsystem walks
 * that list once per frame and calls advanceMedia. Starting a state wakes the player, and one with
 * nothing left to advance drops out until then. A cursor marks how far events have been handled;
 * due events are collected first and called afterwards, because handlers may change the player.
 */
#include "platform/animation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "platform/widgets.h"

namespace dw {

// ---- the media subsystem ------------------------------------------------------

namespace detail {

// The players of one engine that may be playing, in switch-on order. Owned
// by the engine (no hooks of its own), so nothing of it outlives the engine.
class MediaPlayers final : public Subsystem {
 public:
  // The id tells whether the player still exists before the raw pointer is used; seq is the order
  // key of the list.
  struct Entry {
    uint64_t seq;
    ComponentId id;
    MediaPlayer* player;
  };
  std::vector<Entry> awake;
  uint64_t nextSeq = 0;
  int64_t advancedFrame = -1;

  void insert(MediaPlayer& p) {
    if (p.awake_) return;
    p.awake_ = true;
    // Inserting by seq and not at the end puts a player that wakes again back in its switch-on
    // place: with 1 and 3 in the list, 2 goes between them.
    auto at = std::upper_bound(awake.begin(), awake.end(), p.seq_, [](uint64_t s, const Entry& e) { return s < e.seq; });
    awake.insert(at, {p.seq_, p.id_, &p});
  }
  void erase(MediaPlayer& p) {
    if (!p.awake_) return;
    p.awake_ = false;
    auto at = std::lower_bound(awake.begin(), awake.end(), p.seq_, [](const Entry& e, uint64_t s) { return e.seq < s; });
    if (at != awake.end() && at->player == &p) awake.erase(at);
  }
};

}  // namespace detail

namespace {

class MediaSubsystem final : public Subsystem {
 public:
  void advance(Engine& e, float) override {
    detail::MediaPlayers& m = e.subsystem<detail::MediaPlayers>();
    // Installed twice on one engine: the second call in a frame does nothing.
    if (m.advancedFrame == e.frameCount()) return;
    m.advancedFrame = e.frameCount();
    // Handlers called from here may switch players on and off, or replace
    // the scene: walk a copy and check each player is still there.
    std::vector<detail::MediaPlayers::Entry> list;
    list.swap(scratch_);
    list.assign(m.awake.begin(), m.awake.end());
    double now = e.time();
    for (const auto& p : list) {
      Component* owner = e.resolve(p.id);
      if (!owner || !p.player->enlisted()) continue;
      p.player->advanceMedia(now);
      // Resolved again because the player's own handlers may have destroyed it. Here a stopped
      // player leaves the list; wake() brings it back.
      if (e.resolve(p.id) && !p.player->needsAdvance()) m.erase(*p.player);
    }
    list.clear();
    scratch_.swap(list);
  }

  // Clearing the mark lets the next advance run even if its frame number equals the last one
  // handled.
  void sceneUnloaded(Engine& e) override { e.subsystem<detail::MediaPlayers>().advancedFrame = -1; }

 private:
  std::vector<detail::MediaPlayers::Entry> scratch_;
};

// Passes beyond the limit are dropped, as the cursor still moves to the end: a 0.001 s loop
// crossing 0.1 s passes an event about 100 times and fires it 64 times.
constexpr int kMaxPassesPerFrame = 64;  // a near-zero loop length must not stall the frame

// The nearest double below x. A cursor set to it counts an event exactly at x as still ahead, so
// an event at time 0 fires on start.
double before(double x) { return std::nextafter(x, -std::numeric_limits<double>::infinity()); }

}  // namespace

void installMediaSubsystem(Engine& engine) { engine.subsystem<MediaSubsystem>(); }

namespace detail {

MediaPlayer::~MediaPlayer() { delist(); }

void MediaPlayer::enlist(Component& self) {
  if (list_) return;
  list_ = &engine().subsystem<MediaPlayers>();
  id_ = self.id();
  // A fresh number on each switch-on puts a re-enabled player behind the others.
  seq_ = ++list_->nextSeq;
  // Catches a state started while the component was off, when wake() had no list to insert into.
  if (needsAdvance()) list_->insert(*this);
}

void MediaPlayer::delist() {
  if (!list_) return;
  list_->erase(*this);
  list_ = nullptr;
}

void MediaPlayer::wake() {
  if (list_) list_->insert(*this);
}

}  // namespace detail

// ---- wrap modes ---------------------------------------------------------------

bool parseWrapMode(std::string_view name, WrapMode& out) {
  // Case is ignored, and out keeps its value when the name is unknown; clamp is read as Once.
  std::string n;
  for (char c : name) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (n == "default") out = WrapMode::Default;
  else if (n == "once" || n == "clamp") out = WrapMode::Once;
  else if (n == "loop") out = WrapMode::Loop;
  else if (n == "clampforever") out = WrapMode::ClampForever;
  else return false;
  return true;
}

const char* wrapModeName(WrapMode m) {
  switch (m) {
    case WrapMode::Default: return "default";
    case WrapMode::Once: return "once";
    case WrapMode::Loop: return "loop";
    case WrapMode::ClampForever: return "clampForever";
  }
  return "default";
}

namespace {

void warnWrapMode(const std::string& who, std::string_view mode) {
  if (Engine* e = Engine::currentOrNull())
    e->log(LogLevel::Warning, who + ": unknown wrap mode '" + std::string(mode) + "'; kept");
}

// Event list fields as parallel lists (see AnimationEvent).
template <class F>
auto column(const std::vector<AnimationEvent>& events, F get) {
  std::vector<std::decay_t<decltype(get(events.front()))>> out;
  out.reserve(events.size());
  for (auto& e : events) out.push_back(get(e));
  return out;
}
template <class T, class F>
void setColumn(std::vector<AnimationEvent>& events, std::vector<T>& values, F set) {
  // Grows the list but never shrinks it, since the other columns share the same events: two times
  // written to three events leave the third as it was.
  if (events.size() < values.size()) events.resize(values.size());
  for (size_t i = 0; i < values.size(); ++i) set(events[i], std::move(values[i]));
}

struct Firing {
  double when;  // game time at which the position passed the event
  size_t index;
  Binding call;
};

// Sorting by computed time interleaves events of different states as they fell within the frame;
// equal times keep list order. The bindings are copies, so a handler may replace the event list
// meanwhile.
void fire(std::vector<Firing>& firings) {
  std::stable_sort(firings.begin(), firings.end(), [](const Firing& a, const Firing& b) {
    return a.when != b.when ? a.when < b.when : a.index < b.index;
  });
  for (const Firing& f : firings) callBinding(f.call, nullptr, "animation event");
}

}  // namespace

// ---- Animation ----------------------------------------------------------------

double Animation::now() const { return clock_.now(engine().time()); }

void Animation::ensureStates() {
  // Compares the clip fields with the ones last built from, as they can be changed directly.
  // States are added or given a new clip but not removed here, so a ClipHandle's index keeps its
  // meaning and a running state plays on.
  if (statesBuilt_ && builtDefault_ == clip && builtClips_ == clips) return;
  auto add = [&](ClipRef c) {
    if (!c) return;
    for (auto& s : states_)
      if (s.name == c->name) {
        // A repeated name reuses the state, so the last clip of that name counts, with the default
        // clip coming last of all.
        s.clip = c;
        return;
      }
    AnimationState& s = states_.emplace_back();
    s.name = c->name;
    s.clip = c;
    s.rate = speed;
    ratesKnown_ = false;
  };
  for (ClipRef c : clips) add(c);
  add(clip);
  builtClips_ = clips;
  builtDefault_ = clip;
  statesBuilt_ = true;
  eventsDirty_ = true;
}

// Unlike handle(), this builds nothing: a query before the first build finds no state.
const AnimationState* Animation::find(const std::string& name) const {
  for (auto& s : states_)
    if (s.name == name) return &s;
  return nullptr;
}

ClipHandle Animation::handle(const std::string& name) {
  ensureStates();
  for (size_t i = 0; i < states_.size(); ++i)
    if (states_[i].name == name) return {static_cast<int32_t>(i)};
  return {};
}

AnimationState* Animation::state(const std::string& name) {
  statesLent_ = true;  // the caller may change a state's speed at any time
  ratesKnown_ = false;
  return ownState(name);
}

AnimationState* Animation::ownState(const std::string& name) {
  ClipHandle h = handle(name);
  return h ? &states_[static_cast<size_t>(h.index)] : nullptr;
}

WrapMode Animation::wrapOf(const AnimationState& s) const {
  // The state's own mode comes first, then the component's, then Once.
  WrapMode w = s.wrapMode == WrapMode::Default ? wrapMode : s.wrapMode;
  return w == WrapMode::Default ? WrapMode::Once : w;
}

bool Animation::alive(const AnimationState& s, double t) const {
  // The flag alone is not enough, since it stays set after a Once clip runs out. Such a clip of 2
  // s started at time 10 with rate 1 is alive until just before 12; backwards it ends at 0, and
  // with rate 0 it holds.
  if (!s.playing || t >= s.stopAt) return false;
  WrapMode w = wrapOf(s);
  if (w == WrapMode::Loop || w == WrapMode::ClampForever) return true;
  double p = s.position(t);
  return s.rate >= 0 ? p < s.length() : p > 0;
}

float Animation::weightAt(const AnimationState& s, double t) const {
  if (!alive(s, t)) return 0;
  // Also keeps a zero length out of the division below. Fading from 1 to 0 over 0.5 s from time
  // 10, the weight at 10.125 is 0.75.
  if (s.fadeLength <= 0) return s.toWeight;
  double k = std::clamp((t - s.fadeStart) / s.fadeLength, 0.0, 1.0);
  return static_cast<float>(s.fromWeight + (s.toWeight - s.fromWeight) * k);
}

// Rebases every state whose rate changed, at player time t: the old rate
// covers the time up to t, the new one the time after.
void Animation::syncStates() {
  if (ratesKnown_ && speed == ratesSpeed_) return;  // every rate is speed × the state's speed already
  double t = now();
  for (auto& s : states_) {
    double r = static_cast<double>(speed) * s.speed;
    if (r == s.rate) continue;
    // The position must be taken before anchor and rate are overwritten. If the rate goes from 1
    // to 2 at position 1, the state is anchored at 1 now, and half a second later the position is
    // 2, without a jump.
    s.anchorPos = s.position(t);
    s.anchor = t;
    s.rate = r;
  }
  ratesSpeed_ = speed;
  ratesKnown_ = !statesLent_;
}

void Animation::begin(AnimationState& s, double t) {
  wake();
  s.playing = true;
  s.rate = static_cast<double>(speed) * s.speed;
  s.anchor = t;
  s.anchorPos = s.rate < 0 ? s.length() : 0;
  s.stopAt = AnimationState::kNever;
  s.startSeq = ++startSeq_;
  // Set just below the start so that an event at the starting position itself still fires.
  s.cursor = before(s.anchorPos);
}

bool Animation::Play() { return clip ? Play(clip->name) : false; }
bool Animation::Play(const std::string& name) { return Play(handle(name)); }

bool Animation::Play(ClipHandle h) {
  ensureStates();
  if (!h || static_cast<size_t>(h.index) >= states_.size()) return false;
  syncStates();
  double t = now();
  AnimationState& s = states_[static_cast<size_t>(h.index)];
  // Only states on the same layer are cut off; other layers play on.
  for (auto& o : states_)
    if (&o != &s && o.layer == s.layer) o.playing = false;
  // A state still alive is not restarted, so calling Play every frame does not hold it at its
  // beginning.
  if (!alive(s, t)) begin(s, t);
  s.stopAt = AnimationState::kNever;
  s.fadeLength = 0;
  s.fromWeight = s.toWeight = 1;
  return true;
}

bool Animation::CrossFade(const std::string& name, float fade) { return CrossFade(handle(name), fade); }

bool Animation::CrossFade(ClipHandle h, float fade) {
  if (fade <= 0) return Play(h);
  ensureStates();
  if (!h || static_cast<size_t>(h.index) >= states_.size()) return false;
  syncStates();
  double t = now();
  AnimationState& s = states_[static_cast<size_t>(h.index)];
  for (auto& o : states_) {
    if (&o == &s || o.layer != s.layer) continue;
    if (!alive(o, t)) {
      o.playing = false;
      continue;
    }
    // Starting from the present weight, read before the fade fields change, keeps an interrupted
    // fade from jumping. The min below keeps an earlier stop, so a new fade does not prolong a
    // state already leaving.
    o.fromWeight = weightAt(o, t);
    o.toWeight = 0;
    o.fadeStart = t;
    o.fadeLength = fade;
    o.stopAt = std::min(o.stopAt, t + fade);
  }
  // A target still alive, perhaps fading out, turns back up from its present weight without
  // rewinding; resetting stopAt cancels its pending end.
  if (alive(s, t)) {
    s.fromWeight = weightAt(s, t);
    s.stopAt = AnimationState::kNever;
  } else {
    begin(s, t);
    s.fromWeight = 0;
  }
  s.toWeight = 1;
  s.fadeStart = t;
  s.fadeLength = fade;
  return true;
}

void Animation::Stop() {
  // Only clears the flags; the player leaves the awake list at the next advance, and a later Play
  // starts from the beginning.
  for (auto& s : states_) s.playing = false;
}

void Animation::Stop(const std::string& name) {
  for (auto& s : states_)
    if (s.name == name) s.playing = false;
}

bool Animation::IsPlaying(const std::string& name) const {
  const AnimationState* s = find(name);
  return s && alive(*s, now());
}

bool Animation::IsPlaying(ClipHandle h) const {
  return h && static_cast<size_t>(h.index) < states_.size() && alive(states_[static_cast<size_t>(h.index)], now());
}

bool Animation::isPlaying() const {
  double t = now();
  return std::any_of(states_.begin(), states_.end(), [&](const AnimationState& s) { return alive(s, t); });
}

float Animation::length(const std::string& name) const {
  for (ClipRef c : clips)
    if (c && c->name == name) return c->length;
  if (clip && clip->name == name) return clip->length;
  return 0;
}

std::string Animation::currentClip() const {
  double t = now();
  // Several states can be alive, across layers or during a fade. The one begun last is named, so
  // fading from a running clip into a stopped one gives the new one.
  const AnimationState* best = nullptr;
  for (auto& s : states_)
    if (alive(s, t) && (!best || s.startSeq > best->startSeq)) best = &s;
  return best ? best->name : std::string();
}

void Animation::setWrapMode(const std::string& name, WrapMode mode) {
  if (AnimationState* s = ownState(name)) s->wrapMode = mode;
}

void Animation::setSpeed(const std::string& name, float s) {
  if (AnimationState* st = ownState(name)) {
    st->speed = s;
    // Synced at once so that the old speed covers the time up to this call.
    ratesKnown_ = false;
    syncStates();
  }
}

void Animation::setLayer(const std::string& name, int32_t layer) {
  if (AnimationState* s = ownState(name)) s->layer = layer;
}

float Animation::time(const std::string& name) const {
  const AnimationState* s = find(name);
  double t = now();
  if (!s || !alive(*s, t)) return 0;
  double p = s->position(t), len = s->length();
  if (wrapOf(*s) == WrapMode::Loop) {
    if (len <= 0) return 0;
    // fmod keeps the sign of p: with length 2, position 5 gives 1, and -0.5 becomes 1.5.
    p = std::fmod(p, len);
    if (p < 0) p += len;
    return static_cast<float>(p);
  }
  // clamp is undefined when its upper bound lies below the lower one, hence the max.
  return static_cast<float>(std::clamp(p, 0.0, std::max(len, 0.0)));
}

void Animation::setTime(const std::string& name, float t) {
  AnimationState* s = ownState(name);
  if (!s) return;
  // Moves the position without starting the state. Events jumped over do not fire, but one exactly
  // at t still can.
  syncStates();
  s->anchorPos = t;
  s->anchor = now();
  s->cursor = before(t);
}

float Animation::weight(const std::string& name) const {
  const AnimationState* s = find(name);
  return s ? weightAt(*s, now()) : 0.0f;
}

void Animation::onEnable() {
  // Enlisting comes first so that Play finds a list to wake in, and the clock runs again before
  // Play takes its start time.
  enlist(*this);
  clock_.resume(engine().time());
  if (playAutomatically && clip) Play();
}

void Animation::onDisable() {
  clock_.pause(engine().time());
  delist();
}

void Animation::rebuildEventStates() {
  ensureStates();
  // -1 equals no state index, so an event naming an unknown clip never fires.
  eventState_.assign(events.size(), -1);
  for (size_t i = 0; i < events.size(); ++i)
    for (size_t si = 0; si < states_.size(); ++si)
      if (states_[si].name == events[i].clip) {
        eventState_[i] = static_cast<int32_t>(si);
        break;
      }
  eventStatesFor_ = events.size();
  eventsDirty_ = false;
}

// A state that is not playing has no time to keep or events to fire: Play
// and CrossFade start it afresh.
bool Animation::needsAdvance() const {
  return std::any_of(states_.begin(), states_.end(), [](const AnimationState& s) { return s.playing; });
}

// Moves only the play states, which are not fields; the handlers it calls
// mark what they change.
void Animation::advanceMedia(double engineNow) {
  syncStates();
  if (events.empty()) return;
  ensureStates();
  if (eventsDirty_ || eventStatesFor_ != events.size()) rebuildEventStates();
  double t = clock_.now(engineNow);
  std::vector<Firing> firings;
  for (size_t si = 0; si < states_.size(); ++si) {
    AnimationState& s = states_[si];
    if (!s.playing) continue;
    // Capped at stopAt, so a state that has faded out fires nothing beyond its end.
    double end = s.position(std::min(t, s.stopAt));
    WrapMode w = wrapOf(s);
    double len = s.length();
    if (w != WrapMode::Loop) end = std::min(end, len);
    if (s.rate <= 0 || end <= s.cursor) {
      s.cursor = std::min(s.cursor, end);  // moving back re-arms what it passes
      continue;
    }
    for (size_t ei = 0; ei < events.size(); ++ei) {
      if (eventState_[ei] != static_cast<int32_t>(si)) continue;
      double et = events[ei].time;
      // Converts a position back to the moment it was reached: anchor 10, anchorPos 0 and rate 2
      // put an event at 1 at time 10.5. The rate is above zero here, so the division holds.
      auto add = [&](double u) { firings.push_back({s.anchor + (u - s.anchorPos) / s.rate, ei, events[ei].call}); };
      if (w != WrapMode::Loop) {
        if (et > s.cursor && et <= end) add(et);
      } else if (len > 0) {
        // Loop positions are not wrapped, so k is the first pass whose event lies past the cursor.
        // With length 2, event 0.5, cursor 3 and end 5, k is 2 and the event fires at 4.5; the
        // next, 6.5, is past the end.
        double k = std::max(0.0, std::floor((s.cursor - et) / len) + 1);
        for (int n = 0; n < kMaxPassesPerFrame; ++n, k += 1) {
          double u = et + k * len;
          if (u > end) break;
          add(u);
        }
      }
    }
    s.cursor = end;
  }
  // Called last, with all cursors already moved, so that a handler's Play or setTime is not
  // overwritten.
  fire(firings);
}

void Animation::setWrapModeText(std::string name) {
  if (!parseWrapMode(name, wrapMode)) warnWrapMode("Animation", name);
}

void Animation::setWrapModeNamed(const std::string& name, const std::string& mode) {
  WrapMode m;
  if (parseWrapMode(mode, m))
    setWrapMode(name, m);
  else
    warnWrapMode("Animation", mode);
}

std::vector<std::string> Animation::eventClips() const {
  return column(events, [](const AnimationEvent& e) { return e.clip; });
}
std::vector<float> Animation::eventTimes() const {
  return column(events, [](const AnimationEvent& e) { return e.time; });
}
std::vector<Binding> Animation::eventCalls() const {
  return column(events, [](const AnimationEvent& e) { return e.call; });
}
void Animation::setEventClips(std::vector<std::string> v) {
  setColumn(events, v, [](AnimationEvent& e, std::string x) { e.clip = std::move(x); });
  eventsDirty_ = true;
}
void Animation::setEventTimes(std::vector<float> v) {
  // No dirty mark is needed: the event-to-state map depends on clip names, and a grown list is
  // noticed by its size.
  setColumn(events, v, [](AnimationEvent& e, float x) { e.time = x; });
}
void Animation::setEventCalls(std::vector<Binding> v) {
  setColumn(events, v, [](AnimationEvent& e, Binding x) { e.call = std::move(x); });
}

void Animation::reflect(TypeBuilder<Animation>& b) {
  DW_FIELD(b, Animation, clips);
  DW_FIELD(b, Animation, clip);
  DW_FIELD(b, Animation, playAutomatically);
  DW_FIELD(b, Animation, speed);
  b.property("wrapMode", &Animation::wrapModeText, &Animation::setWrapModeText).shownFrom(&Animation::wrapMode);
  // The three event properties are columns of one list, joined by position: entry i of each
  // describes event i.
  b.property("eventClips", &Animation::eventClips, &Animation::setEventClips)
      .columnBytes(&Animation::events, &AnimationEvent::clip);
  b.property("eventTimes", &Animation::eventTimes, &Animation::setEventTimes)
      .columnBytes(&Animation::events, &AnimationEvent::time);
  b.property("eventCalls", &Animation::eventCalls, &Animation::setEventCalls)
      .columnBytes(&Animation::events, &AnimationEvent::call);
  b.op("Play", &Animation::playNamed);
  b.op("PlayDefault", &Animation::playDefault);
  b.op("CrossFade", &Animation::crossFadeNamed);
  b.op("Stop", &Animation::stopAll);
  b.op("StopClip", &Animation::stopNamed);
  b.op("IsPlaying", &Animation::isPlayingNamed);
  b.op("isPlaying", &Animation::isPlayingAny);
  b.op("length", &Animation::lengthNamed);
  b.op("currentClip", &Animation::currentClipName);
  b.op("setWrapMode", &Animation::setWrapModeNamed);
  b.op("setSpeed", &Animation::setSpeed);
  b.op("setLayer", &Animation::setLayer);
  b.op("time", &Animation::timeNamed);
  b.op("setTime", &Animation::setTime);
}
DW_REGISTER(Animation);

// ---- Animator -----------------------------------------------------------------

namespace {

struct ParamNames {
  std::vector<std::string> names;
  std::map<std::string, int, std::less<>> ids;
};
// One table for the whole process: ids are dense from 0, are not removed, and mean the same name
// in each Animator.
ParamNames& paramNames() {
  static ParamNames t;
  return t;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

int Animator::paramId(std::string_view name) {
  auto& t = paramNames();
  if (auto it = t.ids.find(name); it != t.ids.end()) return it->second;
  int id = static_cast<int>(t.names.size());
  t.names.emplace_back(name);
  t.ids.emplace(std::string(name), id);
  return id;
}

int Animator::knownId(std::string_view name) {
  // Does not add the name, so asking for an unknown one leaves the table as it was. Setters ignore
  // the -1, and getters find no parameter and return false or 0.
  auto& t = paramNames();
  auto it = t.ids.find(name);
  return it == t.ids.end() ? -1 : it->second;
}

const Animator::Param* Animator::param(int id) const {
  for (auto& p : params_)
    if (p.id == id) return &p;
  return nullptr;
}

Animator::Param& Animator::param(int id, ParamKind kind) {
  for (auto& p : params_)
    if (p.id == id) {
      p.kind = kind;
      return p;
    }
  params_.push_back({id, kind, 0});
  return params_.back();
}

void Animator::setBool(int id, bool v) {
  if (id < 0) return;
  Param& p = param(id, ParamKind::Bool);
  bool old = p.value != 0;
  p.value = v ? 1 : 0;
  // A new parameter starts as 0, so a first setBool with false is no change and sets off no rule.
  if (old != v) changed(id, v, false);
}

bool Animator::getBool(int id) const {
  const Param* p = param(id);
  return p && p->value != 0;
}

void Animator::setInteger(int id, int32_t v) {
  if (id >= 0) param(id, ParamKind::Int).value = v;
}

int32_t Animator::getInteger(int id) const {
  const Param* p = param(id);
  return p ? static_cast<int32_t>(p->value) : 0;
}

void Animator::setFloat(int id, float v) {
  if (id >= 0) param(id, ParamKind::Float).value = v;
}

float Animator::getFloat(int id) const {
  const Param* p = param(id);
  return p ? static_cast<float>(p->value) : 0.0f;
}

void Animator::setTrigger(int id) {
  if (id < 0) return;
  // Stays 1 until a rule consumes it or resetTrigger clears it.
  param(id, ParamKind::Trigger).value = 1;
  changed(id, true, true);
}

void Animator::resetTrigger(int id) {
  if (id >= 0) param(id, ParamKind::Trigger).value = 0;
}

void Animator::changed(int id, bool value, bool trigger) {
  for (const Rule& r : rules_) {
    // The first rule that fits ends the search, even if its state is already current, so list
    // order is priority. Rules written with ! never fit a trigger, which arrives as true.
    if (r.param != id || r.when != value) continue;
    if (trigger) {
      param(id, ParamKind::Trigger).value = 0;
      enter(r.state, 0);  // a trigger re-enters the state it names
    } else if (r.state != state_) {
      enter(r.state, 0);
    }
    return;
  }
}

double Animator::now() const { return clock_.now(engine().time()); }

void Animator::sync() {
  double t = now();
  if (rate_ == speed) return;
  // Closes the stretch run at the old rate before taking the new one, as syncStates() does for
  // clips.
  anchorPos_ += (t - anchor_) * rate_;
  anchor_ = t;
  rate_ = speed;
}

void Animator::enter(const std::string& state, double offset) {
  wake();
  state_ = state;
  anchor_ = now();
  anchorPos_ = offset;
  rate_ = speed;
  cursor_ = before(offset);
  eventsDirty_ = true;
}

void Animator::play(const std::string& state) {
  // Asking for the current state does not restart it, unlike a trigger.
  if (state != state_) enter(state, 0);
}

void Animator::crossFade(const std::string& state, float, int32_t, float offset) {
  // The unnamed arguments play no part: the state changes at once. A negative offset leaves the
  // state alone if it is already current and otherwise starts it at 0; an offset of 0 or more
  // restarts even the current state.
  if (offset < 0 && state == state_) return;
  enter(state, std::max(offset, 0.0f));
}

float Animator::stateTime() const {
  if (state_.empty()) return 0;
  // Neither wrapped nor clamped: the value keeps growing for as long as the state stays.
  return static_cast<float>(anchorPos_ + (now() - anchor_) * rate_);
}

void Animator::awake() {
  if (state_.empty() && !defaultState.empty()) enter(defaultState, 0);
}

void Animator::onEnable() {
  enlist(*this);
  clock_.resume(engine().time());
}

void Animator::onDisable() {
  clock_.pause(engine().time());
  delist();
}

void Animator::rebuildStateEvents() {
  stateEvents_.clear();
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].clip == state_) stateEvents_.push_back(static_cast<int32_t>(i));
  eventsFor_ = events.size();
  eventsDirty_ = false;
}

void Animator::advanceMedia(double) {
  markChanged();
  sync();
  if (events.empty() || state_.empty()) return;
  if (eventsDirty_ || eventsFor_ != events.size()) rebuildStateEvents();
  double end = anchorPos_ + (now() - anchor_) * rate_;
  // No clip length is used here, so events do not repeat by looping. Running backwards fires
  // nothing but lowers the cursor, which re-arms the events passed.
  if (rate_ <= 0 || end <= cursor_) {
    cursor_ = std::min(cursor_, end);
    return;
  }
  std::vector<Firing> firings;
  for (int32_t i : stateEvents_) {
    auto idx = static_cast<size_t>(i);
    double et = events[idx].time;
    if (et > cursor_ && et <= end) firings.push_back({anchor_ + (et - anchorPos_) / rate_, idx, events[idx].call});
  }
  // Set before the handlers run, because one that enters another state sets a cursor of its own.
  cursor_ = end;
  fire(firings);
}

void Animator::setTransitionsText(std::vector<std::string> rules) {
  transitions_ = std::move(rules);
  rules_.clear();
  for (const std::string& text : transitions_) {
    std::string_view s = text;
    // The first arrow splits the text: "!Run -> Idle" becomes flag Run, when false, state Idle.
    size_t arrow = s.find("->");
    std::string_view flag = arrow == std::string_view::npos ? std::string_view() : trimmed(s.substr(0, arrow));
    std::string_view target = arrow == std::string_view::npos ? std::string_view() : trimmed(s.substr(arrow + 2));
    bool when = true;
    if (!flag.empty() && flag.front() == '!') {
      when = false;
      flag = trimmed(flag.substr(1));
    }
    if (flag.empty() || target.empty()) {
      if (Engine* e = Engine::currentOrNull())
        e->log(LogLevel::Warning, "Animator: transition '" + text + "' is not \"FLAG -> STATE\"; ignored");
      continue;
    }
    rules_.push_back({paramId(flag), when, std::string(target)});
  }
}

std::vector<std::string> Animator::eventClips() const {
  return column(events, [](const AnimationEvent& e) { return e.clip; });
}
std::vector<float> Animator::eventTimes() const {
  return column(events, [](const AnimationEvent& e) { return e.time; });
}
std::vector<Binding> Animator::eventCalls() const {
  return column(events, [](const AnimationEvent& e) { return e.call; });
}
void Animator::setEventClips(std::vector<std::string> v) {
  setColumn(events, v, [](AnimationEvent& e, std::string x) { e.clip = std::move(x); });
  eventsDirty_ = true;
}
void Animator::setEventTimes(std::vector<float> v) {
  setColumn(events, v, [](AnimationEvent& e, float x) { e.time = x; });
}
void Animator::setEventCalls(std::vector<Binding> v) {
  setColumn(events, v, [](AnimationEvent& e, Binding x) { e.call = std::move(x); });
}

void Animator::reflect(TypeBuilder<Animator>& b) {
  DW_FIELD(b, Animator, speed);
  DW_FIELD(b, Animator, defaultState);
  b.property("transitions", &Animator::transitionsText, &Animator::setTransitionsText);
  b.property("eventClips", &Animator::eventClips, &Animator::setEventClips)
      .columnBytes(&Animator::events, &AnimationEvent::clip);
  b.property("eventTimes", &Animator::eventTimes, &Animator::setEventTimes)
      .columnBytes(&Animator::events, &AnimationEvent::time);
  b.property("eventCalls", &Animator::eventCalls, &Animator::setEventCalls)
      .columnBytes(&Animator::events, &AnimationEvent::call);
  b.op("setBool", &Animator::setBoolNamed);
  b.op("getBool", &Animator::getBoolNamed);
  b.op("setInteger", &Animator::setIntegerNamed);
  b.op("getInteger", &Animator::getIntegerNamed);
  b.op("setFloat", &Animator::setFloatNamed);
  b.op("getFloat", &Animator::getFloatNamed);
  b.op("setTrigger", &Animator::setTriggerNamed);
  b.op("resetTrigger", &Animator::resetTriggerNamed);
  b.op("play", &Animator::play);
  b.op("crossFade", &Animator::crossFadeNamed);
  b.op("currentState", &Animator::currentStateName);
  b.op("stateTime", &Animator::stateTimeNow);
}
DW_REGISTER(Animator);

}  // namespace dw

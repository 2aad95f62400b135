/*
 * Plays a scene headless, with or without a script, and turns the outcome into an exit code.
 * run_command gathers script, content, save and output files; run_script checks the script against
 * the content and wires up an Engine; Executor then carries out the commands in order. Frames run
 * in Executor::tick, which also writes hashes, pictures and dumps. A step that cannot go on throws
 * Failure, which Executor::run turns into a message, a last trace event and the code. Trace events
 * reach both the recorder behind `event` checks and the filtered output.
 */
#include "app/runner.h"

#include "app/chrome_trace.h"
#include "app/limits.h"
#include "app/recorder.h"
#include "app/snap.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "controls/rotate_camera.h"
#include "enemies/ai.h"
#include "enemies/character_damage.h"
#include "platform/animation.h"
#include "platform/content.h"
#include "platform/input.h"
#include "platform/kit/combatant_registry.h"
#include "platform/kit/touch_stick.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/suggest.h"
#include "platform/state_hash.h"

namespace dw::runner {

// The result starts with a space, so callers append it straight to their message; without a close
// name it is empty and the message stays as it was.
std::string did_you_mean(std::string_view word, const std::vector<std::string>& candidates) {
  std::vector<std::string_view> views(candidates.begin(), candidates.end());
  std::string_view best = closestName(word, views);
  return best.empty() ? std::string() : " (did you mean '" + std::string(best) + "'?)";
}

namespace {

std::vector<std::string> typeNames() {
  std::vector<std::string> out;
  for (const TypeInfo* t : TypeRegistry::instance().all()) out.push_back(t->name);
  return out;
}

std::vector<std::string> fieldNames(const TypeInfo& t) {
  // "enabled" is not in the field table, but `set` and `expect` accept it, so it belongs among the
  // suggestions.
  std::vector<std::string> out{"enabled"};
  for (const FieldInfo* f : t.allFields()) out.push_back(f->name);
  return out;
}

std::vector<std::string> opNames(const TypeInfo& t) {
  std::vector<std::string> out;
  // Walks up the base types, so inherited operations are suggested as well.
  for (const TypeInfo* b = &t; b; b = b->baseType())
    for (const OpInfo& op : b->ops) out.push_back(op.name);
  return out;
}

std::string noType(const std::string& name) {
  return "no component type '" + name + "'" + did_you_mean(name, typeNames());
}

// Sends every event to the recorder of `event` checks, and to the output the
// ones `--only`/`--except` let through, counting them.
class TeeSink : public TraceSink {
 public:
  TeeSink(TraceSink& out, RecordingTraceSink& rec, const RunOptions& opts) : out_(out), rec_(rec), opts_(opts) {}
  void emit(const TraceEvent& e) override {
    // Recorded before the filter is applied: `event` checks must see kinds that `--only` or
    // `--except` keep out of the output.
    rec_.emit(e);
    auto listed = [&](const std::vector<std::string>& kinds) {
      return std::find(kinds.begin(), kinds.end(), e.kind) != kinds.end();
    };
    // An empty `only` lets each kind through. A kind named in both lists is dropped, because
    // `except` is tested on its own.
    if ((!opts_.only.empty() && !listed(opts_.only)) || listed(opts_.except)) return;
    out_.emit(e);
    printed++;
  }
  // Events passed on to the output, not those filtered out; run_script copies it into the stats
  // for the summary line.
  size_t printed = 0;

 private:
  TraceSink& out_;
  RecordingTraceSink& rec_;
  const RunOptions& opts_;
};

// A failed step of the script: exit code and message.
struct Failure {
  int code;
  std::string message;
};

// The event checks of a script: all the recorder has to answer.
std::vector<RecordingTraceSink::Watch> eventWatches(const Script* script) {
  std::vector<RecordingTraceSink::Watch> out;
  if (!script) return out;
  for (const Command& c : script->commands) {
    // Checks sit in two kinds of command, directly in `expect` and inside the argument of `until`;
    // for other kinds there is nothing to watch.
    const Check* check = c.kind == CommandKind::Expect ? &c.as<Check>()
                         : c.kind == CommandKind::Until ? &c.as<UntilArg>().check
                                                        : nullptr;
    if (check && (check->kind == CheckKind::Event || check->kind == CheckKind::NoEvent))
      out.push_back({check->name, check->match});
  }
  return out;
}

// The root "(prefabs)" is kept out of name lookups, suggestions and counts. The parent test
// matters: a child object of that name deeper in a scene is an ordinary object.
bool isHiddenRoot(const SceneObject& o) { return o.parentPtr() == nullptr && o.name() == "(prefabs)"; }

// Nine significant digits are enough to tell two floats apart in a message: 0.1f shows as
// 0.100000001.
std::string fmtNumber(double v) {
  std::ostringstream s;
  s.precision(9);
  s << v;
  return s.str();
}

// Plays one script, or a plain run without one, on an engine that the caller has set up. It keeps
// references, so the engine, content, prefs, recorder and script must outlive it. Tracking,
// tapping, the next picture time and the kept lookups carry over from one command to the next, so
// an Executor is meant for a single run.
class Executor {
 public:
  Executor(Engine& engine, Content& content, PrefStore& prefs, RecordingTraceSink& rec, const Script* script,
           std::ostream& err)
      : engine_(engine), content_(content), prefs_(prefs), rec_(rec), script_(script), err_(err) {}

  int run(const RunOptions& opts);

 private:
  // ---- resolution
  SceneObject* target(const Target& t, std::string& why) const;
  // The lookups here return null, or an empty value, and put the reason into `why`; it is left for
  // the caller to decide whether that ends the run.
  Component* singleComponent(const std::string& type, std::string& why) const;
  Component* componentOn(SceneObject& obj, const std::string& type, std::string& why) const;
  std::optional<Value> toValue(const Literal& lit, const TypeDesc& d, std::string& why) const;

  // ---- the player's hands on the look pad (face, track)
  struct View {
    SceneObject* origin = nullptr;  // what the pad turns: the look pivot or the wolf
    float degreesPerUnit = 0;       // turn per second for a pad axis of 1
    bool pitch = false;             // the pad also turns it up and down
  };
  std::optional<View> view() const;
  TouchStickInput* lookPad() const;
  SceneObject* aimObject(const Aim& aim, const View& v);
  // Drags the pad towards the aim for the next frame; true once lined up (the
  // finger is then lifted). `why` says what is missing when nothing can turn.
  bool steer(const Aim& aim, std::string& why);
  // Recorder::lift writes its line and lifts the pad itself, so one of the two ways is taken, not
  // both.
  void lift(TouchStickInput& pad) {
    if (recorder_)
      recorder_->lift(pad.object());
    else
      pad.lift();
  }
  void advance();  // one frame, the tracking finger first
  void tick();     // one frame, then the state hashes and dumps it asks for
  void writeSnap(const std::filesystem::path& file);

  // ---- commands
  void execute(const Command& c);
  void frames(int64_t n);
  void waitSeconds(double s);
  bool evaluate(const Check& c, std::string& expected, std::string& actual);
  [[noreturn]] void fail(const Command& c, int code, const std::string& message) const;
  std::string location(const Command& c) const {
    return (script_ ? script_->filename : std::string("-")) + ":" + std::to_string(c.line);
  }
  // Frame, game time and unscaled time, for run-time messages.
  std::string when() const {
    return "frame " + std::to_string(engine_.frameCount()) + ", game " + fmtFixed(engine_.time()) + " s, unscaled " +
           fmtFixed(engine_.unscaledTime()) + " s";
  }
  static std::string fmtFixed(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
  }

  Engine& engine_;
  Content& content_;
  PrefStore& prefs_;
  RecordingTraceSink& rec_;
  const Script* script_;
  std::ostream& err_;
  bool unresolved_ = false;  // the last check failed because a target or component does not exist
  // Set at the start of run(), whose argument must stay alive until the run is over.
  const RunOptions* opts_ = nullptr;
  // Filled when the run is to be recorded. Input made by steer() and advance() then goes through
  // it, while script commands are written as lines by execute().
  std::optional<Recorder> recorder_;
  bool recordFrames_ = true;  // off while a recorded `load` runs its own frame
  // Unscaled time at which the next picture is due. It starts at 0, so the first frame that runs
  // gets one.
  double nextSnap_ = 0;
  // The aim that advance() steers towards before each frame; empty while nothing is tracked.
  std::optional<Aim> tracking_;
  struct Tapping {
    std::string name;
    // `next` is the unscaled time of the next tap, moved on by `every` after a tap.
    double every = 0, next = 0;  // unscaled seconds
  };
  std::optional<Tapping> tapping_;
  // The single component found for a type name, kept while it lives: checks
  // polled every frame name the scene's handlers, which live as long as it.
  mutable std::map<std::string, ComponentId, std::less<>> singles_;
  Ref<CombatantRegistry> registry_;
  std::optional<StateHashCache> hashes_;  // made at the first hash
  // The 16 characters are there from the start so that tick() can overwrite them in place; "state"
  // must stay the first field, as tick() reaches it by index.
  TraceEvent hashEvent_ = traceEvent("hash").with("state", std::string(16, '0'));  // refilled each time
};

// ---- resolution -----------------------------------------------------------------

Component* Executor::componentOn(SceneObject& obj, const std::string& type, std::string& why) const {
  const TypeInfo* t = TypeRegistry::instance().find(type);
  if (!t) {
    why = noType(type);
    return nullptr;
  }
  Component* c = obj.findComponent(*t);
  if (!c) {
    // The suggestions come from the components this object has, not from the whole type table, as
    // the type itself is known here.
    std::vector<std::string> has;
    for (auto& comp : obj.components()) has.push_back(comp->type().name);
    why = obj.path() + " has no " + type + did_you_mean(type, has);
  }
  return c;
}

Component* Executor::singleComponent(const std::string& type, std::string& why) const {
  // An id that no longer resolves means the component is gone, for instance after a scene change;
  // it is dropped and the scene searched afresh. While the kept one lives there is no new search,
  // so a second component of the type that appears later is not noticed.
  if (auto kept = singles_.find(type); kept != singles_.end()) {
    if (Component* c = engine_.resolve(kept->second)) return c;
    singles_.erase(kept);
  }
  const TypeInfo* t = TypeRegistry::instance().find(type);
  if (!t) {
    why = noType(type);
    return nullptr;
  }
  Component* found = nullptr;
  int count = 0;
  // Walks the whole scene, inactive objects included, and counts derived types too. The order of
  // the walk does not matter, since the result is used when there is exactly one match.
  std::vector<SceneObject*> stack;
  for (SceneObject* r : engine_.roots())
    if (!isHiddenRoot(*r)) stack.push_back(r);
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    for (auto& c : o->components())
      if (c->type().isA(*t)) {
        if (!found) found = c.get();
        count++;
      }
    for (SceneObject* ch : o->children()) stack.push_back(ch);
  }
  if (count == 0) why = "the scene has no " + type;
  if (count > 1) why = "the scene has " + std::to_string(count) + " components " + type + "; name the object";
  if (count != 1) return nullptr;
  // Kept after a unique match and not otherwise, so a type that was missing or ambiguous is
  // searched for again at the next call.
  singles_.emplace(type, found->id());
  return found;
}

// Works in two stages: the root of the target picks a first object (a root by name, the object of
// a unique component, or what a field refers to), then the steps go down through children by index
// or name. Null comes back with `why` set by the stage that failed.
SceneObject* Executor::target(const Target& t, std::string& why) const {
  SceneObject* cur = nullptr;
  switch (t.root) {
    case Target::Root::Path:
      // Where several roots share the name, the first one in the engine's order is taken.
      for (SceneObject* r : engine_.roots())
        if (r->name() == t.name && !isHiddenRoot(*r)) {
          cur = r;
          break;
        }
      if (!cur) {
        std::vector<std::string> names;
        for (SceneObject* r : engine_.roots())
          if (!isHiddenRoot(*r)) names.push_back(r->name());
        why = "no object " + t.name + " at the root of scene " + engine_.sceneName() + did_you_mean(t.name, names);
      }
      break;
    case Target::Root::Component:
      if (Component* c = singleComponent(t.type, why)) cur = &c->object();
      break;
    case Target::Root::Field: {
      Component* c = singleComponent(t.type, why);
      if (!c) return nullptr;
      const FieldInfo* f = c->type().field(t.field);
      if (!f) {
        why = t.type + " has no field " + t.field + did_you_mean(t.field, fieldNames(c->type()));
        return nullptr;
      }
      Value v = f->get(*c);
      if (t.index) {
        auto* list = std::get_if<ValueList>(&v);
        if (!list) {
          why = t.type + "." + t.field + " is not a list";
          return nullptr;
        }
        if (*t.index < 0 || static_cast<size_t>(*t.index) >= list->size()) {
          why = t.type + "." + t.field + " has " + std::to_string(list->size()) + " entries, no [" +
                std::to_string(*t.index) + "]";
          return nullptr;
        }
        // The entry is copied out before it is assigned. `list` points into `v`, so assigning the
        // element directly would read it while the list that holds it is being replaced.
        Value e = (*list)[static_cast<size_t>(*t.index)];
        v = e;
      }
      // The field may refer to an object or to a component; for a component its object is meant.
      // Other kinds of value leave `cur` null and end in the message below.
      if (auto* o = std::get_if<ObjectId>(&v)) cur = engine_.resolve(*o);
      if (auto* cc = std::get_if<ComponentId>(&v))
        if (Component* comp = engine_.resolve(*cc)) cur = &comp->object();
      if (!cur) why = t.text + " references no object";
      break;
    }
  }
  for (const TargetStep& s : t.steps) {
    // Reached with null when the root was not found; `why` already says so and must not be
    // overwritten.
    if (!cur) return nullptr;
    SceneObject* next = nullptr;
    if (s.kind == TargetStep::Kind::Index) {
      // Child indexes count from 0. The range is tested before the cast, since a negative index
      // would become a huge one.
      if (s.index >= 0 && s.index < cur->childCount()) next = cur->children()[static_cast<size_t>(s.index)];
      if (!next) why = cur->path() + " has no child #" + std::to_string(s.index);
    } else {
      for (SceneObject* ch : cur->children())
        if (ch->name() == s.name) {
          next = ch;
          break;
        }
      if (!next) {
        std::vector<std::string> names;
        for (SceneObject* ch : cur->children()) names.push_back(ch->name());
        why = cur->path() + " has no child " + s.name + did_you_mean(s.name, names);
      }
    }
    cur = next;
  }
  return cur;
}

// Converts by the type the field or parameter wants, not by how the literal looks. Quotes mark
// text: a quoted "true" is no bool and a quoted "5" no number, though both are fine for a string.
std::optional<Value> Executor::toValue(const Literal& lit, const TypeDesc& d, std::string& why) const {
  auto expected = [&](const char* what) {
    why = "expected " + std::string(what) + ", got '" + lit.text + "'";
    return std::nullopt;
  };
  switch (d.kind) {
    case Kind::Bool:
      if (lit.kind == Literal::Kind::Bool && !lit.quoted) return Value(lit.boolean);
      return expected("true or false");
    case Kind::Int:
      // The range is tested on the wide integer before the cast: 3000000000 is above 2147483647
      // and is refused instead of wrapping round.
      if (lit.kind == Literal::Kind::Int && !lit.quoted && lit.integer >= INT32_MIN && lit.integer <= INT32_MAX)
        return Value(static_cast<int32_t>(lit.integer));
      return expected("a 32-bit integer");
    case Kind::Float:
      if (lit.is_number() && !lit.quoted) return Value(static_cast<float>(lit.number));
      return expected("a number");
    case Kind::String:
      // A string takes the literal's text whatever its kind, so an unquoted 5 arrives as "5".
      return Value(lit.text);
    case Kind::Vec3:
      if (lit.kind == Literal::Kind::Vector && lit.vector.size() == 3)
        return Value(Vec3(static_cast<float>(lit.vector[0]), static_cast<float>(lit.vector[1]),
                          static_cast<float>(lit.vector[2])));
      return expected("a vector (x,y,z)");
    case Kind::Color:
      if (lit.kind == Literal::Kind::Vector) {
        auto& v = lit.vector;
        // Alpha is 1 when three parts are given: (1,0,0) is an opaque red.
        return Value(Color{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                           v.size() > 3 ? static_cast<float>(v[3]) : 1.0f});
      }
      return expected("a colour (r,g,b) or (r,g,b,a)");
    case Kind::Object:
    case Kind::Component: {
      // An unquoted none clears a reference: it gives an empty id of the kind the field holds.
      // Quoted, it is not the empty reference and goes on to the target test.
      if (lit.kind == Literal::Kind::None && !lit.quoted) {
        if (d.kind == Kind::Object) return Value(ObjectId{});
        return Value(ComponentId{});
      }
      if (!lit.target) return expected("a target or none");
      SceneObject* o = target(*lit.target, why);
      if (!o) return std::nullopt;
      if (d.kind == Kind::Object) return Value(o->id());
      // A component reference is written as a target too: the object is found first, then its
      // component of the type the field wants.
      const TypeInfo* t = d.compType();
      Component* c = t ? o->findComponent(*t) : nullptr;
      if (!c) {
        why = o->path() + " has no " + (t ? t->name : std::string("component"));
        return std::nullopt;
      }
      return Value(c->id());
    }
    case Kind::Clip: {
      if (lit.kind == Literal::Kind::None && !lit.quoted) return Value(ClipRef{});
      ClipRef clip = engine_.clip(lit.text);
      if (!clip) {
        why = "no clip '" + lit.text + "' in the clip table";
        return std::nullopt;
      }
      return Value(clip);
    }
    default:
      why = std::string("values of kind ") + kindName(d.kind) + " cannot be written from a script";
      return std::nullopt;
  }
}

// ---- comparing ------------------------------------------------------------------

template <class T>
bool compareOrdered(const T& a, Op op, const T& b) {
  // Built from < and == alone, so T needs no other operators. It compares strings here, which
  // order by their bytes.
  switch (op) {
    case Op::Eq: return a == b;
    case Op::Ne: return !(a == b);
    case Op::Lt: return a < b;
    case Op::Le: return a < b || a == b;
    case Op::Gt: return b < a;
    case Op::Ge: return b < a || a == b;
  }
  return false;
}

bool compareNumber(double a, Op op, double b) {
  // Near-equal numbers count as equal for each operator, so that exactly one of <, == and > holds
  // for two ordinary numbers. Where approx_equal accepts a field of 0.1f against 0.1, `>` is false
  // and `>=` true, although the float is slightly larger.
  bool eq = approx_equal(a, b);
  switch (op) {
    case Op::Eq: return eq;
    case Op::Ne: return !eq;
    case Op::Lt: return a < b && !eq;
    case Op::Le: return a < b || eq;
    case Op::Gt: return a > b && !eq;
    case Op::Ge: return a > b || eq;
  }
  return false;
}

std::string showLiteral(const Literal& l) { return l.quoted ? "\"" + l.text + "\"" : l.text; }

// ---- commands -------------------------------------------------------------------

void Executor::fail(const Command& c, int code, const std::string& message) const {
  // The first line of the message carries the line and the moment.
  std::string first = message, rest;
  // The text is cut at its first line break, so that the place and the moment stand beside the
  // headline and the details follow. "expect failed" gets the frame and times, then come the
  // expected and actual lines. run() relies on this shape when it puts the first line into the
  // trace.
  if (auto nl = message.find('\n'); nl != std::string::npos) {
    first = message.substr(0, nl);
    rest = message.substr(nl);
  }
  throw Failure{code, location(c) + ": " + first + " (" + when() + ")" + rest + "\n  " + c.source};
}

void Executor::frames(int64_t n) {
  // Goes through advance(), so tracking and repeated taps go on during `frames` and `wait`.
  for (int64_t i = 0; i < n; ++i) advance();
}

void Executor::waitSeconds(double s) {
  // Frame times add up with rounding errors. Without the 1e-9 a sum such as 0.999999999999 would
  // miss a wait of 1 s and cost an extra frame. A wait of 0 runs none.
  double until = engine_.unscaledTime() + s;
  while (engine_.unscaledTime() < until - 1e-9) advance();
}

// ---- face and track ---------------------------------------------------------------
//
// A finger on the look pad: each frame the pad is dragged by as much as turns
// the view a fifth of the remaining angle per physics step, at most a fast
// swipe, and lifted once the view points at the aim within half a degree.
// The look components do the turning, at their own speeds, exactly as for a
// player's drag; nothing is moved or rotated directly.

namespace {
constexpr float kLinedUpDegrees = 0.5f;
constexpr float kMaxSwipe = 240;       // pad axis: about 600 degrees a second at the default sensitivity
constexpr float kStepsToLineUp = 5;    // physics steps over which one drag closes the gap

float wrapDegrees(float a) {
  // Brings an angle into -180 up to but not including 180, so that the short way round is taken.
  // From yaw 170 to -170 the difference is -340: plus 180 is -160, the negative remainder becomes
  // 200, and minus 180 leaves 20.
  a = std::fmod(a + 180.0f, 360.0f);
  if (a < 0) a += 360.0f;
  return a - 180.0f;
}
// Yaw is 0 along +z and grows towards +x; pitch below is positive upwards. 57.29578 turns radians
// into degrees.
float yawOf(Vec3 d) { return std::atan2(d.x, d.z) * 57.29578f; }
float pitchOf(Vec3 d) { return std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * 57.29578f; }
}  // namespace

// The first active object, in scene order, for which `hit` returns a value;
// inactive subtrees are skipped whole.
template <class F>
auto firstActive(const Engine& engine, F hit) -> decltype(hit(std::declval<SceneObject&>())) {
  // Pushed in reverse, here and for the children below, because the stack hands out the last one
  // first. The visit is then parent before child, in scene order.
  std::vector<SceneObject*> stack(engine.roots().rbegin(), engine.roots().rend());
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    if (!o->activeInHierarchy()) continue;
    if (auto found = hit(*o)) return found;
    for (auto it = o->children().rbegin(); it != o->children().rend(); ++it) stack.push_back(*it);
  }
  // The empty result of the callback's type: null for a pointer, nullopt for an optional.
  return {};
}

std::optional<Executor::View> Executor::view() const {
  // The wolf's turning is looked for first in the whole scene, so it wins over an ordinary look
  // component wherever the two stand. In both cases the component must be enabled and its origin
  // object active.
  if (auto v = firstActive(engine_, [](SceneObject& o) -> std::optional<View> {
        if (auto* wolf = o.component<RotateCamera_Wolf>(); wolf && wolf->enabled())
          if (SceneObject* t = wolf->OriginTransform.get(); t && t->activeInHierarchy())
            return View{t, wolf->RotationSpeed, false};
        return std::nullopt;
      }))
    return v;
  return firstActive(engine_, [](SceneObject& o) -> std::optional<View> {
    if (auto* look = o.component<RotateCamera>(); look && look->enabled())
      if (SceneObject* t = look->OriginTransform.get(); t && t->activeInHierarchy())
        return View{t, (look->sniperZoomed ? 1.8f : 2.5f) * look->touchSensitivity / 4, true};
    return std::nullopt;
  });
}

TouchStickInput* Executor::lookPad() const {
  return firstActive(engine_, [](SceneObject& o) -> TouchStickInput* {
    // The pad is known by the axis it drives; an on-screen stick bound to another axis is passed
    // over.
    if (auto* pad = o.component<TouchStickInput>(); pad && pad->enabled() && pad->horizontalAxis == "Horizontal_Touch")
      return pad;
    return nullptr;
  });
}

// Gives the named target, or for a hostile aim the nearest live enemy to the view's origin. The
// choice is made anew at each call, so a hostile aim moves on to another enemy when the first dies
// or a nearer one comes up.
SceneObject* Executor::aimObject(const Aim& aim, const View& v) {
  if (!aim.hostile) {
    // The detailed reason is dropped, as steer() words its own message from the aim's text.
    std::string why;
    return target(aim.target, why);
  }
  if (!registry_) {
    for (SceneObject* o : engine_.allObjects())
      if (auto* r = o->component<CombatantRegistry>()) {
        registry_ = Ref<CombatantRegistry>(r);
        break;
      }
    if (!registry_) return nullptr;
  }
  SceneObject* best = nullptr;
  float bestDist = 0;
  for (const Ref<AI>& ref : registry_->Npcs) {
    AI* ai = ref.get();
    // A candidate must still exist, be enabled and active, and have faction number 2.
    if (!ai || !ai->enabled() || ai->factionNum != 2 || !ai->object().activeInHierarchy()) continue;
    // A character without a CharacterDamage component counts as alive; one that has it must have
    // hit points above 0.
    if (auto* damage = ai->object().component<CharacterDamage>(); damage && damage->hitPoints <= 0) continue;
    float d = (ai->object().position() - v.origin->position()).length();
    if (!best || d < bestDist) best = &ai->object(), bestDist = d;
  }
  return best;
}

// There are three outcomes: true when lined up, false with `why` filled when it cannot turn, and
// false with `why` untouched when the pad was dragged and a frame is needed to see the effect. As
// `why` is not cleared here, a caller that tests it must pass it empty.
bool Executor::steer(const Aim& aim, std::string& why) {
  TouchStickInput* pad = lookPad();
  std::optional<View> v = view();
  if (!pad || !v) {
    why = !pad ? "no look pad on the screen" : "nothing to turn (no active look or wolf turning)";
    return false;
  }
  SceneObject* t = aimObject(aim, *v);
  if (!t) {
    why = aim.hostile ? "no live hostile character" : "no object " + aim.text;
    // The finger leaves the pad when the aim is gone; otherwise the last drag would go on turning
    // the view.
    lift(*pad);
    return false;
  }
  Vec3 point = t->position();
  // With an enabled collider the middle of its bounds is aimed at, since an object's position need
  // not be the middle of its body.
  if (auto* col = t->component<Collider>(); col && col->enabled()) point = col->bounds().center();
  Vec3 to = point - v->origin->position();
  Vec3 fwd = v->origin->forward();
  float yawErr = wrapDegrees(yawOf(to) - yawOf(fwd));
  // Pitch needs no wrapping: both angles lie between -90 and 90. A view that does not pitch gets
  // an error of 0, or it could not line up with a higher or lower aim.
  float pitchErr = v->pitch ? pitchOf(to) - pitchOf(fwd) : 0;
  if (std::abs(yawErr) <= kLinedUpDegrees && std::abs(pitchErr) <= kLinedUpDegrees) {
    lift(*pad);
    return true;
  }
  // Degrees that one pad unit turns over kStepsToLineUp physics steps. At 2.5 degrees a second per
  // unit and steps of 0.02 s that is 0.25: an error of 30 degrees asks for a drag of 120, one of
  // 90 for 360, which is cut to 240.
  const float perUnit = v->degreesPerUnit * static_cast<float>(engine_.fixedDeltaTime()) * kStepsToLineUp;
  // Tested before the division in `swipe`; with a speed of 0 no drag would bring the view round.
  if (perUnit <= 0) {
    why = "the view does not turn (look speed 0)";
    return false;
  }
  auto swipe = [&](float err) { return std::clamp(err / perUnit, -kMaxSwipe, kMaxSwipe); };
  if (recorder_)
    recorder_->drag(pad->object(), swipe(yawErr), swipe(pitchErr));
  else
    pad->drag(swipe(yawErr), swipe(pitchErr));
  return false;
}

void Executor::advance() {
  if (tracking_) {
    // The reason is dropped on purpose: a tracked aim that is missing for a while is no failure,
    // and steer() tries again before the next frame.
    std::string why;
    steer(*tracking_, why);
  }
  // At most one tap a frame. `next` grows by `every` instead of being set from the current time,
  // so late frames do not stretch the rhythm: with 0.25 the taps fall due at 0, 0.25, 0.5 after
  // the start, whatever the frame length.
  if (tapping_ && engine_.unscaledTime() >= tapping_->next - 1e-9) {
    if (recorder_)
      recorder_->tap(tapping_->name);
    else
      engine_.input().tap(tapping_->name);
    tapping_->next += tapping_->every;
  }
  tick();
}

void Executor::writeSnap(const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary);
  out << snapSvg(engine_);
  // One test after the write is enough for a file that could not be opened as well, because that
  // leaves the stream failed too.
  if (!out) throw Failure{kBadInput, "driftwood run: cannot write the picture " + file.string()};
}

// Runs one engine frame, then does what is due after it in a fixed order: recording, hash,
// picture, dumps. They all see the state the frame has left behind. Calling it directly skips the
// tracking and tapping of advance().
void Executor::tick() {
  if (opts_ && opts_->chrome) {
    const double real = engine_.unscaledTime();
    opts_->chrome->beginFrame();
    // The clock is read right around the engine's frame, so the work of the trace sink is not
    // counted into the cost.
    const auto start = std::chrono::steady_clock::now();
    engine_.frame();
    const std::chrono::duration<double, std::micro> cost = std::chrono::steady_clock::now() - start;
    opts_->chrome->frame(engine_.frameCount(), engine_.deltaTime(), real, engine_.unscaledTime(), cost.count());
  } else {
    engine_.frame();
  }
  // Written after the frame with the time it used. It is left out for the frame inside `load`,
  // since a replay meets the `load` line and runs that frame by itself; a tick would give it one
  // frame more.
  if (recorder_ && recordFrames_) recorder_->tick(engine_.frameTime());
  if (!opts_) return;
  const int64_t f = engine_.frameCount();
  if (opts_->hashEvery > 0 && f % opts_->hashEvery == 0) {
    if (!hashes_) hashes_.emplace(engine_);
    const uint64_t h = hashes_->hash();
    // Every hashCheckEvery-th hash is compared with one computed from scratch: with a hash each 10
    // frames and a check each 3 hashes, at frames 30, 60 and 90. A difference ends the run and
    // names the place if check() finds one.
    if (opts_->hashCheckEvery > 0 && (f / opts_->hashEvery) % opts_->hashCheckEvery == 0 && h != hashState(engine_)) {
      std::string where = hashes_->check();
      throw Failure{kExpectFailed, "driftwood run: the kept state hash differs from a fresh one at " + when() +
                                       (where.empty() ? std::string() : ": " + where)};
    }
    // As %016llx, into the kept event: no format call or allocation a frame.
    std::string& hex = std::get<std::string>(hashEvent_.fields[0].second);
    // The last character takes the lowest four bits (shift 0) and the first the highest (shift
    // 60), so leading zeros stay and the text keeps its 16 digits.
    for (int i = 15; i >= 0; --i) hex[i] = "0123456789abcdef"[(h >> (4 * (15 - i))) & 15];
    engine_.emitKept(hashEvent_);
  }
  if (opts_->snapEvery > 0 && engine_.unscaledTime() >= nextSnap_ - 1e-9) {
    // Due times are multiples of snapEvery, not counted from the moment of the last picture, so
    // they do not drift with the frame length.
    nextSnap_ += opts_->snapEvery;
    char name[32];
    // Six digits with leading zeros keep the files in frame order when sorted by name.
    // write_report reads the number back out of this name.
    std::snprintf(name, sizeof name, "frame_%06lld.svg", static_cast<long long>(f));
    writeSnap(opts_->snapDir / name);
  }
  // The list is gone through to its end, as several files may be asked for the same frame.
  for (auto& [frame, file] : opts_->dumpAt)
    if (frame == f) {
      std::ofstream out(file, std::ios::binary);
      out << dumpState(engine_).dump(1) << "\n";
      if (!out) throw Failure{kBadInput, "driftwood run: cannot write the state dump " + file.string()};
    }
}

// Answers one check and fills `expected` and `actual` for the message. False can mean two things,
// which unresolved_ tells apart: a comparison that did not hold, or a target or component that was
// not found. `expect` turns the second into bad input, while `until` keeps polling in both cases.
bool Executor::evaluate(const Check& c, std::string& expected, std::string& actual) {
  std::string why;
  unresolved_ = false;
  // Finds the check's object or notes why there is none; a caller that gets null returns false at
  // once.
  auto need = [&](const std::optional<Target>& t) -> SceneObject* {
    SceneObject* o = t ? target(*t, why) : nullptr;
    if (!o) {
      actual = why.empty() ? "no such object" : why;
      unresolved_ = true;
    }
    return o;
  };
  auto number = [&](double have, Op op, double want) {
    expected = std::string(op_text(op)) + " " + fmtNumber(want);
    actual = fmtNumber(have);
    return compareNumber(have, op, want);
  };
  switch (c.kind) {
    case CheckKind::Scene:
      expected = c.name;
      actual = engine_.sceneName();
      return engine_.sceneName() == c.name;
    case CheckKind::Active:
    case CheckKind::Inactive: {
      bool want = c.kind == CheckKind::Active;
      expected = want ? "active" : "inactive";
      SceneObject* o = need(c.target);
      if (!o) return false;
      // Tells an object that is off itself from one that is on but sits under an inactive parent.
      actual = o->activeInHierarchy() ? "active" : (o->activeSelf() ? "inactive (a parent is off)" : "inactive");
      return o->activeInHierarchy() == want;
    }
    case CheckKind::PrefMissing: {
      expected = "missing";
      auto e = prefs_.entry(c.name);
      actual = e ? std::string(prefTypeName(e->type)) + " value" : "missing";
      if (e) {
        // Replaces the bare type name with type and value, so a failed check shows what the save
        // holds.
        std::visit([&](auto&& v) {
          std::ostringstream s;
          s << v;
          actual = std::string(prefTypeName(e->type)) + " " + s.str();
        }, e->value);
      }
      return !e;
    }
    case CheckKind::Pref: {
      auto e = prefs_.entry(c.name);
      expected = std::string(op_text(c.op)) + " " + showLiteral(c.value);
      // A missing key fails the check whatever the operator, so `!=` does not hold for it either.
      if (!e) {
        actual = "missing";
        return false;
      }
      if (auto* i = std::get_if<int32_t>(&e->value)) {
        actual = std::to_string(*i);
        // The stored type decides how to compare. A number against a literal that is no number is
        // false for each operator, `!=` included.
        return c.value.is_number() && compareNumber(*i, c.op, c.value.number);
      }
      if (auto* f = std::get_if<float>(&e->value)) {
        actual = fmtNumber(*f);
        return c.value.is_number() && compareNumber(*f, c.op, c.value.number);
      }
      const std::string& s = std::get<std::string>(e->value);
      actual = "\"" + s + "\"";
      return compareOrdered(s, c.op, c.value.text);
    }
    case CheckKind::Timescale:
      return number(engine_.timeScale(), c.op, c.value.number);
    case CheckKind::Text: {
      SceneObject* o = need(c.target);
      expected = std::string(op_text(c.op)) + " \"" + c.value.text + "\"";
      if (!o) return false;
      const FieldInfo* f = nullptr;
      Component* comp = nullptr;
      // The text widget is whichever component comes first with a string field named "text"; no
      // widget type is named here.
      for (auto& cc : o->components())
        if (const FieldInfo* tf = cc->type().field("text"); tf && tf->type.kind == Kind::String) {
          f = tf;
          comp = cc.get();
          break;
        }
      if (!f) {
        actual = o->path() + " has no text widget";
        unresolved_ = true;
        return false;
      }
      Value tv = f->get(*comp);
      std::string text = std::get<std::string>(tv);
      actual = "\"" + text + "\"";
      return compareOrdered(text, c.op, c.value.text);
    }
    case CheckKind::Field: {
      // Works in four stages: find the component, read the named field, follow the steps behind it
      // (an index, the size, an axis, the name or active state of a referenced object), then
      // compare by the type of value that is left.
      Component* comp = nullptr;
      if (c.target) {
        SceneObject* o = need(c.target);
        if (!o) return false;
        comp = componentOn(*o, c.field.member.type, why);
      } else {
        comp = singleComponent(c.field.member.type, why);
      }
      expected = std::string(op_text(c.op)) + " " + showLiteral(c.value);
      if (!comp) {
        actual = why;
        unresolved_ = true;
        return false;
      }
      Value v;
      // "enabled" belongs to the component itself and is not in the field table, so it is read
      // apart.
      if (c.field.member.name == "enabled") {
        v = comp->enabled();
      } else {
        const FieldInfo* f = comp->type().field(c.field.member.name);
        if (!f) {
          actual = c.field.member.type + " has no field " + c.field.member.name +
                   did_you_mean(c.field.member.name, fieldNames(comp->type()));
          unresolved_ = true;
          return false;
        }
        v = f->get(*comp);
      }
      for (const FieldStep& s : c.field.steps) {
        switch (s.kind) {
          case FieldStep::Kind::Index: {
            auto* list = std::get_if<ValueList>(&v);
            // An index out of range or a value that is no list fails the check but leaves
            // unresolved_ false, so `expect` reports a failed expectation instead of a broken
            // script.
            if (!list || s.index < 0 || static_cast<size_t>(s.index) >= list->size()) {
              actual = list ? "the list has " + std::to_string(list->size()) + " entries" : "not a list";
              return false;
            }
            // Copied out first, as in target(): `list` points into the value that is about to be
            // replaced.
            Value e = (*list)[static_cast<size_t>(s.index)];
            v = e;
            break;
          }
          case FieldStep::Kind::Size: {
            auto* list = std::get_if<ValueList>(&v);
            if (!list) {
              actual = "not a list";
              return false;
            }
            // The size goes on as an int, so it ends in the numeric comparison below.
            v = static_cast<int32_t>(list->size());
            break;
          }
          case FieldStep::Kind::X:
          case FieldStep::Kind::Y:
          case FieldStep::Kind::Z: {
            auto* vec = std::get_if<Vec3>(&v);
            if (!vec) {
              actual = "not a vector";
              return false;
            }
            v = s.kind == FieldStep::Kind::X ? vec->x : s.kind == FieldStep::Kind::Y ? vec->y : vec->z;
            break;
          }
          case FieldStep::Kind::Name:
          case FieldStep::Kind::Active: {
            SceneObject* o = nullptr;
            if (auto* id = std::get_if<ObjectId>(&v)) o = engine_.resolve(*id);
            if (auto* cid = std::get_if<ComponentId>(&v))
              if (Component* cc = engine_.resolve(*cid)) o = &cc->object();
            // A reference to nothing has no name or active state, so the check is false for `!=`
            // as well.
            if (!o) {
              actual = "none";
              return false;
            }
            if (s.kind == FieldStep::Kind::Name)
              v = o->name();
            else
              v = o->activeInHierarchy();
            break;
          }
        }
      }
      // The general text for the message; strings replace it with a quoted form further down.
      actual = describe(v);
      const Literal& lit = c.value;
      if (auto* i = std::get_if<int32_t>(&v)) return lit.is_number() && compareNumber(*i, c.op, lit.number);
      if (auto* f = std::get_if<float>(&v)) return lit.is_number() && compareNumber(*f, c.op, lit.number);
      if (auto* b = std::get_if<bool>(&v)) {
        if (lit.kind != Literal::Kind::Bool) return false;
        // Bools, vectors, colours and references know == and != alone; with an ordering operator
        // the check is false.
        return c.op == Op::Eq ? *b == lit.boolean : c.op == Op::Ne ? *b != lit.boolean : false;
      }
      if (auto* s = std::get_if<std::string>(&v)) {
        actual = "\"" + *s + "\"";
        return compareOrdered(*s, c.op, lit.text);
      }
      if (auto* vec = std::get_if<Vec3>(&v)) {
        if (lit.kind != Literal::Kind::Vector || lit.vector.size() != 3) return false;
        bool eq = approx_equal(vec->x, lit.vector[0]) && approx_equal(vec->y, lit.vector[1]) &&
                  approx_equal(vec->z, lit.vector[2]);
        return c.op == Op::Eq ? eq : c.op == Op::Ne ? !eq : false;
      }
      if (auto* col = std::get_if<Color>(&v)) {
        if (lit.kind != Literal::Kind::Vector) return false;
        // Alpha takes part when the literal gives four parts: (1,0,0) matches a red of whatever
        // opacity.
        bool eq = approx_equal(col->r, lit.vector[0]) && approx_equal(col->g, lit.vector[1]) &&
                  approx_equal(col->b, lit.vector[2]) && (lit.vector.size() < 4 || approx_equal(col->a, lit.vector[3]));
        return c.op == Op::Eq ? eq : c.op == Op::Ne ? !eq : false;
      }
      if (std::holds_alternative<ObjectId>(v) || std::holds_alternative<ComponentId>(v)) {
        // References are compared by object: a component stands for the object it sits on. An
        // unquoted none leaves `want` null, which equals a reference that resolves to nothing.
        SceneObject* have = nullptr;
        if (auto* id = std::get_if<ObjectId>(&v)) have = engine_.resolve(*id);
        if (auto* cid = std::get_if<ComponentId>(&v))
          if (Component* cc = engine_.resolve(*cid)) have = &cc->object();
        SceneObject* want = nullptr;
        if (!(lit.kind == Literal::Kind::None && !lit.quoted)) {
          if (!lit.target) return false;
          std::string w;
          want = target(*lit.target, w);
          // A target that cannot be found makes the check false for `!=` too, so a misspelt name
          // does not pass as "different".
          if (!want) return false;
        }
        return c.op == Op::Eq ? have == want : c.op == Op::Ne ? have != want : false;
      }
      if (auto* clip = std::get_if<ClipRef>(&v)) {
        // Clips are compared by name, an empty reference having the name "none".
        std::string have = *clip ? (*clip)->name : "none";
        return compareOrdered(have, c.op, lit.text);
      }
      return false;
    }
    case CheckKind::Event:
    case CheckKind::NoEvent: {
      const TraceEvent* e = rec_.find(c.name, c.match);
      std::string want = c.name;
      for (auto& m : c.match) want += " " + m.field + "=" + m.value;
      expected = (c.kind == CheckKind::Event ? "an event " : "no event ") + want;
      // Counts the events of this kind without the field conditions, so the message tells "none
      // happened" from "some happened, but with other values".
      size_t any = rec_.count(c.name);
      actual = e ? "one at frame " + std::to_string(e->frame)
                 : std::to_string(any) + " events " + c.name + " since the mark, none matching";
      return (e != nullptr) == (c.kind == CheckKind::Event);
    }
    case CheckKind::Distance: {
      SceneObject* o = need(c.target);
      if (!o) return false;
      Vec3 to = c.point;
      if (c.other) {
        SceneObject* p = need(c.other);
        if (!p) return false;
        to = p->position();
      }
      return number(distance(o->position(), to), c.op, c.value.number);
    }
    case CheckKind::Position:
    case CheckKind::Euler: {
      SceneObject* o = need(c.target);
      if (!o) return false;
      Vec3 v = c.kind == CheckKind::Position ? o->position() : o->eulerAngles();
      float a = c.axis == Axis::X ? v.x : c.axis == Axis::Y ? v.y : v.z;
      return number(a, c.op, c.value.number);
    }
    case CheckKind::Clones:
    case CheckKind::Count:
    case CheckKind::Children: {
      if (c.kind == CheckKind::Children) {
        SceneObject* o = need(c.target);
        if (!o) return false;
        // Counts direct children, not the whole subtree.
        return number(o->childCount(), c.op, c.value.number);
      }
      std::string name = c.name;
      if (c.kind == CheckKind::Clones) {
        SceneObject* o = need(c.target);
        if (!o) return false;
        // Clones are found by name: for an object called Rat the objects named "Rat(Clone)" are
        // counted.
        name = o->name() + "(Clone)";
      }
      int n = 0;
      // Objects below the hidden prefab root are left out, or the templates there would be counted
      // along with the objects in play.
      for (SceneObject* o : engine_.allObjects())
        if (o->name() == name && !isHiddenRoot(*o->root())) n++;
      return number(n, c.op, c.value.number);
    }
    case CheckKind::Playing: {
      SceneObject* o = need(c.target);
      expected = "playing " + c.name;
      if (!o) return false;
      for (auto& comp : o->components()) {
        // Two sorts of player are understood: one that is asked IsPlaying with the name, and one
        // whose currentState is compared with it. The first component that offers either decides,
        // and later ones are not asked.
        if (const OpInfo* op = comp->type().op("IsPlaying"); op && op->params.size() == 1) {
          Value arg = c.name;
          Value r = op->invoke(*comp, std::span<const Value>(&arg, 1));
          actual = std::get_if<bool>(&r) && std::get<bool>(r) ? "playing" : "not playing";
          return std::get_if<bool>(&r) && std::get<bool>(r);
        }
        if (const OpInfo* op = comp->type().op("currentState"); op && op->params.empty()) {
          Value r = op->invoke(*comp, {});
          auto* s = std::get_if<std::string>(&r);
          actual = s ? "state " + *s : "no state";
          return s && *s == c.name;
        }
      }
      actual = o->path() + " has no clip player";
      unresolved_ = true;
      return false;
    }
    case CheckKind::Flag: {
      SceneObject* o = need(c.target);
      expected = c.name + " " + op_text(c.op) + " " + showLiteral(c.value);
      if (!o) return false;
      for (auto& comp : o->components()) {
        // The literal picks the getter, as the check itself does not state the flag's type: true
        // asks getBool, an integer getInteger, and the rest getFloat.
        const char* getter = c.value.kind == Literal::Kind::Bool ? "getBool"
                             : c.value.kind == Literal::Kind::Int ? "getInteger"
                                                                  : "getFloat";
        if (const OpInfo* op = comp->type().op(getter); op && op->params.size() == 1) {
          Value arg = c.name;
          Value r = op->invoke(*comp, std::span<const Value>(&arg, 1));
          actual = describe(r);
          if (auto* b = std::get_if<bool>(&r))
            return c.op == Op::Eq ? *b == c.value.boolean : c.op == Op::Ne ? *b != c.value.boolean : false;
          if (auto* i = std::get_if<int32_t>(&r)) return compareNumber(*i, c.op, c.value.number);
          if (auto* f = std::get_if<float>(&r)) return compareNumber(*f, c.op, c.value.number);
          return false;
        }
      }
      actual = o->path() + " has no animator";
      unresolved_ = true;
      return false;
    }
  }
  return false;
}

// What a recording keeps of a script: every command that acts on the game.
bool recorded(CommandKind k) {
  // Kinds that are not listed are recorded, so a new command that checks something or just lets
  // time pass must be added here. For `tap` the recording holds the single key presses that
  // advance() makes, and for `face` and `track` the stick drags.
  switch (k) {
    case CommandKind::Expect:
    case CommandKind::Until:
    case CommandKind::Frames:
    case CommandKind::Wait:
    case CommandKind::Mark:
    case CommandKind::Face:
    case CommandKind::Track:
    case CommandKind::Tick:
    case CommandKind::Snap:
    case CommandKind::Tap:
      return false;  // frames and drags they cause are recorded as they run
    default:
      return true;
  }
}

void Executor::execute(const Command& c) {
  // The step is put into the trace, and its line into the recording, before the command acts, so
  // that the events and frames it causes come after it in both.
  engine_.emit(std::move(traceEvent("step").with("line", static_cast<int64_t>(c.line)).with("text", c.source)));
  if (recorder_ && recorded(c.kind)) recorder_->line(c.source);
  std::string why;
  // fail() throws, so the reference that comes back refers to an object that was found.
  auto object = [&](const Target& t) -> SceneObject& {
    SceneObject* o = target(t, why);
    if (!o) fail(c, kBadInput, why);
    return *o;
  };
  // Plays the handlers stored in a field such as onClick, in list order. A binding without a
  // target or operation is logged and passed over, and the ones after it still run.
  auto invokeBindings = [&](Component& comp, const char* field) {
    const FieldInfo* f = comp.type().field(field);
    if (!f) return;
    Value v = f->get(comp);
    if (auto* list = std::get_if<ValueList>(&v))
      for (auto& item : *list)
        if (auto* b = std::get_if<Binding>(&item)) {
          Component* to = engine_.resolve(b->target);
          if (!to || !b->op) {
            logDebug(std::string("binding of ") + field + " on " + comp.object().path() + ": missing target");
            continue;
          }
          engine_.guarded(b->op->name.c_str(), [&] { b->op->invoke(*to, b->args); });
        }
  };
  // Sorts the reasons a control cannot be used by exit code. An object without the component is
  // bad input; one that is inactive, disabled or not interactable is a failed expectation, because
  // the script may be right and the game in another state.
  auto clickable = [&](SceneObject& o, const char* type) -> Component& {
    Component* comp = componentOn(o, type, why);
    if (!comp) fail(c, kBadInput, why);
    if (!o.activeInHierarchy()) fail(c, kExpectFailed, o.path() + " is not active");
    if (!comp->enabled()) fail(c, kExpectFailed, o.path() + ": the " + std::string(type) + " is disabled");
    // The field is optional: a control type without "interactable" passes this test.
    if (const FieldInfo* f = comp->type().field("interactable")) {
      Value v = f->get(*comp);
      if (auto* b = std::get_if<bool>(&v); b && !*b) fail(c, kExpectFailed, o.path() + " is not interactable");
    }
    return *comp;
  };

  switch (c.kind) {
    case CommandKind::PrefSet: {
      auto& p = c.as<PrefEdit>();
      if (auto* i = std::get_if<int32_t>(&p.value)) prefs_.setInt(p.key, *i);
      if (auto* f = std::get_if<float>(&p.value)) prefs_.setFloat(p.key, *f);
      if (auto* s = std::get_if<std::string>(&p.value)) prefs_.setString(p.key, *s);
      break;
    }
    case CommandKind::PrefDelete:
      prefs_.deleteKey(c.as<PrefEdit>().key);
      break;
    case CommandKind::Load:
      engine_.loadScene(c.as<NameArg>().name);
      recordFrames_ = false;  // a replayed `load` runs this frame itself
      advance();
      recordFrames_ = true;
      break;
    case CommandKind::Frames:
      frames(c.as<FramesArg>().count);
      break;
    case CommandKind::Wait:
      waitSeconds(c.as<SecondsArg>().seconds);
      break;
    case CommandKind::Press: {
      SceneObject& o = object(c.as<TargetArg>().target);
      Component& button = clickable(o, "Button");
      invokeBindings(button, "onClick");
      break;
    }
    case CommandKind::Down:
    case CommandKind::Up: {
      SceneObject& o = object(c.as<TargetArg>().target);
      Component& hold = clickable(o, "HoldButton");
      invokeBindings(hold, c.kind == CommandKind::Down ? "onDown" : "onUp");
      break;
    }
    case CommandKind::Key:
      engine_.input().tap(c.as<NameArg>().name);
      break;
    case CommandKind::Hold:
      engine_.input().hold(c.as<NameArg>().name);
      break;
    case CommandKind::Release:
      engine_.input().release(c.as<NameArg>().name);
      break;
    case CommandKind::Axis:
      engine_.input().setAxis(c.as<AxisArg>().name, static_cast<float>(c.as<AxisArg>().value));
      break;
    case CommandKind::Touch:
      engine_.input().touch();
      break;
    case CommandKind::Stick:
    case CommandKind::Lift: {
      // The argument type goes with the command: `stick` carries StickArg, `lift` a plain
      // TargetArg, so the kind must be tested before as<>() is used.
      const Target& t = c.kind == CommandKind::Stick ? c.as<StickArg>().target : c.as<TargetArg>().target;
      SceneObject& o = object(t);
      Component* stick = nullptr;
      const OpInfo* op = nullptr;
      const char* name = c.kind == CommandKind::Stick ? "drag" : "lift";
      // The stick is known by having the operation, not by its type. `op` is assigned in the
      // condition and stays set on leaving the loop at the first match; with no match both it and
      // `stick` are null.
      for (auto& comp : o.components())
        if ((op = comp->type().op(name))) {
          stick = comp.get();
          break;
        }
      if (!stick) fail(c, kBadInput, o.path() + " is not an on-screen stick");
      if (c.kind == CommandKind::Stick) {
        Value args[2] = {static_cast<float>(c.as<StickArg>().h), static_cast<float>(c.as<StickArg>().v)};
        op->invoke(*stick, args);
      } else {
        op->invoke(*stick, {});
      }
      break;
    }
    case CommandKind::Call: {
      auto& a = c.as<CallArg>();
      Component* comp = a.target ? componentOn(object(*a.target), a.op.type, why) : singleComponent(a.op.type, why);
      if (!comp) fail(c, kBadInput, why);
      // Looked up on the type of the component found, which may derive from the one the script
      // names. validate() looked at the named type, so the operation and the number of arguments
      // are tested again here.
      const OpInfo* op = comp->type().op(a.op.name);
      if (!op)
        fail(c, kBadInput,
             a.op.type + " has no operation " + a.op.name + did_you_mean(a.op.name, opNames(comp->type())));
      if (a.args.size() != op->params.size())
        fail(c, kBadInput, a.op.text + " takes " + std::to_string(op->params.size()) + " arguments, got " +
                               std::to_string(a.args.size()));
      std::vector<Value> args;
      // Converted one by one against the parameter types; the first that does not fit ends the
      // step before the operation is called, and is numbered from 1 in the message.
      for (size_t i = 0; i < a.args.size(); ++i) {
        auto v = toValue(a.args[i], op->params[i], why);
        if (!v) fail(c, kBadInput, "argument " + std::to_string(i + 1) + " of " + a.op.text + ": " + why);
        args.push_back(std::move(*v));
      }
      engine_.guarded(op->name.c_str(), [&] { op->invoke(*comp, args); });
      break;
    }
    case CommandKind::Set: {
      auto& a = c.as<SetArg>();
      Component* comp =
          a.target ? componentOn(object(*a.target), a.field.type, why) : singleComponent(a.field.type, why);
      if (!comp) fail(c, kBadInput, why);
      if (a.field.name == "enabled") {
        // `enabled` goes through setEnabled and does not use toValue, so the literal's kind is
        // tested by hand.
        if (a.value.kind != Literal::Kind::Bool) fail(c, kBadInput, "enabled takes true or false");
        comp->setEnabled(a.value.boolean);
        break;
      }
      const FieldInfo* f = comp->type().field(a.field.name);
      if (!f)
        fail(c, kBadInput,
             a.field.type + " has no field " + a.field.name + did_you_mean(a.field.name, fieldNames(comp->type())));
      auto v = toValue(a.value, f->type, why);
      if (!v) fail(c, kBadInput, a.field.text + ": " + why);
      f->set(*comp, *v);
      break;
    }
    case CommandKind::Move: {
      auto& a = c.as<MoveArg>();
      SceneObject& o = object(a.target);
      // The destination is a point or another object. For an object its position is read once,
      // now; the moved one does not follow it afterwards.
      if (auto* p = std::get_if<Vec3>(&a.to))
        o.setPosition(*p);
      else
        o.setPosition(object(std::get<Target>(a.to)).position());
      break;
    }
    case CommandKind::Rotate: {
      auto& a = c.as<RotateArg>();
      object(a.target).setEulerAngles(a.euler);
      break;
    }
    case CommandKind::Activate:
    case CommandKind::Deactivate:
      object(c.as<TargetArg>().target).setActive(c.kind == CommandKind::Activate);
      break;
    case CommandKind::Expect: {
      std::string expected, actual;
      if (!evaluate(c.as<Check>(), expected, actual))
        fail(c, unresolved_ ? kBadInput : kExpectFailed,
             "expect failed\n  expected: " + expected + "\n  actual:   " + actual);
      break;
    }
    case CommandKind::Until: {
      auto& u = c.as<UntilArg>();
      double deadline = engine_.unscaledTime() + u.within;
      std::string expected, actual;
      // The check comes before the first frame, so a condition that already holds costs no time,
      // and it is made once more after the last frame before the time limit is tested. A missing
      // object does not end the wait, since it may yet appear; `within 0` checks just once.
      while (!evaluate(u.check, expected, actual)) {
        if (engine_.unscaledTime() >= deadline - 1e-9)
          fail(c, kExpectFailed, "until timed out after " + fmtNumber(u.within) + " s\n  expected: " + expected +
                                     "\n  actual:   " + actual);
        advance();
      }
      break;
    }
    case CommandKind::Mark:
      rec_.mark();
      break;
    case CommandKind::Face: {
      auto& f = c.as<FaceArg>();
      if (!f.aim.hostile) object(f.aim.target);  // an object that does not exist is a broken script
      double deadline = engine_.unscaledTime() + f.within;
      // steer() drags, one frame turns the view, and the angle is measured again. An aim that is
      // already lined up runs no frame, and a reason in `why`, such as the target dying on the
      // way, ends the step at once.
      while (!steer(f.aim, why)) {
        if (!why.empty()) fail(c, kExpectFailed, "cannot face " + f.aim.text + ": " + why);
        if (engine_.unscaledTime() >= deadline - 1e-9)
          fail(c, kExpectFailed, "could not face " + f.aim.text + " within " + fmtNumber(f.within) + " s");
        // tick() and not advance(): a `track` in progress would otherwise drag the same pad
        // towards another aim, and repeated taps rest meanwhile too.
        tick();
      }
      break;
    }
    case CommandKind::Snap:
      try {
        writeSnap(c.as<NameArg>().name);
      } catch (const Failure&) {
        fail(c, kBadInput, "cannot write the picture " + c.as<NameArg>().name);
      }
      break;
    case CommandKind::Tick: {
      // The frame time is changed for this single frame and put back: after `tick 0.05` in a 60
      // fps run the next frames take 1/60 s again.
      const double runFrameTime = engine_.frameTime();
      engine_.setFrameTime(c.as<SecondsArg>().seconds);
      advance();
      engine_.setFrameTime(runFrameTime);
      break;
    }
    case CommandKind::Track: {
      auto& t = c.as<TrackArg>();
      // On leaving `track` the finger must come off the pad, or the last drag would keep turning
      // the view. Without a tracked aim there is no finger to lift.
      if (!t.aim && tracking_)
        if (TouchStickInput* pad = lookPad()) lift(*pad);
      tracking_ = t.aim;
      break;
    }
    case CommandKind::Tap: {
      auto& t = c.as<TapArg>();
      // An empty name stops the tapping. Otherwise the first tap is due now, so it comes with the
      // next frame that advance() runs.
      if (t.name.empty())
        tapping_.reset();
      else
        tapping_ = Tapping{t.name, t.every, engine_.unscaledTime()};
      break;
    }
  }
}

int Executor::run(const RunOptions& opts) {
  opts_ = &opts;
  try {
    // Preference commands marked before_start are applied first, ahead of the recorder and the
    // scene. The start scene then finds them set, and the recording holds them among the keys that
    // Recorder::begin writes. The loop further down skips them so that they do not run twice.
    if (script_)
      for (const Command& c : script_->commands)
        if (c.kind == CommandKind::PrefSet || c.kind == CommandKind::PrefDelete)
          if (c.as<PrefEdit>().before_start) execute(c);
    std::string start = opts.scene;
    // With no scene asked for, the first of the build list is played; an empty build list leaves
    // the name empty for the test below.
    if (start.empty()) start = content_.buildList().empty() ? "" : content_.buildList().front();
    if (!content_.hasScene(start)) {
      err_ << "driftwood run: no scene '" << start << "' in " << content_.directory().string()
           << did_you_mean(start, content_.sceneNames()) << "\n";
      return kBadInput;
    }
    if (opts.record) {
      recorder_.emplace(engine_, *opts.record);
      // Must stand between the early preferences and the scene load, since it writes down the
      // stored keys as they are at this moment.
      recorder_->begin(start, opts.seed, opts.fps);
    }
    engine_.loadSceneNow(start);
    if (!script_) {
      // Rounded, not cut off: 0.29 s at 100 fps multiplies to 28.999999999999996, which must give
      // 29 frames and not 28.
      frames(static_cast<int64_t>(std::llround(opts.seconds * opts.fps)));
      return kOk;
    }
    for (const Command& c : script_->commands) {
      if ((c.kind == CommandKind::PrefSet || c.kind == CommandKind::PrefDelete) && c.as<PrefEdit>().before_start)
        continue;
      execute(c);
    }
    return kOk;
  } catch (const Failure& f) {
    err_ << f.message << "\n";
    // The trace ends with why the run stopped (a report marks the step).
    engine_.emit(traceEvent("fail").with("code", static_cast<int64_t>(f.code))
                     .with("message", f.message.substr(0, f.message.find('\n'))));
    return f.code;
  } catch (const SaveError& e) {
    err_ << "driftwood run: " << e.what() << "\n";
    return kBadInput;
  }
}

// Checks the script against the content before anything runs: scenes,
// component types, fields and operations it names.
std::vector<std::string> validate(const Script& script, const Content& content) {
  // The errors are collected instead of stopping at the first, so one run shows the mistakes in
  // the script together.
  std::vector<std::string> errors;
  auto at = [&](const Command& c, const std::string& m) {
    errors.push_back(script.filename + ":" + std::to_string(c.line) + ": " + m);
  };
  auto type = [&](const Command& c, const std::string& name) -> const TypeInfo* {
    const TypeInfo* t = TypeRegistry::instance().find(name);
    if (!t) at(c, noType(name));
    return t;
  };
  auto targetTypes = [&](const Command& c, const Target& t) {
    // A path names objects that exist once a scene is loaded, so it cannot be judged here; types
    // and fields can.
    if (t.root == Target::Root::Path) return;
    const TypeInfo* ti = type(c, t.type);
    if (ti && t.root == Target::Root::Field && !ti->field(t.field))
      at(c, t.type + " has no field '" + t.field + "'" + did_you_mean(t.field, fieldNames(*ti)));
  };
  auto field = [&](const Command& c, const Member& m) {
    // "enabled" is let through because it is accepted by `set` and `expect` without being in the
    // field table.
    if (const TypeInfo* t = type(c, m.type); t && m.name != "enabled" && !t->field(m.name))
      at(c, m.type + " has no field '" + m.name + "'" + did_you_mean(m.name, fieldNames(*t)));
  };
  auto noScene = [&](const Command& c, const std::string& name) {
    at(c, "no scene '" + name + "' in the content" + did_you_mean(name, content.sceneNames()));
  };
  auto check = [&](const Command& c, const Check& k) {
    if (k.target) targetTypes(c, *k.target);
    if (k.other) targetTypes(c, *k.other);
    if (k.kind == CheckKind::Field) field(c, k.field.member);
    if (k.kind == CheckKind::Scene && !content.hasScene(k.name)) noScene(c, k.name);
  };
  for (const Command& c : script.commands) {
    // Kinds that fall to the default are left to execute(), which finds their targets when the
    // command runs.
    switch (c.kind) {
      case CommandKind::Load:
        if (!content.hasScene(c.as<NameArg>().name)) noScene(c, c.as<NameArg>().name);
        break;
      case CommandKind::Call: {
        auto& a = c.as<CallArg>();
        if (a.target) targetTypes(c, *a.target);
        if (const TypeInfo* t = type(c, a.op.type)) {
          const OpInfo* op = t->op(a.op.name);
          if (!op)
            at(c, a.op.type + " has no operation '" + a.op.name + "'" + did_you_mean(a.op.name, opNames(*t)));
          else if (op->params.size() != a.args.size())
            at(c, a.op.text + " takes " + std::to_string(op->params.size()) + " arguments, got " +
                      std::to_string(a.args.size()));
        }
        break;
      }
      case CommandKind::Set:
        if (c.as<SetArg>().target) targetTypes(c, *c.as<SetArg>().target);
        field(c, c.as<SetArg>().field);
        break;
      case CommandKind::Expect:
        check(c, c.as<Check>());
        break;
      case CommandKind::Until:
        check(c, c.as<UntilArg>().check);
        break;
      case CommandKind::Press:
      case CommandKind::Down:
      case CommandKind::Up:
      case CommandKind::Lift:
      case CommandKind::Activate:
      case CommandKind::Deactivate:
        targetTypes(c, c.as<TargetArg>().target);
        break;
      case CommandKind::Face:
        if (!c.as<FaceArg>().aim.hostile) targetTypes(c, c.as<FaceArg>().aim.target);
        break;
      case CommandKind::Track:
        if (auto& aim = c.as<TrackArg>().aim; aim && !aim->hostile) targetTypes(c, aim->target);
        break;
      default:
        break;
    }
  }
  return errors;
}

}  // namespace

// ---- entry points -----------------------------------------------------------------

int run_script(const Script* script, Content& content, PrefStore& prefs, const RunOptions& opts, TraceSink& trace,
               std::ostream& err, RunStats* stats) {
  // Checked before an engine is made: a script with such an error plays no frame and emits no
  // event.
  if (script) {
    auto errors = validate(*script, content);
    if (!errors.empty()) {
      for (auto& e : errors) err << e << "\n";
      return kBadInput;
    }
  }
  RecordingTraceSink rec;
  // The recorder is told which events the script's checks ask about, so the list must be made from
  // the same script that is run.
  rec.watchOnly(eventWatches(script));
  TeeSink tee(trace, rec, opts);
  int code;
  {
    // The engine lives in its own block. The recorder, the tee and the prefs are declared outside
    // it and are therefore still there while it is torn down.
    Engine engine;
    engine.makeCurrent();
    installMediaSubsystem(engine);
    engine.setSource(&content);
    engine.setPrefs(&prefs);
    engine.setTrace(&tee);
    engine.setLogLevel(opts.logLevel);
    engine.setFrameTime(1.0 / opts.fps);
    engine.seed(opts.seed);
    // Turns preference changes into "pref" trace events. The listener holds the engine by
    // reference and must be removed before the engine goes.
    prefs.setListener([&engine](const std::string& key, PrefType type, const std::optional<PrefEntry>& after) {
      TraceEvent e = traceEvent("pref");
      e.with("key", key).with("type", prefTypeName(type));
      // `after` is empty when the key has gone; the event then has no "value". Numbers are widened
      // to the 64-bit types of the trace.
      if (after) std::visit([&](auto&& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, int32_t>) e.with("value", static_cast<int64_t>(v));
          else if constexpr (std::is_same_v<V, float>) e.with("value", static_cast<double>(v));
          else e.with("value", v);
        }, after->value);
      engine.emit(std::move(e));
    });
    if (opts.chrome) {
      engine.setRoutineObserver(opts.chrome);
      opts.chrome->setEngine(&engine);
    }
    Executor ex(engine, content, prefs, rec, script, err);
    code = ex.run(opts);
    // Read while the engine still exists, since its counters go with it.
    if (stats) *stats = {engine.frameCount(), engine.time(), engine.unscaledTime(), tee.printed};
    // Detached before the block ends, so that tearing the engine down sends nothing to the sinks,
    // and the chrome sink and the prefs, which live on, keep no link to a dead engine.
    engine.setRoutineObserver(nullptr);
    if (opts.chrome) opts.chrome->setEngine(nullptr);
    engine.setTrace(nullptr);
    prefs.setListener(nullptr);
  }
  return code;
}

// Tries three places in turn: the environment variable unless it is empty, the folder that goes
// with an installed program, and the path fixed at build time. The first is taken without looking
// whether it exists, so a wrong value shows up as a load error.
std::filesystem::path default_content_dir() {
  if (const char* env = std::getenv("DRIFTWOOD_CONTENT"); env && *env) return env;
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // From /usr/bin/driftwood two steps up give /usr, and so /usr/share/driftwood/content. It is
    // taken when game.json is in it, so a program run from a build folder goes on to the built-in
    // path.
    auto installed = exe.parent_path().parent_path() / "share" / "driftwood" / "content";
    if (std::filesystem::exists(installed / "game.json", ec)) return installed;
  }
  return DRIFTWOOD_CONTENT_DIR;
}

std::unique_ptr<Content> load_content(const std::filesystem::path& dir, std::ostream& err) {
  std::vector<ContentError> errors;
  auto content = Content::load(dir, errors);
  for (auto& e : errors) err << e.str() << "\n";
  // Loading that fails without naming an error still gets a message, so the caller can return a
  // code and print nothing more.
  if (!content && errors.empty()) err << "driftwood: cannot load the content in " << dir.string() << "\n";
  return content;
}

int run_command(const RunOptions& opts, const std::optional<std::string>& scriptPath, std::ostream& out,
                std::ostream& err) {
  // Taken before the script and the content are read, so the wall time in the summary includes
  // loading.
  auto wallStart = std::chrono::steady_clock::now();
  // The script first: its errors are found before anything runs.
  std::optional<Script> script;
  if (scriptPath) {
    std::string text;
    if (*scriptPath == "-") {
      std::ostringstream s;
      s << std::cin.rdbuf();
      text = s.str();
    } else {
      std::error_code ec;
      // Tested on its own because opening a directory as a file can succeed on Linux, and it would
      // then look like an empty script.
      if (std::filesystem::is_directory(*scriptPath, ec)) {
        err << "driftwood run: " << *scriptPath
            << " is a directory, not a script; 'driftwood test " << *scriptPath << "' plays every script in it\n";
        return kBadInput;
      }
      std::ifstream f(*scriptPath, std::ios::binary);
      if (!f) {
        err << "driftwood run: cannot read script " << *scriptPath << ": " << std::strerror(errno) << "\n";
        return kBadInput;
      }
      std::ostringstream s;
      s << f.rdbuf();
      text = s.str();
    }
    try {
      script = parse_script(text, *scriptPath == "-" ? "<stdin>" : *scriptPath);
    } catch (const ScriptError& e) {
      err << e.what() << "\n";
      return kBadInput;
    }
  }
  auto content = load_content(opts.content, err);
  if (!content) return kBadInput;

  std::unique_ptr<PrefStore> prefs;
  try {
    // `fresh` wins over a given save: the run starts from an empty store in memory and no save
    // file is opened.
    prefs = opts.fresh ? PrefStore::inMemory() : PrefStore::openFile(opts.save ? *opts.save : default_save_path());
  } catch (const SaveError& e) {
    err << "driftwood run: " << e.what() << "\n";
    return kBadInput;
  }

  std::ofstream traceFile;
  std::ostream* traceOut = &out;
  bool terminal = false;
  if (opts.trace) {
    traceFile.open(*opts.trace, std::ios::binary | std::ios::trunc);
    if (!traceFile) {
      err << "driftwood run: cannot write the trace to " << opts.trace->string() << ": " << std::strerror(errno)
          << "\n";
      return kBadInput;
    }
    traceOut = &traceFile;
  } else {
    // True when the trace goes to the process's own standard output and that is a terminal;
    // another stream passed as `out` does not count.
    terminal = &out == &std::cout && isatty(STDOUT_FILENO);
  }
  // A format that was asked for wins. Otherwise people at a terminal get text, and files and pipes
  // get jsonl, which the report command can read.
  TraceFormat format = opts.format ? *opts.format : (terminal ? TraceFormat::Text : TraceFormat::Jsonl);
  // A copy, because the pointers to the recording stream and the chrome sink are filled in here.
  // Both point at locals of this function, so the copy must not outlive it.
  RunOptions play = opts;
  std::ofstream recordFile;
  if (opts.recordPath) {
    recordFile.open(*opts.recordPath, std::ios::binary | std::ios::trunc);
    if (!recordFile) {
      err << "driftwood run: cannot write the recording to " << opts.recordPath->string() << ": "
          << std::strerror(errno) << "\n";
      return kBadInput;
    }
    play.record = &recordFile;
  }
  if (!opts.snapDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(opts.snapDir, ec);
    if (ec) {
      err << "driftwood run: cannot make the folder " << opts.snapDir.string() << " (" << ec.message() << ")\n";
      return kBadInput;
    }
  }
  if (opts.chromeTrace) {
    // This sink has two roles: it receives the trace events and, through play.chrome, is told
    // about frame times and routines. This way out returns without the summary line.
    ChromeTraceSink sink(*traceOut);
    play.chrome = &sink;
    int code = run_script(script ? &*script : nullptr, *content, *prefs, play, sink, err);
    sink.flush();
    // A recording that could not be written in full overrides the run's own code, so a passed run
    // with a broken recording does not return 0.
    if (opts.recordPath && !recordFile.flush()) {
      err << "driftwood run: cannot write the recording to " << opts.recordPath->string() << "\n";
      return kBadInput;
    }
    return code;
  }
  StreamTraceSink sink(*traceOut, format, terminal);
  RunStats stats;
  int code = run_script(script ? &*script : nullptr, *content, *prefs, play, sink, err, &stats);
  // Flushed before the summary is made, so the trace has been handed on by the time that line
  // appears.
  sink.flush();
  if (opts.recordPath && !recordFile.flush()) {
    err << "driftwood run: cannot write the recording to " << opts.recordPath->string() << "\n";
    return kBadInput;
  }
  if (opts.summary) {
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    char line[160];
    std::snprintf(line, sizeof line, "%s: %lld frames, %.3f game s, %.3f unscaled s, %.3f wall s, %zu events\n",
                  code == kOk ? "passed" : code == kExpectFailed ? "failed" : "broken",
                  static_cast<long long>(stats.frames), stats.game, stats.real, wall, stats.events);
    err << line;
  }
  return code;
}

int replay_command(RunOptions opts, const std::string& recording, std::ostream& out, std::ostream& err) {
  std::ifstream f(recording, std::ios::binary);
  std::string first;
  if (!f || !std::getline(f, first)) {
    err << "driftwood replay: cannot read " << recording << (f ? "" : std::string(": ") + std::strerror(errno)) << "\n";
    return kBadInput;
  }
  // The header overwrites scene, seed and fps in `opts`, which is this function's own copy; the
  // other options stay as the caller gave them.
  if (!readRecordingHeader(first, opts.scene, opts.seed, opts.fps)) {
    err << "driftwood replay: " << recording
        << ":1: not a recording (a recording starts with '# driftwood recording {...}')\n";
    return kBadInput;
  }
  // readRecordingHeader tests the lower bound alone, so the upper one is applied here.
  if (opts.fps > kMaxFps) {
    err << "driftwood replay: " << recording << ":1: fps above " << kMaxFps << "\n";
    return kBadInput;
  }
  // The whole file is played as a script, and its `tick` lines set the frame times. The file is
  // opened a second time there, so it must be a real file and not a pipe.
  return run_command(opts, recording, out, err);
}

int scenes_command(const std::filesystem::path& dir, std::ostream& out, std::ostream& err) {
  auto content = load_content(dir, err);
  if (!content) return kBadInput;
  auto& list = content->buildList();
  // The number is the scene's place in the build list, from 0; scene 0 is the one a run starts
  // with when none is named.
  for (size_t i = 0; i < list.size(); ++i) out << i << "  " << list[i] << "\n";
  return kOk;
}

int check_command(const std::filesystem::path& dir, std::ostream& out, std::ostream& err) {
  std::vector<ContentError> errors;
  auto content = Content::load(dir, errors);
  for (auto& e : errors) err << e.str() << "\n";
  if (!content) {
    err << errors.size() << (errors.size() == 1 ? " error" : " errors") << " in " << dir.string() << "\n";
    return kBadInput;
  }
  // Build every scene once, as a game would load it.
  for (const std::string& name : content->sceneNames()) {
    // Each scene gets its own engine and an empty store in memory, so one scene cannot influence
    // the next and no save is touched. The store is declared before the engine and so outlives it.
    auto prefs = PrefStore::inMemory();
    Engine engine;
    engine.makeCurrent();
    installMediaSubsystem(engine);
    engine.setSource(content.get());
    engine.setPrefs(prefs.get());
    // Loads without running a frame: the check covers building the scenes, not playing them.
    engine.loadSceneNow(name);
  }
  out << "content OK: " << content->sceneNames().size() << " scenes, build list of " << content->buildList().size()
      << "\n";
  return kOk;
}

}  // namespace dw::runner

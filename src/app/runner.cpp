#include "app/runner.h"

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/animation.h"
#include "platform/content.h"
#include "platform/input.h"
#include "platform/prefs.h"

namespace dw::runner {

namespace {

// Sends every event to the output and to the recorder of `event` checks.
class TeeSink : public TraceSink {
 public:
  TeeSink(TraceSink& out, RecordingTraceSink& rec) : out_(out), rec_(rec) {}
  void emit(const TraceEvent& e) override {
    out_.emit(e);
    rec_.emit(e);
  }

 private:
  TraceSink& out_;
  RecordingTraceSink& rec_;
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
    const Check* check = c.kind == CommandKind::Expect ? &c.as<Check>()
                         : c.kind == CommandKind::Until ? &c.as<UntilArg>().check
                                                        : nullptr;
    if (check && (check->kind == CheckKind::Event || check->kind == CheckKind::NoEvent))
      out.push_back({check->name, check->match});
  }
  return out;
}

bool isHiddenRoot(const SceneObject& o) { return o.parentPtr() == nullptr && o.name() == "(prefabs)"; }

std::string fmtNumber(double v) {
  std::ostringstream s;
  s.precision(9);
  s << v;
  return s.str();
}

class Executor {
 public:
  Executor(Engine& engine, Content& content, PrefStore& prefs, RecordingTraceSink& rec, const Script* script,
           std::ostream& err)
      : engine_(engine), content_(content), prefs_(prefs), rec_(rec), script_(script), err_(err) {}

  int run(const RunOptions& opts);

 private:
  // ---- resolution
  SceneObject* target(const Target& t, std::string& why) const;
  Component* singleComponent(const std::string& type, std::string& why) const;
  Component* componentOn(SceneObject& obj, const std::string& type, std::string& why) const;
  std::optional<Value> toValue(const Literal& lit, const TypeDesc& d, std::string& why) const;

  // ---- commands
  void execute(const Command& c);
  void frames(int64_t n);
  void waitSeconds(double s);
  bool evaluate(const Check& c, std::string& expected, std::string& actual);
  [[noreturn]] void fail(const Command& c, int code, const std::string& message) const;
  std::string location(const Command& c) const {
    return (script_ ? script_->filename : std::string("-")) + ":" + std::to_string(c.line);
  }

  Engine& engine_;
  Content& content_;
  PrefStore& prefs_;
  RecordingTraceSink& rec_;
  const Script* script_;
  std::ostream& err_;
};

// ---- resolution -----------------------------------------------------------------

Component* Executor::componentOn(SceneObject& obj, const std::string& type, std::string& why) const {
  const TypeInfo* t = TypeRegistry::instance().find(type);
  if (!t) {
    why = "no component type " + type;
    return nullptr;
  }
  Component* c = obj.findComponent(*t);
  if (!c) why = obj.path() + " has no " + type;
  return c;
}

Component* Executor::singleComponent(const std::string& type, std::string& why) const {
  const TypeInfo* t = TypeRegistry::instance().find(type);
  if (!t) {
    why = "no component type " + type;
    return nullptr;
  }
  Component* found = nullptr;
  int count = 0;
  for (SceneObject* o : engine_.allObjects()) {
    if (isHiddenRoot(*o->root())) continue;
    for (auto& c : o->components())
      if (c->type().isA(*t)) {
        if (!found) found = c.get();
        count++;
      }
  }
  if (count == 0) why = "the scene has no " + type;
  if (count > 1) why = "the scene has " + std::to_string(count) + " components " + type + "; name the object";
  return count == 1 ? found : nullptr;
}

SceneObject* Executor::target(const Target& t, std::string& why) const {
  SceneObject* cur = nullptr;
  switch (t.root) {
    case Target::Root::Path:
      for (SceneObject* r : engine_.roots())
        if (r->name() == t.name && !isHiddenRoot(*r)) {
          cur = r;
          break;
        }
      if (!cur) why = "no object " + t.name + " at the root of scene " + engine_.sceneName();
      break;
    case Target::Root::Component:
      if (Component* c = singleComponent(t.type, why)) cur = &c->object();
      break;
    case Target::Root::Field: {
      Component* c = singleComponent(t.type, why);
      if (!c) return nullptr;
      const FieldInfo* f = c->type().field(t.field);
      if (!f) {
        why = t.type + " has no field " + t.field;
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
        Value e = (*list)[static_cast<size_t>(*t.index)];
        v = e;
      }
      if (auto* o = std::get_if<ObjectId>(&v)) cur = engine_.resolve(*o);
      if (auto* cc = std::get_if<ComponentId>(&v))
        if (Component* comp = engine_.resolve(*cc)) cur = &comp->object();
      if (!cur) why = t.text + " references no object";
      break;
    }
  }
  for (const TargetStep& s : t.steps) {
    if (!cur) return nullptr;
    SceneObject* next = nullptr;
    if (s.kind == TargetStep::Kind::Index) {
      if (s.index >= 0 && s.index < cur->childCount()) next = cur->children()[static_cast<size_t>(s.index)];
      if (!next) why = cur->path() + " has no child #" + std::to_string(s.index);
    } else {
      for (SceneObject* ch : cur->children())
        if (ch->name() == s.name) {
          next = ch;
          break;
        }
      if (!next) why = cur->path() + " has no child " + s.name;
    }
    cur = next;
  }
  return cur;
}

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
      if (lit.kind == Literal::Kind::Int && !lit.quoted && lit.integer >= INT32_MIN && lit.integer <= INT32_MAX)
        return Value(static_cast<int32_t>(lit.integer));
      return expected("a 32-bit integer");
    case Kind::Float:
      if (lit.is_number() && !lit.quoted) return Value(static_cast<float>(lit.number));
      return expected("a number");
    case Kind::String:
      return Value(lit.text);
    case Kind::Vec3:
      if (lit.kind == Literal::Kind::Vector && lit.vector.size() == 3)
        return Value(Vec3(static_cast<float>(lit.vector[0]), static_cast<float>(lit.vector[1]),
                          static_cast<float>(lit.vector[2])));
      return expected("a vector (x,y,z)");
    case Kind::Color:
      if (lit.kind == Literal::Kind::Vector) {
        auto& v = lit.vector;
        return Value(Color{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                           v.size() > 3 ? static_cast<float>(v[3]) : 1.0f});
      }
      return expected("a colour (r,g,b) or (r,g,b,a)");
    case Kind::Object:
    case Kind::Component: {
      if (lit.kind == Literal::Kind::None && !lit.quoted) {
        if (d.kind == Kind::Object) return Value(ObjectId{});
        return Value(ComponentId{});
      }
      if (!lit.target) return expected("a target or none");
      SceneObject* o = target(*lit.target, why);
      if (!o) return std::nullopt;
      if (d.kind == Kind::Object) return Value(o->id());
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
  throw Failure{code, location(c) + ": " + message + "\n  " + c.source};
}

void Executor::frames(int64_t n) {
  for (int64_t i = 0; i < n; ++i) engine_.frame();
}

void Executor::waitSeconds(double s) {
  double until = engine_.unscaledTime() + s;
  while (engine_.unscaledTime() < until - 1e-9) engine_.frame();
}

bool Executor::evaluate(const Check& c, std::string& expected, std::string& actual) {
  std::string why;
  auto need = [&](const std::optional<Target>& t) -> SceneObject* {
    SceneObject* o = t ? target(*t, why) : nullptr;
    if (!o) actual = why.empty() ? "no such object" : why;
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
      actual = o->activeInHierarchy() ? "active" : (o->activeSelf() ? "inactive (a parent is off)" : "inactive");
      return o->activeInHierarchy() == want;
    }
    case CheckKind::PrefMissing: {
      expected = "missing";
      auto e = prefs_.entry(c.name);
      actual = e ? std::string(prefTypeName(e->type)) + " value" : "missing";
      if (e) {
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
      if (!e) {
        actual = "missing";
        return false;
      }
      if (auto* i = std::get_if<int32_t>(&e->value)) {
        actual = std::to_string(*i);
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
      for (auto& cc : o->components())
        if (const FieldInfo* tf = cc->type().field("text"); tf && tf->type.kind == Kind::String) {
          f = tf;
          comp = cc.get();
          break;
        }
      if (!f) {
        actual = o->path() + " has no text widget";
        return false;
      }
      Value tv = f->get(*comp);
      std::string text = std::get<std::string>(tv);
      actual = "\"" + text + "\"";
      return compareOrdered(text, c.op, c.value.text);
    }
    case CheckKind::Field: {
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
        return false;
      }
      Value v;
      if (c.field.member.name == "enabled") {
        v = comp->enabled();
      } else {
        const FieldInfo* f = comp->type().field(c.field.member.name);
        if (!f) {
          actual = c.field.member.type + " has no field " + c.field.member.name;
          return false;
        }
        v = f->get(*comp);
      }
      for (const FieldStep& s : c.field.steps) {
        switch (s.kind) {
          case FieldStep::Kind::Index: {
            auto* list = std::get_if<ValueList>(&v);
            if (!list || s.index < 0 || static_cast<size_t>(s.index) >= list->size()) {
              actual = list ? "the list has " + std::to_string(list->size()) + " entries" : "not a list";
              return false;
            }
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
      actual = describe(v);
      const Literal& lit = c.value;
      if (auto* i = std::get_if<int32_t>(&v)) return lit.is_number() && compareNumber(*i, c.op, lit.number);
      if (auto* f = std::get_if<float>(&v)) return lit.is_number() && compareNumber(*f, c.op, lit.number);
      if (auto* b = std::get_if<bool>(&v)) {
        if (lit.kind != Literal::Kind::Bool) return false;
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
        bool eq = approx_equal(col->r, lit.vector[0]) && approx_equal(col->g, lit.vector[1]) &&
                  approx_equal(col->b, lit.vector[2]) && (lit.vector.size() < 4 || approx_equal(col->a, lit.vector[3]));
        return c.op == Op::Eq ? eq : c.op == Op::Ne ? !eq : false;
      }
      if (std::holds_alternative<ObjectId>(v) || std::holds_alternative<ComponentId>(v)) {
        SceneObject* have = nullptr;
        if (auto* id = std::get_if<ObjectId>(&v)) have = engine_.resolve(*id);
        if (auto* cid = std::get_if<ComponentId>(&v))
          if (Component* cc = engine_.resolve(*cid)) have = &cc->object();
        SceneObject* want = nullptr;
        if (!(lit.kind == Literal::Kind::None && !lit.quoted)) {
          if (!lit.target) return false;
          std::string w;
          want = target(*lit.target, w);
          if (!want) return false;
        }
        return c.op == Op::Eq ? have == want : c.op == Op::Ne ? have != want : false;
      }
      if (auto* clip = std::get_if<ClipRef>(&v)) {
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
        return number(o->childCount(), c.op, c.value.number);
      }
      std::string name = c.name;
      if (c.kind == CheckKind::Clones) {
        SceneObject* o = need(c.target);
        if (!o) return false;
        name = o->name() + "(Clone)";
      }
      int n = 0;
      for (SceneObject* o : engine_.allObjects())
        if (o->name() == name && !isHiddenRoot(*o->root())) n++;
      return number(n, c.op, c.value.number);
    }
    case CheckKind::Playing: {
      SceneObject* o = need(c.target);
      expected = "playing " + c.name;
      if (!o) return false;
      for (auto& comp : o->components()) {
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
      return false;
    }
    case CheckKind::Flag: {
      SceneObject* o = need(c.target);
      expected = c.name + " " + op_text(c.op) + " " + showLiteral(c.value);
      if (!o) return false;
      for (auto& comp : o->components()) {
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
      return false;
    }
  }
  return false;
}

void Executor::execute(const Command& c) {
  std::string why;
  auto object = [&](const Target& t) -> SceneObject& {
    SceneObject* o = target(t, why);
    if (!o) fail(c, kExpectFailed, why);
    return *o;
  };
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
  auto clickable = [&](SceneObject& o, const char* type) -> Component& {
    Component* comp = componentOn(o, type, why);
    if (!comp) fail(c, kExpectFailed, why);
    if (!o.activeInHierarchy()) fail(c, kExpectFailed, o.path() + " is not active");
    if (!comp->enabled()) fail(c, kExpectFailed, o.path() + ": the " + std::string(type) + " is disabled");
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
      engine_.frame();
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
      const Target& t = c.kind == CommandKind::Stick ? c.as<StickArg>().target : c.as<TargetArg>().target;
      SceneObject& o = object(t);
      Component* stick = nullptr;
      const OpInfo* op = nullptr;
      const char* name = c.kind == CommandKind::Stick ? "drag" : "lift";
      for (auto& comp : o.components())
        if ((op = comp->type().op(name))) {
          stick = comp.get();
          break;
        }
      if (!stick) fail(c, kExpectFailed, o.path() + " is not an on-screen stick");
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
      if (!comp) fail(c, kExpectFailed, why);
      const OpInfo* op = comp->type().op(a.op.name);
      if (!op) fail(c, kBadInput, a.op.type + " has no operation " + a.op.name);
      if (a.args.size() != op->params.size())
        fail(c, kBadInput, a.op.text + " takes " + std::to_string(op->params.size()) + " arguments, got " +
                               std::to_string(a.args.size()));
      std::vector<Value> args;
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
      if (!comp) fail(c, kExpectFailed, why);
      if (a.field.name == "enabled") {
        if (a.value.kind != Literal::Kind::Bool) fail(c, kBadInput, "enabled takes true or false");
        comp->setEnabled(a.value.boolean);
        break;
      }
      const FieldInfo* f = comp->type().field(a.field.name);
      if (!f) fail(c, kBadInput, a.field.type + " has no field " + a.field.name);
      auto v = toValue(a.value, f->type, why);
      if (!v) fail(c, kBadInput, a.field.text + ": " + why);
      f->set(*comp, *v);
      break;
    }
    case CommandKind::Move: {
      auto& a = c.as<MoveArg>();
      SceneObject& o = object(a.target);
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
        fail(c, kExpectFailed, "expect failed\n  expected: " + expected + "\n  actual:   " + actual);
      break;
    }
    case CommandKind::Until: {
      auto& u = c.as<UntilArg>();
      double deadline = engine_.unscaledTime() + u.within;
      std::string expected, actual;
      while (!evaluate(u.check, expected, actual)) {
        if (engine_.unscaledTime() >= deadline - 1e-9)
          fail(c, kExpectFailed, "until timed out after " + fmtNumber(u.within) + " s\n  expected: " + expected +
                                     "\n  actual:   " + actual);
        engine_.frame();
      }
      break;
    }
    case CommandKind::Mark:
      rec_.mark();
      break;
  }
}

int Executor::run(const RunOptions& opts) {
  try {
    if (script_)
      for (const Command& c : script_->commands)
        if (c.kind == CommandKind::PrefSet || c.kind == CommandKind::PrefDelete)
          if (c.as<PrefEdit>().before_start) execute(c);
    std::string start = opts.scene;
    if (start.empty()) start = content_.buildList().empty() ? "" : content_.buildList().front();
    if (!content_.hasScene(start)) {
      err_ << "driftwood run: no scene '" << start << "' in " << content_.directory().string() << "\n";
      return kBadInput;
    }
    engine_.loadSceneNow(start);
    if (!script_) {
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
    return f.code;
  } catch (const SaveError& e) {
    err_ << "driftwood run: " << e.what() << "\n";
    return kBadInput;
  }
}

// Checks the script against the content before anything runs: scenes,
// component types, fields and operations it names.
std::vector<std::string> validate(const Script& script, const Content& content) {
  std::vector<std::string> errors;
  auto at = [&](const Command& c, const std::string& m) {
    errors.push_back(script.filename + ":" + std::to_string(c.line) + ": " + m);
  };
  auto type = [&](const Command& c, const std::string& name) -> const TypeInfo* {
    const TypeInfo* t = TypeRegistry::instance().find(name);
    if (!t) at(c, "no component type '" + name + "'");
    return t;
  };
  auto targetTypes = [&](const Command& c, const Target& t) {
    if (t.root == Target::Root::Path) return;
    const TypeInfo* ti = type(c, t.type);
    if (ti && t.root == Target::Root::Field && !ti->field(t.field))
      at(c, t.type + " has no field '" + t.field + "'");
  };
  auto field = [&](const Command& c, const Member& m) {
    if (const TypeInfo* t = type(c, m.type); t && m.name != "enabled" && !t->field(m.name))
      at(c, m.type + " has no field '" + m.name + "'");
  };
  auto check = [&](const Command& c, const Check& k) {
    if (k.target) targetTypes(c, *k.target);
    if (k.other) targetTypes(c, *k.other);
    if (k.kind == CheckKind::Field) field(c, k.field.member);
    if (k.kind == CheckKind::Scene && !content.hasScene(k.name)) at(c, "no scene '" + k.name + "' in the content");
  };
  for (const Command& c : script.commands) {
    switch (c.kind) {
      case CommandKind::Load:
        if (!content.hasScene(c.as<NameArg>().name)) at(c, "no scene '" + c.as<NameArg>().name + "' in the content");
        break;
      case CommandKind::Call: {
        auto& a = c.as<CallArg>();
        if (a.target) targetTypes(c, *a.target);
        if (const TypeInfo* t = type(c, a.op.type)) {
          const OpInfo* op = t->op(a.op.name);
          if (!op)
            at(c, a.op.type + " has no operation '" + a.op.name + "'");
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
      default:
        break;
    }
  }
  return errors;
}

}  // namespace

// ---- entry points -----------------------------------------------------------------

int run_script(const Script* script, Content& content, PrefStore& prefs, const RunOptions& opts, TraceSink& trace,
               std::ostream& err) {
  if (script) {
    auto errors = validate(*script, content);
    if (!errors.empty()) {
      for (auto& e : errors) err << e << "\n";
      return kBadInput;
    }
  }
  RecordingTraceSink rec;
  rec.watchOnly(eventWatches(script));
  TeeSink tee(trace, rec);
  int code;
  {
    Engine engine;
    engine.makeCurrent();
    installMediaSubsystem(engine);
    engine.setSource(&content);
    engine.setPrefs(&prefs);
    engine.setTrace(&tee);
    engine.setLogLevel(opts.logLevel);
    engine.setFrameTime(1.0 / opts.fps);
    engine.seed(opts.seed);
    prefs.setListener([&engine](const std::string& key, PrefType type, const std::optional<PrefEntry>& after) {
      TraceEvent e = traceEvent("pref");
      e.with("key", key).with("type", prefTypeName(type));
      if (after) std::visit([&](auto&& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, int32_t>) e.with("value", static_cast<int64_t>(v));
          else if constexpr (std::is_same_v<V, float>) e.with("value", static_cast<double>(v));
          else e.with("value", v);
        }, after->value);
      engine.emit(std::move(e));
    });
    Executor ex(engine, content, prefs, rec, script, err);
    code = ex.run(opts);
    engine.setTrace(nullptr);
    prefs.setListener(nullptr);
  }
  return code;
}

std::filesystem::path default_content_dir() {
  if (const char* env = std::getenv("DRIFTWOOD_CONTENT"); env && *env) return env;
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    auto installed = exe.parent_path().parent_path() / "share" / "driftwood" / "content";
    if (std::filesystem::exists(installed / "game.json", ec)) return installed;
  }
  return DRIFTWOOD_CONTENT_DIR;
}

namespace {

const char* kRunUsage =
    "usage: driftwood run [SCRIPT|-] [--content DIR] [--save FILE | --fresh] [--scene NAME]\n"
    "                     [--seed N] [--fps N] [--seconds S] [--trace FILE] [--format text|jsonl]\n"
    "                     [--log debug|info|warning|error]\n";

std::unique_ptr<Content> loadContent(const std::filesystem::path& dir, std::ostream& err) {
  std::vector<ContentError> errors;
  auto content = Content::load(dir, errors);
  for (auto& e : errors) err << e.str() << "\n";
  if (!content && errors.empty()) err << "driftwood: cannot load the content in " << dir.string() << "\n";
  return content;
}

bool parseNumber(const std::string& s, double& out) {
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return !s.empty() && end && *end == '\0' && std::isfinite(out);
}

}  // namespace

int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  RunOptions opts;
  opts.content = default_content_dir();
  std::optional<std::string> scriptPath;
  auto bad = [&](const std::string& m) {
    err << "driftwood run: " << m << "\n" << kRunUsage;
    return kBadInput;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    std::string v;
    double d = 0;
    if (a == "--help" || a == "-h") {
      out << kRunUsage;
      return kOk;
    } else if (a == "--content") {
      if (!value(v)) return bad("--content needs a directory");
      opts.content = v;
    } else if (a == "--save") {
      if (!value(v)) return bad("--save needs a file");
      opts.save = v;
    } else if (a == "--fresh") {
      opts.fresh = true;
    } else if (a == "--scene") {
      if (!value(v)) return bad("--scene needs a scene name");
      opts.scene = v;
    } else if (a == "--seed") {
      if (!value(v) || !parseNumber(v, d) || d < 0 || d != std::floor(d)) return bad("--seed needs a whole number");
      opts.seed = static_cast<uint64_t>(d);
    } else if (a == "--fps") {
      if (!value(v) || !parseNumber(v, d) || d < 1 || d > 1000 || d != std::floor(d))
        return bad("--fps needs a whole number from 1 to 1000");
      opts.fps = static_cast<int>(d);
    } else if (a == "--seconds") {
      if (!value(v) || !parseNumber(v, d) || d < 0) return bad("--seconds needs a number of seconds");
      opts.seconds = d;
    } else if (a == "--trace") {
      if (!value(v)) return bad("--trace needs a file");
      opts.trace = v;
    } else if (a == "--format") {
      if (!value(v) || !parse_trace_format(v)) return bad("--format is text or jsonl");
      opts.format = parse_trace_format(v);
    } else if (a == "--log") {
      if (!value(v)) return bad("--log needs a level");
      if (v == "debug") opts.logLevel = LogLevel::Debug;
      else if (v == "info") opts.logLevel = LogLevel::Info;
      else if (v == "warning") opts.logLevel = LogLevel::Warning;
      else if (v == "error") opts.logLevel = LogLevel::Error;
      else return bad("--log is debug, info, warning or error");
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return bad("unknown option " + a);
    } else if (!scriptPath) {
      scriptPath = a;
    } else {
      return bad("one script at most");
    }
  }
  if (opts.fresh && opts.save) return bad("--fresh and --save exclude each other");

  // The script first: its errors are found before anything runs.
  std::optional<Script> script;
  if (scriptPath) {
    std::string text;
    if (*scriptPath == "-") {
      std::ostringstream s;
      s << std::cin.rdbuf();
      text = s.str();
    } else {
      std::ifstream f(*scriptPath, std::ios::binary);
      if (!f) {
        err << "driftwood run: cannot read script " << *scriptPath << "\n";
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
  auto content = loadContent(opts.content, err);
  if (!content) return kBadInput;

  std::unique_ptr<PrefStore> prefs;
  try {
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
      err << "driftwood run: cannot write the trace to " << opts.trace->string() << "\n";
      return kBadInput;
    }
    traceOut = &traceFile;
  } else {
    terminal = &out == &std::cout && isatty(STDOUT_FILENO);
  }
  TraceFormat format = opts.format ? *opts.format : (terminal ? TraceFormat::Text : TraceFormat::Jsonl);
  StreamTraceSink sink(*traceOut, format, terminal);
  int code = run_script(script ? &*script : nullptr, *content, *prefs, opts, sink, err);
  sink.flush();
  return code;
}

int scenes_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::filesystem::path dir = default_content_dir();
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--content" && i + 1 < args.size()) {
      dir = args[++i];
    } else {
      err << "driftwood scenes: unexpected '" << args[i] << "'\nusage: driftwood scenes [--content DIR]\n";
      return kBadInput;
    }
  }
  auto content = loadContent(dir, err);
  if (!content) return kBadInput;
  auto& list = content->buildList();
  for (size_t i = 0; i < list.size(); ++i) out << i << "  " << list[i] << "\n";
  return kOk;
}

int check_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::filesystem::path dir = default_content_dir();
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--content" && i + 1 < args.size()) {
      dir = args[++i];
    } else {
      err << "driftwood check: unexpected '" << args[i] << "'\nusage: driftwood check [--content DIR]\n";
      return kBadInput;
    }
  }
  std::vector<ContentError> errors;
  auto content = Content::load(dir, errors);
  for (auto& e : errors) err << e.str() << "\n";
  if (!content) {
    err << errors.size() << (errors.size() == 1 ? " error" : " errors") << " in " << dir.string() << "\n";
    return kBadInput;
  }
  // Build every scene once, as a game would load it.
  for (const std::string& name : content->sceneNames()) {
    auto prefs = PrefStore::inMemory();
    Engine engine;
    engine.makeCurrent();
    installMediaSubsystem(engine);
    engine.setSource(content.get());
    engine.setPrefs(prefs.get());
    engine.loadSceneNow(name);
  }
  out << "content OK: " << content->sceneNames().size() << " scenes, build list of " << content->buildList().size()
      << "\n";
  return kOk;
}

}  // namespace dw::runner

#include "platform/state_hash.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/reflect.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace dw {

namespace {

bool isPrefabRoot(const SceneObject& o) { return o.parentPtr() == nullptr && o.name() == "(prefabs)"; }

// Walks the scene in the documented order, giving each visited object,
// component and field to a visitor.
template <class V>
void walk(const Engine& engine, V& v) {
  for (SceneObject* root : engine.roots()) {
    if (isPrefabRoot(*root)) continue;
    // Depth first, children in order, without recursion (deep trees are content).
    std::vector<SceneObject*> stack{root};
    while (!stack.empty()) {
      SceneObject* o = stack.back();
      stack.pop_back();
      v.object(*o);
      for (auto& c : o->components()) {
        v.component(*c, engine.routinesOf(*c));
        for (const FieldInfo* f : c->type().allFields()) v.field(*f, f->get(*c));
      }
      const auto& kids = o->children();
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
  }
}

class Hasher {
 public:
  Hasher() { XXH3_64bits_reset(&state_); }
  ~Hasher() = default;
  uint64_t digest() { return XXH3_64bits_digest(&state_); }

  void bytes(const void* p, size_t n) { XXH3_64bits_update(&state_, p, n); }
  void u32(uint32_t x) { bytes(&x, sizeof x); }
  void u64(uint64_t x) { bytes(&x, sizeof x); }
  void f32(float x) {
    if (x == 0) x = 0;  // -0 as 0
    uint32_t bits = std::isnan(x) ? 0x7fc00000u : std::bit_cast<uint32_t>(x);
    u32(bits);
  }
  void f64(double x) {
    if (x == 0) x = 0;
    uint64_t bits = std::isnan(x) ? 0x7ff8000000000000ull : std::bit_cast<uint64_t>(x);
    u64(bits);
  }
  void str(std::string_view s) {
    u64(s.size());
    bytes(s.data(), s.size());
  }
  void vec(Vec3 p) { f32(p.x), f32(p.y), f32(p.z); }

  // Visitor.
  void object(const SceneObject& o) {
    u32(0x4f424a31);  // a marker per record keeps neighbouring records apart
    str(o.name());
    str(o.tag());
    u32(static_cast<uint32_t>(o.layer()) | (o.activeSelf() ? 0x100u : 0) | (o.activeInHierarchy() ? 0x200u : 0));
    u64(o.children().size());
    vec(o.localPosition());
    Quat q = o.localRotation();
    f32(q.x), f32(q.y), f32(q.z), f32(q.w);
    vec(o.localScale());
  }
  void component(const Component& c, const std::vector<RoutineId>& routines) {
    u32(0x434f4d31);
    str(c.type().name);
    u32(c.enabled() ? 1 : 0);
    u64(routines.size());
    for (RoutineId r : routines) u64(static_cast<uint64_t>(r.index) << 32 | r.gen);
  }
  void field(const FieldInfo&, const Value& v) { value(v); }

  void value(const Value& v) {
    u32(static_cast<uint32_t>(v.index()));
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
          } else if constexpr (std::is_same_v<T, bool>) {
            u32(x ? 1 : 0);
          } else if constexpr (std::is_same_v<T, int32_t>) {
            u32(static_cast<uint32_t>(x));
          } else if constexpr (std::is_same_v<T, float>) {
            f32(x);
          } else if constexpr (std::is_same_v<T, std::string>) {
            str(x);
          } else if constexpr (std::is_same_v<T, Vec3>) {
            vec(x);
          } else if constexpr (std::is_same_v<T, Color>) {
            f32(x.r), f32(x.g), f32(x.b), f32(x.a);
          } else if constexpr (std::is_same_v<T, ObjectId> || std::is_same_v<T, ComponentId>) {
            u64(static_cast<uint64_t>(x.index) << 32 | x.gen);
          } else if constexpr (std::is_same_v<T, ClipRef>) {
            str(x ? std::string_view(x->name) : std::string_view());
          } else if constexpr (std::is_same_v<T, Binding>) {
            u64(static_cast<uint64_t>(x.target.index) << 32 | x.target.gen);
            str(x.op ? std::string_view(x.op->name) : std::string_view());
            u64(x.args.size());
            for (const Value& a : x.args) value(a);
          } else if constexpr (std::is_same_v<T, ValueList>) {
            u64(x.size());
            for (const Value& a : x) value(a);
          }
        },
        static_cast<const Value::variant&>(v));
  }

 private:
  XXH3_state_t state_;
};

nlohmann::json vecJson(Vec3 p) { return {p.x, p.y, p.z}; }

nlohmann::json valueJson(const Engine& engine, const Value& v) {
  return std::visit(
      [&](const auto& x) -> nlohmann::json {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int32_t> ||
                             std::is_same_v<T, std::string>) {
          return x;
        } else if constexpr (std::is_same_v<T, float>) {
          if (std::isfinite(x)) return x;
          return std::isnan(x) ? "nan" : (x > 0 ? "inf" : "-inf");
        } else if constexpr (std::is_same_v<T, Vec3>) {
          return vecJson(x);
        } else if constexpr (std::is_same_v<T, Color>) {
          return {x.r, x.g, x.b, x.a};
        } else if constexpr (std::is_same_v<T, ObjectId>) {
          SceneObject* o = engine.resolve(x);
          return o ? nlohmann::json(o->path()) : nlohmann::json(nullptr);
        } else if constexpr (std::is_same_v<T, ComponentId>) {
          Component* c = engine.resolve(x);
          return c ? nlohmann::json(c->object().path() + ":" + c->type().name) : nlohmann::json(nullptr);
        } else if constexpr (std::is_same_v<T, ClipRef>) {
          return x ? nlohmann::json(x->name) : nlohmann::json(nullptr);
        } else if constexpr (std::is_same_v<T, Binding>) {
          Component* c = engine.resolve(x.target);
          nlohmann::json args = nlohmann::json::array();
          for (const Value& a : x.args) args.push_back(valueJson(engine, a));
          return {{"target", c ? nlohmann::json(c->object().path()) : nlohmann::json(nullptr)},
                  {"call", x.op ? x.op->name : ""},
                  {"args", args}};
        } else {
          nlohmann::json list = nlohmann::json::array();
          for (const Value& a : x) list.push_back(valueJson(engine, a));
          return list;
        }
      },
      static_cast<const Value::variant&>(v));
}

class Dumper {
 public:
  explicit Dumper(const Engine& engine) : engine_(engine) {}
  nlohmann::json objects = nlohmann::json::array();

  void object(const SceneObject& o) {
    Quat q = o.localRotation();
    objects.push_back({{"path", o.path()},
                       {"active", o.activeSelf()},
                       {"tag", o.tag()},
                       {"layer", o.layer()},
                       {"position", vecJson(o.localPosition())},
                       {"rotation", {q.x, q.y, q.z, q.w}},
                       {"scale", vecJson(o.localScale())},
                       {"components", nlohmann::json::array()}});
  }
  void component(const Component& c, const std::vector<RoutineId>& routines) {
    objects.back()["components"].push_back({{"type", c.type().name},
                                            {"enabled", c.enabled()},
                                            {"routines", routines.size()},
                                            {"fields", nlohmann::json::object()}});
  }
  void field(const FieldInfo& f, const Value& v) {
    objects.back()["components"].back()["fields"][f.name] = valueJson(engine_, v);
  }

 private:
  const Engine& engine_;
};

}  // namespace

uint64_t hashState(const Engine& engine) {
  Hasher h;
  h.f32(engine.timeScale());
  h.f64(engine.time());
  h.f64(engine.unscaledTime());
  h.u64(static_cast<uint64_t>(engine.frameCount()));
  h.u64(static_cast<uint64_t>(engine.sceneFrames()));
  h.str(engine.sceneName());
  const Random& r = engine.random();
  h.u32(r.seedValue());
  h.u64(r.draws());
  walk(engine, h);
  return h.digest();
}

nlohmann::json dumpState(const Engine& engine) {
  Dumper d(engine);
  walk(engine, d);
  const Random& r = engine.random();
  return {{"frame", engine.frameCount()},
          {"scene", engine.sceneName()},
          {"time", engine.time()},
          {"real", engine.unscaledTime()},
          {"timescale", engine.timeScale()},
          {"random", {{"seed", r.seedValue()}, {"draws", r.draws()}}},
          {"objects", std::move(d.objects)}};
}

}  // namespace dw

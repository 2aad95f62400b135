#include "platform/state_hash.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/reflect.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace dw {

namespace {

bool isPrefabRoot(const SceneObject& o) {
  constexpr std::string_view kPrefabs = "(prefabs)";
  return o.parentPtr() == nullptr && std::string_view(o.name()) == kPrefabs;
}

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

// How to read a type's fields, base fields first: plain fixed-size members
// straight from memory, the others through their field's writer. Made once
// per type, from its first component (member places are the same in all).
struct ReadStep {
  Kind kind;
  ptrdiff_t offset;
  const FieldInfo* field;
};

// What a component's digest takes of its fields: the bytes of its plain
// members in the order they lie in memory (member order, the same with
// every compiler), joined into runs of touching members, with each float
// made canonical where it landed; then the other fields' bytes in
// declaration order. For telling whether a component changed, the same
// memory as looser spans (raw bits: any change to the hashed bytes changes
// them), then the other fields' raw state.
struct ReadPlan {
  uint64_t typeKey = 0;  // the digest of the type's name, standing for it
  std::vector<ReadStep> steps;
  std::vector<std::pair<ptrdiff_t, size_t>> runs;   // exact, memory order
  std::vector<uint32_t> floatAt;                    // float words' places in the runs' bytes
  size_t runBytes = 0;
  // The same float words in the component's memory, as a mask over its
  // aligned words from floatFrom on: one pass that vectorises tells whether
  // any of them needs making canonical (most never do).
  ptrdiff_t floatFrom = 0;
  std::vector<uint32_t> floatMask;
  bool masked = false;
  std::vector<std::pair<ptrdiff_t, size_t>> spans;  // runs with small gaps closed
  std::vector<const FieldInfo*> others;
  // The others for telling a change: those seen in memory, and those
  // written by a call (by their place in `others`).
  struct View {
    ptrdiff_t offset;
    std::span<const char> (*memory)(const char*);
  };
  std::vector<View> views;
  std::vector<size_t> calls;
};

size_t plainSize(Kind k) {
  switch (k) {
    case Kind::Bool: return sizeof(bool);
    case Kind::Int: return sizeof(int32_t);
    case Kind::Float: return sizeof(float);
    case Kind::Vec3: return sizeof(Vec3);
    case Kind::Color: return sizeof(Color);
    case Kind::Object: return sizeof(ObjRef);
    case Kind::Component: return sizeof(Ref<Component>);
    default: return 0;
  }
}

std::vector<std::unique_ptr<ReadPlan>> plans;  // by type index

[[gnu::noinline]] const ReadPlan& makeReadPlan(const Component& c) {
  const TypeInfo& type = c.type();
  if (plans.size() <= type.index) plans.resize(type.index + 1);
  auto& plan = plans[type.index];
  if (!plan) {
    plan = std::make_unique<ReadPlan>();
    plan->typeKey = XXH3_64bits(type.name.data(), type.name.size());
    std::vector<std::pair<ptrdiff_t, size_t>> plain;
    for (const FieldInfo* f : type.allFields()) {
      ReadStep step{f->offset ? f->type.kind : Kind::None, f->offset ? f->offset(c) : 0, f};
      plan->steps.push_back(step);
      if (size_t n = plainSize(step.kind))
        plain.push_back({step.offset, n});
      else
        plan->others.push_back(f);
    }
    for (size_t i = 0; i < plan->others.size(); ++i) {
      const FieldInfo* f = plan->others[i];
      if (f->memory)
        plan->views.push_back({f->memberAt(c), f->memory});
      else
        plan->calls.push_back(i);
    }
    std::vector<std::pair<ptrdiff_t, Kind>> members;
    std::vector<ptrdiff_t> floatWords;  // in memory order
    for (const ReadStep& step : plan->steps)
      if (plainSize(step.kind)) members.push_back({step.offset, step.kind});
    std::sort(members.begin(), members.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto [at, kind] : members) {
      const size_t n = plainSize(kind);
      auto& runs = plan->runs;
      const ptrdiff_t end = runs.empty() ? 0 : runs.back().first + static_cast<ptrdiff_t>(runs.back().second);
      if (!runs.empty() && at < end) continue;  // a member shown by two fields is taken once
      if (!runs.empty() && at == end)
        runs.back().second += n;
      else
        runs.push_back({at, n});
      const size_t words = kind == Kind::Float ? 1 : kind == Kind::Vec3 ? 3 : kind == Kind::Color ? 4 : 0;
      for (size_t w = 0; w < words; ++w) {
        plan->floatAt.push_back(static_cast<uint32_t>(plan->runBytes + 4 * w));
        floatWords.push_back(at + static_cast<ptrdiff_t>(4 * w));
      }
      plan->runBytes += n;
    }
    plan->masked = std::all_of(floatWords.begin(), floatWords.end(), [](ptrdiff_t at) { return at % 4 == 0; });
    if (plan->masked && !floatWords.empty()) {
      plan->floatFrom = floatWords.front();
      plan->floatMask.assign(static_cast<size_t>(floatWords.back() - plan->floatFrom) / 4 + 1, 0);
      for (ptrdiff_t at : floatWords) plan->floatMask[static_cast<size_t>(at - plan->floatFrom) / 4] = 1;
    }
    std::sort(plain.begin(), plain.end());
    for (auto [at, n] : plain) {  // members close together make one span
      auto& spans = plan->spans;
      if (!spans.empty() && at <= spans.back().first + static_cast<ptrdiff_t>(spans.back().second) + 8)
        spans.back().second = std::max<size_t>(spans.back().second, static_cast<size_t>(at - spans.back().first) + n);
      else
        spans.push_back({at, n});
    }
  }
  return *plan;
}

const ReadPlan& readPlan(const Component& c) {
  const uint32_t i = c.type().index;
  if (i < plans.size() && plans[i]) [[likely]]
    return *plans[i];
  return makeReadPlan(c);
}

template <class T>
T at(const char* base, ptrdiff_t offset) {
  T v;
  std::memcpy(&v, base + offset, sizeof v);
  return v;
}

// Writes x at p and moves p past it (room made beforehand).
template <class T>
void put(char*& p, T x) {
  std::memcpy(p, &x, sizeof x);
  p += sizeof x;
}

// A plain member's bytes (its tag, then its value) written at p, at most
// kPlainMax of them; returns where they end.
constexpr size_t kPlainMax = 20;

char* putPlain(char* p, Kind kind, const char* member) {
  switch (kind) {
    case Kind::Bool: put(p, uint32_t{kTagBool}), put(p, uint32_t{at<bool>(member, 0) ? 1u : 0u}); break;
    case Kind::Int: put(p, uint32_t{kTagInt}), put(p, at<uint32_t>(member, 0)); break;
    case Kind::Float: put(p, uint32_t{kTagFloat}), put(p, StateBytes::bits(at<float>(member, 0))); break;
    case Kind::Vec3: {
      Vec3 v = at<Vec3>(member, 0);
      put(p, uint32_t{kTagVec3}), put(p, StateBytes::bits(v.x)), put(p, StateBytes::bits(v.y));
      put(p, StateBytes::bits(v.z));
      break;
    }
    case Kind::Color: {
      Color k = at<Color>(member, 0);
      put(p, uint32_t{kTagColor}), put(p, StateBytes::bits(k.r)), put(p, StateBytes::bits(k.g));
      put(p, StateBytes::bits(k.b)), put(p, StateBytes::bits(k.a));
      break;
    }
    case Kind::Object: {
      ObjectId id = at<ObjRef>(member, 0).id();
      put(p, uint32_t{kTagObject}), put(p, static_cast<uint64_t>(id.index) << 32 | id.gen);
      break;
    }
    case Kind::Component: {
      ComponentId id = at<Ref<Component>>(member, 0).id();
      put(p, uint32_t{kTagComponent}), put(p, static_cast<uint64_t>(id.index) << 32 | id.gen);
      break;
    }
    default: break;
  }
  return p;
}

using Ranges = std::vector<std::pair<size_t, size_t>>;

}  // namespace

void fieldBytes(const Component& c, StateBytes& b) {
  const char* base = reinterpret_cast<const char*>(&c);
  for (const ReadStep& s : readPlan(c).steps) {
    if (s.kind == Kind::None)
      s.field->bytes(c, b);
    else
      b.wrote(putPlain(b.room(kPlainMax), s.kind, base + s.offset));
  }
}

namespace {

uint64_t digestOf(const StateBytes& b) { return XXH3_64bits(b.data(), b.size()); }

// A parent's digest takes its parts' digests as a sum of shares, each keyed
// by its place: the order counts, and one changed part changes the sum by
// its own share alone, so the parent is not re-hashed over all of them.
// (XXH3_64bits_withSeed's own paths for 8 and 16 bytes, taken straight so
// that they inline: the same values.)
inline uint64_t share(uint64_t digest, uint64_t place) {
  return XXH3_len_4to8_64b(reinterpret_cast<const xxh_u8*>(&digest), 8, XXH3_kSecret, place);
}

// The sum of `count` shares laid one after another at p.
uint64_t shareSum(const char* p, size_t count) {
  uint64_t sum = 0;
  for (size_t i = 0; i < count; ++i) {
    uint64_t x;
    std::memcpy(&x, p + 8 * i, 8);
    sum += x;
  }
  return sum;
}

// The digest of a record's digest with the sum of its parts' shares, the
// count of its components keeping them apart from its children.
inline uint64_t joined(uint64_t record, uint64_t sum, uint64_t comps) {
  const uint64_t pair[2] = {record, sum};
  return XXH3_len_9to16_64b(reinterpret_cast<const xxh_u8*>(pair), sizeof pair, XXH3_kSecret, comps);
}

// An object's digest from its bytes: its own record, then its components'
// and its children's shares.
uint64_t objectDigest(const char* p, size_t recordLen, size_t comps, size_t kids) {
  return joined(XXH3_64bits(p, recordLen), shareSum(p + recordLen, comps + kids), comps);
}

// A float's bits made canonical in place (-0 as 0, one NaN); most are left.
inline void canonicalFloat(char* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  const uint32_t m = w & 0x7fffffffu;
  if (m == 0 || m > 0x7f800000u) [[unlikely]] {
    w = m == 0 ? 0 : 0x7fc00000u;
    std::memcpy(p, &w, 4);
  }
}

// 1 when the float word at p is -0 or a NaN (a canonical NaN too), else 0;
// without a branch, so that loops over many vectorise.
inline uint32_t oddFloat(const char* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return (w == 0x80000000u) | (static_cast<int32_t>(w & 0x7fffffffu) > 0x7f800000);
}

// Whether any float word the plan takes is -0 or a NaN, seen in memory
// (the mask's words are 1 where a float is).
bool oddFloats(const char* base, const ReadPlan& plan) {
  if (!plan.masked) return true;
  const char* p = base + plan.floatFrom;
  const uint32_t* mask = plan.floatMask.data();
  const size_t n = plan.floatMask.size();
  uint32_t odd = 0;
  for (size_t i = 0; i < n; ++i) odd |= oddFloat(p + 4 * i) & mask[i];
  return odd != 0;
}

// A component: type, enabled flag, running routines, then its fields: the
// plain members' runs, then the others, each as its field writes it.
void componentBytes(const Engine& engine, const Component& c, StateBytes& b, Ranges* ranges = nullptr) {
  const ReadPlan& plan = readPlan(c);
  const std::span<const RoutineId> routines = engine.routinesStarted(c);
  uint64_t running = 0;
  for (RoutineId r : routines) running += engine.routineAlive(r);
  b.clear();
  char* p = b.room(4 + 8 + 4 + 8 + 8 * running + plan.runBytes);
  put(p, uint32_t{0x434f4d33});  // a marker per record keeps neighbouring records apart
  put(p, plan.typeKey);
  put(p, uint32_t{c.enabled() ? 1u : 0u});
  put(p, running);
  for (RoutineId r : routines)
    if (engine.routineAlive(r)) put(p, static_cast<uint64_t>(r.index) << 32 | r.gen);
  const char* base = reinterpret_cast<const char*>(&c);
  char* start = p;
  for (auto [at, n] : plan.runs) {
    std::memcpy(p, base + at, n);
    p += n;
  }
  b.wrote(p);
  if (oddFloats(base, plan)) [[unlikely]]
    for (uint32_t at : plan.floatAt) canonicalFloat(start + at);
  for (const FieldInfo* f : plan.others) {
    const size_t from = b.size();
    f->bytes(c, b);
    if (ranges) ranges->push_back({from, b.size()});
  }
}

// The enabled flag and how many routines run, so that marks of different
// lengths never line up.
uint32_t markHead(const Engine& engine, const Component& c) {
  uint32_t running = 0;
  for (RoutineId r : engine.routinesStarted(c)) running += engine.routineAlive(r);
  return (running << 1) | (c.enabled() ? 1u : 0u);
}

// What componentBytes depends on, cheaper to compare: equal marks, no
// change. The other fields' bytes are taken from `bytes`, the component's
// bytes just written, where `ranges` says.
void componentMarks(const Engine& engine, const Component& c, StateBytes& b, const StateBytes& bytes,
                    const Ranges& ranges) {
  b.clear();
  b.u32(markHead(engine, c));
  for (RoutineId r : engine.routinesStarted(c))
    if (engine.routineAlive(r)) b.handle(r.index, r.gen);
  const ReadPlan& plan = readPlan(c);
  const char* base = reinterpret_cast<const char*>(&c);
  for (auto [at, n] : plan.spans) b.raw(base + at, n);
  for (const ReadPlan::View& v : plan.views) {
    const std::span<const char> m = v.memory(base + v.offset);
    b.u64(m.size());
    b.raw(m.data(), m.size());
  }
  for (size_t i : plan.calls) {
    const FieldInfo* f = plan.others[i];
    if (f->raw)
      f->raw(c, b);
    else
      b.raw(bytes.data() + ranges[i].first, ranges[i].second - ranges[i].first);
  }
}

// Whether n bytes at a and b are equal: short ones by words, inline.
inline bool sameBytes(const char* a, const char* b, size_t n) {
  if (n < 8 || n > 64) return std::memcmp(a, b, n) == 0;
  uint64_t diff = 0;
  auto word = [](const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  };
  for (size_t i = 0; i + 8 <= n; i += 8) diff |= word(a + i) ^ word(b + i);
  return (diff | (word(a + n - 8) ^ word(b + n - 8))) == 0;
}

// Whether componentMarks would write `kept`, in one pass: the head and the
// routines, the plain members and the fields seen in memory compared in
// place, the other fields written to `b` first.
bool sameMarks(const Engine& engine, const Component& c, std::string_view kept, StateBytes& b) {
  const char* k = kept.data();
  const char* const end = k + kept.size();
  uint32_t head;
  if (kept.size() < sizeof head) return false;
  std::memcpy(&head, k, sizeof head);
  k += sizeof head;
  if ((head & 1) != (c.enabled() ? 1u : 0u)) return false;
  uint32_t running = 0;
  for (RoutineId r : engine.routinesStarted(c)) {
    if (!engine.routineAlive(r)) continue;
    const uint64_t id = static_cast<uint64_t>(r.index) << 32 | r.gen;
    if (end - k < 8 || std::memcmp(k, &id, 8) != 0) return false;
    k += 8;
    ++running;
  }
  if (running != head >> 1) return false;
  const ReadPlan& plan = readPlan(c);
  const char* base = reinterpret_cast<const char*>(&c);
  for (auto [at, n] : plan.spans) {
    if (static_cast<size_t>(end - k) < n || !sameBytes(k, base + at, n)) return false;
    k += n;
  }
  for (const ReadPlan::View& v : plan.views) {
    const std::span<const char> m = v.memory(base + v.offset);
    const uint64_t n = m.size();
    if (static_cast<size_t>(end - k) < 8 + n || std::memcmp(k, &n, 8) != 0) return false;
    k += 8;
    if (n && !sameBytes(k, m.data(), n)) return false;
    k += n;
  }
  if (plan.calls.empty()) return k == end;
  b.clear();
  for (size_t i : plan.calls) {
    const FieldInfo* f = plan.others[i];
    (f->raw ? f->raw : f->bytes)(c, b);
  }
  return static_cast<size_t>(end - k) == b.size() && std::memcmp(k, b.data(), b.size()) == 0;
}

uint64_t componentDigest(const Engine& engine, const Component& c, StateBytes& b) {
  componentBytes(engine, c, b);
  return digestOf(b);
}

// An object's own state: name, tag, layer, active flags, children count and
// local transform. Its digest adds its components' and children's digests.
void objectRecord(const SceneObject& o, StateBytes& b) {
  const std::string &name = o.name(), &tag = o.tag();
  b.clear();
  char* p = b.room(4 + 8 + name.size() + 8 + tag.size() + 4 + 8 + 40);
  auto text = [&](const std::string& t) {
    put(p, static_cast<uint64_t>(t.size()));
    std::memcpy(p, t.data(), t.size());
    p += t.size();
  };
  put(p, uint32_t{0x4f424a31});
  text(name);
  text(tag);
  put(p, static_cast<uint32_t>(o.layer()) | (o.activeSelf() ? 0x100u : 0) | (o.activeInHierarchy() ? 0x200u : 0));
  put(p, static_cast<uint64_t>(o.children().size()));
  const Vec3 at = o.localPosition(), scale = o.localScale();
  const Quat q = o.localRotation();
  char* floats = p;
  for (float x : {at.x, at.y, at.z, q.x, q.y, q.z, q.w, scale.x, scale.y, scale.z}) put(p, x);
  uint32_t odd = 0;
  for (int i = 0; i < 10; ++i) odd |= oddFloat(floats + 4 * i);
  if (odd) [[unlikely]]
    for (int i = 0; i < 10; ++i) canonicalFloat(floats + 4 * i);
  b.wrote(p);
}

// The engine's own state, then the digests of the scene's roots.
void engineRecord(const Engine& engine, StateBytes& b) {
  b.clear();
  b.f32(engine.timeScale());
  b.f64(engine.time());
  b.f64(engine.unscaledTime());
  b.u64(static_cast<uint64_t>(engine.frameCount()));
  b.u64(static_cast<uint64_t>(engine.sceneFrames()));
  b.str(engine.sceneName());
  const Random& r = engine.random();
  b.u32(r.seedValue());
  b.u64(r.draws());
}

// The scene's digest: the engine's record with the sum of its roots' shares.
uint64_t topDigest(const StateBytes& record, uint64_t roots) {
  return XXH3_64bits_withSeed(record.data(), record.size(), roots);
}

// Digests of a tree, children before parents, without recursion (deep trees
// are content). `need(o)` says whether o's kept digest must be made anew,
// `have(o)` gives a kept one, `made(o, digest, bytes)` keeps a new one.
template <class Need, class Have, class Made, class Comp>
uint64_t treeDigest(const Engine& engine, HashScratch& scratch, Need&& need, Have&& have, Made&& made, Comp&& comp) {
  StateBytes &b = scratch.comp, &own = scratch.own, &top = scratch.top;
  auto& stack = scratch.stack;
  stack.clear();
  auto digest = [&](SceneObject* root) {
    if (!need(*root)) return have(*root);
    stack.push_back({root, false});
    while (!stack.empty()) {
      auto [o, expanded] = stack.back();
      if (!expanded) {
        stack.back().second = true;
        for (SceneObject* k : o->children())
          if (need(*k)) stack.push_back({k, false});
        continue;
      }
      stack.pop_back();
      objectRecord(*o, own);
      const size_t recordLen = own.size();
      uint64_t place = 0;
      for (auto& c : o->components()) own.u64(share(comp(*c, b), place++));
      for (SceneObject* k : o->children()) own.u64(share(have(*k), place++));
      made(*o, objectDigest(own.data(), recordLen, o->components().size(), o->children().size()), own);
    }
    return have(*root);
  };
  engineRecord(engine, top);
  uint64_t roots = 0, place = 0;
  for (SceneObject* root : engine.roots())
    if (!isPrefabRoot(*root)) roots += share(digest(root), place++);
  return topDigest(top, roots);
}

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
  std::vector<uint64_t> made;  // by handle index
  HashScratch scratch;
  return treeDigest(
      engine, scratch, [](const SceneObject&) { return true; }, [&](const SceneObject& o) { return made[o.id().index]; },
      [&](const SceneObject& o, uint64_t d, const StateBytes&) {
        if (made.size() <= o.id().index) made.resize(o.id().index + 1);
        made[o.id().index] = d;
      },
      [&](const Component& c, StateBytes& b) { return componentDigest(engine, c, b); });
}

// ---- the kept digest ------------------------------------------------------------

StateHashCache::StateHashCache(Engine& engine) : engine_(engine) {}

StateHashCache::~StateHashCache() {
  engine_.hashKept_ = false;
  engine_.changedComps_.clear();
  engine_.changedObjs_.clear();
}

// The tables are sized to the engine's slots before a call, so entries stay
// put while one is held.
template <class E>
E& StateHashCache::entry(std::vector<E>& table, uint32_t index, uint32_t gen) {
  E& e = table[index];
  if (e.gen != gen) [[unlikely]] {
    e = E{};
    e.gen = gen;
  }
  return e;
}

namespace {

size_t depthOf(const SceneObject& o) {
  size_t d = 0;
  for (const SceneObject* p = o.parentPtr(); p; p = p->parentPtr()) ++d;
  return d;
}

// Where an item is in a list (its size when absent), looked for first
// where it was last time.
template <class List, class T>
size_t indexIn(const List& list, const T* item, uint32_t& last) {
  if (last < list.size() && &*list[last] == item) [[likely]]
    return last;
  for (size_t i = 0; i < list.size(); ++i)
    if (&*list[i] == item) return last = static_cast<uint32_t>(i);
  return list.size();
}

}  // namespace

uint64_t StateHashCache::digestComponent(const Component& c, bool keepMarks) {
  CompEntry& e = compEntry(c);
  StateBytes& b = scratch_.comp;
  scratch_.ranges.clear();
  componentBytes(engine_, c, b, keepMarks ? &scratch_.ranges : nullptr);
  if (keepMarks) {
    componentMarks(engine_, c, scratch_.marks, b, scratch_.ranges);
    e.marks.assign(scratch_.marks.data(), scratch_.marks.size());
  } else {
    e.marks.clear();  // taken when it is first marked
  }
  e.valid = true;
  const_cast<Component&>(c).hashStale_ = false;
  return e.digest = digestOf(b);
}

// An entry whose object went, taken by a new one.
void StateHashCache::reuse(ObjEntry& e, uint32_t gen) {
  if (e.valid) bytesUsed_ -= e.size;
  e = ObjEntry{};
  e.gen = gen;
}

// Keeps an object's bytes: in place when their size is the same, else at the
// end of bytes_. When more than half of bytes_ is left behind by objects
// that grew, shrank or went, the kept ones are packed together again.
void StateHashCache::keepBytes(ObjEntry& e, const StateBytes& b) {
  const uint32_t n = static_cast<uint32_t>(b.size());
  if (e.valid && e.size == n) {
    std::memcpy(bytesOf(e), b.data(), n);
    return;
  }
  if (e.valid) bytesUsed_ -= e.size;
  e.valid = false;  // not among the packed ones
  if (bytes_.size() > (1u << 16) && bytesUsed_ < bytes_.size() / 2) {
    std::string packed;
    packed.reserve(2 * bytesUsed_ + n);
    for (ObjEntry& k : objs_)
      if (k.valid) {
        packed.append(bytes_, k.at, k.size);
        k.at = static_cast<uint32_t>(packed.size() - k.size);
      }
    bytes_.swap(packed);
  }
  e.at = static_cast<uint32_t>(bytes_.size());
  e.size = n;
  bytes_.append(b.data(), n);
  bytesUsed_ += n;
}

// Makes an object's bytes and digest anew; its children are made first.
void StateHashCache::rebuild(SceneObject& o, ObjEntry& e) {
  for (SceneObject* k : o.children())
    if (!objEntry(*k).valid) hashTree(*k);
  StateBytes& b = scratch_.own;
  objectRecord(o, b);
  e.recordLen = static_cast<uint32_t>(b.size());
  uint64_t place = 0;
  for (auto& c : o.components()) {
    const CompEntry& ce = compEntry(*c);
    b.u64(share(ce.valid && !c->hashStale_ ? ce.digest : digestComponent(*c, false), place++));
  }
  for (SceneObject* k : o.children()) b.u64(share(objEntry(*k).digest, place++));
  e.comps = static_cast<uint32_t>(o.components().size());
  e.kids = static_cast<uint32_t>(o.children().size());
  keepBytes(e, b);
  e.record = XXH3_64bits(b.data(), e.recordLen);
  e.sum = shareSum(b.data() + e.recordLen, e.comps + e.kids);
  e.digest = joined(e.record, e.sum, e.comps);
  e.valid = true;
  e.rebuild = false;
  o.hashStale_ = false;
  o.hashLists_ = false;
}

// Makes every object of a tree not yet kept, children before parents,
// without recursion (deep trees are content).
void StateHashCache::hashTree(SceneObject& root) {
  auto& stack = scratch_.stack;
  const size_t base = stack.size();
  stack.push_back({&root, false});
  while (stack.size() > base) {
    auto [o, expanded] = stack.back();
    if (!expanded) {
      stack.back().second = true;
      for (SceneObject* k : o->children())
        if (!objEntry(*k).valid) stack.push_back({k, false});
      continue;
    }
    stack.pop_back();
    rebuild(*o, objEntry(*o));
  }
}

void StateHashCache::queue(SceneObject& o, ObjEntry& e, bool structural, size_t depth) {
  e.rebuild |= structural;
  if (e.queued) return;
  e.queued = true;
  if (byDepth_.size() <= depth) byDepth_.resize(depth + 1);
  byDepth_[depth].push_back(&o);
}

// A part's new digest (component or child, by its place in the list): its
// share takes the old one's place in its object's bytes and sum.
void StateHashCache::setPart(ObjEntry& e, size_t place, uint64_t digest) {
  char* p = bytesOf(e) + e.recordLen + 8 * place;
  uint64_t old;
  std::memcpy(&old, p, 8);
  const uint64_t now = share(digest, place);
  e.sum += now - old;
  std::memcpy(p, &now, 8);
}

// An object's digest changed: its parent's bytes take the new one in place
// (or are made anew when its lists changed), a root's slot takes it.
void StateHashCache::patch(SceneObject& o, uint64_t digest) {
  SceneObject* p = o.parentPtr();
  if (!p) {
    const size_t i = indexIn(roots_, &o, objEntry(o).slot);
    if (i == roots_.size() || rootSlot_[i] < 0 || isPrefabRoot(o))
      rootsChanged_ = true;
    else {
      uint64_t& slot = rootShares_[rootSlot_[i]];
      const uint64_t now = share(digest, rootSlot_[i]);
      rootSum_ += now - slot;
      slot = now;
    }
    return;
  }
  ObjEntry& pe = objEntry(*p);
  if (!pe.valid) return;  // not kept (the templates), or new: made whole later
  const auto& kids = p->children();
  const size_t j = indexIn(kids, &o, objEntry(o).slot);
  const bool same = !pe.rebuild && j < kids.size() && kids.size() == pe.kids && p->components().size() == pe.comps;
  if (same) setPart(pe, pe.comps + j, digest);
  queue(*p, pe, !same, depthOf(*p));
}

// Queued objects, deepest first, so each is recombined once after all of
// its children.
void StateHashCache::recombine() {
  for (size_t d = byDepth_.size(); d-- > 0;) {
    auto& list = byDepth_[d];
    for (size_t i = 0; i < list.size(); ++i) {
      SceneObject& o = *list[i];
      ObjEntry& e = objEntry(o);
      e.queued = false;
      const bool was = e.valid;
      const uint64_t before = e.digest;
      if (e.rebuild || !e.valid) {
        rebuild(o, e);
      } else {
        e.digest = joined(e.record, e.sum, e.comps);
        o.hashStale_ = false;
      }
      if (!was || e.digest != before) patch(o, e.digest);
    }
    list.clear();
  }
}

// The roots' digests anew, after roots came or went or were renamed.
void StateHashCache::rehashRoots() {
  roots_ = engine_.roots();
  rootSlot_.assign(roots_.size(), -1);
  rootShares_.clear();
  rootSum_ = 0;
  templates_.clear();
  for (size_t i = 0; i < roots_.size(); ++i) {
    SceneObject& r = *roots_[i];
    if (isPrefabRoot(r)) {
      templates_.push_back(i);
      continue;
    }
    if (!objEntry(r).valid) hashTree(r);
    rootSlot_[i] = static_cast<int32_t>(rootShares_.size());
    rootShares_.push_back(share(objEntry(r).digest, rootShares_.size()));
    rootSum_ += rootShares_.back();
  }
  rootsChanged_ = false;
}

uint64_t StateHashCache::hash() {
  if (!engine_.hashKept_) {  // the first call hashes everything
    engine_.hashKept_ = true;
    objs_.clear();
    comps_.clear();
    bytes_.clear();
    bytesUsed_ = 0;
    rootsChanged_ = true;
  }
  if (objs_.size() < engine_.objects_.size()) objs_.resize(engine_.objects_.size());
  if (comps_.size() < engine_.comps_.size()) comps_.resize(engine_.comps_.size());
  changedComps_.swap(engine_.changedComps_);
  changedObjs_.swap(engine_.changedObjs_);
  // A marked component whose raw state is as it was changes nothing above
  // it; a new one (or a template's) is made with its object. The raw state
  // is kept from a component's first mark on (most are never marked), but
  // not while it changes at every mark (a clock, a camera): it is digested
  // straight away then, and its raw state taken again once it stood still.
  for (ComponentId id : changedComps_) {
    Component* c = engine_.resolve(id);
    if (!c || !c->hashStale_) continue;
    CompEntry& e = compEntry(*c);
    if (!e.valid) continue;
    c->hashStale_ = false;
    const bool moving = e.streak >= 2;
    if (!moving && sameMarks(engine_, *c, e.marks, scratch_.comp)) {
      e.streak = 0;
      continue;
    }
    const uint64_t before = e.digest;
    if (digestComponent(*c, !moving) == before) {
      if (moving) digestComponent(*c, true);
      e.streak = 0;
      continue;
    }
    e.streak += e.streak < 2;
    SceneObject& o = c->object();
    ObjEntry& oe = objEntry(o);
    if (!oe.valid) continue;
    const size_t i = indexIn(o.components(), c, e.slot);
    const bool same = !oe.rebuild && i < oe.comps && o.components().size() == oe.comps;
    if (same) setPart(oe, i, e.digest);
    queue(o, oe, !same, depthOf(o));
  }
  // A marked object is made anew; a new one with its parent (a new root
  // with the roots).
  for (ObjectId id : changedObjs_) {
    SceneObject* o = engine_.resolve(id);
    if (!o || !o->hashStale_) continue;
    ObjEntry& e = objEntry(*o);
    if (!e.valid) {
      if (!o->parentPtr()) rootsChanged_ = true;
      continue;
    }
    if (!o->hashLists_ && !e.rebuild && e.comps == o->components().size() && e.kids == o->children().size()) {
      // Its lists are as they were: its own record alone is made anew.
      StateBytes& b = scratch_.own;
      objectRecord(*o, b);
      if (b.size() == e.recordLen) {
        o->hashStale_ = false;
        if (std::memcmp(bytesOf(e), b.data(), b.size()) == 0) continue;
        std::memcpy(bytesOf(e), b.data(), b.size());
        e.record = XXH3_64bits(b.data(), b.size());
        queue(*o, e, false, depthOf(*o));
        continue;
      }
    }
    queue(*o, e, true, depthOf(*o));
  }
  changedComps_.clear();
  changedObjs_.clear();
  recombine();
  const auto& roots = engine_.roots();
  rootsChanged_ = rootsChanged_ || roots != roots_;
  for (size_t i : templates_)  // a template root renamed joins the state
    if (!rootsChanged_ && !isPrefabRoot(*roots[i])) rootsChanged_ = true;
  if (rootsChanged_) rehashRoots();
  StateBytes& top = scratch_.top;
  engineRecord(engine_, top);
  return topDigest(top, rootSum_);
}

std::string StateHashCache::check() {
  if (objs_.size() < engine_.objects_.size()) objs_.resize(engine_.objects_.size());
  if (comps_.size() < engine_.comps_.size()) comps_.resize(engine_.comps_.size());
  for (SceneObject* o : engine_.allObjects()) {
    const ObjEntry& oe = objEntry(*o);
    if (!oe.valid) continue;  // not kept (the prefab templates)
    StateBytes own, b;
    objectRecord(*o, own);
    const size_t recordLen = own.size();
    uint64_t place = 0;
    for (auto& c : o->components()) {
      const CompEntry& e = compEntry(*c);
      const uint64_t d = componentDigest(engine_, *c, b);
      if (e.valid && d != e.digest) return "the kept digest of " + o->path() + ":" + c->type().name + " is stale";
      own.u64(share(d, place++));
    }
    for (SceneObject* k : o->children()) own.u64(share(objEntry(*k).digest, place++));
    if (objectDigest(own.data(), recordLen, o->components().size(), o->children().size()) != oe.digest)
      return "the kept digest of " + o->path() + " is stale";
  }
  return {};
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

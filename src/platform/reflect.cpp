/*
 * Answers name lookups over registered types and their bases, and turns a Value into either the
 * bytes a state digest is taken of or readable text. Registrars add types to the one registry, and
 * lookups then follow each type's base pointer upwards. StateBytes::value writes a tag and then
 * the payload, recursing through lists and bound arguments, with grow supplying memory whenever
 * the buffer runs short. The text form resolves object and component handles as it runs, while the
 * byte form records their index and generation unresolved.
 */
#include "platform/reflect.h"

#include <algorithm>
#include <sstream>

#include "platform/runtime.h"

namespace dw {

const char* kindName(Kind k) {
  switch (k) {
    case Kind::None: return "none";
    case Kind::Bool: return "bool";
    case Kind::Int: return "int";
    case Kind::Float: return "float";
    case Kind::String: return "string";
    case Kind::Vec3: return "vector";
    case Kind::Color: return "colour";
    case Kind::Object: return "object";
    case Kind::Component: return "component";
    case Kind::Clip: return "clip";
    case Kind::Binding: return "binding";
    case Kind::List: return "list";
  }
  return "?";
}

std::string TypeDesc::describe() const {
  auto one = [&](Kind k) -> std::string {
    // compType() is read at call time, so a component type not yet registered falls back to
    // "component". Lists share the same pointer: elem Component with a type named Door gives "list
    // of Door".
    if (k == Kind::Component && compType()) return compType()->name;
    return kindName(k);
  };
  if (kind == Kind::List) return "list of " + one(elem);
  return one(kind);
}

const FieldInfo* TypeInfo::field(std::string_view n) const {
  // The most derived type is searched first, so its field hides a base field of the same name. The
  // result points into the fields vector, and adding fields later may invalidate it.
  for (const TypeInfo* t = this; t; t = t->baseType())
    for (auto& f : t->fields)
      if (f.name == n) return &f;
  return nullptr;
}

const OpInfo* TypeInfo::op(std::string_view n) const {
  for (const TypeInfo* t = this; t; t = t->baseType())
    for (auto& o : t->ops)
      if (o.name == n) return &o;
  return nullptr;
}

bool TypeInfo::isA(const TypeInfo& other) const {
  for (const TypeInfo* t = this; t; t = t->baseType())
    if (t == &other) return true;
  return false;
}

std::vector<const FieldInfo*> TypeInfo::allFields() const {
  std::vector<const FieldInfo*> out;
  // Unlike field(), this keeps both entries when a base and a derived type use the same name.
  if (const TypeInfo* b = baseType()) out = b->allFields();
  for (auto& f : fields) out.push_back(&f);
  return out;
}

TypeRegistry& TypeRegistry::instance() {
  // Built on first use, so static registrars in any source file can call it whatever their
  // initialization order.
  static TypeRegistry r;
  return r;
}

void TypeRegistry::add(TypeInfo* info) {
  // Taken before the push, so types_[info->index] == info. It follows registration order, and the
  // registry does not own the pointer.
  info->index = static_cast<uint32_t>(types_.size());
  types_.push_back(info);
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
  for (auto* t : types_)
    if (t->name == name) return t;
  return nullptr;
}

void StateBytes::grow(size_t n) {
  const size_t used = size(), cap = static_cast<size_t>(end_ - buf_.get());
  // n counts bytes beyond those used: with cap 1024 and used 1000, n = 100 gives 2048 and n = 5000
  // gives 6000. An empty buffer starts at 1024 or n, whichever is larger.
  const size_t want = std::max({cap * 2, used + n, size_t{1024}});
  auto bigger = std::make_unique<char[]>(want);
  if (used) std::memcpy(bigger.get(), buf_.get(), used);
  buf_ = std::move(bigger);
  // Both pointers must move to the new block; a place returned earlier by room() is no longer
  // valid.
  at_ = buf_.get() + used;
  end_ = buf_.get() + want;
}

void StateBytes::value(const Value& v) {
  // The variant index serves as the tag, so the order of Value's alternatives must match ValueTag,
  // or these bytes would differ from those of Conv::put.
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
          handle(x.index, x.gen);
        } else if constexpr (std::is_same_v<T, ClipRef>) {
          // The name is written, not the address, which may vary between runs. A null clip writes
          // a zero length.
          str(x ? std::string_view(x->name) : std::string_view());
        } else if constexpr (std::is_same_v<T, Binding>) {
          binding(x);
        } else if constexpr (std::is_same_v<T, ValueList>) {
          // The count comes first so nested lists stay distinct. A list holding the int 5 takes 20
          // bytes: tag 11, count 1 in eight bytes, tag 2, then 5.
          u64(x.size());
          for (const Value& a : x) value(a);
        }
      },
      static_cast<const Value::variant&>(v));
}

void StateBytes::binding(const Binding& x) {
  handle(x.target.index, x.target.gen);
  str(x.op ? std::string_view(x.op->name) : std::string_view());
  u64(x.args.size());
  for (const Value& a : x.args) value(a);
}

// Operations compare by address, though their state bytes hold only the name.
bool Binding::operator==(const Binding& o) const { return target == o.target && op == o.op && args == o.args; }

std::string describe(const Value& v) {
  std::ostringstream s;
  std::visit(
      [&](auto&& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) s << "none";
        else if constexpr (std::is_same_v<T, bool>) s << (x ? "true" : "false");
        else if constexpr (std::is_same_v<T, int32_t>) s << x;
        else if constexpr (std::is_same_v<T, float>) s << x;
        else if constexpr (std::is_same_v<T, std::string>) s << '"' << x << '"';
        else if constexpr (std::is_same_v<T, Vec3>) s << '(' << x.x << ',' << x.y << ',' << x.z << ')';
        else if constexpr (std::is_same_v<T, Color>) s << "rgba(" << x.r << ',' << x.g << ',' << x.b << ',' << x.a << ')';
        else if constexpr (std::is_same_v<T, ObjectId>) {
          // A handle that no longer resolves prints as "none", just like an unset one.
          SceneObject* o = resolveObject(x);
          s << (o ? o->path() : std::string("none"));
        } else if constexpr (std::is_same_v<T, ComponentId>) {
          Component* c = resolveComponent(x);
          s << (c ? c->object().path() + ":" + c->type().name : std::string("none"));
        } else if constexpr (std::is_same_v<T, ClipRef>) s << (x ? x->name : std::string("none"));
        else if constexpr (std::is_same_v<T, Binding>) s << (x.op ? x.op->name : std::string("?"));
        else if constexpr (std::is_same_v<T, ValueList>) {
          s << '[';
          for (size_t i = 0; i < x.size(); ++i) s << (i ? ", " : "") << describe(x[i]);
          s << ']';
        }
      },
      static_cast<const Value::variant&>(v));
  return s.str();
}

}  // namespace dw

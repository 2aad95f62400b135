// Reflection: every component type registers its name, fields and operations.
// Scene loading, bound handlers, messages and the runner use it; game code
// never looks names up per frame.
#pragma once

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/value.h"

namespace dw {

class Component;

enum class Kind : uint8_t { None, Bool, Int, Float, String, Vec3, Color, Object, Component, Clip, Binding, List };
const char* kindName(Kind k);

struct TypeDesc {
  Kind kind = Kind::None;
  Kind elem = Kind::None;                 // for lists
  const TypeInfo* const* comp = nullptr;  // component type of a Component (or list of them)
  const TypeInfo* compType() const { return comp ? *comp : nullptr; }
  std::string describe() const;
};

// Maps old handles to new ones while copying a tree of objects.
struct Remap {
  virtual ~Remap() = default;
  virtual ObjectId object(ObjectId id) const = 0;
  virtual ComponentId component(ComponentId id) const = 0;
};

// The bytes a state digest is taken of: fixed-width numbers, floats by their
// bits with -0 as 0 and one NaN, strings with their length. A value starts
// with its kind's tag, so a field read typed writes the same bytes as the
// same field read as a Value.
class StateBytes {
 public:
  StateBytes() = default;
  StateBytes(const StateBytes&) = delete;
  StateBytes& operator=(const StateBytes&) = delete;

  const char* data() const { return buf_.get(); }
  size_t size() const { return static_cast<size_t>(at_ - buf_.get()); }
  void clear() { at_ = buf_.get(); }

  void raw(const void* p, size_t n) {
    if (n == 0) return;  // an empty list or string may have no memory
    if (static_cast<size_t>(end_ - at_) < n) grow(n);
    std::memcpy(at_, p, n);
    at_ += n;
  }
  void u32(uint32_t x) { fixed<sizeof x>(&x); }
  void u64(uint64_t x) { fixed<sizeof x>(&x); }
  void f32(float x) { u32(bits(x)); }
  // A float's bits as the state takes them: -0 as 0, one NaN.
  static uint32_t bits(float x) {
    if (x == 0) x = 0;
    return std::isnan(x) ? 0x7fc00000u : std::bit_cast<uint32_t>(x);
  }
  void f64(double x) {
    if (x == 0) x = 0;
    u64(std::isnan(x) ? 0x7ff8000000000000ull : std::bit_cast<uint64_t>(x));
  }
  void str(std::string_view s) {
    u64(s.size());
    raw(s.data(), s.size());
  }
  void vec(Vec3 p) { f32(p.x), f32(p.y), f32(p.z); }
  void handle(uint32_t index, uint32_t gen) { u64(static_cast<uint64_t>(index) << 32 | gen); }
  void value(const Value& v);
  void binding(const Binding& b);  // without its tag

  // For writers of many small values: at least n bytes to write at the
  // returned place, then wrote(end) with where the writing ended.
  char* room(size_t n) {
    if (static_cast<size_t>(end_ - at_) < n) [[unlikely]] grow(n);
    return at_;
  }
  void wrote(char* end) { at_ = end; }

 private:
  template <size_t N>
  [[gnu::always_inline]] void fixed(const void* p) {
    if (static_cast<size_t>(end_ - at_) < N) [[unlikely]] grow(N);
    std::memcpy(at_, p, N);
    at_ += N;
  }
  void grow(size_t n);
  std::unique_ptr<char[]> buf_;
  char* at_ = nullptr;
  char* end_ = nullptr;
};

// The tags of the value kinds, as the Value alternatives are numbered.
enum ValueTag : uint32_t {
  kTagNone, kTagBool, kTagInt, kTagFloat, kTagString, kTagVec3, kTagColor, kTagObject, kTagComponent, kTagClip,
  kTagBinding, kTagList
};

struct FieldInfo {
  std::string name;
  TypeDesc type;
  std::function<Value(const Component&)> get;
  std::function<void(Component&, const Value&)> set;
  std::function<void(Component& dst, const Component& src, const Remap&)> copy;
  // Writes the field's state bytes straight from the member (no Value made).
  std::function<void(const Component&, StateBytes&)> bytes;
  // A plain member of a fixed-size kind (bool, int, float, vector, colour,
  // object or component reference): where it lies from the start of a
  // component of this type, so a state hash can read it without a call.
  // Empty for properties and the other kinds.
  std::function<ptrdiff_t(const Component&)> offset;
  // For a list of plain values: its raw memory, which changes whenever its
  // bytes do (cheaper for telling whether it changed).
  std::function<void(const Component&, StateBytes&)> raw;
  // For a field whose whole state is memory its member holds (a string's
  // characters, a plain list's elements, a clip reference, an enum shown by
  // a property): where the member lies and that memory, so a state hash can
  // tell a change without a call. Empty for the others.
  std::function<ptrdiff_t(const Component&)> memberAt;
  std::span<const char> (*memory)(const char* member) = nullptr;
};

struct OpInfo {
  std::string name;
  std::vector<TypeDesc> params;
  TypeDesc result;
  std::function<Value(Component&, std::span<const Value>)> invoke;
};

struct TypeInfo {
  std::string name;
  const TypeInfo* const* base = nullptr;
  std::function<std::unique_ptr<Component>()> create;
  // Constructs the component in memory of `size` bytes aligned to `align`.
  Component* (*construct)(void*) = nullptr;
  size_t size = 0, align = 0;
  uint32_t index = 0;  // position in the registry
  std::vector<FieldInfo> fields;  // own fields, declaration order
  std::vector<OpInfo> ops;
  bool hasUpdate = false, hasFixedUpdate = false, hasLateUpdate = false;
  // Its update callbacks write none of its fields (or mark it where they
  // do), so a kept state hash is not told before each call.
  bool quietUpdates = false;
  // Whether the type has its own trigger callbacks (the physics world skips
  // the empty ones).
  bool hasTriggerEnter = true, hasTriggerStay = true, hasTriggerExit = true;

  const TypeInfo* baseType() const { return base ? *base : nullptr; }
  // Lookups walk the base chain. Not for per-frame use.
  const FieldInfo* field(std::string_view n) const;
  const OpInfo* op(std::string_view n) const;
  bool isA(const TypeInfo& other) const;
  // Base fields first, then own, in declaration order.
  std::vector<const FieldInfo*> allFields() const;
};

class TypeRegistry {
 public:
  static TypeRegistry& instance();
  void add(TypeInfo* info);
  const TypeInfo* find(std::string_view name) const;
  const std::vector<TypeInfo*>& all() const { return types_; }

 private:
  std::vector<TypeInfo*> types_;
};

template <class T>
const TypeInfo& typeOf() {
  return *TypeTag<T>::info;
}

// ---- conversions between C++ field types and Value --------------------------

template <class T>
struct Conv;

template <>
struct Conv<bool> {
  static constexpr Kind kind = Kind::Bool;
  static TypeDesc desc() { return {Kind::Bool}; }
  static Value to(bool v) { return v; }
  static bool from(const Value& v) {
    if (auto p = std::get_if<bool>(&v)) return *p;
    if (auto i = std::get_if<int32_t>(&v)) return *i != 0;
    return false;
  }
  static bool copy(bool v, const Remap&) { return v; }
  static void put(StateBytes& b, bool v) { b.u32(kTagBool), b.u32(v ? 1 : 0); }
};
template <>
struct Conv<int32_t> {
  static constexpr Kind kind = Kind::Int;
  static TypeDesc desc() { return {Kind::Int}; }
  static Value to(int32_t v) { return v; }
  static int32_t from(const Value& v) {
    if (auto p = std::get_if<int32_t>(&v)) return *p;
    if (auto f = std::get_if<float>(&v)) return static_cast<int32_t>(*f);
    if (auto b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    return 0;
  }
  static int32_t copy(int32_t v, const Remap&) { return v; }
  static void put(StateBytes& b, int32_t v) { b.u32(kTagInt), b.u32(static_cast<uint32_t>(v)); }
};
template <>
struct Conv<float> {
  static constexpr Kind kind = Kind::Float;
  static TypeDesc desc() { return {Kind::Float}; }
  static Value to(float v) { return v; }
  static float from(const Value& v) {
    if (auto p = std::get_if<float>(&v)) return *p;
    if (auto i = std::get_if<int32_t>(&v)) return static_cast<float>(*i);
    return 0.0f;
  }
  static float copy(float v, const Remap&) { return v; }
  static void put(StateBytes& b, float v) { b.u32(kTagFloat), b.f32(v); }
};
template <>
struct Conv<std::string> {
  static constexpr Kind kind = Kind::String;
  static TypeDesc desc() { return {Kind::String}; }
  static Value to(const std::string& v) { return v; }
  static std::string from(const Value& v) {
    if (auto p = std::get_if<std::string>(&v)) return *p;
    return {};
  }
  static std::string copy(const std::string& v, const Remap&) { return v; }
  static void put(StateBytes& b, const std::string& v) { b.u32(kTagString), b.str(v); }
};
template <>
struct Conv<Vec3> {
  static constexpr Kind kind = Kind::Vec3;
  static TypeDesc desc() { return {Kind::Vec3}; }
  static Value to(Vec3 v) { return v; }
  static Vec3 from(const Value& v) {
    if (auto p = std::get_if<Vec3>(&v)) return *p;
    return {};
  }
  static Vec3 copy(Vec3 v, const Remap&) { return v; }
  static void put(StateBytes& b, Vec3 v) { b.u32(kTagVec3), b.vec(v); }
};
template <>
struct Conv<Color> {
  static constexpr Kind kind = Kind::Color;
  static TypeDesc desc() { return {Kind::Color}; }
  static Value to(Color v) { return v; }
  static Color from(const Value& v) {
    if (auto p = std::get_if<Color>(&v)) return *p;
    return {};
  }
  static Color copy(Color v, const Remap&) { return v; }
  static void put(StateBytes& b, Color v) { b.u32(kTagColor), b.f32(v.r), b.f32(v.g), b.f32(v.b), b.f32(v.a); }
};
template <>
struct Conv<ObjRef> {
  static constexpr Kind kind = Kind::Object;
  static TypeDesc desc() { return {Kind::Object}; }
  static Value to(ObjRef v) { return v.id(); }
  static ObjRef from(const Value& v) {
    if (auto p = std::get_if<ObjectId>(&v)) return *p;
    return {};
  }
  static ObjRef copy(ObjRef v, const Remap& r) { return r.object(v.id()); }
  static void put(StateBytes& b, ObjRef v) { b.u32(kTagObject), b.handle(v.id().index, v.id().gen); }
};
template <class C>
struct Conv<Ref<C>> {
  static constexpr Kind kind = Kind::Component;
  static TypeDesc desc() { return {Kind::Component, Kind::None, &TypeTag<C>::info}; }
  static Value to(Ref<C> v) { return v.id(); }
  static Ref<C> from(const Value& v);  // checks the type; defined in runtime.h
  static Ref<C> copy(Ref<C> v, const Remap& r) { return r.component(v.id()); }
  static void put(StateBytes& b, Ref<C> v) { b.u32(kTagComponent), b.handle(v.id().index, v.id().gen); }
};
template <>
struct Conv<ClipRef> {
  static constexpr Kind kind = Kind::Clip;
  static TypeDesc desc() { return {Kind::Clip}; }
  static Value to(ClipRef v) { return v; }
  static ClipRef from(const Value& v) {
    if (auto p = std::get_if<ClipRef>(&v)) return *p;
    return nullptr;
  }
  static ClipRef copy(ClipRef v, const Remap&) { return v; }
  static void put(StateBytes& b, ClipRef v) { b.u32(kTagClip), b.str(v ? std::string_view(v->name) : std::string_view()); }
  // A clip is one of the content's, known by its address while it is loaded.
  static void raw(StateBytes& b, ClipRef v) { b.raw(&v, sizeof v); }
};
template <>
struct Conv<Binding> {
  static constexpr Kind kind = Kind::Binding;
  static TypeDesc desc() { return {Kind::Binding}; }
  static Value to(const Binding& v) { return v; }
  static Binding from(const Value& v) {
    if (auto p = std::get_if<Binding>(&v)) return *p;
    return {};
  }
  static Binding copy(const Binding& v, const Remap& r) {
    Binding b = v;
    b.target = r.component(v.target);
    return b;
  }
  static void put(StateBytes& b, const Binding& v) { b.u32(kTagBinding), b.binding(v); }
};
template <class E>
struct Conv<std::vector<E>> {
  static constexpr Kind kind = Kind::List;
  static TypeDesc desc() {
    TypeDesc e = Conv<E>::desc();
    return {Kind::List, e.kind, e.comp};
  }
  static Value to(const std::vector<E>& v) {
    ValueList out;
    out.reserve(v.size());
    for (auto& e : v) out.push_back(Conv<E>::to(e));
    return out;
  }
  static std::vector<E> from(const Value& v) {
    std::vector<E> out;
    if (auto p = std::get_if<ValueList>(&v))
      for (auto& e : *p) out.push_back(Conv<E>::from(e));
    return out;
  }
  static std::vector<E> copy(const std::vector<E>& v, const Remap& r) {
    std::vector<E> out;
    out.reserve(v.size());
    for (auto& e : v) out.push_back(Conv<E>::copy(e, r));
    return out;
  }
  static void put(StateBytes& b, const std::vector<E>& v) {
    b.u32(kTagList), b.u64(v.size());
    for (auto& e : v) Conv<E>::put(b, e);
  }
  static void raw(StateBytes& b, const std::vector<E>& v)
    requires std::is_trivially_copyable_v<E>
  {
    b.u64(v.size());
    b.raw(v.data(), v.size() * sizeof(E));
  }
};

template <class T>
using Plain = std::remove_cvref_t<T>;

// ---- registration -----------------------------------------------------------

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  template <class C, class F>
  TypeBuilder& field(std::string name, F C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    FieldInfo f;
    f.name = std::move(name);
    f.type = Conv<F>::desc();
    f.get = [member](const Component& c) { return Conv<F>::to(static_cast<const T&>(c).*member); };
    f.set = [member](Component& c, const Value& v) {
      T& t = static_cast<T&>(c);
      t.markChanged();
      t.*member = Conv<F>::from(v);
    };
    f.copy = [member](Component& dst, const Component& src, const Remap& r) {
      static_cast<T&>(dst).*member = Conv<F>::copy(static_cast<const T&>(src).*member, r);
    };
    f.bytes = [member](const Component& c, StateBytes& b) { Conv<F>::put(b, static_cast<const T&>(c).*member); };
    if constexpr (requires(StateBytes& b, const F& v) { Conv<F>::raw(b, v); })
      f.raw = [member](const Component& c, StateBytes& b) { Conv<F>::raw(b, static_cast<const T&>(c).*member); };
    if constexpr (std::is_same_v<F, std::string>) {
      f.memory = [](const char* m) -> std::span<const char> {
        const auto& v = *reinterpret_cast<const std::string*>(m);
        return {v.data(), v.size()};
      };
    } else if constexpr (requires(StateBytes& b, const F& v) { Conv<F>::raw(b, v); } && Conv<F>::kind == Kind::List) {
      f.memory = [](const char* m) -> std::span<const char> {
        const auto& v = *reinterpret_cast<const F*>(m);
        return {reinterpret_cast<const char*>(v.data()), v.size() * sizeof(typename F::value_type)};
      };
    } else if constexpr (std::is_same_v<F, ClipRef>) {
      f.memory = [](const char* m) -> std::span<const char> { return {m, sizeof(ClipRef)}; };
    }
    if (f.memory) f.memberAt = memberAt(member);
    constexpr Kind kind = Conv<F>::kind;
    if constexpr (kind == Kind::Bool || kind == Kind::Int || kind == Kind::Float || kind == Kind::Vec3 ||
                  kind == Kind::Color || kind == Kind::Object || kind == Kind::Component)
      f.offset = memberAt(member);
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A property backed by a getter and a setter (e.g. a widget's text that traces changes).
  template <class F>
  TypeBuilder& property(std::string name, F (T::*getter)() const, void (T::*setter)(F)) {
    FieldInfo f;
    f.name = std::move(name);
    f.type = Conv<Plain<F>>::desc();
    f.get = [getter](const Component& c) { return Conv<Plain<F>>::to((static_cast<const T&>(c).*getter)()); };
    f.set = [setter](Component& c, const Value& v) {
      T& t = static_cast<T&>(c);
      t.markChanged();
      (t.*setter)(Conv<Plain<F>>::from(v));
    };
    f.copy = [getter, setter](Component& dst, const Component& src, const Remap& r) {
      (static_cast<T&>(dst).*setter)(Conv<Plain<F>>::copy((static_cast<const T&>(src).*getter)(), r));
    };
    f.bytes = [getter](const Component& c, StateBytes& b) { Conv<Plain<F>>::put(b, (static_cast<const T&>(c).*getter)()); };
    info_.fields.push_back(std::move(f));
    return *this;
  }
  template <class F>
  TypeBuilder& property(std::string name, const F& (T::*getter)() const, void (T::*setter)(const F&)) {
    FieldInfo f;
    f.name = std::move(name);
    f.type = Conv<F>::desc();
    f.get = [getter](const Component& c) { return Conv<F>::to((static_cast<const T&>(c).*getter)()); };
    f.set = [setter](Component& c, const Value& v) {
      T& t = static_cast<T&>(c);
      t.markChanged();
      (t.*setter)(Conv<F>::from(v));
    };
    f.copy = [getter, setter](Component& dst, const Component& src, const Remap& r) {
      (static_cast<T&>(dst).*setter)(Conv<F>::copy((static_cast<const T&>(src).*getter)(), r));
    };
    f.bytes = [getter](const Component& c, StateBytes& b) { Conv<F>::put(b, (static_cast<const T&>(c).*getter)()); };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // For a property that shows one member of each element of a member list:
  // its state bytes straight from the list, without making the column.
  template <class E, class F>
  TypeBuilder& columnBytes(std::vector<E> T::*list, F E::*member) {
    info_.fields.back().bytes = [list, member](const Component& c, StateBytes& b) {
      const std::vector<E>& v = static_cast<const T&>(c).*list;
      b.u32(kTagList), b.u64(v.size());
      for (const E& e : v) Conv<F>::put(b, e.*member);
    };
    return *this;
  }

  // See TypeInfo::quietUpdates. Set on the type itself: a derived type's
  // callbacks are its own.
  TypeBuilder& quietUpdates() {
    info_.quietUpdates = true;
    return *this;
  }

  // For a property shown from one plain member alone (an enum by its name):
  // the member's memory tells whether the property changed, without a call.
  template <class M>
    requires std::is_trivially_copyable_v<M>
  TypeBuilder& shownFrom(M T::*member) {
    FieldInfo& f = info_.fields.back();
    f.raw = [member](const Component& c, StateBytes& b) { b.raw(&(static_cast<const T&>(c).*member), sizeof(M)); };
    f.memberAt = memberAt(member);
    f.memory = [](const char* m) -> std::span<const char> { return {m, sizeof(M)}; };
    return *this;
  }

  template <class C, class R, class... A>
  TypeBuilder& op(std::string name, R (C::*fn)(A...)) {
    static_assert(std::is_base_of_v<C, T>);
    OpInfo o;
    o.name = std::move(name);
    o.params = {Conv<Plain<A>>::desc()...};
    if constexpr (!std::is_void_v<R>) o.result = Conv<Plain<R>>::desc();
    o.invoke = [fn](Component& c, std::span<const Value> args) -> Value {
      return call(static_cast<T&>(c), fn, args, std::index_sequence_for<A...>{});
    };
    info_.ops.push_back(std::move(o));
    return *this;
  }

 private:
  template <class C, class R, class... A, size_t... I>
  static Value call(T& obj, R (C::*fn)(A...), std::span<const Value> args, std::index_sequence<I...>) {
    static const Value none;
    auto arg = [&](size_t i) -> const Value& { return i < args.size() ? args[i] : none; };
    obj.markChanged();
    if constexpr (std::is_void_v<R>) {
      (obj.*fn)(Conv<Plain<A>>::from(arg(I))...);
      return {};
    } else {
      return Conv<Plain<R>>::to((obj.*fn)(Conv<Plain<A>>::from(arg(I))...));
    }
  }

  template <class C, class M>
  static std::function<ptrdiff_t(const Component&)> memberAt(M C::*member) {
    return [member](const Component& c) -> ptrdiff_t {
      return reinterpret_cast<const char*>(&(static_cast<const T&>(c).*member)) - reinterpret_cast<const char*>(&c);
    };
  }

  TypeInfo& info_;
};

template <class T, class Base, class C = Component>
struct Registrar {
  explicit Registrar(const char* name) {
    static TypeInfo info;
    info.name = name;
    if constexpr (!std::is_same_v<Base, void>) info.base = &TypeTag<Base>::info;
    if constexpr (!std::is_abstract_v<T>) {
      info.create = [] { return std::unique_ptr<C>(new T()); };
      info.construct = [](void* mem) -> C* { return new (mem) T(); };
      info.size = sizeof(T);
      info.align = alignof(T);
    }
    info.hasUpdate = !std::is_same_v<decltype(&T::update), decltype(&C::update)>;
    info.hasFixedUpdate = !std::is_same_v<decltype(&T::fixedUpdate), decltype(&C::fixedUpdate)>;
    info.hasLateUpdate = !std::is_same_v<decltype(&T::lateUpdate), decltype(&C::lateUpdate)>;
    info.hasTriggerEnter = !std::is_same_v<decltype(&T::onTriggerEnter), decltype(&C::onTriggerEnter)>;
    info.hasTriggerStay = !std::is_same_v<decltype(&T::onTriggerStay), decltype(&C::onTriggerStay)>;
    info.hasTriggerExit = !std::is_same_v<decltype(&T::onTriggerExit), decltype(&C::onTriggerExit)>;
    TypeBuilder<T> b(info);
    T::reflect(b);
    TypeTag<T>::info = &info;
    TypeRegistry::instance().add(&info);
  }
};

}  // namespace dw

// Registers a component type under its C++ name. The type declares
// `static void reflect(dw::TypeBuilder<T>&)`.
#define DW_REGISTER(T) static const ::dw::Registrar<T, void> dw_registrar_##T(#T)
#define DW_REGISTER_DERIVED(T, B) static const ::dw::Registrar<T, B> dw_registrar_##T(#T)
#define DW_FIELD(b, T, f) (b).field(#f, &T::f)
#define DW_OP(b, T, f) (b).op(#f, &T::f)

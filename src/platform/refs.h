// References that scene data and components hold across frames.
#pragma once

#include <string>

#include "platform/handle.h"

namespace dw {

class SceneObject;
class Component;
struct TypeInfo;

// Resolve a handle against the current world; null when missing. Inline
// (they run on every reference use): defined in runtime.h, beside the
// engine's tables.
inline SceneObject* resolveObject(ObjectId id);
inline Component* resolveComponent(ComponentId id);
// The same for reading only: a kept state hash is not told of it.
inline const Component* peekComponent(ComponentId id);
[[noreturn]] void throwMissing(const char* what);
const char* typeNameOf(const TypeInfo* info);

template <class T>
struct TypeTag {
  static inline TypeInfo* info = nullptr;
};

// A reference to a scene object. `->` on a missing target throws
// MissingReference, which ends the current step.
class ObjRef {
 public:
  ObjRef() = default;
  ObjRef(ObjectId id) : id_(id) {}  // NOLINT: implicit by design
  ObjRef(const SceneObject* obj);   // NOLINT

  SceneObject* get() const { return id_ ? resolveObject(id_) : nullptr; }
  SceneObject* operator->() const { return &deref(); }
  SceneObject& operator*() const { return deref(); }
  SceneObject& deref() const {
    SceneObject* o = get();
    if (!o) throwMissing("scene object");
    return *o;
  }
  explicit operator bool() const { return get() != nullptr; }
  ObjectId id() const { return id_; }
  bool operator==(const ObjRef& o) const { return id_ == o.id_; }

 private:
  ObjectId id_;
};

// A reference to a component of type T (or derived). Mutable access tells a
// kept state hash that the target may change; peek and read, for code that
// only reads it, and the presence test do not.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(ComponentId id) : id_(id) {}  // NOLINT
  Ref(const T* c);                  // NOLINT

  T* get() const { return id_ ? static_cast<T*>(resolveComponent(id_)) : nullptr; }
  T* operator->() const { return &deref(); }
  T& operator*() const { return deref(); }
  T& deref() const {
    T* c = get();
    if (!c) throwMissing(typeNameOf(TypeTag<T>::info));
    return *c;
  }
  const T* peek() const { return id_ ? static_cast<const T*>(peekComponent(id_)) : nullptr; }
  const T& read() const {
    const T* c = peek();
    if (!c) throwMissing(typeNameOf(TypeTag<T>::info));
    return *c;
  }
  // Mutable access without the mark, for code whose writes to the target
  // mark it themselves (markChanged, setField, or operations that do).
  T* unmarked() const { return const_cast<T*>(peek()); }
  explicit operator bool() const { return peek() != nullptr; }
  ComponentId id() const { return id_; }
  bool operator==(const Ref& o) const { return id_ == o.id_; }

 private:
  ComponentId id_;
};

// An entry of the content's clip table (animation and audio clips).
struct ClipInfo {
  std::string name;
  float length = 0;
};
using ClipRef = const ClipInfo*;

}  // namespace dw

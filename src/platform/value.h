// Dynamically typed values for scene data, bound handlers and the runner.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/math.h"
#include "platform/refs.h"

namespace dw {

struct Value;
using ValueList = std::vector<Value>;
struct OpInfo;

// A handler bound to a button or event: an operation of a component, with
// an optional argument.
struct Binding {
  ComponentId target;
  const OpInfo* op = nullptr;
  std::vector<Value> args;
  bool operator==(const Binding&) const;
};

struct Value : std::variant<std::monostate, bool, int32_t, float, std::string, Vec3, Color, ObjectId,
                            ComponentId, ClipRef, Binding, ValueList> {
  using variant::variant;
  bool isNone() const { return index() == 0; }
};

std::string describe(const Value& v);

}  // namespace dw

// Generational handles: an index plus a generation, checked on every use, so a
// destroyed target reads as missing instead of dangling.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace dw {

struct ObjectId {
  uint32_t index = 0;
  uint32_t gen = 0;  // 0 = no object
  constexpr explicit operator bool() const { return gen != 0; }
  constexpr bool operator==(const ObjectId&) const = default;
  constexpr auto operator<=>(const ObjectId&) const = default;
};

struct ComponentId {
  uint32_t index = 0;
  uint32_t gen = 0;  // 0 = no component
  constexpr explicit operator bool() const { return gen != 0; }
  constexpr bool operator==(const ComponentId&) const = default;
  constexpr auto operator<=>(const ComponentId&) const = default;
};

struct RoutineId {
  uint32_t index = 0;
  uint32_t gen = 0;  // 0 = no routine
  constexpr explicit operator bool() const { return gen != 0; }
  constexpr bool operator==(const RoutineId&) const = default;
};

// Thrown when a step uses a reference whose target is missing. The runtime
// catches it around every callback, routine step and bound handler: the step
// ends, everything else goes on.
class MissingReference : public std::runtime_error {
 public:
  explicit MissingReference(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace dw

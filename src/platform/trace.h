// Trace events: what the runtime reports about a running game, in order.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace dw {

// A field value of a trace event. Floats are kept as double for printing.
using TraceValue = std::variant<bool, int64_t, double, std::string>;

struct TraceEvent {
  int64_t frame = 0;   // frame number since the runner started
  double time = 0;     // game time of the current scene (scaled)
  double real = 0;     // unscaled time since the runner started
  std::string kind;    // "scene", "active", "text", "audio", "pref", ...
  std::vector<std::pair<std::string, TraceValue>> fields;  // in insertion order

  TraceEvent& with(std::string key, TraceValue value) {
    fields.emplace_back(std::move(key), std::move(value));
    return *this;
  }
  const TraceValue* find(const std::string& key) const {
    for (auto& [k, v] : fields)
      if (k == key) return &v;
    return nullptr;
  }
};

inline TraceEvent traceEvent(std::string kind) {
  TraceEvent e;
  e.kind = std::move(kind);
  return e;
}

// Receives every event the runtime emits.
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void emit(const TraceEvent& event) = 0;
};

}  // namespace dw

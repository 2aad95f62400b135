// The whole state of the running scene as one 64-bit digest, or as JSON.
//
// Both walk the same things in the same fixed order: the engine's time scale,
// game and unscaled time, frame counts and random source; then every object
// of the scene depth first in scene order (the hidden prefab templates
// excepted) with its name, tag, layer, own active flag and local transform,
// then each of its components in order with its type, enabled flag, every
// reflected field (base fields first, in declaration order) and the routines
// it runs. Floats are taken by their bits (with -0 as 0 and one NaN), so
// equal states hash equal on every machine and compiler; references hash by
// handle (allocation is deterministic) and dump as object paths.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "platform/runtime.h"

namespace dw {

uint64_t hashState(const Engine& engine);

// {"frame", "time", "real", "timescale", "random": {seed, draws},
//  "objects": [{"path", "active", "tag", "layer", "position", "rotation",
//   "scale", "components": [{"type", "enabled", "routines", "fields": {...}}]}]}
nlohmann::json dumpState(const Engine& engine);

}  // namespace dw

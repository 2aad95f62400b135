// Bounds on how much one run may ask for, shared by the script language and
// the command's options: large enough for a 40-game-hour soak at 60 fps,
// small enough that a typo (`wait 1e9`) is refused instead of running for days.
#pragma once

#include <cstdint>

namespace dw {

inline constexpr double kMaxRunSeconds = 1'000'000;          // wait, until … within, --seconds
inline constexpr int64_t kMaxRunFrames = 100'000'000;        // frames
inline constexpr int kMaxFps = 1000;                         // --fps 1 … 1000
inline constexpr uint64_t kMaxSeed = UINT64_MAX;             // --seed: a whole number 0 … 2^64-1

}  // namespace dw

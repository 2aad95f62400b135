// One wave of the shooter kit's own wave manager: counts, load values,
// delays and kinds of character. The endless modes do not use it; it is kept
// so that scenes authored for the kit's wave manager load.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/refs.h"

namespace dw {

struct MultiDimensionalInt {
  std::vector<int32_t> NpcCounts;
  std::vector<int32_t> NpcLoads;
  std::vector<float> NpcDelay;
  std::vector<ObjRef> NpcTypes;
};

}  // namespace dw

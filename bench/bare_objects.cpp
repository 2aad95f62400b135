#include "bench.h"

namespace bench {
namespace {
struct BareCounter final : BareBase {
  int64_t count = 0;
  void update() override { ++count; }
};
}  // namespace

BareBase* newBareCounter() { return new BareCounter(); }
int64_t bareCount(const BareBase& b) { return static_cast<const BareCounter&>(b).count; }

}  // namespace bench

#include "bench.h"
#include "platform/runtime.h"

namespace bench {
namespace {
// A component's bytes past its vtable pointer, then the counter.
struct BareCounter final : BareBase {
  std::byte state[sizeof(dw::Component) - sizeof(BareBase)];
  int64_t count = 0;
  void update() override { ++count; }
};
}  // namespace

BareBase* newBareCounter() { return new BareCounter(); }
int64_t bareCount(const BareBase& b) { return static_cast<const BareCounter&>(b).count; }
size_t bareSize() { return sizeof(BareCounter); }

}  // namespace bench

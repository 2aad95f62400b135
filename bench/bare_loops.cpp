// The bare loops, in a file that cannot see the baseline's concrete type, so
// each call stays virtual.
#include "bench.h"
#include "platform/runtime.h"

namespace bench {

[[gnu::noinline, gnu::aligned(64)]] void updateEach(const std::vector<std::unique_ptr<BareBase>>& objs) {
  for (auto& o : objs) o->update();
  benchmark::ClobberMemory();
}

// A plain virtual call each: without the compiler's guess that a component
// keeps the base's empty update, which the engine's loop pays for.
[[gnu::noinline, gnu::aligned(64), gnu::optimize("no-devirtualize-speculatively")]] void updateEach(
    const std::vector<dw::Component*>& comps) {
  for (dw::Component* c : comps) c->update();
  benchmark::ClobberMemory();
}

}  // namespace bench

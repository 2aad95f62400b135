// The bare loops, in a file that cannot see the baseline's concrete type, so
// each call stays virtual.
#include "bench.h"
#include "platform/runtime.h"

// GCC guesses the target of a virtual call and inlines it; clang has no such
// switch and makes a plain call here anyway.
#if defined(__clang__)
#define DW_PLAIN_VIRTUAL_CALLS
#else
#define DW_PLAIN_VIRTUAL_CALLS gnu::optimize("no-devirtualize-speculatively")
#endif

namespace bench {

[[gnu::noinline, gnu::aligned(64)]] void updateEach(const std::vector<std::unique_ptr<BareBase>>& objs) {
  for (auto& o : objs) o->update();
  benchmark::ClobberMemory();
}

// A plain virtual call each: without the compiler's guess that a component
// keeps the base's empty update, which the engine's loop pays for.
[[gnu::noinline, gnu::aligned(64), DW_PLAIN_VIRTUAL_CALLS]] void updateEach(
    const std::vector<dw::Component*>& comps) {
  for (dw::Component* c : comps) c->update();
  benchmark::ClobberMemory();
}

}  // namespace bench

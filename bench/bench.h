// Shared pieces of the benchmark binary: figure collection, timing helpers and
// the registration hooks of each benchmark file.
//
// Every benchmark reports nanoseconds per iteration. main() runs them through
// Google Benchmark (its table goes to stderr), keeps each repetition, derives
// the figures and prints them on stdout as `name: value unit`.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace dw {
class Component;
}

namespace bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The middle value (the mean of the two middle ones for an even count); NaN
// for none.
double median(std::vector<double> v);

// What each repetition of each benchmark measured, by name.
class Results {
 public:
  struct Rep {
    double ns;  // per iteration
    std::map<std::string, double> counters;
  };
  void add(const std::string& name, Rep rep) { reps_[name].push_back(std::move(rep)); }
  bool has(const std::string& name) const { return reps_.count(name) != 0; }
  // Medians over the repetitions; NaN when the benchmark did not run.
  double ns(const std::string& name) const;
  // Medians over the repetitions of a benchmark's own `ratio` counter, or
  // else of a_ns / b_ns (benchmarks that time two sides alternately).
  double ratio(const std::string& name) const;
  void fail(const std::string& name) { failed_.insert(name); }
  const std::set<std::string>& failed() const { return failed_; }

 private:
  std::map<std::string, std::vector<Rep>> reps_;
  std::set<std::string> failed_;
};

// A printed figure.
struct Figure {
  Figure(std::string n, double v, std::string u, int d) : name(std::move(n)), value(v), unit(std::move(u)), decimals(d) {}
  // A figure shown as text instead of a value ("n/a", check values).
  Figure(std::string n, std::string t) : name(std::move(n)), text(std::move(t)) {}
  std::string name;
  double value = 0;
  std::string unit;
  int decimals = 3;
  std::string text;
};

// What a benchmark file contributes: its benchmarks (registered before the
// run) and the figures derived from the results afterwards.
struct Suite {
  // Runs first, before anything else has used the heap: the long-lived worlds
  // are built here so their memory layout does not depend on what ran before.
  std::function<void()> prepare;
  std::function<void()> registerBenchmarks;
  std::function<void(const Results&, std::vector<Figure>&)> figures;
  // Benchmarks whose failure leaves a figure "n/a" instead of failing the run.
  std::vector<std::string> optional;
};

Suite runtimeSuite();
Suite agentsSuite();
Suite npcSuite();
Suite playerSuite();
Suite levelSuite();
Suite stateSuite();
// Runs the agents workload once per size and variant and compares the check
// values with the peer's; false (after saying why on stderr) fails the binary.
// Adds the check values to `out`.
bool agentsCheck(std::vector<Figure>& out);

// The bare-loop baseline: heap objects behind an abstract base, created in a
// file of their own so the loop cannot see the concrete type and devirtualize.
// Each is as large as a component with the same body (kBareSize bytes), so
// both loops walk as much memory.
struct BareBase {
  virtual ~BareBase() = default;
  virtual void update() = 0;
};
BareBase* newBareCounter();
int64_t bareCount(const BareBase& b);
size_t bareSize();
// The bare loops, out of line and starting on a cache line like the engine's
// own update loop, so neither side's speed hangs on where the linker put it.
void updateEach(const std::vector<std::unique_ptr<BareBase>>& objs);
void updateEach(const std::vector<dw::Component*>& comps);

}  // namespace bench

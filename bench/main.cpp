// The benchmark binary: checks first, then the benchmarks, then the figures.
// Google Benchmark's table goes to stderr; stdout holds only `name: value unit`
// lines. Exit status 1 when a check fails or a figure cannot be computed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "bench.h"

namespace bench {

double median(std::vector<double> v) {
  if (v.empty()) return std::nan("");
  std::sort(v.begin(), v.end());
  size_t m = v.size() / 2;
  // Sorted, {4, 1, 3, 2} gives m = 2 and the mean of v[1] and v[2], 2.5; three values give m = 1,
  // the middle one.
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

double Results::ns(const std::string& name) const {
  std::vector<double> v;
  // Looked up with find, so an unknown name adds no entry and leaves v empty; the NaN that results
  // is what main() later recognises as missing data.
  if (auto it = reps_.find(name); it != reps_.end())
    for (const Rep& r : it->second) v.push_back(r.ns);
  return median(v);
}

double Results::ratio(const std::string& name) const {
  std::vector<double> v;
  if (auto it = reps_.find(name); it != reps_.end())
    for (const Rep& r : it->second) {
      // The quotient is taken within each repetition and the median afterwards, so a slowdown that
      // hits both sides of one repetition largely cancels out. A repetition with neither form of
      // counter adds nothing.
      auto a = r.counters.find("a_ns"), b = r.counters.find("b_ns"), k = r.counters.find("ratio");
      if (k != r.counters.end())  // the benchmark's own, of its pairs
        v.push_back(k->second);
      else if (a != r.counters.end() && b != r.counters.end())
        v.push_back(a->second / b->second);
    }
  return median(v);
}

namespace {

// Google Benchmark reports times in the unit a benchmark was registered with; this brings them to
// the nanoseconds Results keeps, so 2.5 ms becomes 2.5e6.
double toNs(double v, benchmark::TimeUnit u) {
  switch (u) {
    case benchmark::kNanosecond: return v;
    case benchmark::kMicrosecond: return v * 1e3;
    case benchmark::kMillisecond: return v * 1e6;
    case benchmark::kSecond: return v * 1e9;
  }
  return v;
}

// The console table on stderr, plus the time of every repetition.
class Collector : public benchmark::ConsoleReporter {
 public:
  explicit Collector(Results& r) : ConsoleReporter(OO_Tabular), results_(r) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // The bare registered name, without the argument, iteration and repetition suffixes of the
      // full one, because the suites look their results up by it.
      const std::string name = run.run_name.function_name;
      if (run.error_occurred) {
        results_.fail(name);
        continue;
      }
      // With repetitions the library also reports aggregates such as mean and stddev as runs;
      // counting those would distort the medians.
      if (run.run_type != Run::RT_Iteration) continue;
      Results::Rep rep{toNs(run.GetAdjustedRealTime(), run.time_unit), {}};
      for (const auto& [key, counter] : run.counters) rep.counters[key] = counter.value;
      results_.add(name, std::move(rep));
    }
  }

 private:
  Results& results_;
};

void print(const Figure& f) {
  if (!f.text.empty())
    std::printf("%s: %s\n", f.name.c_str(), f.text.c_str());
  else
    std::printf("%s: %.*f %s\n", f.name.c_str(), f.decimals, f.value, f.unit.c_str());
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  bool filtered = false;
  // Must come before Initialize, which removes the flags it recognises from argv. rfind with
  // position 0 tests for a prefix.
  for (int i = 1; i < argc; ++i) filtered = filtered || std::string(argv[i]).rfind("--benchmark_filter", 0) == 0;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  std::vector<Suite> suites = {runtimeSuite(), agentsSuite(), npcSuite(), playerSuite(), levelSuite(),
                               stateSuite()};
  // prepare may be left empty, and calling an empty std::function throws. registerBenchmarks and
  // figures are called without this test, so every suite has to set them.
  for (auto& s : suites)
    if (s.prepare) s.prepare();

  std::vector<Figure> checks;
  if (!agentsCheck(checks)) {
    std::fflush(stdout);
    std::cerr << "driftwood_bench: agents check failed; no benchmarks run\n";
    return 1;
  }

  for (auto& s : suites) s.registerBenchmarks();

  Results results;
  Collector collector(results);
  // The console reporter writes to stdout by default, which would mix its table with the figures.
  collector.SetOutputStream(&std::cerr);
  collector.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  std::vector<Figure> figures;
  bool ok = true;
  for (const std::string& name : results.failed()) {
    bool optional = false;
    for (auto& s : suites)
      for (auto& o : s.optional) optional = optional || o == name;
    if (!optional) {
      std::cerr << "driftwood_bench: benchmark " << name << " failed\n";
      ok = false;
    }
  }
  // Arithmetic on a missing median stays NaN, so ratios and scaled values built from it are caught
  // by the isnan test below.
  for (auto& s : suites) s.figures(results, figures);
  // A figure without data fails the run, unless a filter left its benchmarks out.
  for (Figure& f : figures)
    if (f.text.empty() && std::isnan(f.value)) {
      f.text = "n/a";
      if (!filtered) {
        std::cerr << "driftwood_bench: no data for " << f.name << "\n";
        ok = false;
      }
    }
  std::cout.flush();
  for (const Figure& f : figures) print(f);
  for (const Figure& f : checks) print(f);
  std::fflush(stdout);
  return ok ? 0 : 1;
}

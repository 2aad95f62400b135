/*
 * Gathers trace events, frames and routine starts and ends as JSON objects in memory, then writes
 * them as one Chrome trace document on flush() or destruction. clock_ advances in frame(), and
 * offset_ maps the running scene's own time onto it. When a scene loads between beginFrame() and
 * frame(), its boundary is not known until the frame ends, so emit() and routineStarted() note
 * positions in events_ that frame() stamps later. Those positions hold because events_ is appended
 * to and not reordered before flush().
 */
#include "app/chrome_trace.h"

#include <cmath>

namespace dw::runner {

namespace {

constexpr int kGame = 1, kReal = 2;
constexpr int kFramesTrack = 1, kSceneTrack = 2, kRoutineTrack = 3;

double us(double seconds) { return std::round(seconds * 1e9) / 1e3; }  // µs, to the nanosecond

// JSON has no NaN or infinity, so such a double becomes null; other values convert as they are.
nlohmann::json arg(const TraceValue& v) {
  return std::visit(
      [](const auto& x) -> nlohmann::json {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, double>)
          return std::isfinite(x) ? nlohmann::json(x) : nlohmann::json(nullptr);
        else
          return x;
      },
      v);
}

// index fills the upper half and gen is or-ed in below, so ids that share an index but differ in
// gen stay separate slices.
uint64_t key(RoutineId id) { return static_cast<uint64_t>(id.index) << 32 | id.gen; }

}  // namespace

// The size is read before the insert, so the first kind gets 10 and the second 11, clear of the
// fixed tracks 1 to 3. The record that names the track is added on first use.
int ChromeTraceSink::track(const std::string& kind) {
  auto [it, added] = tracks_.emplace(kind, static_cast<int>(tracks_.size()) + 10);
  if (added)
    events_.push_back({{"ph", "M"}, {"name", "thread_name"}, {"pid", kGame}, {"tid", it->second},
                       {"args", {{"name", kind}}}});
  return it->second;
}

double ChromeTraceSink::now() const { return engine_ ? offset_ + engine_->time() : clock_; }

void ChromeTraceSink::emit(const TraceEvent& e) {
  double ts = offset_ + e.time;
  if (e.kind == "scene") {
    // A load in a frame takes effect at the frame's end, stamped in frame().
    ts = clock_;
    // Later code tests this for >= 0 and does not use the position itself.
    if (inFrame_) pendingScene_ = static_cast<int64_t>(events_.size());
    // The old slice has to end before the new one begins, since an E closes the slice opened last
    // on its track.
    if (sceneOpen_) {
      if (inFrame_) pendingStamps_.push_back(events_.size());
      events_.push_back({{"ph", "E"}, {"pid", kGame}, {"tid", kSceneTrack}, {"ts", us(ts)}});
    }
    if (inFrame_) pendingStamps_.push_back(events_.size());
    const TraceValue* name = e.find("name");
    events_.push_back({{"ph", "B"}, {"pid", kGame}, {"tid", kSceneTrack}, {"ts", us(ts)}, {"cat", "scene"},
                       {"name", name ? arg(*name) : nlohmann::json("scene")}});
    sceneOpen_ = true;
  }
  nlohmann::json args = {{"frame", e.frame}, {"real", e.real}};
  for (auto& [k, v] : e.fields) args[k] = arg(v);
  if (pendingScene_ >= 0) pendingStamps_.push_back(events_.size());
  events_.push_back({{"ph", "i"}, {"s", "t"}, {"pid", kGame}, {"tid", track(e.kind)}, {"ts", us(ts)},
                     {"cat", e.kind}, {"name", e.kind}, {"args", std::move(args)}});
}

void ChromeTraceSink::frame(int64_t number, double gameSeconds, double realStart, double realEnd, double costUs) {
  nlohmann::json args = {{"frame", number}, {"cost_us", std::round(costUs * 10) / 10}};
  inFrame_ = false;
  const double start = clock_;
  clock_ += gameSeconds;
  // The length is the difference of two rounded ends, so neighbouring slices meet exactly. At 30
  // fps the second frame runs from 33333.333 to 66666.667 and gets 33333.334.
  events_.push_back({{"ph", "X"}, {"pid", kGame}, {"tid", kFramesTrack}, {"ts", us(start)},
                     {"dur", us(clock_) - us(start)}, {"name", "frame"}, {"cat", "frame"}, {"args", args}});
  events_.push_back({{"ph", "X"}, {"pid", kReal}, {"tid", kFramesTrack}, {"ts", us(realStart)},
                     {"dur", us(realEnd) - us(realStart)}, {"name", "frame"}, {"cat", "frame"}, {"args", args}});
  if (pendingScene_ >= 0) {
    // A scene loaded in this frame: its time 0 is the frame's end.
    offset_ = clock_;
    for (size_t i : pendingStamps_) events_[i]["ts"] = us(clock_);
    pendingStamps_.clear();
    pendingScene_ = -1;
  } else if (engine_) {
    // With clock_ at 5.0 and the engine at 2.0, offset_ becomes 3.0, so a scene time of 2.5 lands
    // at 5.5.
    offset_ = clock_ - engine_->time();  // keeps the scene's clock and ours in step
  }
}

void ChromeTraceSink::routineStarted(RoutineId id, const Component& owner, const char* name) {
  std::string n = name ? name : "routine";
  routineNames_[key(id)] = n;
  // A routine started after the load in the same frame belongs to the new scene, so its start is
  // moved to the frame's end too.
  if (pendingScene_ >= 0) pendingStamps_.push_back(events_.size());
  events_.push_back({{"ph", "b"}, {"pid", kGame}, {"tid", kRoutineTrack}, {"ts", us(now())}, {"cat", "routine"},
                     {"id", key(id)}, {"name", n},
                     {"args", {{"owner", owner.object().path()}, {"type", owner.type().name}}}});
}

void ChromeTraceSink::routineEnded(RoutineId id) {
  auto it = routineNames_.find(key(id));
  // An id with no recorded start gets no end event.
  if (it == routineNames_.end()) return;
  events_.push_back({{"ph", "e"}, {"pid", kGame}, {"tid", kRoutineTrack}, {"ts", us(std::max(now(), 0.0))},
                     {"cat", "routine"}, {"id", key(id)}, {"name", it->second}});
  // What is left in the map is what flush() has to close.
  routineNames_.erase(it);
}

// Closes at clock_ rather than now(), so the engine is not read here and may be gone by the time
// the destructor calls this.
void ChromeTraceSink::flush() {
  if (flushed_) return;
  flushed_ = true;
  // Routines still running and the open scene end where the run ends.
  for (auto& [k, n] : routineNames_)
    events_.push_back({{"ph", "e"}, {"pid", kGame}, {"tid", kRoutineTrack}, {"ts", us(clock_)}, {"cat", "routine"},
                       {"id", k}, {"name", n}});
  if (sceneOpen_) events_.push_back({{"ph", "E"}, {"pid", kGame}, {"tid", kSceneTrack}, {"ts", us(clock_)}});
  nlohmann::json meta = nlohmann::json::array();
  auto name = [&](const char* what, int pid, int tid, const char* n) {
    nlohmann::json m = {{"ph", "M"}, {"name", what}, {"pid", pid}, {"args", {{"name", n}}}};
    // A tid of 0 stands for the whole process and is left out.
    if (tid) m["tid"] = tid;
    meta.push_back(std::move(m));
  };
  name("process_name", kGame, 0, "game time");
  name("process_name", kReal, 0, "unscaled time");
  name("thread_name", kGame, kFramesTrack, "frames");
  name("thread_name", kReal, kFramesTrack, "frames");
  name("thread_name", kGame, kSceneTrack, "scenes");
  name("thread_name", kGame, kRoutineTrack, "routines");
  // The events are moved out, so flushed_ must keep a second call from getting this far.
  for (auto& e : events_) meta.push_back(std::move(e));
  out_ << nlohmann::json{{"traceEvents", std::move(meta)}, {"displayTimeUnit", "ms"}}.dump() << "\n";
  out_.flush();
}

}  // namespace dw::runner

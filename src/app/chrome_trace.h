// The trace as Chrome trace events (JSON), for the Perfetto UI or
// chrome://tracing: `driftwood run --format chrome --trace FILE`.
//
// Process 1 is game time (one clock across scenes, which restart their own),
// process 2 unscaled time (microseconds). Each frame
// is a slice on the "frames" track of both, with its number and its cost
// (wall microseconds spent computing it, the one value that differs between
// runs). Each scene is a slice from its load to the next; each routine an
// async slice from its start to its end, named after the function that made
// it, with its owner; every trace event an instant on a track of its kind,
// with its fields as arguments.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/runtime.h"
#include "platform/trace.h"

namespace dw::runner {

class ChromeTraceSink : public TraceSink, public RoutineObserver {
 public:
  explicit ChromeTraceSink(std::ostream& out) : out_(out) {}
  ~ChromeTraceSink() override { flush(); }
  ChromeTraceSink(const ChromeTraceSink&) = delete;
  ChromeTraceSink& operator=(const ChromeTraceSink&) = delete;

  // The engine whose clock stamps routine starts and ends.
  void setEngine(const Engine* engine) { engine_ = engine; }
  void emit(const TraceEvent& event) override;
  // A frame begins (events until frame() belong to it) …
  void beginFrame() { inFrame_ = true; }
  // … and has just run: its game and unscaled length, and its cost.
  void frame(int64_t number, double gameSeconds, double realStart, double realEnd, double costUs);
  void routineStarted(RoutineId id, const Component& owner, const char* name) override;
  void routineEnded(RoutineId id) override;
  // Writes the whole trace once; later calls do nothing.
  void flush();

 private:
  int track(const std::string& kind);
  nlohmann::json events_ = nlohmann::json::array();
  std::map<std::string, int> tracks_;  // kind -> thread id, numbered as first seen
  std::map<uint64_t, std::string> routineNames_;
  double now() const;  // game time across scenes, in seconds
  // Game time restarts with each scene; the export runs one clock across
  // them: a scene's times are offset by where the scene began.
  const Engine* engine_ = nullptr;
  double clock_ = 0;   // the end of the latest frame
  double offset_ = 0;  // where the current scene's time 0 lies
  int64_t pendingScene_ = -1;  // the scene slice that begins at the end of this frame
  std::vector<size_t> pendingStamps_;  // events of that scene stamped at the same moment
  bool sceneOpen_ = false;
  bool inFrame_ = false;
  bool flushed_ = false;
  std::ostream& out_;
};

}  // namespace dw::runner

// Recording a game as it is played, to replay it headless frame for frame.
//
// A recording is a script: a first line `# driftwood recording {"scene":…,
// "seed":…,"fps":…}`, the save's keys as `pref set` lines, then the player's hands
// (`press`, `down`/`up`, `key`, `hold`/`release`, `axis`, `stick`/`lift`,
// `touch`) in the order they came, each frame closed by `tick S` with the
// frame's unscaled time written exactly. `driftwood replay FILE` (or `run`
// with the header's scene and seed) plays it back with those frame times and
// gives the same trace and state hashes.
//
// In a host, drive the game through a Recorder instead of the engine: each
// input call applies the input at once and records it; frame(dt) runs one
// frame of dt seconds and records it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "platform/runtime.h"

namespace dw {

class Recorder {
 public:
  Recorder(Engine& engine, std::ostream& out) : engine_(engine), out_(out) {}

  // Writes the header and the save's keys as they are now; call once, after
  // the prefs are set and before the first scene is loaded.
  // `fps` is the frame rate of frames the recording does not time itself (a
  // runner's `load`); a host that times every frame leaves it at 60.
  void begin(const std::string& scene, uint64_t seed, int fps = 60);

  // The player's hands.
  void press(SceneObject& button);  // a Button's click
  void pointerDown(SceneObject& holdButton);
  void pointerUp(SceneObject& holdButton);
  void tap(std::string_view button);
  void hold(std::string_view button);
  void release(std::string_view button);
  void axis(std::string_view name, float value);
  void drag(SceneObject& stick, float h, float v);  // a TouchStickInput
  void lift(SceneObject& stick);
  void touch();

  // One frame of dt unscaled seconds, run and recorded.
  void frame(double dt);

  // What the runner records of its own commands: a script line as written,
  // and the close of a frame that ran with the engine's current frame time.
  void line(std::string_view text);
  void tick(double dt);

  // A script word naming the object (quoted when it holds a space or quote).
  static std::string word(std::string_view text);

 private:
  Engine& engine_;
  std::ostream& out_;
};

// The header line's values; false when `text` does not start with one.
bool readRecordingHeader(std::string_view text, std::string& scene, uint64_t& seed, int& fps);

}  // namespace dw

namespace driftwood {
using dw::Recorder;
}

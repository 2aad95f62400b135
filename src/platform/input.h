// Named input axes and buttons, the back key and touches. Game code resolves
// names to ids once (axisId/buttonId) and reads by id every frame.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dw {

class Input {
 public:
  int axisId(std::string_view name);
  int buttonId(std::string_view name);

  float axis(int id) const { return axes_[id].value; }
  float axisRaw(int id) const { return axes_[id].value; }
  bool button(int id) const { return buttons_[id].held; }
  bool buttonDown(int id) const { return buttons_[id].down; }
  bool buttonUp(int id) const { return buttons_[id].up; }
  bool backKeyDown() const { return buttons_[back_].down; }
  int touchCount() const { return touches_; }

  // Driven by the runner (or a platform layer) between frames.
  void setAxis(std::string_view name, float value) { axes_[axisId(name)].value = value; }
  void tap(std::string_view name);      // down next frame, up the one after
  void hold(std::string_view name);     // down next frame, held until released
  void release(std::string_view name);  // up next frame
  void touch() { pendingTouches_++; }
  const std::vector<std::string>& buttonNames() const { return buttonNames_; }

  // Applies what was queued since the last frame; called at the start of a frame.
  void beginFrame();

  Input();

 private:
  struct Axis {
    float value = 0;
  };
  struct Button {
    bool held = false, down = false, up = false;
    bool autoRelease = false;
    int pending = 0;  // 0 none, 1 tap, 2 hold, 3 release
  };
  std::unordered_map<std::string, int> axisIds_, buttonIds_;
  std::vector<Axis> axes_;
  std::vector<Button> buttons_;
  std::vector<std::string> buttonNames_;
  int back_ = 0;
  int touches_ = 0, pendingTouches_ = 0;
};

}  // namespace dw

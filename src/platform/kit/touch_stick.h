// The on-screen stick kit: the movement stick, the touch look pad, and
// on-screen buttons that stand for named input buttons.
//
// A movement stick reports its deflection (`horizontal`, `vertical`: the
// finger's offset from the centre divided by the stick's movement range,
// each clamped to [-1, 1]) and whether the finger is up (`released`). The
// deflection keeps its last value after release, so readers test `released`
// together with it. A stick nobody has touched yet counts as released.
//
// A touch pad names two virtual axes (`horizontalAxis`, `verticalAxis`; the
// look pad uses "Horizontal_Touch" and "Vertical_Touch"). They are the
// engine's named input axes: a drag on the pad and the runner's
// `axis Horizontal_Touch 1` are one and the same. A pad's drag is the
// finger's swipe, not clamped like a stick's deflection: a fast swipe turns
// the view fast. Lifting the finger, or the
// pad leaving the screen (switched off), sets them back to 0. Readers resolve
// the name once with `axisId` and read it with `axis`.
//
// Both kinds answer `drag(h, v)` and `lift()`, which the runner's `stick` and
// `lift` commands call; `release()` lifts from code.
#pragma once

#include <string>
#include <string_view>

#include "platform/input.h"
#include "platform/runtime.h"

namespace dw {

class TouchStickInput : public Component {
 public:
  std::string horizontalAxis;  // virtual axes a pad drives; empty for a movement stick
  std::string verticalAxis;
  float horizontal = 0;
  float vertical = 0;
  bool released = true;

  static void reflect(TypeBuilder<TouchStickInput>& b);

  void onDisable() override;

  // The finger at this deflection (a stick: offset / movement range, clamped
  // to [-1, 1]; a pad: the swipe as given).
  void drag(float h, float v);
  void lift();
  void release() { lift(); }

  // The virtual axes: names resolved once, values read every frame.
  static int axisId(std::string_view name) { return engine().input().axisId(name); }
  static float axis(int id) { return engine().input().axis(id); }
};

// An on-screen button that holds a named input button while pressed (the jump
// button holds "Jump"): bind a HoldButton's down and up to `press` and
// `unpress`. The name goes down in the next frame, like a key.
class TouchButton : public Component {
 public:
  std::string buttonName;

  static void reflect(TypeBuilder<TouchButton>& b);

  void onDisable() override;
  void press();
  void unpress();

 private:
  bool held_ = false;
};

}  // namespace dw

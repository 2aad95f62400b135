#include "platform/kit/touch_stick.h"

#include <algorithm>

namespace dw {

void TouchStickInput::reflect(TypeBuilder<TouchStickInput>& b) {
  DW_FIELD(b, TouchStickInput, horizontalAxis);
  DW_FIELD(b, TouchStickInput, verticalAxis);
  DW_FIELD(b, TouchStickInput, horizontal);
  DW_FIELD(b, TouchStickInput, vertical);
  DW_FIELD(b, TouchStickInput, released);
  DW_OP(b, TouchStickInput, drag);
  DW_OP(b, TouchStickInput, lift);
  DW_OP(b, TouchStickInput, release);
}
DW_REGISTER(TouchStickInput);

void TouchStickInput::drag(float h, float v) {
  // A stick's deflection ends at its rim; a pad's swipe does not.
  const bool pad = !horizontalAxis.empty() || !verticalAxis.empty();
  horizontal = pad ? h : std::clamp(h, -1.0f, 1.0f);
  vertical = pad ? v : std::clamp(v, -1.0f, 1.0f);
  released = false;
  // A pad passes the drag on as its virtual axes (a touch event, not per frame).
  Input& in = engine().input();
  if (!horizontalAxis.empty()) in.setAxis(horizontalAxis, horizontal);
  if (!verticalAxis.empty()) in.setAxis(verticalAxis, vertical);
}

void TouchStickInput::lift() {
  released = true;
  Input& in = engine().input();
  if (!horizontalAxis.empty()) in.setAxis(horizontalAxis, 0);
  if (!verticalAxis.empty()) in.setAxis(verticalAxis, 0);
}

// A stick that leaves the screen loses its finger.
void TouchStickInput::onDisable() { lift(); }

void TouchButton::reflect(TypeBuilder<TouchButton>& b) {
  DW_FIELD(b, TouchButton, buttonName);
  DW_OP(b, TouchButton, press);
  DW_OP(b, TouchButton, unpress);
}
DW_REGISTER(TouchButton);

void TouchButton::press() {
  if (buttonName.empty()) return;
  engine().input().hold(buttonName);
  held_ = true;
}

void TouchButton::unpress() {
  if (!held_) return;
  engine().input().release(buttonName);
  held_ = false;
}

void TouchButton::onDisable() { unpress(); }

}  // namespace dw

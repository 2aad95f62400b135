/*
 * Turns queued tap, hold and release requests into held, down and up flags that then stand for a
 * whole frame. Each button has one pending slot, so the last request before beginFrame wins and
 * beginFrame empties it.
 */
#include "platform/input.h"

namespace dw {

Input::Input() { back_ = buttonId("Escape"); }

// The id is the index into axes_, taken from its size before the new entry is appended.
int Input::axisId(std::string_view name) {
  auto [it, added] = axisIds_.try_emplace(std::string(name), static_cast<int>(axes_.size()));
  if (added) axes_.emplace_back();
  return it->second;
}

int Input::buttonId(std::string_view name) {
  auto [it, added] = buttonIds_.try_emplace(std::string(name), static_cast<int>(buttons_.size()));
  if (added) {
    buttons_.emplace_back();
    buttonNames_.emplace_back(name);
  }
  return it->second;
}

void Input::tap(std::string_view name) { buttons_[buttonId(name)].pending = 1; }
void Input::hold(std::string_view name) { buttons_[buttonId(name)].pending = 2; }
void Input::release(std::string_view name) { buttons_[buttonId(name)].pending = 3; }

void Input::beginFrame() {
  for (auto& b : buttons_) {
    b.down = b.up = false;
    // A tap queued again for this frame turns the release back into a press: down is set, up is
    // cleared.
    if (b.autoRelease) {
      b.autoRelease = false;
      b.held = false;
      b.up = true;
    }
    switch (b.pending) {
      case 1:
      case 2:
        if (!b.held) b.down = true;
        b.held = true;
        b.up = false;
        b.autoRelease = b.pending == 1;
        break;
      case 3:
        if (b.held) b.up = true;
        b.held = false;
        break;
      default:
        break;
    }
    b.pending = 0;
  }
  touches_ = pendingTouches_;
  pendingTouches_ = 0;
}

}  // namespace dw

// The skinned mesh switch and the on-screen objective marker. Nothing is
// drawn: game logic only switches them on and off, and scripts and tests
// read that. (The plain mesh renderer is in render.h.)
#pragma once

#include <string>

#include "platform/runtime.h"

namespace dw {

// The mesh of an animated character; hidden by disabling the component.
class SkinnedMeshRenderer : public Component {
 public:
  static void reflect(TypeBuilder<SkinnedMeshRenderer>&) {}
};

// Marks its object on screen (an icon at the object's place, or at the screen
// edge when it is behind the view) while the component is enabled.
class ScreenMarker : public Component {
 public:
  std::string icon;           // the sprite shown
  bool showDistance = false;  // writes the distance beside the icon

  static void reflect(TypeBuilder<ScreenMarker>& b);
};

}  // namespace dw

// Lights and cameras: the settings game logic reads and writes. Nothing is
// drawn.
#pragma once

#include <string>

#include "platform/runtime.h"

namespace dw {

class Light : public Component {
 public:
  Color color = Color::white();
  float range = 10;
  // "directional", "point", "spot", "area" (not `type`: scene files name a
  // component's type with that key).
  std::string lightType = "point";
  float shadowStrength = 1;

  // Never below 0: a lower value is stored as 0, so a fading light reaches 0 exactly.
  float intensity() const { return intensity_; }
  void setIntensity(float v) { intensity_ = v > 0 ? v : 0; }

  static void reflect(TypeBuilder<Light>& b);

 private:
  float intensity_ = 1;
};

class Camera : public Component {
 public:
  float fieldOfView = 60;
  float nearClip = 0.3f;
  float farClip = 1000;
  bool main = false;  // counts as the main camera without the "MainCamera" tag

  // The first live camera (enabled, on an active object), in the order they
  // were switched on, that is tagged "MainCamera" or has `main` set; empty
  // when there is none.
  static Ref<Camera> mainCamera();

  void onEnable() override;
  void onDisable() override;

  static void reflect(TypeBuilder<Camera>& b);

 private:
  Engine* listedIn_ = nullptr;
};

// A mesh drawn in the world (an item's model, a hint marker). Nothing is
// drawn; only its switch matters, shown in the trace through `enabled`.
class MeshRenderer : public Component {
 public:
  static void reflect(TypeBuilder<MeshRenderer>&) {}
};

}  // namespace dw

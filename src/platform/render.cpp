#include "platform/render.h"

#include <algorithm>

namespace dw {

void Light::reflect(TypeBuilder<Light>& b) {
  b.property("intensity", &Light::intensity, &Light::setIntensity);
  DW_FIELD(b, Light, color);
  DW_FIELD(b, Light, range);
  DW_FIELD(b, Light, lightType);
  DW_FIELD(b, Light, shadowStrength);
}
DW_REGISTER(Light);

namespace {

// The live cameras of one engine, in switch-on order. Owned by the engine
// (no hooks of its own), so it lives exactly as long as the cameras can.
struct LiveCameras final : Subsystem {
  std::vector<ComponentId> cameras;
};

}  // namespace

Ref<Camera> Camera::mainCamera() {
  Engine* e = Engine::currentOrNull();
  if (!e) return {};
  for (ComponentId id : e->subsystem<LiveCameras>().cameras) {
    auto* c = static_cast<Camera*>(e->resolve(id));
    if (c && c->isActiveAndEnabled() && (c->main || c->object().compareTag("MainCamera"))) return Ref<Camera>(c);
  }
  return {};
}

void Camera::onEnable() {
  if (listedIn_) return;
  listedIn_ = &engine();
  listedIn_->subsystem<LiveCameras>().cameras.push_back(id());
}

void Camera::onDisable() {
  if (!listedIn_) return;
  std::erase(listedIn_->subsystem<LiveCameras>().cameras, id());
  listedIn_ = nullptr;
}

void Camera::reflect(TypeBuilder<Camera>& b) {
  DW_FIELD(b, Camera, fieldOfView);
  DW_FIELD(b, Camera, nearClip);
  DW_FIELD(b, Camera, farClip);
  DW_FIELD(b, Camera, main);
}
DW_REGISTER(Camera);
DW_REGISTER(MeshRenderer);

}  // namespace dw

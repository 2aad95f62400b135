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

// The live cameras of each engine, in switch-on order. An entry goes with
// its last camera, so a destroyed engine leaves nothing behind.
struct EngineCameras {
  const Engine* engine;
  std::vector<ComponentId> cameras;
};

std::vector<EngineCameras>& liveCameras() {
  static std::vector<EngineCameras> r;
  return r;
}

}  // namespace

Ref<Camera> Camera::mainCamera() {
  Engine* e = Engine::currentOrNull();
  if (!e) return {};
  for (auto& entry : liveCameras()) {
    if (entry.engine != e) continue;
    for (ComponentId id : entry.cameras) {
      auto* c = static_cast<Camera*>(e->resolve(id));
      if (c && c->isActiveAndEnabled() && (c->main || c->object().compareTag("MainCamera"))) return Ref<Camera>(c);
    }
    break;
  }
  return {};
}

void Camera::onEnable() {
  if (listedIn_) return;
  listedIn_ = &engine();
  auto& r = liveCameras();
  auto it = std::find_if(r.begin(), r.end(), [&](const EngineCameras& x) { return x.engine == listedIn_; });
  if (it == r.end()) {
    r.push_back({listedIn_, {}});
    it = r.end() - 1;
  }
  it->cameras.push_back(id());
}

void Camera::onDisable() {
  if (!listedIn_) return;
  auto& r = liveCameras();
  auto it = std::find_if(r.begin(), r.end(), [&](const EngineCameras& x) { return x.engine == listedIn_; });
  if (it != r.end()) {
    std::erase(it->cameras, id());
    if (it->cameras.empty()) r.erase(it);
  }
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

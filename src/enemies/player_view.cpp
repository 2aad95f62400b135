#include "enemies/player_view.h"

#include "platform/kit/weapons.h"
#include "platform/render.h"

namespace dw {

namespace {

const FieldInfo* fieldOf(const Component& c, std::string_view name) {
  for (const TypeInfo* t = &c.type(); t; t = t->baseType())
    if (const FieldInfo* f = t->field(name)) return f;
  return nullptr;
}

Value read(const Component* c, std::string_view name) {
  if (!c) return {};
  const FieldInfo* f = fieldOf(*c, name);
  return f ? f->get(*c) : Value{};
}

Component* findByTypeName(const SceneObject& o, std::string_view type) {
  const TypeInfo* t = TypeRegistry::instance().find(type);
  return t ? o.findComponent(*t) : nullptr;
}

Collider* asCollider(const Value& v) {
  if (auto id = std::get_if<ComponentId>(&v)) {
    Component* c = resolveComponent(*id);
    if (c && c->type().isA(typeOf<Collider>())) return static_cast<Collider*>(c);
  }
  return nullptr;
}

}  // namespace

PlayerView PlayerView::find() {
  PlayerView v;
  if (auto cam = Camera::mainCamera()) {
    if (Component* kick = findByTypeName(cam->object(), "CameraKick")) {
      v.kickId = kick->id();
      v.playerObj = Conv<ObjRef>::from(read(kick, "playerObj"));
      v.weaponObj = Conv<ObjRef>::from(read(kick, "weaponObj"));
    }
  }
  if (!v.playerObj) v.playerObj = engine().findWithTag("Player");
  if (SceneObject* p = v.playerObj.get()) {
    if (Component* m = findByTypeName(*p, "PlayerMotor")) v.motorId = m->id();
    if (!v.weaponObj) v.weaponObj = p->ref();
  }
  return v;
}

Collider* PlayerView::capsule() const {
  Component* m = resolveComponent(motorId);
  if (Collider* c = asCollider(read(m, "capsule"))) return c;
  SceneObject* p = playerObj.get();
  if (!p) return nullptr;
  if (auto* cc = p->component<CharacterController>()) return cc;
  return p->component<CapsuleCollider>();
}

float PlayerView::capsuleHeight() const {
  Collider* c = capsule();
  if (!c) return 2;
  if (c->type().isA(typeOf<CharacterController>())) return static_cast<CharacterController*>(c)->height;
  if (c->type().isA(typeOf<CapsuleCollider>())) return static_cast<CapsuleCollider*>(c)->height;
  return c->bounds().size().y;
}

float PlayerView::leanAmt() const { return Conv<float>::from(read(resolveComponent(motorId), "leanAmt")); }
ObjRef PlayerView::leanObj() const { return Conv<ObjRef>::from(read(resolveComponent(motorId), "leanObj")); }
Collider* PlayerView::leanCol() const { return asCollider(read(resolveComponent(motorId), "leanCol")); }

bool PlayerView::crouched() const {
  Component* m = resolveComponent(motorId);
  if (!m) return false;
  if (fieldOf(*m, "crouched")) return Conv<bool>::from(read(m, "crouched"));
  return Conv<bool>::from(read(m, "crouchHold"));
}

bool PlayerView::prone() const {
  Component* m = resolveComponent(motorId);
  if (!m) return false;
  if (fieldOf(*m, "prone")) return Conv<bool>::from(read(m, "prone"));
  return Conv<bool>::from(read(m, "proneHold"));
}

Component* PlayerView::currentWeapon() const {
  SceneObject* root = weaponObj.get();
  if (!root) return nullptr;
  // The weapon list knows its current weapon; otherwise the active weapon is it.
  if (Component* inv = findByTypeName(*root, "WeaponInventory")) {
    Value cur = read(inv, "currentWeaponState");
    if (auto id = std::get_if<ComponentId>(&cur))
      if (Component* w = resolveComponent(*id)) return w;
  }
  for (auto& w : root->getComponentsInChildren<WeaponState>(false))
    if (WeaponState* s = w.get()) return s;
  return nullptr;
}

double PlayerView::shootStartTime(const Component& weapon) {
  Value v = read(&weapon, "shootStartTime");
  if (auto f = std::get_if<float>(&v)) return *f;
  return -1e9;
}

bool PlayerView::silentShots(const Component& weapon) { return Conv<bool>::from(read(&weapon, "silentShots")); }

}  // namespace dw

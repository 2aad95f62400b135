// Headless physics: colliders, rigid bodies, a character controller, ray,
// sphere and overlap queries, and trigger contacts. Correct and deterministic
// rather than realistic.
//
// Choices this world makes:
// - Shapes follow their object's world position, rotation and lossy scale at
//   the moment they are queried. A ray that starts inside a collider, or a
//   swept sphere that starts touching one, does not hit it. Queries test every
//   collider (linear); the per-step contact search sweeps along X.
// - Equal distances are ordered by registration order (a collider registers
//   each time it is switched on), so results never depend on memory layout.
// - Trigger contacts are found in every physics step between each trigger and
//   every other collider on another object, whether or not a rigid body is
//   involved. Enter comes on the first overlapping step, stay on each later
//   step while the overlap lasts, exit on the first step without it. A
//   step's events are delivered after it, ordered by the pair's registration
//   orders; the side registered first hears first.
// - A collider that is switched off, disabled or destroyed reports its exits
//   at that moment (queued behind any callback being delivered). Nothing is
//   reported while a scene is being unloaded.
// - Trigger callbacks go to every component of both objects, enabled or not,
//   with the other side's collider; an object no longer active hears nothing.
// - Rigid bodies integrate with semi-implicit Euler and collide only with the
//   ground: a body stops falling when its lowest point reaches the top of a
//   static solid collider below it (one without a moving body, not a
//   character controller), or groundHeight where there is none. Grounded
//   bodies lose horizontal speed to friction.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/runtime.h"

namespace dw {

class Rigidbody;
class Physics;

struct Bounds {
  Vec3 min, max;
  Vec3 center() const { return (min + max) * 0.5f; }
  Vec3 size() const { return max - min; }
  bool intersects(const Bounds& o) const {
    return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y && min.z <= o.max.z &&
           max.z >= o.min.z;
  }
  bool contains(Vec3 p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
  }
};

// A collider's shape in world space at one moment.
struct WorldShape {
  enum class Kind : uint8_t { Sphere, Box, Capsule };
  Kind kind = Kind::Sphere;
  Vec3 center;
  Vec3 axis[3] = {Vec3::right(), Vec3::up(), Vec3::forward()};  // box axes
  Vec3 half;                                                    // box half extents along axis[]
  Vec3 a, b;                                                    // capsule segment (sphere: a = b = center)
  float radius = 0;
  Bounds bounds() const;
};

class Collider : public Component {
 public:
  bool isTrigger = false;

  static void reflect(TypeBuilder<Collider>& b) { DW_FIELD(b, Collider, isTrigger); }
  void onEnable() override;
  void onDisable() override;

  virtual WorldShape worldShape() const = 0;
  Bounds bounds() const { return worldShape().bounds(); }
  // The rigid body on this object or the nearest ancestor that has one.
  Rigidbody* attachedRigidbody() const;
  bool registered() const { return slot_ >= 0; }

 private:
  friend class Physics;
  int32_t slot_ = -1;    // position in the world's dense list
  uint64_t seq_ = 0;     // registration order
  int32_t contacts_ = 0; // trigger contacts in the current set
};

class SphereCollider : public Collider {
 public:
  Vec3 center;
  float radius = 0.5f;
  static void reflect(TypeBuilder<SphereCollider>& b) {
    DW_FIELD(b, SphereCollider, center);
    DW_FIELD(b, SphereCollider, radius);
  }
  WorldShape worldShape() const override;
};

// Oriented by its object's world rotation.
class BoxCollider : public Collider {
 public:
  Vec3 center;
  Vec3 size = Vec3::one();
  static void reflect(TypeBuilder<BoxCollider>& b) {
    DW_FIELD(b, BoxCollider, center);
    DW_FIELD(b, BoxCollider, size);
  }
  WorldShape worldShape() const override;
};

class CapsuleCollider : public Collider {
 public:
  Vec3 center;
  float radius = 0.5f;
  float height = 2;
  int32_t direction = 1;  // 0, 1, 2: along the local X, Y, Z axis
  static void reflect(TypeBuilder<CapsuleCollider>& b) {
    DW_FIELD(b, CapsuleCollider, center);
    DW_FIELD(b, CapsuleCollider, radius);
    DW_FIELD(b, CapsuleCollider, height);
    DW_FIELD(b, CapsuleCollider, direction);
  }
  WorldShape worldShape() const override;
};

enum class ForceMode { Force, Impulse, VelocityChange, Acceleration };

class Rigidbody : public Component {
 public:
  float mass = 1;
  float drag = 0;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  Vec3 velocity;
  Vec3 angularVelocity;  // radians per second, world axes

  static void reflect(TypeBuilder<Rigidbody>& b);
  void onEnable() override;
  void onDisable() override;

  // Force and Acceleration act over the next step; Impulse and
  // VelocityChange change the velocity at once. Kinematic bodies ignore them.
  void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
  // An impulse away from `position`, scaled by 1 - distance/radius (nothing
  // beyond the radius; straight up from the centre itself).
  void AddExplosionForce(float force, Vec3 position, float radius);
  void MovePosition(Vec3 position) { object().setPosition(position); }
  bool grounded() const { return grounded_; }

 private:
  friend class Physics;
  int32_t slot_ = -1;
  Vec3 force_, accel_;
  bool grounded_ = false;
};

// Moves the player: a Y-axis capsule that stays on top of what is below it and
// stops at walls. Also a solid collider for queries and triggers.
class CharacterController : public Collider {
 public:
  enum Flags : int32_t { None = 0, Sides = 1, Above = 2, Below = 4 };
  Vec3 center;
  float radius = 0.5f;
  float height = 2;
  float stepOffset = 0.3f;
  float skinWidth = 0.01f;
  bool isGrounded = false;
  Vec3 velocity;  // of the last Move

  static void reflect(TypeBuilder<CharacterController>& b);
  WorldShape worldShape() const override;
  // Moves by delta: blocked and slid along walls, kept on the ground below.
  // Returns the Flags of what it touched.
  int32_t Move(Vec3 delta);
};

struct RaycastHit {
  Collider* collider = nullptr;
  SceneObject* object = nullptr;  // the collider's object
  Rigidbody* rigidbody = nullptr; // its attached body, if any
  Vec3 point;
  Vec3 normal;
  float distance = 0;
};

// The physics world of one engine (see physics()). Queries are static and use
// the current engine's world.
class Physics : public Subsystem {
 public:
  static constexpr int32_t kAllLayers = -1;
  static int32_t layerMask(std::initializer_list<int> layers);

  static bool raycast(Vec3 origin, Vec3 direction, float maxDistance = INFINITY, int32_t mask = kAllLayers,
                      RaycastHit* out = nullptr, bool hitTriggers = false);
  // Every collider the ray enters, nearest first.
  static std::vector<RaycastHit> raycastAll(Vec3 origin, Vec3 direction, float maxDistance = INFINITY,
                                            int32_t mask = kAllLayers, bool hitTriggers = false);
  static bool sphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance = INFINITY,
                         int32_t mask = kAllLayers, RaycastHit* out = nullptr, bool hitTriggers = false);
  static std::vector<RaycastHit> sphereCastAll(Vec3 origin, float radius, Vec3 direction,
                                               float maxDistance = INFINITY, int32_t mask = kAllLayers,
                                               bool hitTriggers = false);
  static bool linecast(Vec3 from, Vec3 to, int32_t mask = kAllLayers, RaycastHit* out = nullptr,
                       bool hitTriggers = false);
  // Colliders touching the sphere, in registration order.
  static std::vector<Collider*> overlapSphere(Vec3 center, float radius, int32_t mask = kAllLayers,
                                              bool hitTriggers = false);

  Vec3 gravity{0, -9.81f, 0};
  float groundHeight = 0;   // the floor where no static collider is below
  float friction = 0.6f;    // of grounded bodies, as a fraction of gravity

  size_t colliderCount() const { return colliders_.size(); }
  size_t contactCount() const { return contacts_.size(); }

  // Subsystem hooks.
  void physicsStep(Engine& engine) override;
  void sceneUnloaded(Engine& engine) override;

  // Registration (colliders and bodies do this when switched on and off).
  void add(Collider& c);
  void remove(Collider& c);
  void add(Rigidbody& b);
  void remove(Rigidbody& b);

  // A swept sphere (radius 0: a ray) against solid colliders accepted by
  // `accept`; nearest first, ties by registration order.
  template <class Accept>
  bool cast(Vec3 origin, float radius, Vec3 dir, float maxDistance, int32_t mask, bool hitTriggers,
            Accept&& accept, RaycastHit* out) const;

 private:
  struct Proxy {
    Bounds box;
    WorldShape shape;
    Collider* collider;
    SceneObject* object;
    uint64_t seq;
    bool trigger;
    bool valid;
  };
  struct Contact {
    uint64_t lo, hi;       // registration order of the two sides
    ComponentId a, b;      // a has the lower order
    bool operator<(const Contact& o) const { return lo != o.lo ? lo < o.lo : hi < o.hi; }
  };
  enum class EventKind : uint8_t { Enter, Stay, Exit };
  struct Event {
    EventKind kind;
    ComponentId a, b;
  };

  bool castOne(const Collider& c, Vec3 origin, float radius, Vec3 dir, float maxDistance, RaycastHit& hit) const;
  std::vector<RaycastHit> castAll(Vec3 origin, float radius, Vec3 dir, float maxDistance, int32_t mask,
                                  bool hitTriggers) const;
  static bool accepts(const Collider& c, int32_t mask, bool hitTriggers);
  void integrate(float dt);
  void findContacts(Engine& engine);
  void sortProxies();
  void deliver(Engine& engine);
  void send(Engine& engine, EventKind kind, SceneObject& to, ComponentId other);

  std::vector<Collider*> colliders_;  // dense; reordered along X by each step
  std::vector<Rigidbody*> bodies_;
  uint64_t nextSeq_ = 1;

  std::vector<Proxy> proxies_;
  std::vector<uint32_t> activeAll_, activeTriggers_;
  std::vector<Contact> contacts_, next_;
  std::vector<Event> events_;
  size_t nextEvent_ = 0;
  bool delivering_ = false;
  std::vector<ComponentId> scratch_;
};

// The current engine's physics world, created on first use.
Physics& physics();

// ---- template definitions ---------------------------------------------------

template <class Accept>
bool Physics::cast(Vec3 origin, float radius, Vec3 dir, float maxDistance, int32_t mask, bool hitTriggers,
                   Accept&& accept, RaycastHit* out) const {
  Vec3 d = dir.normalized();
  if (d.sqrLength() == 0 || !(maxDistance >= 0)) return false;
  RaycastHit best;
  uint64_t bestSeq = 0;
  bool found = false;
  for (const Collider* c : colliders_) {
    if (!accepts(*c, mask, hitTriggers)) continue;
    RaycastHit h;
    if (!castOne(*c, origin, radius, d, maxDistance, h)) continue;
    if (found && (h.distance > best.distance || (h.distance == best.distance && c->seq_ > bestSeq))) continue;
    if (!accept(*c)) continue;
    best = h;
    bestSeq = c->seq_;
    found = true;
  }
  if (found && out) {
    best.rigidbody = best.collider->attachedRigidbody();
    *out = best;
  }
  return found;
}

}  // namespace dw

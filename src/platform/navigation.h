// Navigation: walkable areas and agents that steer straight at their
// destination across them (the maps are open, so no path search).
//
// Choices this module makes:
// - The mesh is the union of the enabled NavAreas. A box area is the
//   axis-aligned box (centre and size, scaled with the object; the object's
//   rotation is ignored). A polygon area (3 or more points, in the object's
//   space) is the prism over the points' XZ outline, reaching height/2 below
//   the lowest point and height/2 above the highest.
// - A point is on the mesh within kOnMeshDistance of it. Destinations are
//   moved to the nearest walkable point.
// - Each frame, after the frame's waits, every enabled agent on an active
//   object that is on the mesh, has a destination and is not stopped steers:
//   its velocity turns towards the wanted one by at most acceleration x dt,
//   speed is capped at `speed`, and with autoBraking it slows so as to stop
//   at stoppingDistance. A step that would pass the destination ends on it.
//   It is kept on the mesh (moved back to the nearest walkable point) and
//   turns towards its horizontal velocity at angularSpeed degrees a second.
//   An agent off the mesh stands still. Switching an agent off drops its path.
#pragma once

#include <cmath>
#include <optional>
#include <vector>

#include "platform/runtime.h"

namespace dw {

class NavArea : public Component {
 public:
  Vec3 center;
  Vec3 size = Vec3::one();
  std::vector<Vec3> points;  // a polygon when it has 3 or more
  float height = 2;          // vertical extent of a polygon

  static void reflect(TypeBuilder<NavArea>& b);
  void onEnable() override;
  void onDisable() override;

 private:
  friend class Navigation;
  int32_t slot_ = -1;
};

class NavAgent : public Component {
 public:
  float speed = 3.5f;
  float acceleration = 8;
  float angularSpeed = 120;  // degrees per second
  float stoppingDistance = 0;
  float radius = 0.5f;
  float height = 2;
  bool isStopped = false;
  bool updateRotation = true;
  bool autoBraking = true;

  static void reflect(TypeBuilder<NavAgent>& b);
  void onEnable() override;
  void onDisable() override;

  // False when the agent is not switched on, not on the mesh, or there is no mesh.
  bool setDestination(Vec3 target);
  // The destination while there is a path, else the agent's own position.
  Vec3 destination() const;
  void assignDestination(Vec3 target) { setDestination(target); }
  bool isOnNavMesh() const;
  float remainingDistance() const;
  bool hasPath() const { return hasPath_; }
  Vec3 velocity() const { return velocity_; }
  void setVelocity(Vec3 v) { velocity_ = v; }
  void stop();
  void resume() { isStopped = false; }
  // Places the agent on the walkable point nearest to `position` and drops
  // its path; false when there is no mesh.
  bool warp(Vec3 position);
  void resetPath();

 private:
  friend class Navigation;
  int32_t slot_ = -1;
  bool hasPath_ = false;
  Vec3 target_;
  Vec3 velocity_;
};

class Navigation : public Subsystem {
 public:
  static constexpr float kOnMeshDistance = 0.1f;

  bool onMesh(Vec3 p, float maxDistance = kOnMeshDistance);
  // The nearest walkable point within maxDistance; none without a mesh.
  std::optional<Vec3> sample(Vec3 p, float maxDistance = INFINITY);
  // For an agent at `from`: false when `from` is off the mesh (or there is
  // none), else out = the walkable point nearest to `p`.
  bool project(Vec3 from, Vec3 p, Vec3& out);
  bool hasMesh() const { return !areas_.empty(); }
  size_t agentCount() const { return agents_.size(); }

  void advance(Engine& engine, float dt) override;

  void add(NavArea& a);
  void remove(NavArea& a);
  void add(NavAgent& a);
  void remove(NavAgent& a);

 private:
  struct Shape {
    bool polygon = false;
    Vec3 min, max;            // box, or the polygon's bounds (with its band)
    std::vector<Vec3> ring;   // polygon corners in world space (y unused)
    // What it was made from: made again only when one of these changed.
    const NavArea* area = nullptr;
    uint64_t version = 0;     // the area object's transform version
    Vec3 center, size;
    float height = 0;
    std::vector<Vec3> points;
  };
  void refresh();
  float nearest(Vec3 p, Vec3& out) const;  // distance to the mesh; out = nearest point
  // Inside a box area: on the mesh where it stands (nearest would give 0 and p itself).
  bool inBox(Vec3 p) const;
  void steer(NavAgent& agent, float dt);

  std::vector<NavArea*> areas_;  // in registration order
  std::vector<NavAgent*> agents_;
  std::vector<Shape> shapes_;    // world shapes of areas_, brought up to date per use
};

// The current engine's navigation, created on first use.
Navigation& navigation();

}  // namespace dw

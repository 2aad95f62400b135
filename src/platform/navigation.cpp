/*
 * Keeps agents on the walkable areas and steers them in a straight line to their destinations,
 * without a path search. Areas and agents join and leave the lists as their components are
 * switched on and off, and each keeps its index in slot_, with -1 for none. refresh() turns the
 * areas into world-space shapes; nearest() and inBox() read those, so it has to run before them.
 * advance() refreshes once and then steers the agents one by one, putting any whose step ends off
 * the areas back on the nearest point.
 */
#include "platform/navigation.h"

#include <algorithm>
#include <cstring>

namespace dw {

DW_REGISTER(NavArea);
DW_REGISTER(NavAgent);

Navigation& navigation() { return Engine::current().subsystem<Navigation>(); }

// ---- components -----------------------------------------------------------------

void NavArea::reflect(TypeBuilder<NavArea>& b) {
  DW_FIELD(b, NavArea, center);
  DW_FIELD(b, NavArea, size);
  DW_FIELD(b, NavArea, points);
  DW_FIELD(b, NavArea, height);
}

void NavArea::onEnable() { navigation().add(*this); }
void NavArea::onDisable() { navigation().remove(*this); }

void NavAgent::reflect(TypeBuilder<NavAgent>& b) {
  DW_FIELD(b, NavAgent, speed);
  DW_FIELD(b, NavAgent, acceleration);
  DW_FIELD(b, NavAgent, angularSpeed);
  DW_FIELD(b, NavAgent, stoppingDistance);
  DW_FIELD(b, NavAgent, radius);
  DW_FIELD(b, NavAgent, height);
  DW_FIELD(b, NavAgent, isStopped);
  DW_FIELD(b, NavAgent, updateRotation);
  DW_FIELD(b, NavAgent, autoBraking);
  b.property("destination", &NavAgent::destination, &NavAgent::assignDestination);
  DW_OP(b, NavAgent, setDestination);
  DW_OP(b, NavAgent, stop);
  DW_OP(b, NavAgent, resume);
  DW_OP(b, NavAgent, resetPath);
}

void NavAgent::onEnable() { navigation().add(*this); }

void NavAgent::onDisable() {
  navigation().remove(*this);
  // An agent switched on again starts without its old destination.
  resetPath();
}

bool NavAgent::setDestination(Vec3 target) {
  // Refused while the agent is not registered. project() writes target_ only on success, so a
  // refused call leaves the earlier destination and path in force.
  if (slot_ < 0 || !navigation().project(object().position(), target, target_)) return false;
  hasPath_ = true;
  return true;
}

Vec3 NavAgent::destination() const { return hasPath_ ? target_ : object().position(); }

bool NavAgent::isOnNavMesh() const { return slot_ >= 0 && navigation().onMesh(object().position()); }

// Straight-line distance, as the steering goes. Without a path it is 0, the same value as on
// arrival.
float NavAgent::remainingDistance() const { return hasPath_ ? distance(object().position(), target_) : 0.0f; }

void NavAgent::stop() {
  // The path is kept, so clearing isStopped sends the agent on to the same target.
  isStopped = true;
  velocity_ = {};
}

bool NavAgent::warp(Vec3 position) {
  // A position off the areas is moved to the nearest point within sample()'s default distance;
  // beyond that nothing changes.
  auto p = navigation().sample(position);
  if (!p) return false;
  object().setPosition(*p);
  resetPath();
  return true;
}

void NavAgent::resetPath() {
  hasPath_ = false;
  velocity_ = {};
}

// ---- the mesh -------------------------------------------------------------------

namespace {

// Counts the edges crossed by a ray from the point towards +X: an odd number means inside. An edge
// with both ends at the same z fails the first test, so the division never has a zero divisor.
bool insideRing(const std::vector<Vec3>& ring, float x, float z) {
  bool in = false;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const Vec3 &a = ring[i], &b = ring[j];
    if ((a.z > z) != (b.z > z) && x < (b.x - a.x) * (z - a.z) / (b.z - a.z) + a.x) in = !in;
  }
  return in;
}

// The point of the ring's outline nearest to (x, z), in XZ.
void nearestOnRing(const std::vector<Vec3>& ring, float x, float z, float& ox, float& oz) {
  float best = INFINITY;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    float ax = ring[j].x, az = ring[j].z, ex = ring[i].x - ax, ez = ring[i].z - az;
    float l2 = ex * ex + ez * ez;
    // Position along the edge, 0 at ring[j] and 1 at ring[i]. On an edge from x = 0 to 10, a point
    // at x = 13 gives 1.3, clamped to the end. Two equal corners give 0.
    float t = l2 > 0 ? std::clamp(((x - ax) * ex + (z - az) * ez) / l2, 0.0f, 1.0f) : 0.0f;
    float px = ax + ex * t, pz = az + ez * t;
    float d = (px - x) * (px - x) + (pz - z) * (pz - z);
    if (d < best) {
      best = d;
      ox = px;
      oz = pz;
    }
  }
}

Vec3 clampInto(Vec3 p, Vec3 lo, Vec3 hi) {
  return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y), std::clamp(p.z, lo.z, hi.z)};
}

}  // namespace

// Brings shapes_ in line with areas_, index for index, and rebuilds only entries whose inputs
// changed.
void Navigation::refresh() {
  shapes_.resize(areas_.size());
  for (size_t i = 0; i < areas_.size(); ++i) {
    const NavArea& a = *areas_[i];
    const SceneObject& o = a.object();
    Shape& s = shapes_[i];
    const uint64_t version = o.transformVersion();
    // The area pointer is compared because removing an area shifts later ones to other indices. A
    // version of 0 never counts as unchanged. Empty point lists skip memcmp, whose pointers must
    // not be null.
    if (s.area == &a && version != 0 && s.version == version && sameBits(s.center, a.center) &&
        sameBits(s.size, a.size) && sameBits(s.height, a.height) && s.points.size() == a.points.size() &&
        (a.points.empty() || std::memcmp(s.points.data(), a.points.data(), a.points.size() * sizeof(Vec3)) == 0))
      continue;
    s.area = &a;
    s.version = version;
    s.center = a.center;
    s.size = a.size;
    s.height = a.height;
    s.points = a.points;
    s.polygon = a.points.size() >= 3;
    // Fewer than three points enclose nothing, so the area is a box. Its extents use size and
    // scale alone, which keeps it aligned to the world axes whatever the object's rotation. fabs
    // keeps min below max under a negative scale.
    if (!s.polygon) {
      Vec3 c = o.transformPoint(a.center);
      Vec3 sz = scale(a.size, o.lossyScale());
      Vec3 h{std::fabs(sz.x) * 0.5f, std::fabs(sz.y) * 0.5f, std::fabs(sz.z) * 0.5f};
      s.min = c - h;
      s.max = c + h;
      continue;
    }
    s.ring.resize(a.points.size());
    // Starts inside out, so the first corner sets both ends.
    s.min = Vec3{INFINITY, INFINITY, INFINITY};
    s.max = -s.min;
    for (size_t k = 0; k < a.points.size(); ++k) {
      Vec3 p = o.transformPoint(a.points[k]);
      s.ring[k] = p;
      s.min = {std::min(s.min.x, p.x), std::min(s.min.y, p.y), std::min(s.min.z, p.z)};
      s.max = {std::max(s.max.x, p.x), std::max(s.max.y, p.y), std::max(s.max.z, p.z)};
    }
    // Half the height goes below the lowest corner and half above the highest, without the
    // object's scale: a height of 2 adds 1 each way.
    float band = std::fabs(a.height) * 0.5f;
    s.min.y -= band;
    s.max.y += band;
  }
}

// Returns the distance to the closest area point and puts that point in out. With no areas it
// returns infinity and leaves out untouched.
float Navigation::nearest(Vec3 p, Vec3& out) const {
  float best = INFINITY;
  for (const Shape& s : shapes_) {
    Vec3 q = clampInto(p, s.min, s.max);
    // A point can lie within the polygon's bounds yet outside its ring. Only x and z move to the
    // outline; y stays as clamped to the height band.
    if (s.polygon && !insideRing(s.ring, p.x, p.z)) nearestOnRing(s.ring, p.x, p.z, q.x, q.z);
    float d = distance(p, q);
    if (d < best) {  // ties: the area switched on first
      best = d;
      out = q;
    }
  }
  return best;
}

// A shortcut that avoids the distance work. It ignores polygon areas, so false only means that
// nearest() has to decide.
bool Navigation::inBox(Vec3 p) const {
  for (const Shape& s : shapes_)
    if (!s.polygon && s.min.x <= p.x && p.x <= s.max.x && s.min.y <= p.y && p.y <= s.max.y && s.min.z <= p.z &&
        p.z <= s.max.z)
      return true;
  return false;
}

bool Navigation::onMesh(Vec3 p, float maxDistance) {
  refresh();
  Vec3 q;
  return nearest(p, q) <= maxDistance;
}

bool Navigation::project(Vec3 from, Vec3 p, Vec3& out) {
  refresh();
  Vec3 q;
  // Inside a box area the nearest point is at distance 0: on the mesh.
  if (!inBox(from) && !(nearest(from, q) <= kOnMeshDistance)) return false;
  // Unlike `from`, the target has no distance limit: it is pulled to the closest area point
  // however far away it is.
  Vec3 r;
  if (!(nearest(p, r) <= INFINITY)) return false;
  out = r;
  return true;
}

std::optional<Vec3> Navigation::sample(Vec3 p, float maxDistance) {
  refresh();
  Vec3 q;
  if (nearest(p, q) <= maxDistance) return q;
  return std::nullopt;
}

void Navigation::add(NavArea& a) {
  if (a.slot_ >= 0) return;
  a.slot_ = static_cast<int32_t>(areas_.size());
  areas_.push_back(&a);
}

void Navigation::remove(NavArea& a) {
  if (a.slot_ < 0) return;
  // Order is kept because nearest() settles ties by it. Removing slot 1 of 4 moves slots 2 and 3
  // down to 1 and 2, hence the renumbering.
  areas_.erase(areas_.begin() + a.slot_);
  for (size_t i = static_cast<size_t>(a.slot_); i < areas_.size(); ++i) areas_[i]->slot_ = static_cast<int32_t>(i);
  a.slot_ = -1;
}

void Navigation::add(NavAgent& a) {
  if (a.slot_ >= 0) return;
  a.slot_ = static_cast<int32_t>(agents_.size());
  agents_.push_back(&a);
}

void Navigation::remove(NavAgent& a) {
  if (a.slot_ < 0) return;
  size_t slot = static_cast<size_t>(a.slot_);
  // Agents are steered independently, so the last one may fill the gap. If `a` is itself the last,
  // it is copied onto itself, so its slot_ may only be set to -1 at the end.
  agents_[slot] = agents_.back();
  agents_[slot]->slot_ = static_cast<int32_t>(slot);
  agents_.pop_back();
  a.slot_ = -1;
}

// ---- agents ---------------------------------------------------------------------

void Navigation::advance(Engine&, float dt) {
  // steer() divides by dt, so it must be above 0.
  if (dt <= 0 || agents_.empty()) return;
  refresh();
  // Steering runs no game code, so the agent list is stable here.
  // Each agent's object is asked for a few agents ahead: the walk is bound
  // by loading them.
  constexpr size_t kAhead = 8;
  const size_t n = agents_.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) agents_[i + kAhead]->object().prefetchTransform();
    steer(*agents_[i], dt);
  }
}

void Navigation::steer(NavAgent& a, float dt) {
  // Its shown state moves only with its object while it has no path (the
  // destination is where it stands); the velocity is not shown.
  if (!a.hasPath_) a.markChanged();
  // A stopped agent or one without a path stands still wherever it is: its
  // object need not be read.
  if (a.isStopped || !a.hasPath_) {
    a.velocity_ = {};
    return;
  }
  SceneObject& o = a.object();
  Vec3 pos = o.position(), q;
  float onMesh = 0;
  // Inside a box onMesh stays 0 and q is not set. Otherwise both describe the current position and
  // are used again below if the agent does not move.
  if (!o.activeInHierarchy() || (!inBox(pos) && (onMesh = nearest(pos, q)) > kOnMeshDistance)) {
    a.velocity_ = {};
    return;
  }
  Vec3 to = a.target_ - pos;
  float dist = to.length();
  float room = std::max(dist - std::max(a.stoppingDistance, 0.0f), 0.0f);
  float acc = std::max(a.acceleration, 0.0f);
  float want = std::max(a.speed, 0.0f);
  if (room <= 0) {
    want = 0;
  } else if (a.autoBraking) {
    // The fastest speed that still stops within `room` when each frame sheds
    // acc * dt and then moves: v^2 / 2acc + v dt / 2 = room.
    float lag = acc * dt * 0.5f;
    // With acc = 8, dt = 0.1 and room = 0.1, lag is 0.4 and the braking speed is sqrt(0.16 + 1.6)
    // - 0.4, about 0.93. The last term, here 1, keeps one frame from covering more than `room`.
    want = std::min({want, std::sqrt(lag * lag + 2 * acc * room) - lag, room / dt});
  }
  Vec3 desired = dist > 1e-6f ? to * (want / dist) : Vec3{};
  // The limit applies to the whole vector, so a change of direction takes time just as a change of
  // speed does.
  a.velocity_ = moveTowards(a.velocity_, desired, acc * dt);
  Vec3 step = a.velocity_ * dt;
  Vec3 next;
  // A step at least as long as the way left would overshoot, so the agent lands on the target. The
  // dot test excludes one still drifting away from it. The path stays set after arrival.
  if (step.sqrLength() >= dist * dist && dot(step, to) > 0) {
    next = a.target_;
    a.velocity_ = {};
  } else {
    next = pos + step;
  }
  // An agent at rest ends where it stands: the nearest point is the one found
  // above, and a root object set to its own position would not change.
  const bool stays = sameBits(next, pos);
  // For an agent that moves, nearest() refills q for the new position before q is used.
  if (stays ? onMesh > 0 : !inBox(next) && nearest(next, q) > 0) next = q;
  if (!stays || o.parentPtr() || !sameBits(next, pos)) o.setPosition(next);

  // Height is dropped so that a slope does not tilt the agent. At almost no speed the direction
  // means nothing and the rotation is kept. An angularSpeed of 120 with dt = 0.05 turns it by at
  // most 6 degrees.
  Vec3 flat{a.velocity_.x, 0, a.velocity_.z};
  if (a.updateRotation && flat.sqrLength() > 1e-8f)
    o.setRotation(rotateTowards(o.rotation(), Quat::lookRotation(flat), std::max(a.angularSpeed, 0.0f) * dt));
}

}  // namespace dw

#include "platform/physics.h"

#include <algorithm>
#include <cstring>

namespace dw {

DW_REGISTER(Collider);
DW_REGISTER_DERIVED(SphereCollider, Collider);
DW_REGISTER_DERIVED(BoxCollider, Collider);
DW_REGISTER_DERIVED(CapsuleCollider, Collider);
DW_REGISTER_DERIVED(CharacterController, Collider);
DW_REGISTER(Rigidbody);

Physics& physics() { return Engine::current().subsystem<Physics>(); }

// ---- geometry -----------------------------------------------------------------

namespace {

constexpr float kParallel = 1e-8f;

Vec3 absv(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float maxc(Vec3 v) { return std::max(v.x, std::max(v.y, v.z)); }
float comp(Vec3 v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

using detail::closestOnSegment;

// Squared distance between segments p1-q1 and p2-q2.
float segmentDistanceSq(Vec3 p1, Vec3 q1, Vec3 p2, Vec3 q2) {
  Vec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  float a = d1.sqrLength(), e = d2.sqrLength(), f = dot(d2, r);
  float s = 0, t = 0;
  if (a <= kParallel && e <= kParallel) return r.sqrLength();
  if (a <= kParallel) {
    t = std::clamp(f / e, 0.0f, 1.0f);
  } else {
    float c = dot(d1, r);
    if (e <= kParallel) {
      s = std::clamp(-c / a, 0.0f, 1.0f);
    } else {
      float b = dot(d1, d2), denom = a * e - b * b;
      s = denom > kParallel ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
      t = (b * s + f) / e;
      if (t < 0) {
        t = 0;
        s = std::clamp(-c / a, 0.0f, 1.0f);
      } else if (t > 1) {
        t = 1;
        s = std::clamp((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  return ((p1 + d1 * s) - (p2 + d2 * t)).sqrLength();
}

Vec3 closestOnBox(const WorldShape& box, Vec3 p) {
  Vec3 d = p - box.center, q = box.center;
  for (int i = 0; i < 3; ++i) {
    float h = comp(box.half, i);
    q += box.axis[i] * std::clamp(dot(d, box.axis[i]), -h, h);
  }
  return q;
}

float boxDistanceSq(const WorldShape& box, Vec3 p) { return (p - closestOnBox(box, p)).sqrLength(); }

// Squared distance from a segment to a box: the squared distance to a convex
// set is convex along the segment, so a golden-section search finds it.
float segmentBoxDistanceSq(const WorldShape& box, Vec3 a, Vec3 b) {
  if ((b - a).sqrLength() <= kParallel) return boxDistanceSq(box, a);
  auto f = [&](float t) { return boxDistanceSq(box, lerp(a, b, t)); };
  constexpr float g = 0.6180339887f;
  float lo = 0, hi = 1;
  float x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
  float f1 = f(x1), f2 = f(x2);
  for (int i = 0; i < 40; ++i) {
    if (f1 <= f2) {
      hi = x2;
      x2 = x1;
      f2 = f1;
      x1 = hi - g * (hi - lo);
      f1 = f(x1);
    } else {
      lo = x1;
      x1 = x2;
      f1 = f2;
      x2 = lo + g * (hi - lo);
      f2 = f(x2);
    }
  }
  return std::min({f1, f2, f(0), f(1)});
}

bool boxesOverlap(const WorldShape& A, const WorldShape& B) {
  float R[3][3], AbsR[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j] = dot(A.axis[i], B.axis[j]);
      AbsR[i][j] = std::fabs(R[i][j]) + 1e-6f;
    }
  Vec3 d = B.center - A.center;
  float t[3] = {dot(d, A.axis[0]), dot(d, A.axis[1]), dot(d, A.axis[2])};
  float a[3] = {A.half.x, A.half.y, A.half.z}, b[3] = {B.half.x, B.half.y, B.half.z};
  for (int i = 0; i < 3; ++i) {
    float rb = b[0] * AbsR[i][0] + b[1] * AbsR[i][1] + b[2] * AbsR[i][2];
    if (std::fabs(t[i]) > a[i] + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    float ra = a[0] * AbsR[0][j] + a[1] * AbsR[1][j] + a[2] * AbsR[2][j];
    if (std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + b[j]) return false;
  }
  for (int i = 0; i < 3; ++i) {
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      float ra = a[i1] * AbsR[i2][j] + a[i2] * AbsR[i1][j];
      float rb = b[j1] * AbsR[i][j2] + b[j2] * AbsR[i][j1];
      if (std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) return false;
    }
  }
  return true;
}

bool shapesOverlap(const WorldShape& x, const WorldShape& y) {
  using K = WorldShape::Kind;
  if (x.kind == K::Box && y.kind == K::Box) return boxesOverlap(x, y);
  if (x.kind == K::Box) return segmentBoxDistanceSq(x, y.a, y.b) <= y.radius * y.radius;
  if (y.kind == K::Box) return segmentBoxDistanceSq(y, x.a, x.b) <= x.radius * x.radius;
  float r = x.radius + y.radius;
  return segmentDistanceSq(x.a, x.b, y.a, y.b) <= r * r;
}

struct RayHit {
  float t = INFINITY;
  Vec3 normal;
};

// Entry of a ray (unit d) into a sphere the origin lies outside of.
bool raySphere(Vec3 o, Vec3 d, Vec3 c, float r, RayHit& h) {
  Vec3 m = o - c;
  float b = dot(m, d), cc = m.sqrLength() - r * r;
  if (cc > 0 && b > 0) return false;
  float disc = b * b - cc;
  if (disc < 0) return false;
  float t = std::max(0.0f, -b - std::sqrt(disc));
  if (t >= h.t) return false;
  h.t = t;
  h.normal = r > 0 ? (o + d * t - c) / r : -d;
  return true;
}

bool rayCapsule(Vec3 o, Vec3 d, Vec3 a, Vec3 b, float r, RayHit& h) {
  bool hit = raySphere(o, d, a, r, h);
  hit = raySphere(o, d, b, r, h) || hit;
  Vec3 ba = b - a, oa = o - a;
  float baba = ba.sqrLength();
  if (baba <= kParallel) return hit;
  float bard = dot(ba, d), baoa = dot(ba, oa), rdoa = dot(d, oa), oaoa = oa.sqrLength();
  float qa = baba - bard * bard, qb = baba * rdoa - baoa * bard, qc = baba * oaoa - baoa * baoa - r * r * baba;
  float disc = qb * qb - qa * qc;
  if (qa <= kParallel || disc < 0) return hit;
  float t = (-qb - std::sqrt(disc)) / qa;
  float y = baoa + t * bard;
  if (t < 0 || y <= 0 || y >= baba || t >= h.t) return hit;
  h.t = t;
  h.normal = (oa + d * t - ba * (y / baba)) / r;
  return true;
}

// Slab test against an oriented box centred at c with axes ax and half extents hf.
bool rayBox(Vec3 o, Vec3 d, Vec3 c, const Vec3* ax, Vec3 hf, RayHit& h) {
  Vec3 m = o - c;
  float tmin = 0, tmax = h.t;
  int face = -1;
  float sign = 1;
  for (int i = 0; i < 3; ++i) {
    float e = dot(m, ax[i]), f = dot(d, ax[i]), half = comp(hf, i);
    if (std::fabs(f) < kParallel) {
      if (e < -half || e > half) return false;
      continue;
    }
    float t1 = (-half - e) / f, t2 = (half - e) / f;
    float s = -1;  // entering through the -half face
    if (t1 > t2) {
      std::swap(t1, t2);
      s = 1;
    }
    if (t1 > tmin) {
      tmin = t1;
      face = i;
      sign = s;
    }
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return false;
  }
  if (face < 0 || tmin >= h.t) return false;  // face < 0: the origin is inside
  h.t = tmin;
  h.normal = ax[face] * sign;
  return true;
}

// Whether a sphere of radius R at o touches the capsule (or sphere) s.
bool touchesRound(const WorldShape& s, Vec3 o, float R) { return detail::touchesCapsule(s.a, s.b, s.radius, o, R); }

// The first contact of a sphere of radius R swept from o along unit d; false
// when the sphere already touches the shape at o.
bool sweepShape(const WorldShape& s, Vec3 o, Vec3 d, float R, RayHit& h) {
  using K = WorldShape::Kind;
  if (s.kind != K::Box) {
    if (touchesRound(s, o, R)) return false;
    return rayCapsule(o, d, s.a, s.b, s.radius + R, h);
  }
  if (R <= 0) return rayBox(o, d, s.center, s.axis, s.half, h);
  if (boxDistanceSq(s, o) <= R * R) return false;
  // The box grown by R is the union of three boxes grown along one axis each
  // and twelve edge capsules; the first entry into the union is the nearest.
  bool hit = false;
  for (int i = 0; i < 3; ++i) {
    Vec3 hf = s.half;
    (i == 0 ? hf.x : i == 1 ? hf.y : hf.z) += R;
    hit = rayBox(o, d, s.center, s.axis, hf, h) || hit;
  }
  for (int k = 0; k < 3; ++k) {
    int i = (k + 1) % 3, j = (k + 2) % 3;
    Vec3 along = s.axis[k] * comp(s.half, k);
    for (int si = -1; si <= 1; si += 2)
      for (int sj = -1; sj <= 1; sj += 2) {
        Vec3 mid = s.center + s.axis[i] * (comp(s.half, i) * static_cast<float>(si)) +
                   s.axis[j] * (comp(s.half, j) * static_cast<float>(sj));
        hit = rayCapsule(o, d, mid - along, mid + along, R, h) || hit;
      }
  }
  return hit;
}

WorldShape capsuleShape(const SceneObject& o, Vec3 center, float radius, float height, int direction) {
  int dir = std::clamp(direction, 0, 2);
  Vec3 s = absv(o.lossyScale());
  Vec3 local = dir == 0 ? Vec3::right() : dir == 1 ? Vec3::up() : Vec3::forward();
  float along = comp(s, dir), across = std::max(comp(s, (dir + 1) % 3), comp(s, (dir + 2) % 3));
  WorldShape w;
  w.kind = WorldShape::Kind::Capsule;
  w.center = o.transformPoint(center);
  w.radius = std::fabs(radius) * across;
  float half = std::max(std::fabs(height) * along * 0.5f - w.radius, 0.0f);
  Vec3 axis = o.rotation() * local;
  w.a = w.center - axis * half;
  w.b = w.center + axis * half;
  return w;
}

}  // namespace

Bounds WorldShape::bounds() const {
  if (kind == Kind::Box) {
    Vec3 e;
    for (int i = 0; i < 3; ++i) e += absv(axis[i]) * comp(half, i);
    return {center - e, center + e};
  }
  Vec3 r{radius, radius, radius};
  Vec3 lo{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
  Vec3 hi{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
  return {lo - r, hi + r};
}

// ---- colliders ----------------------------------------------------------------

namespace {
bool sameShape(const WorldShape& x, const WorldShape& y) {
  return x.kind == y.kind && sameBits(x.center, y.center) && sameBits(x.axis, y.axis) && sameBits(x.half, y.half) &&
         sameBits(x.a, y.a) && sameBits(x.b, y.b) && sameBits(x.radius, y.radius);
}
}  // namespace

const WorldShape& Collider::shape() const {
  const uint64_t version = object().transformVersion();
  // No field of any collider written since the last look: only the
  // transform can have changed.
  if (version == cachedVersion_ && cachedEdits_ == detail::colliderEdits) return cachedShape_;
  const ShapeKey key = shapeKey();
  if (version != cachedVersion_ || std::memcmp(&key, &cachedKey_, sizeof key) != 0) {
    const WorldShape next = worldShape();
    if (!sameShape(next, cachedShape_) || cachedVersion_ == 0) {
      cachedShape_ = next;
      cachedBounds_ = cachedShape_.bounds();
      ++shapeGen_;
    }
    cachedKey_ = key;
    cachedVersion_ = version;
  }
  cachedEdits_ = detail::colliderEdits;
  return cachedShape_;
}

void Collider::onEnable() { physics().add(*this); }
void Collider::onDisable() { physics().remove(*this); }

Rigidbody* Collider::attachedRigidbody() const {
  for (const SceneObject* o = &object(); o; o = o->parentPtr())
    if (Rigidbody* b = o->component<Rigidbody>()) return b;
  return nullptr;
}

WorldShape SphereCollider::worldShape() const {
  const SceneObject& o = object();
  WorldShape w;
  w.kind = WorldShape::Kind::Sphere;
  w.center = w.a = w.b = o.transformPoint(center);
  w.radius = std::fabs(radius) * maxc(absv(o.lossyScale()));
  return w;
}

WorldShape BoxCollider::worldShape() const {
  const SceneObject& o = object();
  Quat q = o.rotation();
  WorldShape w;
  w.kind = WorldShape::Kind::Box;
  w.center = w.a = w.b = o.transformPoint(center);
  w.axis[0] = q * Vec3::right();
  w.axis[1] = q * Vec3::up();
  w.axis[2] = q * Vec3::forward();
  w.half = absv(scale(size, o.lossyScale())) * 0.5f;
  return w;
}

WorldShape CapsuleCollider::worldShape() const { return capsuleShape(object(), center, radius, height, direction); }

// ---- character controller -----------------------------------------------------

void CharacterController::reflect(TypeBuilder<CharacterController>& b) {
  DW_FIELD(b, CharacterController, center);
  DW_FIELD(b, CharacterController, radius);
  DW_FIELD(b, CharacterController, height);
  DW_FIELD(b, CharacterController, stepOffset);
  DW_FIELD(b, CharacterController, skinWidth);
  DW_FIELD(b, CharacterController, isGrounded);
  DW_OP(b, CharacterController, Move);
}

WorldShape CharacterController::worldShape() const { return capsuleShape(object(), center, radius, height, 1); }

int32_t CharacterController::Move(Vec3 delta) {
  SceneObject& self = object();
  Physics& world = physics();
  const Vec3 start = self.position();
  const WorldShape shape = this->shape();  // a copy: the move below changes it
  int32_t flags = None;
  // What blocks the controller: solid colliders outside its own hierarchy
  // that no moving body carries.
  auto blocks = [&](const Collider& c) {
    if (c.object().isChildOf(self)) return false;
    Rigidbody* b = c.attachedRigidbody();
    return !b || b->isKinematic;
  };

  // Sideways: a sphere at the capsule's middle, stopped at walls and slid
  // along them once.
  Vec3 c = shape.center;
  Vec3 move{delta.x, 0, delta.z};
  for (int pass = 0; pass < 2 && move.sqrLength() > 1e-12f; ++pass) {
    float len = move.length();
    Vec3 dir = move / len;
    RaycastHit hit;
    if (!world.cast(c, shape.radius, dir, len + skinWidth, Physics::kAllLayers, false, blocks, &hit)) {
      c += move;
      break;
    }
    flags |= Sides;
    float go = std::clamp(hit.distance - skinWidth, 0.0f, len);
    c += dir * go;
    Vec3 rest = dir * (len - go);
    Vec3 n = Vec3{hit.normal.x, 0, hit.normal.z}.normalized();
    move = rest - n * dot(rest, n);
  }

  // Down: stand on the highest solid top below the step height, or on the
  // ground plane where there is nothing.
  const float foot = shape.bounds().min.y;
  RaycastHit ground;
  Vec3 probe{c.x, foot + stepOffset, c.z};
  float groundY = world.cast(probe, 0, -Vec3::up(), INFINITY, Physics::kAllLayers, false, blocks, &ground)
                      ? ground.point.y
                      : world.groundHeight;
  float newFoot = foot + delta.y;
  setField(isGrounded, newFoot <= groundY + 1e-4f);
  if (isGrounded) {
    newFoot = groundY;
    flags |= Below;
  }
  Vec3 end{start.x + (c.x - shape.center.x), start.y + (newFoot - foot), start.z + (c.z - shape.center.z)};
  self.setPosition(end);
  float dt = Engine::current().deltaTime();
  velocity = dt > 0 ? (end - start) / dt : Vec3{};
  return flags;
}

// ---- rigid bodies -------------------------------------------------------------

void Rigidbody::reflect(TypeBuilder<Rigidbody>& b) {
  DW_FIELD(b, Rigidbody, mass);
  DW_FIELD(b, Rigidbody, drag);
  DW_FIELD(b, Rigidbody, angularDrag);
  DW_FIELD(b, Rigidbody, useGravity);
  DW_FIELD(b, Rigidbody, isKinematic);
  DW_FIELD(b, Rigidbody, velocity);
  DW_FIELD(b, Rigidbody, angularVelocity);
}

void Rigidbody::onEnable() { physics().add(*this); }
void Rigidbody::onDisable() { physics().remove(*this); }

void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
  if (isKinematic) return;
  float inv = mass > 0 ? 1.0f / mass : 1.0f;
  switch (mode) {
    case ForceMode::Force: force_ += force; break;
    case ForceMode::Acceleration: accel_ += force; break;
    case ForceMode::Impulse: velocity += force * inv; break;
    case ForceMode::VelocityChange: velocity += force; break;
  }
}

void Rigidbody::AddExplosionForce(float force, Vec3 position, float radius) {
  Vec3 d = object().position() - position;
  float dist = d.length();
  if (radius > 0 && dist > radius) return;
  float falloff = radius > 0 ? 1.0f - dist / radius : 1.0f;
  Vec3 dir = dist > 1e-5f ? d / dist : Vec3::up();
  AddForce(dir * (force * falloff), ForceMode::Impulse);
}

// ---- the world ----------------------------------------------------------------

int32_t Physics::layerMask(std::initializer_list<int> layers) {
  uint32_t m = 0;
  for (int l : layers)
    if (l >= 0 && l < 32) m |= 1u << l;
  return static_cast<int32_t>(m);
}

bool Physics::accepts(const Collider& c, int32_t mask, bool hitTriggers) {
  if (c.isTrigger && !hitTriggers) return false;
  const SceneObject& o = c.object();
  int layer = o.layer();
  if (layer < 0 || layer > 31 || !((static_cast<uint32_t>(mask) >> layer) & 1u)) return false;
  return o.activeInHierarchy();
}

namespace {

// Whether the segment from o along unit d up to maxDistance can come within
// pad of the box: a slab test, widened so rounding never rejects a hit the
// exact test would find.
bool segmentNearBox(Vec3 o, Vec3 d, float maxDistance, const Bounds& b, float pad) {
  float t0 = 0, t1 = maxDistance;
  const float lo[3] = {b.min.x, b.min.y, b.min.z}, hi[3] = {b.max.x, b.max.y, b.max.z};
  const float oc[3] = {o.x, o.y, o.z}, dc[3] = {d.x, d.y, d.z};
  for (int i = 0; i < 3; ++i) {
    const float slack = pad + 1e-4f * (1 + std::fabs(lo[i]) + std::fabs(hi[i]));
    const float a = lo[i] - slack, z = hi[i] + slack;
    if (std::fabs(dc[i]) < 1e-12f) {
      if (oc[i] < a || oc[i] > z) return false;
      continue;
    }
    float ta = (a - oc[i]) / dc[i], tz = (z - oc[i]) / dc[i];
    if (ta > tz) std::swap(ta, tz);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tz);
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace

bool Physics::startsTouching(const WorldShape& s, Vec3 o, float radius) {
  return s.kind != WorldShape::Kind::Box && touchesRound(s, o, std::max(radius, 0.0f));
}

bool Physics::castOne(const Collider& c, Vec3 origin, float radius, Vec3 dir, float maxDistance,
                      RaycastHit& hit) const {
  const WorldShape& s = c.shape();
  // NaN bounds fail every comparison: leave those to the exact test.
  const Bounds& b = c.cachedBounds_;
  if (finite(b.min) && finite(b.max) && std::isfinite(maxDistance) &&
      !segmentNearBox(origin, dir, maxDistance, b, std::max(radius, 0.0f)))
    return false;
  RayHit h;
  h.t = std::nextafter(maxDistance, INFINITY);  // maxDistance itself still hits
  if (!sweepShape(s, origin, dir, std::max(radius, 0.0f), h) || h.t > maxDistance) return false;
  hit.collider = const_cast<Collider*>(&c);
  hit.object = &c.object();
  hit.normal = h.normal;
  hit.point = origin + dir * h.t - h.normal * std::max(radius, 0.0f);
  hit.distance = h.t;
  return true;
}

std::vector<RaycastHit> Physics::castAll(Vec3 origin, float radius, Vec3 dir, float maxDistance, int32_t mask,
                                         bool hitTriggers) const {
  std::vector<std::pair<RaycastHit, uint64_t>> found;
  Vec3 d = dir.normalized();
  auto test = [&](const Collider& c, const GridEntry*) {
    RaycastHit h;
    if (accepts(c, mask, hitTriggers) && castOne(c, origin, radius, d, maxDistance, h)) found.emplace_back(h, c.seq_);
  };
  if (d.sqrLength() > 0 && maxDistance >= 0) {
    const float noStop = INFINITY;
    if (bruteForce)
      for (const Collider* c : colliders_) test(*c, nullptr);
    else
      walkRay(origin, radius, d, maxDistance, noStop, false, test);
  }
  std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) {
    return x.first.distance != y.first.distance ? x.first.distance < y.first.distance : x.second < y.second;
  });
  std::vector<RaycastHit> out;
  out.reserve(found.size());
  for (auto& [h, seq] : found) {
    h.rigidbody = h.collider->attachedRigidbody();
    out.push_back(h);
  }
  return out;
}

namespace {
constexpr auto kAny = [](const Collider&) { return true; };
}

bool Physics::raycast(Vec3 origin, Vec3 direction, float maxDistance, int32_t mask, RaycastHit* out,
                      bool hitTriggers) {
  return physics().cast(origin, 0, direction, maxDistance, mask, hitTriggers, kAny, out);
}

std::vector<RaycastHit> Physics::raycastAll(Vec3 origin, Vec3 direction, float maxDistance, int32_t mask,
                                            bool hitTriggers) {
  return physics().castAll(origin, 0, direction, maxDistance, mask, hitTriggers);
}

bool Physics::sphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance, int32_t mask,
                         RaycastHit* out, bool hitTriggers) {
  return physics().cast(origin, radius, direction, maxDistance, mask, hitTriggers, kAny, out);
}

std::vector<RaycastHit> Physics::sphereCastAll(Vec3 origin, float radius, Vec3 direction, float maxDistance,
                                               int32_t mask, bool hitTriggers) {
  return physics().castAll(origin, radius, direction, maxDistance, mask, hitTriggers);
}

bool Physics::linecast(Vec3 from, Vec3 to, int32_t mask, RaycastHit* out, bool hitTriggers) {
  Vec3 d = to - from;
  float len = d.length();
  if (len <= 0) return false;
  return physics().cast(from, 0, d, len, mask, hitTriggers, kAny, out);
}

std::vector<Collider*> Physics::overlapSphere(Vec3 center, float radius, int32_t mask, bool hitTriggers) {
  Physics& w = physics();
  WorldShape probe;
  probe.center = probe.a = probe.b = center;
  probe.radius = std::max(radius, 0.0f);
  Bounds pb = probe.bounds();
  std::vector<Collider*> out;
  auto test = [&](const Collider& cc, const GridEntry*) {
    Collider* c = const_cast<Collider*>(&cc);
    if (!accepts(*c, mask, hitTriggers)) return;
    const WorldShape& s = c->shape();
    if (c->bounds().intersects(pb) && shapesOverlap(probe, s)) out.push_back(c);
  };
  if (w.bruteForce)
    for (Collider* c : w.colliders_) test(*c, nullptr);
  else
    w.refresh(), w.walkBox(pb, test);
  std::sort(out.begin(), out.end(), [](const Collider* x, const Collider* y) { return x->seq_ < y->seq_; });
  return out;
}

void Physics::add(Collider& c) {
  if (c.slot_ >= 0) return;
  c.slot_ = static_cast<int32_t>(colliders_.size());
  c.seq_ = nextSeq_++;
  c.contacts_ = 0;
  colliders_.push_back(&c);
  // Into the grid at the next query, so that an object placed right after
  // switching on is filed where it ends up.
  uint32_t e;
  if (!freeEntries_.empty()) {
    e = freeEntries_.back();
    freeEntries_.pop_back();
  } else {
    e = static_cast<uint32_t>(entries_.size());
    entries_.emplace_back();
  }
  GridEntry& g = entries_[e];
  const bool listed = g.changed;  // still in changed_ from its last collider
  g = GridEntry{};
  g.changed = listed;
  g.collider = &c;
  g.pending = true;
  c.grid_ = static_cast<int32_t>(e);
  SceneObject& o = c.object();
  g.next = o.colliderEntry_;
  o.colliderEntry_ = c.grid_;
  pendingEntries_.push_back(e);
}

void Physics::remove(Collider& c) {
  if (c.slot_ < 0) return;
  size_t slot = static_cast<size_t>(c.slot_);
  colliders_[slot] = colliders_.back();
  colliders_[slot]->slot_ = static_cast<int32_t>(slot);
  colliders_.pop_back();
  c.slot_ = -1;
  if (c.grid_ >= 0) {
    uint32_t e = static_cast<uint32_t>(c.grid_);
    for (int32_t* link = &c.object().colliderEntry_; *link >= 0; link = &entries_[static_cast<size_t>(*link)].next)
      if (*link == c.grid_) {
        *link = entries_[e].next;
        break;
      }
    gridErase(e);
    entries_[e].collider = nullptr;  // a pending entry is skipped by refresh
    entries_[e].pending = false;
    freeEntries_.push_back(e);
    c.grid_ = -1;
  }
  if (c.contacts_ == 0) return;
  c.contacts_ = 0;
  Engine& e = Engine::current();
  const ComponentId self = c.id();
  const bool report = !e.unloading();
  auto gone = [&](const Contact& k) {
    if (k.a != self && k.b != self) return false;
    ComponentId other = k.a == self ? k.b : k.a;
    if (auto* o = static_cast<Collider*>(e.resolve(other))) o->contacts_--;
    if (report) events_.push_back({EventKind::Exit, k.a, k.b});
    return true;
  };
  contacts_.erase(std::remove_if(contacts_.begin(), contacts_.end(), gone), contacts_.end());
  deliver(e);
}

void Physics::add(Rigidbody& b) {
  if (b.slot_ >= 0) return;
  b.slot_ = static_cast<int32_t>(bodies_.size());
  bodies_.push_back(&b);
}

void Physics::remove(Rigidbody& b) {
  if (b.slot_ < 0) return;
  size_t slot = static_cast<size_t>(b.slot_);
  bodies_[slot] = bodies_.back();
  bodies_[slot]->slot_ = static_cast<int32_t>(slot);
  bodies_.pop_back();
  b.slot_ = -1;
  b.grounded_ = false;
}

// ---- the query grid -------------------------------------------------------------

namespace {
// The world of the engine whose object moved last: moves come in runs from
// one engine, and the look-up is most of the hook's cost. Cleared by the
// world's destructor, so it never outlives its world.
const Engine* g_movedEngine = nullptr;
Physics* g_movedWorld = nullptr;
}  // namespace

void SceneObject::collidersMoved() {
  if (!engine_) return;
  if (engine_ != g_movedEngine) {
    g_movedWorld = &engine_->subsystem<Physics>();
    g_movedEngine = engine_;
  }
  g_movedWorld->markMoved(*this);
}

Physics::~Physics() {
  if (g_movedWorld == this) g_movedWorld = nullptr, g_movedEngine = nullptr;
}

void Physics::markMoved(const SceneObject& o) {
  for (int32_t e = o.colliderEntry_; e >= 0;) {
    GridEntry& g = entries_[static_cast<size_t>(e)];
    if (!g.dirty && !g.pending) {
      g.dirty = true;
      dirty_.push_back(static_cast<uint32_t>(e));
    }
    e = g.next;
  }
}

void Physics::refresh() const {
  auto& self = const_cast<Physics&>(*this);
  if (seenEdits_ != detail::colliderEdits) {
    // Some collider's field was written: read every one again.
    seenEdits_ = detail::colliderEdits;
    for (uint32_t e = 0; e < entries_.size(); ++e) {
      GridEntry& g = entries_[e];
      if (!g.collider || g.pending || g.dirty) continue;
      g.dirty = true;
      dirty_.push_back(e);
    }
  }
  if (!pendingEntries_.empty()) {
    std::vector<uint32_t> todo;
    todo.swap(pendingEntries_);
    for (uint32_t e : todo)
      if (entries_[e].collider && entries_[e].pending) self.reread(e);
  }
  for (size_t i = 0; i < dirty_.size(); ++i) {
    GridEntry& g = entries_[dirty_[i]];
    if (!g.dirty) continue;  // taken out (and perhaps reused) since
    g.dirty = false;
    if (g.collider && !g.pending) self.reread(dirty_[i]);
  }
  dirty_.clear();
}

void Physics::reread(uint32_t e) {
  GridEntry& g = entries_[e];
  const Collider& c = *g.collider;
  const WorldShape& s = c.shape();
  if (g.pending || g.gen != c.shapeGen_) {
    // A new shape: for the contact search and the crowd tree.
    g.gen = c.shapeGen_;
    if (!g.changed) {
      g.changed = true;
      changed_.push_back(e);
    }
    loosen(e);
  }
  g.round = s.kind != WorldShape::Kind::Box;
  g.a = s.a;
  g.b = s.b;
  g.radius = s.radius;
  // Filed anew when it is new, changed lists (trigger or not), left its
  // padded box or is a large one; else it stays where it is. NaN bounds are
  // in no box and go to the every-query list.
  const Bounds& b = c.cachedBounds_;
  if (g.pending) {
    gridInsert(e, b);
  } else if (g.trigger != c.isTrigger || !g.box.containsBox(b) || g.large >= 0) {
    gridErase(e);
    gridInsert(e, b);
  }
}

namespace {
constexpr int64_t kMaxCellsPerEntry = 256;  // larger colliders go to the every-query list
constexpr size_t kCrowd = 32;  // entries in a cell that make it crowded
constexpr int32_t kLeaf = 4;   // members of a crowd tree leaf

constexpr int64_t kMaxCells = int64_t{1} << 17;  // beyond: colliders go to the every-query list

uint64_t cellKey(int32_t x, int32_t z) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(z);
}
int32_t keyX(uint64_t k) { return static_cast<int32_t>(static_cast<uint32_t>(k >> 32)); }
int32_t keyZ(uint64_t k) { return static_cast<int32_t>(static_cast<uint32_t>(k)); }
}  // namespace

bool Physics::cover(int32_t x0, int32_t z0, int32_t x1, int32_t z1) {
  const int64_t ox1 = int64_t{gx0_} + gw_ - 1, oz1 = int64_t{gz0_} + gd_ - 1;
  if (gw_ > 0 && x0 >= gx0_ && z0 >= gz0_ && x1 <= ox1 && z1 <= oz1) return true;
  int64_t nx0 = x0, nz0 = z0, nx1 = x1, nz1 = z1;
  if (gw_ > 0) {
    nx0 = std::min<int64_t>(nx0, gx0_), nz0 = std::min<int64_t>(nz0, gz0_);
    nx1 = std::max(nx1, ox1), nz1 = std::max(nz1, oz1);
  }
  if ((nx1 - nx0 + 1) * (nz1 - nz0 + 1) > kMaxCells) return false;
  // Room to grow on every side, so that the rectangle is rarely laid out anew.
  const int64_t sx = (nx1 - nx0 + 1) / 4 + 4, sz = (nz1 - nz0 + 1) / 4 + 4;
  if ((nx1 - nx0 + 1 + 2 * sx) * (nz1 - nz0 + 1 + 2 * sz) <= kMaxCells) nx0 -= sx, nx1 += sx, nz0 -= sz, nz1 += sz;
  const auto w = static_cast<uint32_t>(nx1 - nx0 + 1), d = static_cast<uint32_t>(nz1 - nz0 + 1);
  std::vector<Cell> next(static_cast<size_t>(w) * d);
  for (uint32_t j = 0; j < gd_; ++j)
    for (uint32_t i = 0; i < gw_; ++i) {
      const int64_t x = gx0_ + int64_t{i} - nx0, z = gz0_ + int64_t{j} - nz0;
      next[static_cast<size_t>(z) * w + static_cast<size_t>(x)] = std::move(cells_[static_cast<size_t>(j) * gw_ + i]);
    }
  cells_.swap(next);
  gx0_ = static_cast<int32_t>(nx0), gz0_ = static_cast<int32_t>(nz0), gw_ = w, gd_ = d;
  triggerBits_.assign((cells_.size() + 63) / 64, 0);
  for (size_t i = 0; i < cells_.size(); ++i)
    if (!cells_[i].triggers.empty()) triggerBits_[i >> 6] |= uint64_t{1} << (i & 63);
  return true;
}

void Physics::setTriggerBit(int32_t x, int32_t z, bool on) {
  const size_t i = static_cast<size_t>(z - gz0_) * gw_ + static_cast<size_t>(x - gx0_);
  const uint64_t bit = uint64_t{1} << (i & 63);
  triggerBits_[i >> 6] = on ? triggerBits_[i >> 6] | bit : triggerBits_[i >> 6] & ~bit;
}

void Physics::gridInsert(uint32_t e, const Bounds& exact) {
  GridEntry& g = entries_[e];
  const Vec3 pad{kGridPad, kGridPad, kGridPad};
  g.box = {exact.min - pad, exact.max + pad};
  g.pending = false;
  g.trigger = g.collider->isTrigger;
  const float fx0 = detail::floorOf(g.box.min.x / kGridCell), fx1 = detail::floorOf(g.box.max.x / kGridCell);
  const float fz0 = detail::floorOf(g.box.min.z / kGridCell), fz1 = detail::floorOf(g.box.max.z / kGridCell);
  const bool fits = std::isfinite(fx0) && std::isfinite(fx1) && std::isfinite(fz0) && std::isfinite(fz1) &&
                    std::isfinite(g.box.min.y) && std::isfinite(g.box.max.y) && std::fabs(fx0) < kMaxCellIndex &&
                    std::fabs(fx1) < kMaxCellIndex && std::fabs(fz0) < kMaxCellIndex &&
                    std::fabs(fz1) < kMaxCellIndex &&
                    (static_cast<int64_t>(fx1 - fx0) + 1) * (static_cast<int64_t>(fz1 - fz0) + 1) <= kMaxCellsPerEntry;
  if (!fits || !cover(static_cast<int32_t>(fx0), static_cast<int32_t>(fz0), static_cast<int32_t>(fx1),
                      static_cast<int32_t>(fz1))) {
    g.large = static_cast<int32_t>(large_.size());
    large_.push_back(e);
    g.x0 = g.z0 = 0;
    g.x1 = g.z1 = -1;
    return;
  }
  g.x0 = static_cast<int32_t>(fx0);
  g.x1 = static_cast<int32_t>(fx1);
  g.z0 = static_cast<int32_t>(fz0);
  g.z1 = static_cast<int32_t>(fz1);
  for (int32_t x = g.x0; x <= g.x1; ++x)
    for (int32_t z = g.z0; z <= g.z1; ++z) {
      Cell& c = *cellAt(x, z);
      c.list.push_back(e);
      if (g.trigger) {
        c.triggers.push_back(e);
        setTriggerBit(x, z, true);
      }
      if (c.treed) {
        c.treed = false;  // the tree does not have this one
        crowdStale_ = true;
      }
      if (c.list.size() >= kCrowd && !c.crowded) {
        c.crowded = true;
        crowdedCells_.push_back(cellKey(x, z));
        crowdStale_ = true;
      }
    }
  if (cx1_ < cx0_) {
    cx0_ = g.x0, cx1_ = g.x1, cz0_ = g.z0, cz1_ = g.z1;
  } else {
    cx0_ = std::min(cx0_, g.x0), cx1_ = std::max(cx1_, g.x1);
    cz0_ = std::min(cz0_, g.z0), cz1_ = std::max(cz1_, g.z1);
  }
}

void Physics::gridErase(uint32_t e) {
  GridEntry& g = entries_[e];
  // The cells in use are the entries' cells exactly (inserts grow them):
  // only an entry on their edge can leave them smaller.
  if (g.x0 <= g.x1 && (g.x0 <= cx0_ || g.x1 >= cx1_ || g.z0 <= cz0_ || g.z1 >= cz1_)) cellsChanged_ = true;
  loosen(e);  // the entry may be reused by another collider
  if (g.large >= 0) {
    uint32_t last = large_.back();
    large_[static_cast<size_t>(g.large)] = last;
    entries_[last].large = g.large;
    large_.pop_back();
    g.large = -1;
  }
  auto take = [e](std::vector<uint32_t>& v) {
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i] == e) {
        v[i] = v.back();
        v.pop_back();
        break;
      }
  };
  for (int32_t x = g.x0; x <= g.x1; ++x)
    for (int32_t z = g.z0; z <= g.z1; ++z) {
      Cell* c = cellAt(x, z);
      if (!c) continue;
      crowdStale_ |= c->treed;
      take(c->list);
      if (g.trigger) {
        take(c->triggers);
        if (c->triggers.empty()) setTriggerBit(x, z, false);
      }
    }
  g.x0 = g.z0 = 0;
  g.x1 = g.z1 = -1;
}

void Physics::syncTransforms() {
  refresh();
  shrinkCells();
}

void Physics::shrinkCells() {
  // The cells in use only grow between shrinks; bring them back to the
  // entries' cells (when an entry on their edge was taken out since).
  if (!cellsChanged_) return;
  cellsChanged_ = false;
  cx0_ = cz0_ = 0;
  cx1_ = cz1_ = -1;
  for (const GridEntry& g : entries_) {
    if (!g.collider || g.pending || g.x1 < g.x0) continue;
    if (cx1_ < cx0_) {
      cx0_ = g.x0, cx1_ = g.x1, cz0_ = g.z0, cz1_ = g.z1;
    } else {
      cx0_ = std::min(cx0_, g.x0), cx1_ = std::max(cx1_, g.x1);
      cz0_ = std::min(cz0_, g.z0), cz1_ = std::max(cz1_, g.z1);
    }
  }
}

// ---- the crowd tree -------------------------------------------------------------

void Physics::loosen(uint32_t e) {
  const int32_t s = entries_[e].crowd;
  if (s < 0 || crowdLoose_[static_cast<size_t>(s)]) return;
  crowdLoose_[static_cast<size_t>(s)] = 1;
  for (int32_t n = crowdLeaf_[static_cast<size_t>(s)]; n >= 0; n = crowd_[static_cast<size_t>(n)].parent)
    ++crowd_[static_cast<size_t>(n)].loose;
}

void Physics::buildCrowd() {
  if (!crowdStale_) {
    // Same members: bring the bounds and balls up to date when some changed.
    if (!crowd_.empty() && crowd_[0].loose > 0) fitCrowd();
    return;
  }
  crowdStale_ = false;
  for (uint64_t k : treedCells_)
    if (Cell* c = cellAt(keyX(k), keyZ(k))) c->treed = false;
  treedCells_.clear();
  for (uint32_t e : crowdEntry_) entries_[e].crowd = -1;
  crowd_.clear();
  crowdEntry_.clear();
  // Members: every entry of a crowded cell, once.
  ++stamp_;
  size_t keep = 0;
  for (uint64_t k : crowdedCells_) {
    Cell* cp = cellAt(keyX(k), keyZ(k));
    if (!cp) continue;
    Cell& c = *cp;
    if (c.list.size() < kCrowd) {
      c.crowded = false;
      continue;
    }
    crowdedCells_[keep++] = k;
    c.treed = true;
    treedCells_.push_back(k);
    for (uint32_t e : c.list) {
      GridEntry& g = entries_[e];
      if (g.stamp == stamp_) continue;
      g.stamp = stamp_;
      crowdEntry_.push_back(e);
    }
  }
  crowdedCells_.resize(keep);
  const size_t n = crowdEntry_.size();
  crowdLeaf_.assign(n, -1);
  crowdLoose_.assign(n, 0);
  if (n == 0) return;
  crowd_.reserve(2 * n / kLeaf + 2);
  buildNode(0, static_cast<int32_t>(n), -1);
  fitCrowd();
  for (size_t s = 0; s < n; ++s) entries_[crowdEntry_[s]].crowd = static_cast<int32_t>(s);
}

namespace {
struct DVec {
  double x, y, z;
};
DVec dv(Vec3 v) { return {v.x, v.y, v.z}; }
double distance(DVec p, DVec q) {
  const double x = p.x - q.x, y = p.y - q.y, z = p.z - q.z;
  return std::sqrt(x * x + y * y + z * z);
}
// Distance from p to the segment a-b, in double.
double segmentDistance(DVec p, DVec a, DVec b) {
  const DVec ab{b.x - a.x, b.y - a.y, b.z - a.z};
  const double l2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
  double t = l2 > 0 ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y + (p.z - a.z) * ab.z) / l2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return distance(p, {a.x + ab.x * t, a.y + ab.y * t, a.z + ab.z * t});
}
}  // namespace

int32_t Physics::buildNode(int32_t first, int32_t count, int32_t parent) {
  const int32_t id = static_cast<int32_t>(crowd_.size());
  crowd_.emplace_back();
  crowd_.back().parent = parent;
  crowd_.back().first = first;
  crowd_.back().count = count;
  if (count <= kLeaf) {
    for (int32_t s = first; s < first + count; ++s) crowdLeaf_[static_cast<size_t>(s)] = id;
    return id;
  }
  // Halve along the widest spread of the segments' midpoints; ties by
  // entry, so the tree is the same on every run.
  auto mid = [&](uint32_t e) { return (entries_[e].a + entries_[e].b) * 0.5f; };
  Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
  for (int32_t s = first; s < first + count; ++s) {
    const Vec3 p = mid(crowdEntry_[static_cast<size_t>(s)]);
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  const Vec3 ext = hi - lo;
  const int axis = ext.x >= ext.y && ext.x >= ext.z ? 0 : ext.y >= ext.z ? 1 : 2;
  const int32_t half = count / 2;
  auto b = crowdEntry_.begin() + first;
  std::nth_element(b, b + half, b + count, [&](uint32_t x, uint32_t y) {
    const float kx = comp(mid(x), axis), ky = comp(mid(y), axis);
    return kx != ky ? kx < ky : x < y;
  });
  const int32_t left = buildNode(first, half, id);
  const int32_t right = buildNode(first + half, count - half, id);
  crowd_[static_cast<size_t>(id)].left = left;
  crowd_[static_cast<size_t>(id)].right = right;
  return id;
}

void Physics::fitCrowd() {
  auto grow = [](Bounds& into, const Bounds& b) {
    into.min = {std::min(into.min.x, b.min.x), std::min(into.min.y, b.min.y), std::min(into.min.z, b.min.z)};
    into.max = {std::max(into.max.x, b.max.x), std::max(into.max.y, b.max.y), std::max(into.max.z, b.max.z)};
  };
  // Children come after their parent: fit from the back.
  for (size_t i = crowd_.size(); i-- > 0;) {
    CrowdNode& n = crowd_[i];
    n.box = {Vec3{INFINITY, INFINITY, INFINITY}, Vec3{-INFINITY, -INFINITY, -INFINITY}};
    n.loose = 0;
    if (n.left < 0) {
      DVec c{0, 0, 0};
      for (int32_t s = n.first; s < n.first + n.count; ++s) {
        const GridEntry& g = entries_[crowdEntry_[static_cast<size_t>(s)]];
        grow(n.box, g.collider->cachedBounds_);
        const DVec p = dv((g.a + g.b) * 0.5f);
        c = {c.x + p.x, c.y + p.y, c.z + p.z};
        crowdLoose_[static_cast<size_t>(s)] = 0;
      }
      n.c = {static_cast<float>(c.x / n.count), static_cast<float>(c.y / n.count), static_cast<float>(c.z / n.count)};
      const DVec cf = dv(n.c);
      double m = INFINITY;
      for (int32_t s = n.first; s < n.first + n.count; ++s) {
        const GridEntry& g = entries_[crowdEntry_[static_cast<size_t>(s)]];
        m = std::min(m, g.round ? g.radius - segmentDistance(cf, dv(g.a), dv(g.b)) : -INFINITY);
      }
      n.m = m;
    } else {
      const CrowdNode& l = crowd_[static_cast<size_t>(n.left)];
      const CrowdNode& r = crowd_[static_cast<size_t>(n.right)];
      grow(n.box, l.box);
      grow(n.box, r.box);
      const double wl = static_cast<double>(l.count) / n.count, wr = 1 - wl;
      n.c = {static_cast<float>(l.c.x * wl + r.c.x * wr), static_cast<float>(l.c.y * wl + r.c.y * wr),
             static_cast<float>(l.c.z * wl + r.c.z * wr)};
      // A ball round c inside every member: each child's ball shrunk by the
      // distance between the centres.
      const DVec cf = dv(n.c);
      n.m = std::min(l.m - distance(cf, dv(l.c)), r.m - distance(cf, dv(r.c)));
    }
    n.scale = std::max(maxc(absv(n.box.min)), maxc(absv(n.box.max)));
  }
}

void Physics::crowdCandidates(Vec3 o, float radius, Vec3 d, float limit) const {
  crowdOut_.clear();
  crowdStack_.clear();
  // Each stack item: node << 1 | whether its clean members are ruled out.
  crowdStack_.push_back(0);
  const bool usable = finite(o) && finite(d) && !std::isnan(limit);
  const DVec od = dv(o);
  const double om = maxc(absv(o));
  while (!crowdStack_.empty()) {
    const uint32_t top = crowdStack_.back();
    crowdStack_.pop_back();
    const CrowdNode& n = crowd_[top >> 1];
    bool out = (top & 1) != 0;
    if (!out && usable) {
      // Rounding margin: far wider than the float error of the exact tests.
      const double margin = 1e-5 * (1 + om + n.scale);
      out = distance(od, dv(n.c)) <= n.m + radius - margin || !segmentNearBox(o, d, limit, n.box, radius);
    }
    if (out && n.loose == 0) continue;
    if (n.left < 0) {
      for (int32_t s = n.first; s < n.first + n.count; ++s)
        if (!out || crowdLoose_[static_cast<size_t>(s)]) crowdOut_.push_back(crowdEntry_[static_cast<size_t>(s)]);
    } else {
      crowdStack_.push_back(static_cast<uint32_t>(n.right) << 1 | (out ? 1u : 0u));
      crowdStack_.push_back(static_cast<uint32_t>(n.left) << 1 | (out ? 1u : 0u));
    }
  }
}

void Physics::physicsStep(Engine& engine) {
  integrate(engine.fixedDeltaTime());
  findContacts(engine);
  buildCrowd();
  deliver(engine);
}

// Moved colliders are read again by the next query or step, which may see
// them move again first: no need to read them here too.
void Physics::advance(Engine&, float) { shrinkCells(); }

void Physics::sceneUnloaded(Engine&) {
  for (Collider* c : colliders_) c->contacts_ = 0;
  contacts_.clear();
  searched_ = false;
  if (!delivering_) {
    events_.clear();
    nextEvent_ = 0;
  }
}

void Physics::integrate(float dt) {
  if (dt <= 0) return;
  // Nothing here runs game code, so the body list cannot change under us.
  for (Rigidbody* b : bodies_) {
    b->markChanged();
    Vec3 force = b->force_, accel = b->accel_;
    b->force_ = b->accel_ = {};
    if (b->isKinematic) continue;
    SceneObject& o = b->object();
    float inv = b->mass > 0 ? 1.0f / b->mass : 1.0f;
    Vec3 v = b->velocity + (accel + force * inv + (b->useGravity ? gravity : Vec3{})) * dt;
    v *= 1.0f / (1.0f + std::max(b->drag, 0.0f) * dt);
    Vec3 w = b->angularVelocity * (1.0f / (1.0f + std::max(b->angularDrag, 0.0f) * dt));

    // The body's lowest point, from its own solid colliders.
    Vec3 pos = o.position();
    float low = INFINITY;
    for (auto& comp : o.components())
      if (comp->type().isA(typeOf<Collider>())) {
        auto* c = static_cast<Collider*>(comp.get());
        if (c->registered() && !c->isTrigger) low = std::min(low, c->bounds().min.y);
      }
    float lowOffset = std::isfinite(low) ? low - pos.y : 0.0f;
    float oldLow = pos.y + lowOffset;
    Vec3 next = pos + v * dt;
    b->grounded_ = false;
    if (v.y <= 0) {
      auto isStatic = [&](const Collider& c) {
        if (c.object().isChildOf(o) || c.type().isA(typeOf<CharacterController>())) return false;
        Rigidbody* rb = c.attachedRigidbody();
        return !rb || rb->isKinematic;
      };
      constexpr float kLift = 0.01f;
      RaycastHit hit;
      Vec3 probe{next.x, oldLow + kLift, next.z};
      float groundY = cast(probe, 0, -Vec3::up(), INFINITY, kAllLayers, false, isStatic, &hit) ? hit.point.y
                                                                                               : groundHeight;
      float newLow = next.y + lowOffset;
      if (newLow <= groundY && oldLow >= groundY - kLift) {
        next.y += groundY - newLow;
        v.y = 0;
        b->grounded_ = true;
        float speed = std::sqrt(v.x * v.x + v.z * v.z);
        float slowed = std::max(0.0f, speed - friction * std::fabs(gravity.y) * dt);
        float k = speed > 0 ? slowed / speed : 0.0f;
        v.x *= k;
        v.z *= k;
      }
    }
    b->velocity = v;
    b->angularVelocity = w;
    o.setPosition(next);
    float rate = w.length();
    if (rate > 1e-6f) o.setRotation(Quat::axisAngle(w / rate, rate * dt * kRad2Deg) * o.rotation());
  }
}

void Physics::sortProxies() {
  auto before = [](const Proxy& x, const Proxy& y) {
    float kx = x.valid ? x.box.min.x : INFINITY, ky = y.valid ? y.box.min.x : INFINITY;
    return kx != ky ? kx < ky : x.seq < y.seq;
  };
  // The list is kept in last step's order, so an insertion sort usually has
  // little to do; fall back to a full sort when things moved a lot. The key
  // is a total order, so both give the same result.
  const size_t n = proxies_.size(), budget = 4 * n + 64;
  size_t shifts = 0;
  bool done = true;
  for (size_t i = 1; i < n && done; ++i) {
    Proxy x = proxies_[i];
    size_t j = i;
    while (j > 0 && before(x, proxies_[j - 1])) {
      proxies_[j] = proxies_[j - 1];
      --j;
      if (++shifts > budget) {
        done = false;
        break;
      }
    }
    proxies_[j] = x;
  }
  if (!done) std::sort(proxies_.begin(), proxies_.end(), before);
  for (size_t i = 0; i < n; ++i) {
    colliders_[i] = proxies_[i].collider;
    colliders_[i]->slot_ = static_cast<int32_t>(i);
  }
}

Physics::Contact Physics::contactOf(const Collider& x, const Collider& y) {
  const Collider& lo = x.seq_ < y.seq_ ? x : y;
  const Collider& hi = x.seq_ < y.seq_ ? y : x;
  return {lo.seq_, hi.seq_, lo.id(), hi.id(), static_cast<uint32_t>(lo.grid_), static_cast<uint32_t>(hi.grid_)};
}

void Physics::searchAll() {
  const size_t n = colliders_.size();
  proxies_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    Collider* c = colliders_[i];
    Proxy& p = proxies_[i];
    p.collider = c;
    p.object = &c->object();
    p.seq = c->seq_;
    p.trigger = c->isTrigger;
    p.shape = &c->cachedShape_;  // stays valid: nothing moves during the search
    p.box = c->cachedBounds_;
    p.valid = finite(p.box.min) && finite(p.box.max) && p.object->activeInHierarchy();
  }
  sortProxies();

  // Sweep along X. A trigger is tested against everything still open, any
  // other collider only against open triggers, so each pair is met once and
  // solid-solid pairs cost nothing.
  next_.clear();
  activeAll_.clear();
  activeTriggers_.clear();
  auto test = [&](const Proxy& x, std::vector<uint32_t>& open) {
    for (size_t k = 0; k < open.size();) {
      const Proxy& y = proxies_[open[k]];
      if (y.box.max.x < x.box.min.x) {  // closed for good
        open[k] = open.back();
        open.pop_back();
        continue;
      }
      ++k;
      if (x.object == y.object || !x.box.intersects(y.box) || !shapesOverlap(*x.shape, *y.shape)) continue;
      next_.push_back(contactOf(*x.collider, *y.collider));
    }
  };
  for (uint32_t i = 0; i < n; ++i) {
    const Proxy& p = proxies_[i];
    if (!p.valid) break;  // invalid ones sort last
    test(p, p.trigger ? activeAll_ : activeTriggers_);
    activeAll_.push_back(i);
    if (p.trigger) activeTriggers_.push_back(i);
  }
  std::sort(next_.begin(), next_.end());
}

void Physics::searchChanged() {
  // An entry is marked changed while listed in changed_ (a reused one
  // belongs to its new collider, which is pending and so changed too).
  next_.clear();
  for (const Contact& k : contacts_)
    if (!entries_[k.ea].changed && !entries_[k.eb].changed) next_.push_back(k);
  auto valid = [](const Collider& c) {
    const Bounds& b = c.cachedBounds_;
    return finite(b.min) && finite(b.max) && c.object().activeInHierarchy();
  };
  // The pairs the full sweep would meet: one side a trigger, other objects,
  // boxes that intersect, the side later along X tested against the other.
  // A solid collider pairs only with triggers, so it walks only their lists:
  // a crowd of solid characters does not walk each other.
  for (uint32_t e : changed_) {
    const Collider* xp = entries_[e].collider;
    if (!xp || entries_[e].pending || !valid(*xp)) continue;
    const Collider& x = *xp;
    const Bounds& xb = x.cachedBounds_;
    walkBox(xb, [&](const Collider& y, const GridEntry* g) {
      // Boxes first: most candidates stop there (NaN bounds never intersect).
      const Bounds& yb = y.cachedBounds_;
      if (!xb.intersects(yb)) return;
      if (&y == &x || (!x.isTrigger && !y.isTrigger) || &x.object() == &y.object()) return;
      // An entry filed in cells has finite bounds (others go to the list of
      // large ones).
      if (g->large >= 0 ? !valid(y) : !y.object().activeInHierarchy()) return;
      if (y.seq_ < x.seq_ && entries_[static_cast<size_t>(y.grid_)].changed) return;  // met from y's side
      const bool xLater = xb.min.x != yb.min.x ? xb.min.x > yb.min.x : x.seq_ > y.seq_;
      if (!(xLater ? shapesOverlap(x.cachedShape_, y.cachedShape_) : shapesOverlap(y.cachedShape_, x.cachedShape_)))
        return;
      next_.push_back(contactOf(x, y));
    }, !x.isTrigger, &entries_[e]);
  }
  std::sort(next_.begin(), next_.end());
}

void Physics::findContacts(Engine& engine) {
  // Every collider's kept shape is current after this (the world hears of
  // every change), so the search reads them directly.
  refresh();
  // Only a few shapes changed since the last search: keep the other pairs'
  // state and test the changed ones against their neighbours. A written
  // field (perhaps a trigger flag) or a first search: look at every pair.
  const bool full = bruteForce || !searched_ || searchedEdits_ != detail::colliderEdits ||
                    changed_.size() * 2 > colliders_.size();
  searched_ = true;
  searchedEdits_ = detail::colliderEdits;
  if (full)
    searchAll();
  else
    searchChanged();
  for (uint32_t e : changed_) entries_[e].changed = false;
  changed_.clear();
  // Diff with the previous set, in key order.
  auto count = [&](const Contact& k, int32_t by) {
    static_cast<Collider*>(engine.resolve(k.a))->contacts_ += by;
    static_cast<Collider*>(engine.resolve(k.b))->contacts_ += by;
  };
  size_t i = 0, j = 0;
  while (i < contacts_.size() || j < next_.size()) {
    if (j == next_.size() || (i < contacts_.size() && contacts_[i] < next_[j])) {
      events_.push_back({EventKind::Exit, contacts_[i].a, contacts_[i].b});
      if (!full) count(contacts_[i], -1);
      ++i;
    } else if (i == contacts_.size() || next_[j] < contacts_[i]) {
      events_.push_back({EventKind::Enter, next_[j].a, next_[j].b});
      if (!full) count(next_[j], 1);
      ++j;
    } else {
      events_.push_back({EventKind::Stay, next_[j].a, next_[j].b});
      ++i;
      ++j;
    }
  }
  contacts_.swap(next_);
  if (full) {
    for (Collider* c : colliders_) c->contacts_ = 0;
    for (const Contact& k : contacts_) {
      static_cast<Collider*>(engine.resolve(k.a))->contacts_++;
      static_cast<Collider*>(engine.resolve(k.b))->contacts_++;
    }
  }
}

uint8_t Physics::eventBit(EventKind kind) {
  return kind == EventKind::Enter  ? SceneObject::kTriggerEnter
         : kind == EventKind::Stay ? SceneObject::kTriggerStay
                                   : SceneObject::kTriggerExit;
}

void Physics::deliver(Engine& engine) {
  if (delivering_) return;  // the running delivery picks up what was queued
  delivering_ = true;
  while (nextEvent_ < events_.size()) {
    Event ev = events_[nextEvent_++];
    // Most objects have no callback for most kinds: no call for those.
    const uint8_t bit = eventBit(ev.kind);
    if (auto* a = static_cast<Collider*>(engine.resolve(ev.a)); a && (a->object().triggerCallbacks() & bit))
      send(engine, ev.kind, a->object(), ev.b);
    if (auto* b = static_cast<Collider*>(engine.resolve(ev.b)); b && (b->object().triggerCallbacks() & bit))
      send(engine, ev.kind, b->object(), ev.a);
  }
  events_.clear();
  nextEvent_ = 0;
  delivering_ = false;
}

void Physics::send(Engine& engine, EventKind kind, SceneObject& to, ComponentId other) {
  if (!to.activeInHierarchy()) return;  // deliver() saw it has a callback for the kind
  const ObjectId self = to.id();
  // Only components with a callback of their own for this kind are called;
  // the others' empty ones would do nothing.
  auto hears = [kind](const Component& c) {
    const TypeInfo& t = c.type();
    return kind == EventKind::Enter ? t.hasTriggerEnter : kind == EventKind::Stay ? t.hasTriggerStay : t.hasTriggerExit;
  };
  scratch_.clear();
  for (auto& c : to.components())
    if (hears(*c)) scratch_.push_back(c->id());
  // Callbacks may switch objects off or add components: check before each.
  for (size_t i = 0; i < scratch_.size(); ++i) {
    SceneObject* o = engine.resolve(self);
    auto* oc = static_cast<Collider*>(engine.resolve(other));
    if (!o || !o->activeInHierarchy() || !oc) return;
    Component* c = engine.resolve(scratch_[i]);
    if (!c) continue;
    c->markChanged();
    oc->markChanged();  // the receiver may write to the other side
    switch (kind) {
      case EventKind::Enter: engine.guarded("onTriggerEnter", [&] { c->onTriggerEnter(*oc); }); break;
      case EventKind::Stay: engine.guarded("onTriggerStay", [&] { c->onTriggerStay(*oc); }); break;
      case EventKind::Exit: engine.guarded("onTriggerExit", [&] { c->onTriggerExit(*oc); }); break;
    }
  }
}

}  // namespace dw

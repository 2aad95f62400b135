// Headless physics: colliders, rigid bodies, a character controller, ray,
// sphere and overlap queries, and trigger contacts. Correct and deterministic
// rather than realistic.
//
// Choices this world makes:
// - Shapes follow their object's world position, rotation and lossy scale at
//   the moment they are queried. A ray that starts inside a collider, or a
//   swept sphere that starts touching one, does not hit it. Queries take their
//   candidates from a uniform grid over X and Z of padded collider bounds and
//   test each candidate's kept shape exactly. Cells crowded with colliders
//   also get a tree whose nodes a cast can rule out whole.
// - The world is told of every change that can alter a shape: an object that
//   moves (or whose ancestor moves) marks its colliders, and a write that
//   changes a collider field (ColliderField) is counted. Every query and
//   step first reads the marked colliders again and refiles those that
//   left their padded box, so queries see colliders where and as they
//   are now, between steps too. Colliders too large for the grid, or with
//   non-finite bounds, are tested by every query.
// - The per-step contact search sweeps along X over every collider, or,
//   when few shapes changed since the last step, tests only the changed
//   ones and keeps the state of the other pairs (the same events either way).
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

#include <algorithm>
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
  // False for NaN bounds on either side.
  bool containsBox(const Bounds& o) const {
    return min.x <= o.min.x && min.y <= o.min.y && min.z <= o.min.z && max.x >= o.max.x && max.y >= o.max.y &&
           max.z >= o.max.z;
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

namespace detail {
inline Vec3 closestOnSegment(Vec3 p, Vec3 a, Vec3 b) {
  Vec3 ab = b - a;
  float l2 = ab.sqrLength();
  if (l2 <= 1e-8f) return a;
  float t = std::clamp(dot(p - a, ab) / l2, 0.0f, 1.0f);
  return a + ab * t;
}
// Whether a sphere of radius R at o touches the capsule a-b of that radius.
inline bool touchesCapsule(Vec3 a, Vec3 b, float radius, Vec3 o, float R) {
  const float r = radius + R;
  return (o - closestOnSegment(o, a, b)).sqrLength() <= r * r;
}

// False only when a sphere of radius R swept from o along the unit d for up
// to L surely stays clear of the capsule a-b of that radius: the capsule's
// bounding ball against the nearest point of the path, with a margin far
// wider than any rounding of the exact test. NaN never rules one out.
inline bool mayMeetCapsule(Vec3 a, Vec3 b, float radius, Vec3 o, Vec3 d, float L, float R) {
  const Vec3 m = (a + b) * 0.5f;
  const float t = std::clamp(dot(m - o, d), 0.0f, L);
  const float reach = ((b - a).length() * 0.5f + radius + R) * 1.001f + 1e-3f;
  return !((m - (o + d * t)).sqrLength() > reach * reach);
}

// std::floor(f), without the library call: a truncation is exact below 2^23,
// and larger (or infinite, or NaN) values are whole already (or stay NaN).
inline float floorOf(float f) {
  if (!(std::fabs(f) < 8388608.0f)) return f;
  const float t = static_cast<float>(static_cast<int32_t>(f));
  return t > f ? t - 1 : t;
}

// Bumped by every write that changes a collider field a world keeps copies
// of; a world that sees it move reads every collider again.
inline uint64_t colliderEdits = 0;
}  // namespace detail

// A collider field physics keeps derived state of (shape, trigger flag). It
// reads as its value; an assignment that changes the bits tells physics, so
// no write can go unseen. Same size and layout as the value.
template <class T>
class ColliderField {
 public:
  ColliderField() = default;
  explicit ColliderField(T v) : v_(v) {}
  ColliderField(const ColliderField&) = default;
  ColliderField& operator=(const ColliderField& o) { return *this = o.v_; }
  ColliderField& operator=(const T& v) {
    if (!sameBits(v, v_)) {
      v_ = v;
      ++detail::colliderEdits;
    }
    return *this;
  }
  ColliderField& operator+=(const T& v) { return *this = v_ + v; }
  ColliderField& operator-=(const T& v) { return *this = v_ - v; }
  ColliderField& operator*=(const T& v) { return *this = v_ * v; }
  operator T() const { return v_; }  // NOLINT
  const T* operator->() const { return &v_; }

 private:
  T v_{};
};
// Reflected as the value (reads, writes through the assignment, state bytes).
template <class T>
struct Conv<ColliderField<T>> : Conv<T> {};

class Collider : public Component {
 public:
  ColliderField<bool> isTrigger{false};

  static void reflect(TypeBuilder<Collider>& b) { DW_FIELD(b, Collider, isTrigger); }
  void onEnable() override;
  void onDisable() override;

  // The shape where the object is now, computed afresh.
  virtual WorldShape worldShape() const = 0;
  // The same, cached: computed again only after the object's world transform
  // or the shape's own fields changed. Valid until either changes.
  const WorldShape& shape() const;
  Bounds bounds() const { return shape(), cachedBounds_; }
  // The rigid body on this object or the nearest ancestor that has one.
  Rigidbody* attachedRigidbody() const;
  bool registered() const { return slot_ >= 0; }

 private:
  friend class Physics;
  int32_t slot_ = -1;    // position in the world's dense list
  uint64_t seq_ = 0;     // registration order
  int32_t contacts_ = 0; // trigger contacts in the current set
  int32_t grid_ = -1;    // entry in the world's query grid

 protected:
  // The fields a shape is made from, compared bit for bit by the cache.
  struct ShapeKey {
    float v[9] = {};
  };
  virtual ShapeKey shapeKey() const = 0;

 private:
  mutable WorldShape cachedShape_;
  mutable Bounds cachedBounds_;
  mutable ShapeKey cachedKey_;
  mutable uint64_t cachedVersion_ = 0;  // the object's transform version; 0: none
  mutable uint64_t cachedEdits_ = 0;    // detail::colliderEdits when last checked
  mutable uint32_t shapeGen_ = 0;       // counts the times the shape came out different
};

class SphereCollider : public Collider {
  friend class Physics;

 public:
  ColliderField<Vec3> center;
  ColliderField<float> radius{0.5f};
  static void reflect(TypeBuilder<SphereCollider>& b) {
    DW_FIELD(b, SphereCollider, center);
    DW_FIELD(b, SphereCollider, radius);
  }
  WorldShape worldShape() const override;

 protected:
  ShapeKey shapeKey() const override { return {{center->x, center->y, center->z, radius}}; }
};

// Oriented by its object's world rotation.
class BoxCollider : public Collider {
  friend class Physics;

 public:
  ColliderField<Vec3> center;
  ColliderField<Vec3> size{Vec3::one()};
  static void reflect(TypeBuilder<BoxCollider>& b) {
    DW_FIELD(b, BoxCollider, center);
    DW_FIELD(b, BoxCollider, size);
  }
  WorldShape worldShape() const override;

 protected:
  ShapeKey shapeKey() const override { return {{center->x, center->y, center->z, size->x, size->y, size->z}}; }
};

class CapsuleCollider : public Collider {
  friend class Physics;

 public:
  ColliderField<Vec3> center;
  ColliderField<float> radius{0.5f};
  ColliderField<float> height{2};
  ColliderField<int32_t> direction{1};  // 0, 1, 2: along the local X, Y, Z axis
  static void reflect(TypeBuilder<CapsuleCollider>& b) {
    DW_FIELD(b, CapsuleCollider, center);
    DW_FIELD(b, CapsuleCollider, radius);
    DW_FIELD(b, CapsuleCollider, height);
    DW_FIELD(b, CapsuleCollider, direction);
  }
  WorldShape worldShape() const override;

 protected:
  ShapeKey shapeKey() const override {
    return {{center->x, center->y, center->z, radius, height, static_cast<float>(direction)}};
  }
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
  friend class Physics;

 public:
  enum Flags : int32_t { None = 0, Sides = 1, Above = 2, Below = 4 };
  ColliderField<Vec3> center;
  ColliderField<float> radius{0.5f};
  ColliderField<float> height{2};
  float stepOffset = 0.3f;
  float skinWidth = 0.01f;
  bool isGrounded = false;
  Vec3 velocity;  // of the last Move

  static void reflect(TypeBuilder<CharacterController>& b);
  WorldShape worldShape() const override;
  // Moves by delta: blocked and slid along walls, kept on the ground below.
  // Returns the Flags of what it touched.
  int32_t Move(Vec3 delta);

 protected:
  ShapeKey shapeKey() const override { return {{center->x, center->y, center->z, radius, height}}; }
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
  Physics() = default;
  Physics(const Physics&) = delete;
  Physics& operator=(const Physics&) = delete;
  ~Physics() override;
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

  static constexpr float kGridCell = 4;    // metres, along X and Z
  static constexpr float kGridPad = 0.5f;  // metres of movement the grid absorbs
  static constexpr float kMaxCellIndex = 1e6f;  // cells beyond go to the every-query list

  size_t colliderCount() const { return colliders_.size(); }
  // Brings the query grid up to date with every change made since the last
  // time (queries do this on their own; kept for hosts that call it).
  void syncTransforms();
  // Brute-force queries (every collider, no grid) and contact searches (every
  // pair, each step), for comparisons in tests.
  bool bruteForce = false;
  size_t contactCount() const { return contacts_.size(); }

  // Subsystem hooks.
  void physicsStep(Engine& engine) override;
  void advance(Engine& engine, float dt) override;
  void sceneUnloaded(Engine& engine) override;

  // Registration (colliders and bodies do this when switched on and off).
  void add(Collider& c);
  void remove(Collider& c);
  void add(Rigidbody& b);
  void remove(Rigidbody& b);

  // A swept sphere (radius 0: a ray) against solid colliders accepted by
  // `accept`; nearest first, ties by registration order. `accept` only
  // looks: it must not move colliders or run queries.
  template <class Accept>
  bool cast(Vec3 origin, float radius, Vec3 dir, float maxDistance, int32_t mask, bool hitTriggers,
            Accept&& accept, RaycastHit* out) const;
  // Whether such a sphere meets any accepted collider within maxDistance.
  // Stops at the first hit it finds, which need not be the nearest (out gets
  // that one): for callers that only ask whether the way is clear.
  template <class Accept>
  bool castAny(Vec3 origin, float radius, Vec3 dir, float maxDistance, int32_t mask, bool hitTriggers,
               Accept&& accept, RaycastHit* out = nullptr) const;

 private:
  friend class CharacterController;
  struct Proxy {
    Bounds box;
    const WorldShape* shape;  // the collider's cached one
    Collider* collider;
    SceneObject* object;
    uint64_t seq;
    bool trigger;
    bool valid;
  };
  struct Contact {
    uint64_t lo, hi;       // registration order of the two sides
    ComponentId a, b;      // a has the lower order
    uint32_t ea, eb;       // their grid entries (valid while the contact lasts)
    bool operator<(const Contact& o) const { return lo != o.lo ? lo < o.lo : hi < o.hi; }
  };
  enum class EventKind : uint8_t { Enter, Stay, Exit };
  struct Event {
    EventKind kind;
    ComponentId a, b;
  };

  // One collider's place in the query grid: padded bounds and the cells they
  // cover (or the list of colliders every query tests), and a copy of its
  // round shape, kept beside the entry so that a query in a crowd reads only
  // the entry. Physics is told of every move and every field write (see
  // markMoved, detail::colliderEdits), so the copy is trusted once refresh()
  // has run.
  struct GridEntry {
    Collider* collider = nullptr;
    uint32_t stamp = 0;    // last query that looked at it
    bool pending = false;  // switched on, not filed yet
    bool dirty = false;    // moved since the copy was read (listed in dirty_)
    bool round = false;    // the copy is a capsule or sphere
    bool trigger = false;  // filed as a trigger (also in its cells' trigger lists)
    int32_t crowd = -1;    // member slot in the crowd tree, or -1
    int32_t next = -1;     // entry of the object's next registered collider
    uint32_t gen = 0;      // the collider's shapeGen_ the copy was read at
    bool changed = false;  // a new shape since the last contact search (listed in changed_)
    Vec3 a, b;
    float radius = 0;
    Bounds box;            // padded
    int32_t x0 = 0, z0 = 0, x1 = -1, z1 = -1;
    int32_t large = -1;    // position in large_, or -1
  };
  struct Cell {
    std::vector<uint32_t> list;
    std::vector<uint32_t> triggers;  // the trigger entries of list, for searches that pair only with triggers
    bool crowded = false;  // listed in crowdedCells_
    bool treed = false;    // every entry here is in the crowd tree: walks skip the list
  };
  // A node of the crowd tree over the entries of crowded cells, built from
  // the kept copies at a step after members came or went, and refitted at a
  // step after some changed. A query rejects a node whole when the swept
  // segment misses its bounds, or when its start lies in the ball (c, m)
  // that every member's round shape contains (such a start touches each
  // member, so none can be hit). Members whose copy changed since the build
  // are loose: counted up the tree and tested one by one.
  struct CrowdNode {
    Bounds box;            // union of the members' exact bounds
    Vec3 c;
    double m = -INFINITY;  // may be negative: no such ball
    float scale = 0;       // largest coordinate magnitude, for the rounding margin
    int32_t first = 0, count = 0;  // member slots under it
    // children (-1: a leaf)
    int32_t left = -1, right = -1, parent = -1;
    int32_t loose = 0;
  };
  friend class SceneObject;
  // Marks the colliders of o (registered ones) for a fresh read.
  void markMoved(const SceneObject& o);
  // Brings every entry up to date: pending ones filed, moved and edited ones
  // read again and refiled when they left their padded box.
  void refresh() const;
  void reread(uint32_t e);
  void gridInsert(uint32_t e, const Bounds& exact);
  void gridErase(uint32_t e);
  void shrinkCells();
  const Cell* cell(int32_t x, int32_t z) const {
    const uint32_t i = static_cast<uint32_t>(x - gx0_), j = static_cast<uint32_t>(z - gz0_);
    return i < gw_ && j < gd_ ? &cells_[static_cast<size_t>(j) * gw_ + i] : nullptr;
  }
  Cell* cellAt(int32_t x, int32_t z) { return const_cast<Cell*>(cell(x, z)); }
  // Whether the cell at that index (row by row, as cells_) lists a trigger:
  // a bit each, so that searches for triggers skip empty cells unread.
  bool hasTriggers(size_t i) const { return (triggerBits_[i >> 6] >> (i & 63)) & 1; }
  void setTriggerBit(int32_t x, int32_t z, bool on);
  // Grows the cell rectangle to hold cells x0..x1, z0..z1; false when that
  // would make it too large.
  bool cover(int32_t x0, int32_t z0, int32_t x1, int32_t z1);
  void buildCrowd();
  int32_t buildNode(int32_t first, int32_t count, int32_t parent);
  void fitCrowd();
  void loosen(uint32_t e);
  // The crowd members a swept sphere may hit (into crowdOut_).
  void crowdCandidates(Vec3 origin, float radius, Vec3 d, float limit) const;
  // Calls visit(collider, entry) once for every collider a swept sphere might touch,
  // cells in order along the ray; stops before cells entered beyond `stopAt`
  // (which visit may lower).
  // skipTreed: leave out the lists of cells the crowd tree covers (the
  // caller asks the tree for those).
  template <class Visit>
  void walkRay(Vec3 origin, float radius, Vec3 d, float maxDistance, const float& stopAt, bool skipTreed,
               Visit&& visit) const;
  // The same for a box; the caller has run refresh(). triggersOnly: visit
  // only the entries filed as triggers (and every large one). cells: an
  // entry filed in cells that cover b, whose cells the walk takes in place
  // of working them out from b.
  template <class Visit>
  void walkBox(const Bounds& b, Visit&& visit, bool triggersOnly = false, const GridEntry* cells = nullptr) const;

  bool castOne(const Collider& c, Vec3 origin, float radius, Vec3 dir, float maxDistance, RaycastHit& hit) const;
  template <bool kFirstHit, class Accept>
  bool castBy(Vec3 origin, float radius, Vec3 dir, float maxDistance, int32_t mask, bool hitTriggers, Accept&& accept,
              RaycastHit* out) const;
  std::vector<RaycastHit> castAll(Vec3 origin, float radius, Vec3 dir, float maxDistance, int32_t mask,
                                  bool hitTriggers) const;
  static bool accepts(const Collider& c, int32_t mask, bool hitTriggers);
  // Whether a sphere of that radius at o already touches the capsule or
  // sphere s (the exact test's own rule: such a shape is never hit).
  static bool startsTouching(const WorldShape& s, Vec3 o, float radius);
  void integrate(float dt);
  void findContacts(Engine& engine);
  static Contact contactOf(const Collider& x, const Collider& y);  // the pair, in key order
  void searchAll();
  void searchChanged();
  void sortProxies();
  void deliver(Engine& engine);
  void send(Engine& engine, EventKind kind, SceneObject& to, ComponentId other);
  // The object's callback bit (SceneObject::triggerCallbacks) for that kind.
  static uint8_t eventBit(EventKind kind);

  std::vector<Collider*> colliders_;  // dense; reordered along X by each step
  std::vector<Rigidbody*> bodies_;
  uint64_t nextSeq_ = 1;

  std::vector<Proxy> proxies_;
  std::vector<uint32_t> activeAll_, activeTriggers_;
  std::vector<Contact> contacts_, next_;
  mutable std::vector<uint32_t> changed_;  // entries with a new shape since the last search
  bool searched_ = false;
  uint64_t searchedEdits_ = 0;
  std::vector<Event> events_;
  size_t nextEvent_ = 0;
  bool delivering_ = false;
  std::vector<ComponentId> scratch_;

  // The query grid. Mutable: queries file pending and moved colliders and
  // stamp the entries they visit.
  mutable std::vector<GridEntry> entries_;
  mutable std::vector<uint32_t> freeEntries_, pendingEntries_, dirty_, large_;
  std::vector<Cell> cells_;  // a rectangle of cells, row by row along X
  std::vector<uint64_t> triggerBits_;  // a bit per cell: its trigger list is not empty
  int32_t gx0_ = 0, gz0_ = 0;
  uint32_t gw_ = 0, gd_ = 0;  // its first cell and size
  mutable uint64_t seenEdits_ = 0;                    // detail::colliderEdits at the last refresh

  std::vector<CrowdNode> crowd_;
  std::vector<uint32_t> crowdEntry_;   // entry of each member slot
  std::vector<int32_t> crowdLeaf_;     // leaf of each member slot
  std::vector<uint8_t> crowdLoose_;    // whether the slot is loose
  std::vector<uint64_t> crowdedCells_, treedCells_;  // keys, in the order cells became crowded
  bool crowdStale_ = false;  // members came or went since the tree was built
  mutable std::vector<uint32_t> crowdOut_, crowdStack_;
  mutable uint32_t stamp_ = 0;
  int32_t cx0_ = 0, cz0_ = 0, cx1_ = -1, cz1_ = -1;  // cells in use (may grow stale-wide)
  bool cellsChanged_ = true;                          // an edge entry taken out since the last shrink
};

// The current engine's physics world, created on first use.
Physics& physics();

// ---- template definitions ---------------------------------------------------

template <class Visit>
void Physics::walkRay(Vec3 o, float radius, Vec3 d, float maxDistance, const float& stopAt, bool skipTreed,
                      Visit&& visit) const {
  refresh();
  ++stamp_;
  auto take = [&](uint32_t e) {
    GridEntry& g = entries_[e];
    if (g.stamp == stamp_) return;
    g.stamp = stamp_;
    visit(*g.collider, &g);
  };
  for (size_t i = 0; i < large_.size(); ++i) take(large_[i]);
  if (cx1_ < cx0_) return;
  // Contact points lie within `radius` of the swept centre: widen each
  // visited cell by that many cells.
  const float r = std::max(radius, 0.0f);
  const int32_t k = static_cast<int32_t>(std::ceil(r / kGridCell));
  if (!std::isfinite(static_cast<float>(k)) || k > 64) {
    for (uint32_t e = 0; e < entries_.size(); ++e)
      if (entries_[e].collider && !entries_[e].pending && entries_[e].large < 0) take(e);
    return;
  }
  // A path of finite length: row by row along Z (in the path's direction),
  // the cells each row's stretch of the path comes within r of, a rounding
  // margin wider, and cells entered beyond `stopAt` left out.
  {
    const float ex = d.x == 0 ? o.x : o.x + d.x * maxDistance, ez = d.z == 0 ? o.z : o.z + d.z * maxDistance;
    const float lx = std::min(o.x, ex), hx = std::max(o.x, ex), lz = std::min(o.z, ez), hz = std::max(o.z, ez);
    const float wx = r + 1e-4f * (1 + std::fabs(lx) + std::fabs(hx));
    const float wz = r + 1e-4f * (1 + std::fabs(lz) + std::fabs(hz));
    const float fx0 = detail::floorOf((lx - wx) / kGridCell), fx1 = detail::floorOf((hx + wx) / kGridCell);
    const float fz0 = detail::floorOf((lz - wz) / kGridCell), fz1 = detail::floorOf((hz + wz) / kGridCell);
    // Not finite (or far out): the walk below.
    if (fx0 >= -kMaxCellIndex && fx1 <= kMaxCellIndex && fz0 >= -kMaxCellIndex && fz1 <= kMaxCellIndex) {
      const int32_t xa = std::max(static_cast<int32_t>(fx0), cx0_), xb = std::min(static_cast<int32_t>(fx1), cx1_);
      const int32_t za = std::max(static_cast<int32_t>(fz0), cz0_), zb = std::min(static_cast<int32_t>(fz1), cz1_);
      if ((int64_t{xb} - xa + 1) * (int64_t{zb} - za + 1) <= 4) {
        // A short path: its few cells, in any order.
        for (int32_t z = za; z <= zb; ++z)
          for (int32_t x = xa; x <= xb; ++x)
            if (const Cell* c = cell(x, z); c && !(skipTreed && c->treed))
              for (size_t i = 0; i < c->list.size(); ++i) take(c->list[i]);
        return;
      }
      const bool alongX = std::fabs(d.x) >= 1e-12f, alongZ = std::fabs(d.z) >= 1e-12f;
      const int32_t step = d.z < 0 ? -1 : 1;
      for (int32_t z = step > 0 ? za : zb; za <= z && z <= zb; z += step) {
        float ta = 0, tb = maxDistance;
        if (alongZ) {
          ta = (static_cast<float>(z) * kGridCell - wz - o.z) / d.z;
          tb = (static_cast<float>(z + 1) * kGridCell + wz - o.z) / d.z;
          if (ta > tb) std::swap(ta, tb);
          ta = std::max(ta, 0.0f);
          tb = std::min(tb, maxDistance);
          if (!(ta <= tb)) continue;
        }
        if (ta > stopAt) return;
        const float ua = d.x == 0 ? o.x : o.x + d.x * ta, ub = d.x == 0 ? o.x : o.x + d.x * tb;
        const int32_t x0 = std::max(static_cast<int32_t>(detail::floorOf((std::min(ua, ub) - wx) / kGridCell)), xa);
        const int32_t x1 = std::min(static_cast<int32_t>(detail::floorOf((std::max(ua, ub) + wx) / kGridCell)), xb);
        // Along X in the path's direction too, so that a hit ends the row.
        const int32_t sx = d.x < 0 ? -1 : 1;
        for (int32_t x = sx > 0 ? x0 : x1; x0 <= x && x <= x1; x += sx) {
          if (stopAt < tb && alongX &&
              (static_cast<float>(sx > 0 ? x : x + 1) * kGridCell - static_cast<float>(sx) * wx - o.x) / d.x > stopAt)
            break;
          if (const Cell* c = cell(x, z); c && !(skipTreed && c->treed))
            for (size_t i = 0; i < c->list.size(); ++i) take(c->list[i]);
        }
      }
      return;
    }
  }
  // Clip the ray to the cells in use (widened by k).
  const float lox = static_cast<float>(cx0_ - k) * kGridCell, hix = static_cast<float>(cx1_ + k + 1) * kGridCell;
  const float loz = static_cast<float>(cz0_ - k) * kGridCell, hiz = static_cast<float>(cz1_ + k + 1) * kGridCell;
  float t0 = 0, t1 = maxDistance;
  auto slab = [&](float p, float v, float lo, float hi) {
    if (std::fabs(v) < 1e-12f) return p >= lo && p <= hi;
    float a = (lo - p) / v, b = (hi - p) / v;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    return t0 <= t1;
  };
  if (!slab(o.x, d.x, lox, hix) || !slab(o.z, d.z, loz, hiz)) return;
  auto cellOf = [&](float v, int32_t lo, int32_t hi) {
    return std::clamp(static_cast<int32_t>(detail::floorOf(v / kGridCell)), lo, hi);
  };
  Vec3 p = o + d * t0;
  int32_t ix = cellOf(p.x, cx0_ - k, cx1_ + k), iz = cellOf(p.z, cz0_ - k, cz1_ + k);
  const int32_t sx = d.x > 0 ? 1 : -1, sz = d.z > 0 ? 1 : -1;
  const bool movesX = std::fabs(d.x) >= 1e-12f, movesZ = std::fabs(d.z) >= 1e-12f;
  auto nextT = [&](int32_t i, float oc, float v, int32_t s) {
    float edge = static_cast<float>(s > 0 ? i + 1 : i) * kGridCell;
    return (edge - oc) / v;
  };
  float tx = movesX ? nextT(ix, o.x, d.x, sx) : INFINITY;
  float tz = movesZ ? nextT(iz, o.z, d.z, sz) : INFINITY;
  // The cells within r of the centre's path from u to v along one axis (a
  // rounding margin wider), in place of the k cells on each side; left as
  // they are when the numbers are not finite or the path is not where the
  // walk thinks.
  auto narrow = [&](int32_t& a, int32_t& b, float u, float v) {
    const float lo = std::min(u, v), hi = std::max(u, v);
    const float m = r + 1e-4f * (1 + std::fabs(lo) + std::fabs(hi));
    const float fa = detail::floorOf((lo - m) / kGridCell), fb = detail::floorOf((hi + m) / kGridCell);
    if (!(fa >= static_cast<float>(a) - 1 && fb <= static_cast<float>(b) + 1 && fa <= fb)) return;
    a = static_cast<int32_t>(fa);
    b = static_cast<int32_t>(fb);
  };
  float enter = t0;
  for (int guard = 0; guard < 1 << 20; ++guard) {
    if (enter > stopAt || enter > t1) return;
    int32_t xa = ix - k, xb = ix + k, za = iz - k, zb = iz + k;
    if (k > 0) {
      // The centre runs from p0 to p1 inside this cell; contacts lie within r.
      const float leave = movesX || movesZ ? std::max(enter, std::min(tx, tz)) : enter;
      const Vec3 p0 = o + d * enter, p1 = o + d * leave;
      narrow(xa, xb, p0.x, p1.x);
      narrow(za, zb, p0.z, p1.z);
    }
    for (int32_t x = xa; x <= xb; ++x)
      for (int32_t z = za; z <= zb; ++z)
        if (const Cell* c = cell(x, z); c && !(skipTreed && c->treed))
          for (size_t i = 0; i < c->list.size(); ++i) take(c->list[i]);
    if (!movesX && !movesZ) return;  // a vertical ray never leaves its column
    if (tx <= tz) {
      enter = std::max(enter, tx);
      ix += sx;
      tx = nextT(ix, o.x, d.x, sx);
    } else {
      enter = std::max(enter, tz);
      iz += sz;
      tz = nextT(iz, o.z, d.z, sz);
    }
    if (ix < cx0_ - k || ix > cx1_ + k || iz < cz0_ - k || iz > cz1_ + k) return;
  }
}

template <class Visit>
void Physics::walkBox(const Bounds& b, Visit&& visit, bool triggersOnly, const GridEntry* cells) const {
  ++stamp_;
  auto take = [&](uint32_t e) {
    GridEntry& g = entries_[e];
    if (g.stamp == stamp_) return;
    g.stamp = stamp_;
    visit(*g.collider, &g);
  };
  for (size_t i = 0; i < large_.size(); ++i) take(large_[i]);
  if (cx1_ < cx0_) return;
  auto walk = [&](int32_t x0, int32_t x1, int32_t z0, int32_t z1) {
    for (int32_t x = x0; x <= x1; ++x)
      for (int32_t z = z0; z <= z1; ++z) {
        const uint32_t i = static_cast<uint32_t>(x - gx0_), j = static_cast<uint32_t>(z - gz0_);
        if (i >= gw_ || j >= gd_) continue;
        const size_t at = static_cast<size_t>(j) * gw_ + i;
        if (triggersOnly && !hasTriggers(at)) continue;
        const Cell& c = cells_[at];
        const std::vector<uint32_t>& v = triggersOnly ? c.triggers : c.list;
        for (size_t k = 0; k < v.size(); ++k) take(v[k]);
      }
  };
  if (cells && cells->large < 0) return walk(cells->x0, cells->x1, cells->z0, cells->z1);
  auto lo = [&](float v, int32_t a, int32_t z) {
    if (!std::isfinite(v)) return a;
    return std::clamp(static_cast<int32_t>(std::max(detail::floorOf(v / kGridCell), -2e9f)), a, z);
  };
  auto hi = [&](float v, int32_t a, int32_t z) {
    if (!std::isfinite(v)) return z;
    return std::clamp(static_cast<int32_t>(std::min(detail::floorOf(v / kGridCell), 2e9f)), a, z);
  };
  if (b.max.x < static_cast<float>(cx0_) * kGridCell || b.max.z < static_cast<float>(cz0_) * kGridCell ||
      b.min.x >= static_cast<float>(cx1_ + 1) * kGridCell || b.min.z >= static_cast<float>(cz1_ + 1) * kGridCell)
    return;
  walk(lo(b.min.x, cx0_, cx1_), hi(b.max.x, cx0_, cx1_), lo(b.min.z, cz0_, cz1_), hi(b.max.z, cz0_, cz1_));
}

template <bool kFirstHit, class Accept>
bool Physics::castBy(Vec3 origin, float radius, Vec3 dir, float maxDistance, int32_t mask, bool hitTriggers,
                     Accept&& accept, RaycastHit* out) const {
  Vec3 d = dir.normalized();
  if (d.sqrLength() == 0 || !(maxDistance >= 0)) return false;
  RaycastHit best;
  uint64_t bestSeq = 0;
  bool found = false;
  float stopAt = INFINITY;
  const float r0 = std::max(radius, 0.0f);
  // The box the swept sphere stays in, a rounding margin wider. NaN rules
  // nothing out.
  Bounds path;
  {
    const Vec3 e{d.x == 0 ? origin.x : origin.x + d.x * maxDistance, d.y == 0 ? origin.y : origin.y + d.y * maxDistance,
                 d.z == 0 ? origin.z : origin.z + d.z * maxDistance};
    auto side = [&](float u, float v, float& lo, float& hi) {
      const float l = std::min(u, v), h = std::max(u, v), m = r0 + 1e-4f * (1 + std::fabs(l) + std::fabs(h));
      lo = l - m;
      hi = h + m;
    };
    side(origin.x, e.x, path.min.x, path.max.x);
    side(origin.y, e.y, path.min.y, path.max.y);
    side(origin.z, e.z, path.min.z, path.max.z);
  }
  auto test = [&](const Collider& c, GridEntry* g) {
    if (kFirstHit && found) return;
    // Triggers the cast skips go first. A sphere that starts touching a
    // shape never hits it: that settles most of a crowd the cast starts in,
    // before anything else is read. A box whose padded box lies off the
    // path cannot be hit (the entry is current once refresh() has run).
    if (g) {
      if (g->trigger && !hitTriggers) return;
      if (g->round) {
        if (detail::touchesCapsule(g->a, g->b, g->radius, origin, r0) ||
            !detail::mayMeetCapsule(g->a, g->b, g->radius, origin, d, maxDistance, r0))
          return;
      } else if (g->box.max.x < path.min.x || g->box.min.x > path.max.x || g->box.max.y < path.min.y ||
                 g->box.min.y > path.max.y || g->box.max.z < path.min.z || g->box.min.z > path.max.z) {
        return;
      }
    } else if (startsTouching(c.shape(), origin, radius)) {
      return;
    }
    if (!accepts(c, mask, hitTriggers)) return;
    // Any hit will do: ask the caller first, as the exact test costs more.
    if (kFirstHit && !accept(c)) return;
    RaycastHit h;
    if (!castOne(c, origin, radius, d, maxDistance, h)) return;
    if (!kFirstHit && found && (h.distance > best.distance || (h.distance == best.distance && c.seq_ > bestSeq)))
      return;
    if (!kFirstHit && !accept(c)) return;
    best = h;
    bestSeq = c.seq_;
    found = true;
    stopAt = kFirstHit ? -INFINITY : h.distance;  // first hit: no further cells
  };
  if (bruteForce) {
    for (const Collider* c : colliders_) test(*c, nullptr);
  } else {
    walkRay(origin, radius, d, maxDistance, stopAt, true, test);
    if (!crowd_.empty() && !(kFirstHit && found)) {
      // Hits at the best distance still count (ties go by registration order).
      crowdCandidates(origin, r0, d, found ? std::min(maxDistance, best.distance) : maxDistance);
      for (size_t i = 0; i < crowdOut_.size() && !(kFirstHit && found); ++i) {
        GridEntry& g = entries_[crowdOut_[i]];
        if (!g.collider || g.pending || g.stamp == stamp_) continue;
        g.stamp = stamp_;
        test(*g.collider, &g);
      }
    }
  }
  if (found && out) {
    best.rigidbody = best.collider->attachedRigidbody();
    *out = best;
  }
  return found;
}

template <class Accept>
bool Physics::cast(Vec3 origin, float radius, Vec3 dir, float maxDistance, int32_t mask, bool hitTriggers,
                   Accept&& accept, RaycastHit* out) const {
  return castBy<false>(origin, radius, dir, maxDistance, mask, hitTriggers, accept, out);
}

template <class Accept>
bool Physics::castAny(Vec3 origin, float radius, Vec3 dir, float maxDistance, int32_t mask, bool hitTriggers,
                      Accept&& accept, RaycastHit* out) const {
  return castBy<true>(origin, radius, dir, maxDistance, mask, hitTriggers, accept, out);
}

}  // namespace dw

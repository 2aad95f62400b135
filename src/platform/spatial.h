// A uniform grid over X/Z for "nearest item" and "items within a radius"
// queries. Items are small non-negative ids (indexes into the caller's own
// table) with a position; distances are full 3D squared distances, the grid
// only buckets by X and Z.
//
// Cells live in a hashed table, so the world is unbounded. nearest() searches
// rings of cells outwards from the query point and stops once no unvisited
// cell can hold anything closer, so its cost depends on the local density, not
// on how many items are far away. Queries do not allocate.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/math.h"

namespace dw {

class SpatialGrid {
 public:
  explicit SpatialGrid(float cellSize = 4.0f);

  // id must be >= 0 and not present yet.
  void insert(int id, Vec3 pos);
  // Updates in place while the item stays in its cell.
  void move(int id, Vec3 pos);
  void remove(int id);
  void clear();

  bool contains(int id) const { return id >= 0 && static_cast<size_t>(id) < slots_.size() && slots_[id].bucket >= 0; }
  Vec3 position(int id) const { return entry(id).pos; }
  size_t size() const { return count_; }
  float cellSize() const { return cell_; }

  // The accepted item nearest to p with squared distance <= maxRange², or -1.
  // Equal distances go to the lower id, so the answer is the one a scan in id
  // order keeping only strictly smaller distances gives. accept(int id) is
  // asked only about items that would improve on the best so far.
  template <class Pred>
  int nearest(Vec3 p, float maxRange, Pred&& accept) const;
  int nearest(Vec3 p, float maxRange = INFINITY) const {
    return nearest(p, maxRange, [](int) { return true; });
  }

  // Calls fn(int id, Vec3 pos) for every item with squared distance <= radius².
  // The order is deterministic (it follows the history of the grid) but not by id.
  template <class F>
  void query(Vec3 center, float radius, F&& fn) const;

 private:
  struct Entry {
    Vec3 pos;
    int32_t id;
    int32_t cx, cz;
  };
  struct Slot {
    int32_t bucket = -1;
    int32_t index = 0;
  };
  // Cell coordinates are clamped so far-away or huge positions stay in range.
  static constexpr float kMaxCell = 1 << 28;

  int32_t cellOf(float v) const {
    float c = std::floor(v * inv_);
    c = c < -kMaxCell ? -kMaxCell : (c > kMaxCell ? kMaxCell : c);
    return static_cast<int32_t>(c);
  }
  uint32_t bucketOf(int32_t cx, int32_t cz) const {
    uint32_t h = static_cast<uint32_t>(cx) * 0x9E3779B1u ^ static_cast<uint32_t>(cz) * 0x85EBCA77u;
    h ^= h >> 15;
    return h & mask_;
  }
  const Entry& entry(int id) const { return buckets_[slots_[id].bucket][slots_[id].index]; }
  void place(int id, Vec3 pos, int32_t cx, int32_t cz);
  void unplace(int id);
  void grow();

  // Best-so-far of a nearest() search.
  struct Best {
    int id = -1;
    float d2;
  };
  template <class Pred>
  void scanCell(int32_t x, int32_t z, Vec3 p, Best& best, Pred& accept) const;

  float cell_;
  float inv_;
  uint32_t mask_ = 0;
  size_t count_ = 0;
  std::vector<std::vector<Entry>> buckets_;
  std::vector<Slot> slots_;
  // Cells that may hold items (grows only; reset when the grid empties).
  int32_t minX_ = 0, maxX_ = -1, minZ_ = 0, maxZ_ = -1;
};

// ---- template definitions ---------------------------------------------------

template <class Pred>
void SpatialGrid::scanCell(int32_t x, int32_t z, Vec3 p, Best& best, Pred& accept) const {
  for (const Entry& e : buckets_[bucketOf(x, z)]) {
    if (e.cx != x || e.cz != z) continue;  // another cell sharing the bucket
    float d2 = (e.pos - p).sqrLength();
    // -1 as unsigned is the largest id, so an empty best takes any tie.
    if ((d2 < best.d2 || (d2 == best.d2 && static_cast<uint32_t>(e.id) < static_cast<uint32_t>(best.id))) &&
        accept(static_cast<int>(e.id))) {
      best.id = e.id;
      best.d2 = d2;
    }
  }
}

template <class Pred>
int SpatialGrid::nearest(Vec3 p, float maxRange, Pred&& accept) const {
  if (count_ == 0 || !(maxRange >= 0)) return -1;
  Best best;
  best.d2 = maxRange * maxRange;
  const int32_t cx = cellOf(p.x), cz = cellOf(p.z);
  // Distance from p to the nearest side of its own cell: ring k (the cells at
  // Chebyshev distance k) is at least (k - 1) cells plus this far away.
  const float lx = p.x - static_cast<float>(cx) * cell_, lz = p.z - static_cast<float>(cz) * cell_;
  float edge = std::fmin(std::fmin(lx, cell_ - lx), std::fmin(lz, cell_ - lz));
  edge = edge > 0 ? edge : 0;
  // Rounding in cell assignment and distances: shrink the bound a little.
  const float slack = 1e-6f * (std::fabs(p.x) + std::fabs(p.z) + cell_);
  const int64_t x0 = cx, z0 = cz;
  // Rings closer than the occupied cells are empty.
  const int64_t first = std::max({int64_t{0}, minX_ - x0, x0 - maxX_, minZ_ - z0, z0 - maxZ_});
  for (int64_t k = first;; ++k) {
    if (k > first) {
      // Everything lies within rings 0..k-1.
      if (x0 - k + 1 <= minX_ && x0 + k - 1 >= maxX_ && z0 - k + 1 <= minZ_ && z0 + k - 1 >= maxZ_) break;
      float bound = static_cast<float>(k - 1) * cell_ + edge - slack;
      if (bound > 0 && bound * bound * (1 - 1e-5f) > best.d2) break;
    }
    // The ring's rows (z = cz ± k) and columns (x = cx ± k), clipped to the occupied cells.
    const int64_t xa = std::max<int64_t>(x0 - k, minX_), xb = std::min<int64_t>(x0 + k, maxX_);
    const int64_t za = std::max<int64_t>(z0 - k + 1, minZ_), zb = std::min<int64_t>(z0 + k - 1, maxZ_);
    for (int64_t z : {z0 - k, z0 + k}) {
      if (z >= minZ_ && z <= maxZ_)
        for (int64_t x = xa; x <= xb; ++x) scanCell(static_cast<int32_t>(x), static_cast<int32_t>(z), p, best, accept);
      if (k == 0) break;
    }
    if (k > 0)
      for (int64_t x : {x0 - k, x0 + k})
        if (x >= minX_ && x <= maxX_)
          for (int64_t z = za; z <= zb; ++z) scanCell(static_cast<int32_t>(x), static_cast<int32_t>(z), p, best, accept);
  }
  return best.id;
}

template <class F>
void SpatialGrid::query(Vec3 center, float radius, F&& fn) const {
  if (count_ == 0 || !(radius >= 0)) return;
  const float r2 = radius * radius;
  auto lo = [&](float v, int32_t m) { return std::max(cellOf(v - radius), m); };
  auto hi = [&](float v, int32_t m) { return std::min(cellOf(v + radius), m); };
  const int32_t xa = lo(center.x, minX_), xb = hi(center.x, maxX_);
  const int32_t za = lo(center.z, minZ_), zb = hi(center.z, maxZ_);
  for (int64_t z = za; z <= zb; ++z)
    for (int64_t x = xa; x <= xb; ++x)
      for (const Entry& e : buckets_[bucketOf(static_cast<int32_t>(x), static_cast<int32_t>(z))]) {
        if (e.cx != x || e.cz != z) continue;
        if ((e.pos - center).sqrLength() <= r2) fn(static_cast<int>(e.id), e.pos);
      }
}

}  // namespace dw

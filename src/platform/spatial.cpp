/*
 * Maintains the hashed cell grid that nearest() and query() read. An item is one bucket entry plus
 * a slot holding its bucket and index, so move() and remove() find it without searching, and the
 * two must change together. The occupied-cell bounds only widen until clear() resets them.
 */
#include "platform/spatial.h"

#include <cassert>

namespace dw {

SpatialGrid::SpatialGrid(float cellSize) : cell_(cellSize > 0 ? cellSize : 1.0f), inv_(1.0f / cell_) {}

void SpatialGrid::clear() {
  for (auto& b : buckets_) b.clear();
  slots_.clear();
  count_ = 0;
  minX_ = minZ_ = 0;
  // Max below min marks the bounds as empty; place() then restarts them from its item.
  maxX_ = maxZ_ = -1;
}

void SpatialGrid::grow() {
  // Keep at least one bucket per item so neighbouring cells rarely share one.
  size_t want = buckets_.empty() ? 64 : buckets_.size() * 2;
  std::vector<std::vector<Entry>> old = std::move(buckets_);
  buckets_.assign(want, {});
  // Bucket counts are powers of two (64, 128, ...), so the mask yields a valid index. bucketOf()
  // needs it set before the rehash.
  mask_ = static_cast<uint32_t>(want - 1);
  for (auto& b : old)
    for (const Entry& e : b) {
      uint32_t bi = bucketOf(e.cx, e.cz);
      slots_[static_cast<size_t>(e.id)] = {static_cast<int32_t>(bi), static_cast<int32_t>(buckets_[bi].size())};
      buckets_[bi].push_back(e);
    }
}

void SpatialGrid::place(int id, Vec3 pos, int32_t cx, int32_t cz) {
  uint32_t bi = bucketOf(cx, cz);
  auto& b = buckets_[bi];
  slots_[static_cast<size_t>(id)] = {static_cast<int32_t>(bi), static_cast<int32_t>(b.size())};
  b.push_back({pos, id, cx, cz});
  if (minX_ > maxX_) {
    minX_ = maxX_ = cx;
    minZ_ = maxZ_ = cz;
  } else {
    minX_ = std::min(minX_, cx);
    maxX_ = std::max(maxX_, cx);
    minZ_ = std::min(minZ_, cz);
    maxZ_ = std::max(maxZ_, cz);
  }
}

void SpatialGrid::unplace(int id) {
  Slot& s = slots_[static_cast<size_t>(id)];
  auto& b = buckets_[static_cast<size_t>(s.bucket)];
  // Swap-remove: the last entry of the bucket takes the hole.
  if (static_cast<size_t>(s.index) + 1 != b.size()) {
    b[static_cast<size_t>(s.index)] = b.back();
    slots_[static_cast<size_t>(b[static_cast<size_t>(s.index)].id)].index = s.index;
  }
  b.pop_back();
  s.bucket = -1;
}

void SpatialGrid::insert(int id, Vec3 pos) {
  assert(id >= 0 && !contains(id));
  // Where asserts are compiled out, a bad or duplicate id is ignored.
  if (id < 0 || contains(id)) return;
  if (static_cast<size_t>(id) >= slots_.size()) slots_.resize(static_cast<size_t>(id) + 1);
  // The 65th item doubles 64 buckets to 128.
  if (count_ + 1 > buckets_.size()) grow();
  place(id, pos, cellOf(pos.x), cellOf(pos.z));
  count_++;
}

void SpatialGrid::move(int id, Vec3 pos) {
  if (!contains(id)) return;
  const Slot& s = slots_[static_cast<size_t>(id)];
  Entry& e = buckets_[static_cast<size_t>(s.bucket)][static_cast<size_t>(s.index)];
  int32_t cx = cellOf(pos.x), cz = cellOf(pos.z);
  if (cx == e.cx && cz == e.cz) {
    e.pos = pos;
    return;
  }
  // This changes what s and e refer to, so neither is used afterwards.
  unplace(id);
  place(id, pos, cx, cz);
}

void SpatialGrid::remove(int id) {
  if (!contains(id)) return;
  unplace(id);
  if (--count_ == 0) clear();
}

}  // namespace dw

#include "platform/spatial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace dw;

namespace {

// The reference: a scan in id order where only a strictly smaller distance replaces.
struct Brute {
  std::vector<Vec3> pos;
  std::vector<bool> live;

  void set(int id, Vec3 p) {
    if (static_cast<size_t>(id) >= pos.size()) {
      pos.resize(static_cast<size_t>(id) + 1);
      live.resize(static_cast<size_t>(id) + 1, false);
    }
    pos[static_cast<size_t>(id)] = p;
    live[static_cast<size_t>(id)] = true;
  }
  template <class Pred>
  int nearest(Vec3 p, float maxRange, Pred accept) const {
    int best = -1;
    float bestD2 = maxRange * maxRange;
    for (size_t i = 0; i < pos.size(); ++i) {
      if (!live[i] || !accept(static_cast<int>(i))) continue;
      float d2 = (pos[i] - p).sqrLength();
      if (best < 0 ? d2 <= bestD2 : d2 < bestD2) {
        best = static_cast<int>(i);
        bestD2 = d2;
      }
    }
    return best;
  }
  std::vector<int> within(Vec3 c, float r) const {
    std::vector<int> out;
    for (size_t i = 0; i < pos.size(); ++i)
      if (live[i] && (pos[i] - c).sqrLength() <= r * r) out.push_back(static_cast<int>(i));
    return out;
  }
};

std::vector<int> queried(const SpatialGrid& g, Vec3 c, float r) {
  std::vector<int> out;
  g.query(c, r, [&](int id, Vec3) { out.push_back(id); });
  std::sort(out.begin(), out.end());
  return out;
}

// Points on a half-metre lattice (negative coordinates included) give many
// exactly equal distances, so tie-breaking is exercised, not just hoped for.
Vec3 latticePoint(std::mt19937& rng, int extent) {
  std::uniform_int_distribution<int> d(-extent, extent);
  return {static_cast<float>(d(rng)) * 0.5f, static_cast<float>(d(rng) % 3) * 0.5f, static_cast<float>(d(rng)) * 0.5f};
}

struct Case {
  const char* name;
  float cell;
  int items;
  int extent;  // lattice half-size, in half metres
};

class SpatialGridVsBrute : public ::testing::TestWithParam<Case> {};

TEST_P(SpatialGridVsBrute, NearestAndQueryMatchTheScan) {
  const Case c = GetParam();
  std::mt19937 rng(1234);
  SpatialGrid grid(c.cell);
  Brute ref;
  for (int i = 0; i < c.items; ++i) {
    Vec3 p = latticePoint(rng, c.extent);
    grid.insert(i, p);
    ref.set(i, p);
  }
  auto odd = [](int id) { return id % 2 == 1; };
  auto rare = [](int id) { return id % 37 == 5; };  // the search must reach far rings
  auto all = [](int) { return true; };
  // Ranges: none, exactly a lattice distance (boundary included), medium, unlimited.
  const float ranges[] = {0.0f, 1.5f, 7.0f, INFINITY};
  for (int q = 0; q < 300; ++q) {
    // Some queries land on item positions, some far outside the occupied area.
    Vec3 p = q % 10 == 0 ? Vec3{400.0f, 0, -350.0f} : latticePoint(rng, c.extent + 20);
    if (q % 7 == 0) p = ref.pos[static_cast<size_t>(q) % ref.pos.size()];
    for (float r : ranges) {
      ASSERT_EQ(grid.nearest(p, r, all), ref.nearest(p, r, all)) << "q=" << q << " r=" << r;
      ASSERT_EQ(grid.nearest(p, r, odd), ref.nearest(p, r, odd)) << "q=" << q << " r=" << r;
      ASSERT_EQ(grid.nearest(p, r, rare), ref.nearest(p, r, rare)) << "q=" << q << " r=" << r;
      if (r < 100) {
        ASSERT_EQ(queried(grid, p, r), ref.within(p, r)) << "q=" << q << " r=" << r;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SpatialGridVsBrute,
                         ::testing::Values(Case{"dense_small_cells", 0.5f, 2000, 40},
                                           Case{"sparse_small_cells", 1.0f, 60, 200},
                                           Case{"one_huge_cell", 500.0f, 300, 40},
                                           Case{"odd_cell_size", 3.3f, 800, 120}),
                         [](const ::testing::TestParamInfo<Case>& c) { return std::string(c.param.name); });

TEST(SpatialGrid, RangeBoundaryTiesAndFarItems) {
  SpatialGrid grid(2.0f);
  EXPECT_EQ(grid.nearest({0, 0, 0}), -1);  // empty
  grid.insert(7, {3, 0, 4});
  grid.insert(3, {-3, 0, -4});
  grid.insert(5, {0, 5, 0});  // height counts in the distance
  EXPECT_EQ(grid.nearest({0, 0, 0}, 5.0f), 3);  // all at 5: lowest id
  EXPECT_EQ(grid.nearest({0, 0, 0}, 4.99f), -1);
  EXPECT_EQ(grid.nearest({0, 0, 0}, 5.0f, [](int id) { return id != 3; }), 5);
  EXPECT_EQ(grid.nearest({0, 0, 0}, -1.0f), -1);
  EXPECT_EQ(grid.nearest({3, 0, 4}, 0.0f), 7);  // zero range still finds an item in place
  // The only accepted item sits on the far edge of the occupied cells, on each side.
  for (Vec3 far : {Vec3{60, 0, 1}, Vec3{-60, 0, -1}, Vec3{1, 0, 60}, Vec3{-1, 0, -60}}) {
    SpatialGrid g(2.0f);
    g.insert(0, {0.5f, 0, 0.5f});
    g.insert(1, far);
    EXPECT_EQ(g.nearest({0, 0, 0}, INFINITY, [](int id) { return id == 1; }), 1) << far.x << "," << far.z;
    EXPECT_EQ(g.nearest(far * -1.5f, INFINITY, [](int id) { return id == 1; }), 1) << far.x << "," << far.z;
  }
}

TEST(SpatialGrid, MoveRemoveAndReinsertKeepMatchingTheScan) {
  std::mt19937 rng(99);
  SpatialGrid grid(2.5f);
  Brute ref;
  const int n = 400;
  for (int i = 0; i < n; ++i) {
    Vec3 p = latticePoint(rng, 60);
    grid.insert(i, p);
    ref.set(i, p);
  }
  std::uniform_int_distribution<int> pick(0, n - 1);
  std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
  for (int step = 0; step < 3000; ++step) {
    int id = pick(rng);
    size_t u = static_cast<size_t>(id);
    switch (step % 4) {
      case 0:  // small moves: mostly within the cell, in place
      case 1: {
        if (!ref.live[u]) break;
        Vec3 p = ref.pos[u] + Vec3{jitter(rng), 0, jitter(rng)};
        grid.move(id, p);
        ref.pos[u] = p;
        break;
      }
      case 2: {  // jump anywhere, or remove / reinsert
        if (ref.live[u] && id % 3 == 0) {
          grid.remove(id);
          ref.live[u] = false;
        } else if (!ref.live[u]) {
          Vec3 p = latticePoint(rng, 60);
          grid.insert(id, p);
          ref.set(id, p);
        } else {
          Vec3 p = latticePoint(rng, 60);
          grid.move(id, p);
          ref.pos[u] = p;
        }
        break;
      }
      default: {
        Vec3 p = latticePoint(rng, 70);
        auto all = [](int) { return true; };
        ASSERT_EQ(grid.nearest(p, INFINITY, all), ref.nearest(p, INFINITY, all)) << "step " << step;
        ASSERT_EQ(queried(grid, p, 6.0f), ref.within(p, 6.0f)) << "step " << step;
      }
    }
  }
  size_t live = static_cast<size_t>(std::count(ref.live.begin(), ref.live.end(), true));
  EXPECT_EQ(grid.size(), live);
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(grid.contains(i), ref.live[static_cast<size_t>(i)]);
    if (grid.contains(i)) {
      ASSERT_EQ(grid.position(i), ref.pos[static_cast<size_t>(i)]);
    }
  }
  // Removing everything leaves an empty grid that works again afterwards.
  for (int i = 0; i < n; ++i) grid.remove(i);
  EXPECT_EQ(grid.size(), 0u);
  EXPECT_EQ(grid.nearest({0, 0, 0}), -1);
  grid.insert(2, {100, 0, 100});
  EXPECT_EQ(grid.nearest({-100, 0, -100}), 2);
}

}  // namespace

#include "solver/plane_level.h"

#include <algorithm>
#include <bit>

namespace racetrack::planes {

void make_map_rows(const TrackMap& map, MapRows& rows) {
  rows = MapRows{};
  rows.shape = shape_of(map.width, map.height);
  auto open = [&map](int x, int y) { return map.on_map(x, y) && map.cell(x, y) != kWallCell; };
  for (int x = -MapRows::kLandBorder; x < MapRows::kLandSide - MapRows::kLandBorder; ++x) {
    for (int y = -MapRows::kLandBorder; y < MapRows::kLandSide - MapRows::kLandBorder; ++y) {
      rows.land[x + MapRows::kLandBorder][y + MapRows::kLandBorder] = !open(x, y) ? MapRows::kCrash
                                                                      : map.cell(x, y) == kGoalCell
                                                                          ? MapRows::kGoal
                                                                          : MapRows::kFree;
    }
  }
  for (int y = 0; y < map.height; ++y) {
    for (int x = 0; x < map.width; ++x) {
      const std::uint64_t bit = std::uint64_t{1} << (x & 63);
      const char c = map.cell(x, y);
      if (c == kGoalCell)
        rows.goal[y][x >> 6] |= bit;
      else if (c != kWallCell)
        rows.free[y][x >> 6] |= bit;
      bool safe = true;
      for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) safe = safe && open(x + dx, y + dy);
      }
      if (safe) rows.safe[y][x >> 6] |= bit;
    }
  }
}

namespace {

// The crash states the level finds: the cells of its states from which some
// acceleration crashes, whatever their velocity and layer.
void crash_rows(const MapRows& map, const PlaneSet& level,
                std::uint64_t (&out)[kMaxMapSide][kMostRowWords]) {
  const int w = map.shape.row_words;
  std::uint64_t crashing[kMostRowWords];
  for (int p = 0; p < kPlanes; ++p) {
    if (level.empty(p)) continue;
    const PlaneVelocity v = velocity_of(p);
    for (int y = level.lo(p); y <= level.hi(p); ++y) {
      const std::uint64_t* r = level.row(p, y);
      std::uint64_t any = 0;
      for (int i = 0; i < w; ++i) any |= r[i];
      if (any == 0) continue;
      crashing_row(map, v.vx, v.vy, y, crashing);
      for (int i = 0; i < w; ++i) out[y][i] |= r[i] & crashing[i];
    }
  }
}

}  // namespace

LevelResult expand_planes(const MapRows& map, const PlaneSet& level, PlaneSet& reached,
                          PlaneSet& next) {
  const int w = map.shape.row_words;
  const int height = map.shape.height;
  LevelResult result;
  static std::uint64_t crashes[kMaxMapSide][kMostRowWords];
  for (int y = 0; y < height; ++y) std::fill(crashes[y], crashes[y] + w, 0);
  crash_rows(map, level, crashes);
  std::uint64_t landed[kMostRowWords], moved[kMostRowWords];
  for (int t = 0; t < kPlanes; ++t) {
    const PlaneVelocity nv = velocity_of(t);
    // The sources: the planes of the same layer one acceleration away.
    int sources[9];
    int count = 0;
    int lo = height, hi = -1;
    for (int ax = -1; ax <= 1; ++ax) {
      for (int ay = -1; ay <= 1; ++ay) {
        const int vx = nv.vx - ax, vy = nv.vy - ay;
        if (vx < -nv.band || vx > nv.band || vy < -nv.band || vy > nv.band) continue;
        const int s = plane_of(vx, vy, nv.crashed);
        if (level.empty(s)) continue;
        sources[count++] = s;
        lo = std::min(lo, level.lo(s) + nv.vy);
        hi = std::max(hi, level.hi(s) + nv.vy);
      }
    }
    const bool crash_plane = t == kCrashPlane;
    if (crash_plane) lo = 0, hi = height - 1;
    lo = std::max(lo, 0);
    hi = std::min(hi, height - 1);
    for (int y = lo; y <= hi; ++y) {
      for (int i = 0; i < w; ++i) landed[i] = crash_plane ? crashes[y][i] : 0;
      for (int k = 0; k < count; ++k) {
        const int s = sources[k];
        const int sy = y - nv.vy;
        if (sy < level.lo(s) || sy > level.hi(s)) continue;
        shifted_row(level.row(s, sy), w, nv.vx, moved);
        for (int i = 0; i < w; ++i) landed[i] |= moved[i];
      }
      std::uint64_t* seen = reached.row(t, y);
      std::uint64_t* out = next.row(t, y);
      std::uint64_t any = 0;
      for (int i = 0; i < w; ++i) {
        if (landed[i] & map.goal[y][i]) result.goal = true;
        const std::uint64_t fresh = landed[i] & map.free[y][i] & ~seen[i];
        seen[i] |= fresh;
        out[i] = fresh;
        any |= fresh;
        result.states += static_cast<std::size_t>(std::popcount(fresh));
      }
      if (any != 0) {
        next.touch(t, y);
        reached.touch(t, y);
      }
    }
    if (result.goal) return result;
  }
  return result;
}

}  // namespace racetrack::planes

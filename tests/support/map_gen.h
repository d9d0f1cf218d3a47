#ifndef RACETRACK_TESTS_SUPPORT_MAP_GEN_H_
#define RACETRACK_TESTS_SUPPORT_MAP_GEN_H_

// Deterministic map generators shared by the golden-route tests and the
// benchmarks. Every map is the text of a map file (LF line ends); the same
// arguments always give the same bytes, on every platform.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace racetrack::testing {

// SplitMix64: a small generator whose sequence is fixed by its seed.
class MapRandom {
 public:
  explicit MapRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number in [0, n), n > 0.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

 private:
  std::uint64_t state_;
};

// A grid of map characters, grid[y][x].
class MapGrid {
 public:
  MapGrid(int width, int height, char fill)
      : width_(width), height_(height), rows_(height, std::string(width, fill)) {}
  int width() const { return width_; }
  int height() const { return height_; }
  char& at(int x, int y) { return rows_[y][x]; }
  std::string text() const {
    std::string out;
    for (const std::string& row : rows_) out += row + "\n";
    return out;
  }

 private:
  int width_;
  int height_;
  std::vector<std::string> rows_;
};

// 64-bit FNV-1a over bytes, chained through h.
inline std::uint64_t fnv1a64(const std::string& bytes, std::uint64_t h = 0xCBF29CE484222325ull) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001B3ull;
  }
  return h;
}

// A small random map for seed: up to max_side columns and rows, a wall
// density from open to crowded, '.' and ':' free cells, one start and zero to
// six goal cells (some maps have none, many crowded ones cannot be driven).
inline std::string random_map(std::uint64_t seed, int max_side) {
  MapRandom rnd(seed * 0x2545F4914F6CDD1Dull + 1);
  const int width = 1 + rnd.below(max_side);
  const int height = 1 + rnd.below(max_side);
  static constexpr int kWallPercent[] = {0, 5, 15, 25, 35, 45, 60};
  const int walls = kWallPercent[rnd.below(7)];
  MapGrid grid(width, height, '.');
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int r = rnd.below(100);
      grid.at(x, y) = r < walls ? 'x' : (r % 7 == 0 ? ':' : '.');
    }
  }
  const int sx = rnd.below(width);
  const int sy = rnd.below(height);
  grid.at(sx, sy) = 's';
  static constexpr int kGoalCount[] = {0, 1, 1, 1, 2, 3, 6};
  const int goals = width * height > 1 ? kGoalCount[rnd.below(7)] : 0;
  for (int i = 0; i < goals; ++i) {
    const int gx = rnd.below(width);
    const int gy = rnd.below(height);
    if (grid.at(gx, gy) != 's') grid.at(gx, gy) = 'c';
  }
  return grid.text();
}

// A width x height map of free cells, start in the top left corner and, when
// with_goal, one goal cell in the opposite corner.
inline std::string open_map(int width, int height, bool with_goal) {
  MapGrid grid(width, height, '.');
  grid.at(0, 0) = 's';
  if (with_goal) grid.at(width - 1, height - 1) = 'c';
  return grid.text();
}

// A 255 x 255 serpentine: corridors `lane` rows high separated by walls
// `wall` rows thick, each wall open for `lane` cells at alternate ends. Start
// in the top left corner, goal at the far end of the last corridor.
inline std::string serpentine_map(int side, int lane, int wall) {
  MapGrid grid(side, side, '.');
  bool gap_right = true;
  int y = lane;
  while (y + wall < side) {
    for (int w = 0; w < wall; ++w) {
      for (int x = 0; x < side; ++x) {
        bool gap = gap_right ? x >= side - lane : x < lane;
        if (!gap) grid.at(x, y + w) = 'x';
      }
    }
    gap_right = !gap_right;
    y += wall + lane;
  }
  grid.at(0, 0) = 's';
  // The last corridor runs towards the end its gap is not at.
  grid.at(gap_right ? side - 1 : 0, side - 1) = 'c';
  return grid.text();
}

// A side x side spiral of corridors one cell wide, walls between, the start
// outside and the goal in the middle: thousands of thin levels.
inline std::string spiral_map(int side) {
  MapGrid grid(side, side, 'x');
  int x0 = 0, y0 = 0, x1 = side - 1, y1 = side - 1;
  int x = 0, y = 0;
  grid.at(x, y) = '.';
  for (;;) {
    bool moved = false;
    for (; x < x1; ++x, moved = true) grid.at(x, y) = '.';
    y0 += 2;
    for (; y < y1; ++y, moved = true) grid.at(x, y) = '.';
    x1 -= 2;
    for (; x > x0; --x, moved = true) grid.at(x, y) = '.';
    y1 -= 2;
    if (y1 < y0 || x1 < x0) break;
    for (; y > y0; --y, moved = true) grid.at(x, y) = '.';
    x0 += 2;
    if (!moved || x1 < x0) break;
  }
  grid.at(x, y) = 'c';
  grid.at(0, 0) = 's';
  return grid.text();
}

// A side x side map with walls scattered at the given percentage by a fixed
// seed; start in the top left corner, a goal in the opposite one when
// with_goal.
inline std::string scatter_map(int side, int wall_percent, std::uint64_t seed, bool with_goal) {
  MapRandom rnd(seed);
  MapGrid grid(side, side, '.');
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      if (rnd.below(100) < wall_percent) grid.at(x, y) = 'x';
    }
  }
  grid.at(0, 0) = 's';
  if (with_goal) grid.at(side - 1, side - 1) = 'c';
  return grid.text();
}

// The largest picture a map can make: 255 x 255 cells, each unlike its left
// neighbour (the most rectangles), the start at cell (1, 1).
inline std::string largest_map() {
  constexpr int kSide = 255;
  std::string map;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) map += "x.c"[(x + y) % 3];
    map += '\n';
  }
  map[kSide + 1 + 1] = 's';  // cell (1, 1)
  return map;
}

// A route file of random steps (LF line ends), the same for the same length.
inline std::string random_route(int steps) {
  std::mt19937 random(7);
  std::string route;
  for (int i = 0; i < steps; ++i) {
    route += std::to_string(int(random() % 3) - 1) + ", " + std::to_string(int(random() % 3) - 1);
    route += '\n';
  }
  return route;
}

}  // namespace racetrack::testing

#endif  // RACETRACK_TESTS_SUPPORT_MAP_GEN_H_

#ifndef RACETRACK_TESTS_SOLVER_SOLVER_PROPERTY_TEST_MAP_MAKERS_H_
#define RACETRACK_TESTS_SOLVER_SOLVER_PROPERTY_TEST_MAP_MAKERS_H_

// Seeded map makers. std::mt19937 gives the same numbers everywhere; only its
// raw output is used, so the maps do not depend on the standard library.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace racetrack::testing {

using Rows = std::vector<std::string>;

class Dice {
 public:
  explicit Dice(std::uint32_t seed) : rng_(seed) {}
  int below(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  bool percent(int p) { return below(100) < p; }

 private:
  std::mt19937 rng_;
};

inline void place(Rows& rows, Dice& dice, char c) {
  const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
  for (;;) {
    const int x = dice.below(w), y = dice.below(h);
    if (rows[y][x] != 's') {
      rows[y][x] = c;
      return;
    }
  }
}

// Up to 8 x 6 cells, any density of walls, zero to four goals.
inline Rows small_map(Dice& dice) {
  int w = dice.between(1, 8), h = dice.between(1, 6);
  if (w * h < 2) w = 2;
  const int walls = std::vector<int>{0, 10, 25, 40, 55}[dice.below(5)];
  Rows rows(h, std::string(w, '.'));
  for (auto& row : rows) {
    for (char& c : row) c = dice.percent(walls) ? 'x' : '.';
  }
  rows[dice.below(h)][dice.below(w)] = 's';
  const int goals = dice.below(5);
  for (int i = 0; i < goals; ++i) place(rows, dice, 'c');
  return rows;
}

// Corridors of straight legs with sharp turns, where stopping by a crash
// beats braking; sometimes with branches, extra goals or cells that are
// cut off.
inline Rows corridor_map(Dice& dice) {
  const int w = dice.between(5, 30), h = dice.between(5, 30);
  Rows rows(h, std::string(w, 'x'));
  int x = dice.below(w), y = dice.below(h);
  const int sx = x, sy = y;
  const bool wide = dice.percent(20);
  bool horizontal = dice.percent(50);
  const int legs = dice.between(2, 7);
  for (int leg = 0; leg < legs; ++leg) {
    const int length = dice.between(2, 14);
    const int step = dice.percent(50) ? 1 : -1;
    for (int i = 0; i < length; ++i) {
      const int nx = horizontal ? x + step : x, ny = horizontal ? y : y + step;
      if (nx < 0 || nx >= w || ny < 0 || ny >= h) break;
      x = nx;
      y = ny;
      rows[y][x] = '.';
      if (wide) {
        const int wx = horizontal ? x : x + 1, wy = horizontal ? y + 1 : y;
        if (wx < w && wy < h) rows[wy][wx] = '.';
      }
    }
    horizontal = !horizontal;
  }
  rows[sy][sx] = 's';
  if (x != sx || y != sy) rows[y][x] = 'c';
  const int extra_free = dice.percent(30) ? dice.between(1, 10) : 0;
  for (int i = 0; i < extra_free; ++i) place(rows, dice, '.');
  if (dice.percent(25)) place(rows, dice, 'c');
  return rows;
}

// One to three rows of up to 255 columns: long enough for the speed bands to
// matter, with a run-up, blocks of walls to jump and goals near the far end.
inline Rows long_map(Dice& dice) {
  const int h = dice.between(1, 3), w = dice.between(100, 255);
  Rows rows(h, std::string(w, '.'));
  for (auto& row : rows) {
    for (char& c : row) c = dice.percent(3) ? 'x' : '.';
  }
  const int blocks = dice.between(0, 2);
  for (int b = 0; b < blocks; ++b) {
    const int at = dice.between(20, w - 20), length = dice.between(1, 18);
    for (int i = at; i < at + length && i < w - 1; ++i) {
      for (auto& row : rows) row[i] = 'x';
    }
  }
  rows[dice.below(h)][dice.below(5)] = 's';
  const int goals = dice.between(1, 2);
  for (int i = 0; i < goals; ++i) rows[dice.below(h)][dice.between(w - 25, w - 1)] = 'c';
  return rows;
}

// Three rows: the start's row leads to a single free cell beyond a block of
// walls, reached only by a jump, so the car has to crash there; below it a
// long row back to the left, where the goals are, with blocks of walls that
// the crashed car, at most 5 fast, can jump only when they are shorter than 5.
inline Rows island_map(Dice& dice) {
  const int w = dice.between(60, 255);
  const int walls = dice.between(1, 4);
  const int island = dice.between(25, w - 10);
  Rows rows(3, std::string(w, 'x'));
  for (int x = 0; x < island - walls; ++x) rows[0][x] = '.';
  rows[0][island] = '.';
  rows[1][island] = '.';
  for (int x = 0; x <= island; ++x) rows[2][x] = dice.percent(2) ? 'x' : '.';
  const int blocks = dice.between(0, 3);
  for (int b = 0; b < blocks; ++b) {
    const int at = dice.between(10, island - 10), length = dice.between(1, 5);
    for (int x = at; x < at + length; ++x) rows[2][x] = 'x';
  }
  rows[0][0] = 's';
  const int goals = dice.between(1, 2);
  for (int i = 0; i < goals; ++i) rows[2][dice.between(0, 8)] = 'c';
  return rows;
}

// Rooms of 8 to 18 cells a side with scattered walls.
inline Rows room_map(Dice& dice) {
  const int w = dice.between(8, 18), h = dice.between(8, 18);
  const int walls = dice.between(0, 30);
  Rows rows(h, std::string(w, '.'));
  for (auto& row : rows) {
    for (char& c : row) c = dice.percent(walls) ? 'x' : '.';
  }
  rows[dice.below(h)][dice.below(w)] = 's';
  const int goals = dice.between(0, 3);
  for (int i = 0; i < goals; ++i) place(rows, dice, 'c');
  return rows;
}

// The rows as the text of a map file, to show a map in a failure.
inline std::string show(const Rows& rows) {
  std::string text;
  for (const auto& row : rows) text += row + "\n";
  return text;
}

}  // namespace racetrack::testing

#endif  // RACETRACK_TESTS_SOLVER_SOLVER_PROPERTY_TEST_MAP_MAKERS_H_

// Seeded random maps, solved by find_route and rebuild_route (each in a child
// process) and by a plain breadth-first search written here with ordinary
// containers. Both must agree on whether a route exists, on the goal state,
// on the route itself and on what the tables record; the route must drive to
// a goal under check_route with the same number of steps. Every map is solved
// by the search as a program run does it (one thread on maps this small) and
// with its levels shared among 2, 3 and 7 threads: from the first level, and
// from a later one, where the record of reached states turns from the
// one-thread layout into the shared one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <queue>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "checker/route_checker.h"
#include "solver/rebuild.h"
#include "solver/search.h"
#include "solver/state_space.h"
#include "tests/support/search_child.h"
#include "track/messages.h"
#include "track/route.h"

namespace racetrack::testing {
namespace {

using Rows = std::vector<std::string>;

// ---------------------------------------------------------------------------
// The reference search.

struct RefState {
  int x = 0, y = 0, vx = 0, vy = 0, crashed = 0;
  auto operator<=>(const RefState&) const = default;
};

struct RefStep {
  RefState from;
  int ax = 0, ay = 0;
};

struct RefRules {
  int pre_max = 15;     // speed band before the first crash
  int post_max = 5;     // and after it
  bool crashes = true;  // false: a move that would crash is not taken
};

struct RefSearch {
  bool found = false;
  RefState start;
  RefState goal;
  // How every state but the start was first reached.
  std::map<RefState, RefStep> reached_by;
  // Per cell, the state whose crash first reached the cell's crash state.
  std::map<std::pair<int, int>, RefState> crashed_from;
  std::vector<Acceleration> route;  // start to goal, when found
};

// From the start cell, standing, or from the state `from` when given.
RefSearch reference_search(const Rows& rows, const RefRules& rules = {},
                           const RefState* from = nullptr) {
  const int h = static_cast<int>(rows.size());
  const int w = static_cast<int>(rows[0].size());
  RefSearch r;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (rows[y][x] == 's') r.start = RefState{x, y, 0, 0, 0};
    }
  }
  if (from != nullptr) r.start = *from;
  std::set<RefState> visited{r.start};
  std::queue<RefState> queue;
  queue.push(r.start);
  while (!queue.empty() && !r.found) {
    const RefState s = queue.front();
    queue.pop();
    for (int ax = -1; ax <= 1 && !r.found; ++ax) {
      for (int ay = -1; ay <= 1 && !r.found; ++ay) {
        const int vx = s.vx + ax, vy = s.vy + ay;
        const int lx = s.x + vx, ly = s.y + vy;
        const bool crash = lx < 0 || lx >= w || ly < 0 || ly >= h || rows[ly][lx] == 'x';
        RefState next;
        if (crash) {
          if (!rules.crashes) continue;
          next = RefState{s.x, s.y, 0, 0, 1};
        } else {
          const int band = s.crashed ? rules.post_max : rules.pre_max;
          if (std::abs(vx) > band || std::abs(vy) > band) continue;
          next = RefState{lx, ly, vx, vy, s.crashed};
        }
        if (!visited.insert(next).second) continue;
        r.reached_by[next] = RefStep{s, ax, ay};
        if (crash) r.crashed_from[{s.x, s.y}] = s;
        if (rows[next.y][next.x] == 'c') {
          r.found = true;
          r.goal = next;
        } else {
          queue.push(next);
        }
      }
    }
  }
  if (r.found) {
    for (RefState s = r.goal; s != r.start;) {
      const RefStep& step = r.reached_by.at(s);
      r.route.insert(r.route.begin(), Acceleration{step.ax, step.ay});
      s = step.from;
    }
  }
  return r;
}

// The tables as the reference says they must be, compared in the child right
// after the search. Returns the first difference, or an empty text.
std::string tables_differ(const TrackMap& map, const RefSearch& ref) {
  std::size_t differences = 0;
  std::string first;
  auto note = [&](const std::string& what) {
    if (differences++ == 0) first = what;
  };
  for (int x = 0; x < map.width; ++x) {
    for (int y = 0; y < map.height; ++y) {
      for (int crashed = 0; crashed <= 1; ++crashed) {
        const int m = crashed ? 5 : 15;
        for (int vx = -m; vx <= m; ++vx) {
          for (int vy = -m; vy <= m; ++vy) {
            const RefState s{x, y, vx, vy, crashed};
            int want = 0;
            if (s == ref.start) {
              want = 255;
            } else if (auto it = ref.reached_by.find(s); it != ref.reached_by.end()) {
              want = (it->second.ax + 2) * 4 + (it->second.ay + 2);
            }
            const int got = visit_slot(car_state(x, y, vx, vy, crashed));
            if (got != want) {
              note("slot of " + state_text(car_state(x, y, vx, vy, crashed)) + " is " +
                   std::to_string(got) + ", expected " + std::to_string(want));
            }
          }
        }
      }
      std::uint32_t want = 0;
      if (auto it = ref.crashed_from.find({x, y}); it != ref.crashed_from.end()) {
        const RefState& s = it->second;
        want = (static_cast<std::uint32_t>(s.crashed) << 24) +
               static_cast<std::uint32_t>((s.vx + 511) << 12) +
               static_cast<std::uint32_t>(s.vy + 512);
      }
      if (crash_origin(x, y) != want) {
        note("word of cell (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
             std::to_string(crash_origin(x, y)) + ", expected " + std::to_string(want));
      }
    }
  }
  if (differences == 0) return "";
  return first + " (" + std::to_string(differences) + " differences)";
}

// The walk back from every state the search reached, compared with the chain
// of first discoveries that the reference recorded for it. Returns the first
// difference, or an empty text.
std::string walks_differ(const RefSearch& ref) {
  for (const auto& [state, step] : ref.reached_by) {
    Route want;
    for (RefState s = state; s != ref.start;) {
      const RefStep& back = ref.reached_by.at(s);
      want.push_front(Acceleration{back.ax, back.ay});
      s = back.from;
    }
    Route got;
    rebuild_route(car_state(state.x, state.y, state.vx, state.vy, state.crashed), got);
    if (route_text(got) != route_text(want)) {
      return "walk from " +
             state_text(car_state(state.x, state.y, state.vx, state.vy, state.crashed)) +
             " gives " + route_text(got) + ", expected " + route_text(want);
    }
  }
  return "";
}

// ---------------------------------------------------------------------------
// Seeded map makers. std::mt19937 gives the same numbers everywhere; only its
// raw output is used, so the maps do not depend on the standard library.

class Dice {
 public:
  explicit Dice(std::uint32_t seed) : rng_(seed) {}
  int below(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  bool percent(int p) { return below(100) < p; }

 private:
  std::mt19937 rng_;
};

void place(Rows& rows, Dice& dice, char c) {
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
Rows small_map(Dice& dice) {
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
Rows corridor_map(Dice& dice) {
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
Rows long_map(Dice& dice) {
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
Rows island_map(Dice& dice) {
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
Rows room_map(Dice& dice) {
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

// ---------------------------------------------------------------------------

std::string show(const Rows& rows) {
  std::string text;
  for (const auto& row : rows) text += row + "\n";
  return text;
}

// What the maps of one run covered, so a change to the makers cannot quietly
// leave the interesting cases out.
struct Coverage {
  int maps = 0;
  int found = 0;
  int no_route = 0;
  int with_crash = 0;      // found routes that crash at least once
  int two_crashes = 0;     // ... at least twice
  int crash_shortens = 0;  // without crashes the route is longer or missing
  int band_matters = 0;    // with unbounded speeds the result differs
};

enum class Check { kGoal, kEveryWalk, kBands };

// kGoal: the result, the route and the tables. kEveryWalk: also the walk back
// from every reached state. kBands: also how often the speed bands decide.
struct Sharing {
  int threads;     // 1: as a program run decides
  int from_level;  // the first level shared
};

void check_map(const Rows& rows, Coverage& coverage, Check check, const Sharing& sharing) {
  SCOPED_TRACE("map:\n" + show(rows));
  auto map = map_from_rows(rows);
  const RefSearch ref = reference_search(rows);
  const SearchOutcome got = search_in_child(
      *map,
      [&ref, check](const TrackMap& m, bool, const CarState&) {
        std::string differences = tables_differ(m, ref);
        if (differences.empty() && check == Check::kEveryWalk) differences = walks_differ(ref);
        return differences;
      },
      sharing.threads, sharing.from_level);
  ++coverage.maps;
  EXPECT_EQ(got.probe, "") << "the tables or the walks differ from the reference search";
  if (!ref.found) {
    ++coverage.no_route;
    EXPECT_FALSE(got.found) << route_text(got.route);
    EXPECT_EQ(got.message, msg::kNoRoute);
    return;
  }
  ++coverage.found;
  ASSERT_TRUE(got.found) << got.message;
  EXPECT_EQ(state_text(got.goal), state_text(car_state(ref.goal.x, ref.goal.y, ref.goal.vx,
                                                       ref.goal.vy, ref.goal.crashed)));
  Route want;
  for (const Acceleration& a : ref.route) want.push_back(a);
  EXPECT_EQ(route_text(got.route), route_text(want));
  ASSERT_EQ(got.route.size(), ref.route.size());
  // The goal state stands on a goal cell, moving, within its speed band.
  EXPECT_EQ(map->cell(got.goal.x, got.goal.y), 'c');
  EXPECT_TRUE(got.goal.vx != 0 || got.goal.vy != 0);
  EXPECT_TRUE(in_speed_band(got.goal));
  EXPECT_EQ(check_route(*map, got.route), std::nullopt) << route_text(got.route);

  Car car = start_car(*map);
  int crashes = 0;
  for (const Acceleration& a : got.route) crashes += drive_step(*map, car, a) ? 1 : 0;
  coverage.with_crash += crashes >= 1;
  coverage.two_crashes += crashes >= 2;
  const RefSearch no_crash = reference_search(rows, RefRules{15, 5, false});
  coverage.crash_shortens += !no_crash.found || no_crash.route.size() > ref.route.size();
  if (check == Check::kBands) {
    const RefSearch unbounded = reference_search(rows, RefRules{254, 254, true});
    coverage.band_matters +=
        unbounded.found != ref.found || unbounded.route.size() != ref.route.size();
  }
}

void print(const char* what, const Coverage& c) {
  std::printf(
      "%s: %d maps, %d found, %d without route, %d crash, %d crash twice, "
      "%d shortened by a crash, %d limited by the speed bands\n",
      what, c.maps, c.found, c.no_route, c.with_crash, c.two_crashes, c.crash_shortens,
      c.band_matters);
}

class SolverAgreesWithPlainSearch : public ::testing::TestWithParam<Sharing> {};

TEST_P(SolverAgreesWithPlainSearch, SmallRandomMaps) {
  Dice dice(20251222);
  Coverage coverage;
  for (int i = 0; i < 2000 && !HasFailure(); ++i) {
    check_map(small_map(dice), coverage, Check::kEveryWalk, GetParam());
  }
  print("small", coverage);
  EXPECT_GT(coverage.no_route, 200);
  EXPECT_GT(coverage.found, 1000);
  EXPECT_GT(coverage.with_crash, 10);
}

TEST_P(SolverAgreesWithPlainSearch, CorridorMaps) {
  Dice dice(7);
  Coverage coverage;
  for (int i = 0; i < 800 && !HasFailure(); ++i) {
    check_map(corridor_map(dice), coverage, Check::kEveryWalk, GetParam());
  }
  print("corridors", coverage);
  EXPECT_GT(coverage.crash_shortens, 50);
  EXPECT_GT(coverage.two_crashes, 20);
  EXPECT_GT(coverage.no_route, 5);
}

TEST_P(SolverAgreesWithPlainSearch, RoomMaps) {
  Dice dice(1234);
  Coverage coverage;
  for (int i = 0; i < 200 && !HasFailure(); ++i) {
    check_map(room_map(dice), coverage, Check::kEveryWalk, GetParam());
  }
  print("rooms", coverage);
  EXPECT_GT(coverage.found, 100);
  EXPECT_GT(coverage.no_route, 10);
}

TEST_P(SolverAgreesWithPlainSearch, LongMaps) {
  Dice dice(99);
  Coverage coverage;
  for (int i = 0; i < 40 && !HasFailure(); ++i) {
    check_map(long_map(dice), coverage, Check::kBands, GetParam());
  }
  print("long", coverage);
  EXPECT_GT(coverage.band_matters, 5);
  EXPECT_GT(coverage.found, 20);
  EXPECT_GT(coverage.no_route, 5);
}

TEST_P(SolverAgreesWithPlainSearch, IslandMaps) {
  Dice dice(31337);
  Coverage coverage;
  for (int i = 0; i < 60 && !HasFailure(); ++i) {
    check_map(island_map(dice), coverage, Check::kBands, GetParam());
  }
  print("islands", coverage);
  EXPECT_EQ(coverage.with_crash, coverage.found);
  EXPECT_GT(coverage.band_matters, 20);
  EXPECT_GT(coverage.no_route, 5);
}

TEST_P(SolverAgreesWithPlainSearch, LargeOpenMaps) {
  // Big enough for the queue to hold tens of thousands of states at once.
  Dice dice(4242);
  Coverage coverage;
  for (int i = 0; i < 2 && !HasFailure(); ++i) {
    Rows rows(45, std::string(45, '.'));
    for (auto& row : rows) {
      for (char& c : row) c = dice.percent(5) ? 'x' : '.';
    }
    rows[2][3] = 's';
    if (i == 0) rows[43][41] = 'c';
    check_map(rows, coverage, Check::kGoal, GetParam());
  }
  print("large", coverage);
  EXPECT_EQ(coverage.found, 1);
  EXPECT_EQ(coverage.no_route, 1);
}

INSTANTIATE_TEST_SUITE_P(Threads, SolverAgreesWithPlainSearch,
                         ::testing::Values(Sharing{1, 0}, Sharing{2, 0}, Sharing{3, 3},
                                           Sharing{7, 1}, Sharing{7, 5}),
                         [](const ::testing::TestParamInfo<Sharing>& info) {
                           const Sharing& s = info.param;
                           return s.threads == 1 ? std::string("AsARun")
                                                 : "Shared" + std::to_string(s.threads) +
                                                       "FromLevel" + std::to_string(s.from_level);
                         });

}  // namespace
}  // namespace racetrack::testing

namespace racetrack::testing {
namespace {

// The search from states on the way: from states the reference reached on
// random maps (crashed ones and moving ones among them), find_route_from
// finds the goal state and the route that the reference finds from there.
TEST(SearchFromAnyState, AgreesWithThePlainSearchFromThatState) {
  Dice dice(20261224);
  int searches = 0, found = 0, crashed = 0, moving = 0;
  for (int m = 0; m < 400 && !HasFailure(); ++m) {
    const Rows rows = m % 2 == 0 ? small_map(dice) : corridor_map(dice);
    SCOPED_TRACE("map:\n" + show(rows));
    const RefSearch from_start = reference_search(rows);
    std::vector<RefState> states;
    for (const auto& [state, step] : from_start.reached_by) {
      if (rows[state.y][state.x] != 'c') states.push_back(state);
    }
    auto map = map_from_rows(rows);
    for (int i = 0; i < 4 && !states.empty(); ++i) {
      const RefState from = states[dice.below(static_cast<int>(states.size()))];
      const RefSearch want = reference_search(rows, {}, &from);
      const CarState start = car_state(from.x, from.y, from.vx, from.vy, from.crashed);
      SCOPED_TRACE("from " + state_text(start));
      CarState goal{};
      const Failure got = find_route_from(*map, start, goal);
      ++searches;
      crashed += from.crashed;
      moving += from.vx != 0 || from.vy != 0;
      if (!want.found) {
        EXPECT_EQ(got, msg::kNoRoute);
        continue;
      }
      ++found;
      ASSERT_EQ(got, std::nullopt);
      EXPECT_EQ(state_text(goal),
                state_text(car_state(want.goal.x, want.goal.y, want.goal.vx, want.goal.vy,
                                     want.goal.crashed)));
      Route route, expected;
      rebuild_route(goal, route);
      for (const Acceleration& a : want.route) expected.push_back(a);
      EXPECT_EQ(route_text(route), route_text(expected));
    }
  }
  std::printf("%d searches from states on the way, %d found, %d from crashed states, %d moving\n",
              searches, found, crashed, moving);
  EXPECT_GT(found, 300);
  EXPECT_GT(searches - found, 20);
  EXPECT_GT(crashed, 50);
  EXPECT_GT(moving, 300);
}

// States the search cannot start from give the no-route message.
TEST(SearchFromAnyState, StatesOffTheFreeCellsOrOutOfTheirBandFindNoRoute) {
  auto map = map_from_rows({"s.........x.c", "............."});
  const CarState cases[] = {
      car_state(10, 0, 0, 0, 0),   // on a wall
      car_state(12, 0, 0, 0, 0),   // on the goal: arrived
      car_state(13, 0, 0, 0, 0),   // off the map
      car_state(0, -1, 0, 0, 0),   // off the map
      car_state(1, 1, 16, 0, 0),   // faster than the band before a crash
      car_state(1, 1, 0, -16, 0),  //
      car_state(1, 1, 6, 0, 1),    // faster than the band after a crash
  };
  for (const CarState& s : cases) {
    SCOPED_TRACE(state_text(s));
    CarState goal{};
    EXPECT_EQ(find_route_from(*map, s, goal), msg::kNoRoute);
  }
  // At the edges of the bands, and moving as from a cell off the map, the
  // search goes on as the plain search does.
  const Rows rows = {"s.........x.c", "............."};
  for (const RefState& from : {RefState{1, 1, 5, 0, 1}, RefState{1, 1, 15, 0, 0},
                               RefState{1, 1, 3, -2, 0}, RefState{0, 0, -1, 0, 1}}) {
    const CarState start = car_state(from.x, from.y, from.vx, from.vy, from.crashed);
    SCOPED_TRACE(state_text(start));
    const RefSearch want = reference_search(rows, {}, &from);
    CarState goal{};
    ASSERT_EQ(find_route_from(*map, start, goal) == std::nullopt, want.found);
    if (!want.found) continue;
    Route route, expected;
    rebuild_route(goal, route);
    for (const Acceleration& a : want.route) expected.push_back(a);
    EXPECT_EQ(route_text(route), route_text(expected));
  }
}

}  // namespace
}  // namespace racetrack::testing

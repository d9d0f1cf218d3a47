// The table of every state's steps left (solver/steps_left.h) against the
// search from one state (find_route_from): the same number of steps, and the
// table's walk is the very route that search finds, from random states of
// several map families and of the small real tracks; and along solve's
// route on every real track.
#include "solver/steps_left.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "solver/rebuild_route.h"
#include "solver/search.h"
#include "tests/support/map_gen.h"
#include "tests/support/search_child.h"
#include "tests/support/test_support.h"
#include "tests/support/track_maps.h"
#include "track/driving.h"

namespace racetrack::testing {
namespace {

// The route the table's first moves drive from s to a goal cell; empty where
// there is none (or s is on a goal cell).
Route table_route(const TrackMap& map, const StepsLeftTable& table, CarState s) {
  Route route;
  for (int b; (b = table.first_move(s)) >= 0 && route.size() < 100000;) {
    const Acceleration a{b / 3 - 1, b % 3 - 1};
    route.push_back(a);
    Car car{s.x, s.y, s.vx, s.vy};
    const bool crash = drive_step(map, car, a);
    s = car_state(car.x, car.y, car.vx, car.vy, s.crashed || crash);
  }
  return route;
}

// Both ways of building the table: every test checks each.
struct Builder {
  const char* name;
  bool (*build)(StepsLeftTable&, const TrackMap&);
};
constexpr Builder kBuilders[] = {
    {"planes", [](StepsLeftTable& t, const TrackMap& m) { return t.build_by_planes(m); }},
    {"queue", [](StepsLeftTable& t, const TrackMap& m) { return t.build_by_queue(m); }}};

struct Tally {
  int states = 0, found = 0, crashed = 0, edge = 0, off = 0;
};

// Compares the table with find_route_from from state s of the map.
void expect_as_search_from(const TrackMap& map, const StepsLeftTable& table, const CarState& s,
                           Tally& tally) {
  SCOPED_TRACE("from " + state_text(s));
  ++tally.states;
  tally.crashed += s.crashed;
  const int band = max_speed(s.crashed);
  tally.edge += std::abs(s.vx) == band || std::abs(s.vy) == band;
  const bool on_map = map.on_map(s.x, s.y);
  if (!on_map || !in_speed_band(s) || map.cell(s.x, s.y) == kWallCell) {
    ++tally.off;
    EXPECT_EQ(table.steps_left(s), -1);
    return;
  }
  if (map.cell(s.x, s.y) == kGoalCell) {
    EXPECT_EQ(table.steps_left(s), 0);
    return;
  }
  CarState goal{};
  const Failure got = find_route_from(map, s, goal);
  if (got) {
    EXPECT_EQ(table.steps_left(s), -1);
    EXPECT_EQ(table.first_move(s), -1);
    return;
  }
  ++tally.found;
  Route want;
  rebuild_route(goal, want);
  EXPECT_EQ(table.steps_left(s), static_cast<int>(want.size()));
  EXPECT_EQ(route_text(table_route(map, table, s)), route_text(want));
}

// A random state of the map: mostly on its free cells, in either layer,
// often at the edge of the band or standing after a crash; now and then out
// of the band, on a wall or off the map.
CarState random_state(MapRandom& rnd, const TrackMap& map) {
  const int crashed = rnd.below(3) == 0;
  const int band = max_speed(static_cast<std::uint8_t>(crashed));
  auto speed = [&] {
    switch (rnd.below(6)) {
      case 0: return band;
      case 1: return -band;
      case 2: return rnd.below(5) == 0 ? band + 1 : 0;
      default: return rnd.below(2 * band + 1) - band;
    }
  };
  int x = rnd.below(map.width), y = rnd.below(map.height);
  for (int tries = 0; tries < 4 && map.cell(x, y) == kWallCell; ++tries) {
    x = rnd.below(map.width);
    y = rnd.below(map.height);
  }
  if (rnd.below(40) == 0) x = rnd.below(2) ? -1 : map.width;
  if (crashed && rnd.below(3) == 0) return car_state(x, y, 0, 0, 1);
  return car_state(x, y, speed(), speed(), crashed);
}

std::vector<std::string> small_real_tracks() {
  std::vector<std::string> out;
  for (const std::string& path : map_files(source_dir() + "/tests/tracks")) {
    const std::string bytes = read_file(path);
    LoadedMap m = load_map_bytes(bytes);
    if (!m.result && m.map->width * m.map->height <= 1600) out.push_back(bytes);
  }
  return out;
}

TEST(StepsLeftTable, EqualsTheSearchFromRandomStates) {
  std::vector<std::string> maps;
  for (std::uint64_t seed = 1; seed <= 24; ++seed) maps.push_back(random_map(seed, 30));
  maps.push_back(open_map(24, 17, true));
  maps.push_back(scatter_map(30, 20, 7, true));
  maps.push_back(scatter_map(30, 35, 8, true));
  maps.push_back(serpentine_map(40, 3, 2));
  for (const std::string& track : small_real_tracks()) maps.push_back(track);
  MapRandom rnd(20261225);
  Tally tally, other;
  const int per_map = 2000 / static_cast<int>(maps.size()) + 1;
  for (const std::string& bytes : maps) {
    SCOPED_TRACE("map:\n" + bytes);
    LoadedMap m = load_map_bytes(bytes);
    ASSERT_EQ(m.result, std::nullopt);
    StepsLeftTable tables[std::size(kBuilders)];
    for (std::size_t k = 0; k < std::size(kBuilders); ++k) {
      ASSERT_TRUE(kBuilders[k].build(tables[k], *m.map)) << kBuilders[k].name;
    }
    for (int i = 0; i < per_map && !HasFailure(); ++i) {
      const CarState s = random_state(rnd, *m.map);
      for (std::size_t k = 0; k < std::size(kBuilders); ++k) {
        SCOPED_TRACE(kBuilders[k].name);
        Tally& t = k == 0 ? tally : other;
        expect_as_search_from(*m.map, tables[k], s, t);
      }
    }
  }
  std::printf("%d states on %zu maps: %d reach a goal, %d crashed, %d at a band edge, %d off\n",
              tally.states, maps.size(), tally.found, tally.crashed, tally.edge, tally.off);
  EXPECT_GE(tally.states, 2000);
  EXPECT_GT(tally.found, 1000);
  EXPECT_GT(tally.states - tally.found - tally.off, 200);  // no goal from them
  EXPECT_GT(tally.crashed, 400);
  EXPECT_GT(tally.edge, 400);
}

// Small maps where the answer hangs on one rule, from every state of them.
TEST(StepsLeftTable, EqualsTheSearchFromEveryStateOfSmallMaps) {
  const std::vector<std::vector<std::string>> maps = {
      {"s.x.c"},               // through a wall only by crashing and starting over
      {"s...", "xxx.", "c..."},  // a turn
      {"s.........c"},         // fast along a line
      {"c..s..x"},             // a goal either way
      {"s.x", "xxx", "..c"},   // no way
  };
  Tally tally;
  for (const auto& rows : maps) {
   for (const Builder& builder : kBuilders) {
    SCOPED_TRACE(builder.name);
    auto map = map_from_rows(rows);
    StepsLeftTable table;
    ASSERT_TRUE(builder.build(table, *map));
    for (int x = -1; x <= map->width; ++x) {
      for (int y = 0; y < map->height; ++y) {
        for (int crashed = 0; crashed <= 1; ++crashed) {
          const int band = max_speed(static_cast<std::uint8_t>(crashed)) + 1;
          for (int vx = -band; vx <= band && !HasFailure(); ++vx) {
            for (int vy = -band; vy <= band; ++vy) {
              expect_as_search_from(*map, table, car_state(x, y, vx, vy, crashed), tally);
            }
          }
        }
      }
    }
   }
  }
  EXPECT_GT(tally.found, 2000);
}

// Along solve's route on every real track, the steps left after step k are
// the route's length less k, and the table's walk from the start is the
// route.
TEST(StepsLeftTable, CountsDownAlongSolvesRouteOnEveryRealTrack) {
  int tracks = 0;
  for (const std::string& path : map_files(source_dir() + "/tests/tracks")) {
    SCOPED_TRACE(path);
    LoadedMap m = load_map_bytes(read_file(path));
    if (m.result) continue;
    const TrackMap& map = *m.map;
    const CarState start = car_state(map.start_x, map.start_y, 0, 0, 0);
    CarState goal{};
    const bool found = !find_route(map, goal);
    Route route;
    if (found) rebuild_route(goal, route);
    tracks += found;
   for (const Builder& builder : kBuilders) {
    SCOPED_TRACE(builder.name);
    StepsLeftTable table;
    ASSERT_TRUE(builder.build(table, map));
    if (!found) {
      EXPECT_EQ(table.steps_left(start), -1);
      continue;
    }
    EXPECT_EQ(route_text(table_route(map, table, start)), route_text(route));
    Car car = start_car(map);
    bool crashed = false;
    for (std::size_t k = 0; k <= route.size(); ++k) {
      const CarState s = car_state(car.x, car.y, car.vx, car.vy, crashed);
      ASSERT_EQ(table.steps_left(s), static_cast<int>(route.size() - k)) << "after step " << k;
      if (k < route.size()) crashed = drive_step(map, car, route[k]) || crashed;
    }
   }
  }
  EXPECT_GT(tracks, 50);
}

}  // namespace
}  // namespace racetrack::testing

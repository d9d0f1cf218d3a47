// The game of the browser page, run natively: what it says of a map, the
// route it solves and the line it gives for a route are those of the built
// solve and test programs, byte for byte; the steps it gives as left fall by
// one along a fewest-steps route, also after a crash.
#include "web/game.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/search_child.h"
#include "tests/support/test_support.h"
#include "viewer/draw_page.h"
#include "viewer/page_steps.h"
#include "viewer/svg_picture.h"

namespace racetrack::testing {
namespace {

// The line a run printed, without its line end.
std::string printed(const RunResult& run) {
  std::string out = run.out;
  if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0) out.resize(out.size() - 2);
  return out;
}

TEST(Game, MapsGetTheMessagesOfSolve) {
  TempDir dir;
  Game game;
  const std::string maps[] = {
      "s.c\n",  "s.c\r\n..x\r\n", "",        "s.q\n",           "s.s\n",
      "s..\n.\n", "...\nc..\n",   "\x1a",    std::string(256, '.') + "s\n",
      "S.C\n",  "s c\n",          "s.c",     ":s.c\n",
  };
  for (const std::string& text : maps) {
    SCOPED_TRACE(text);
    std::string file = dir.write("case.map", text);
    std::string solved = printed(run_program(built_solve_binary(), {file, dir.file("x.route")}));
    std::string said = game.open_map(text);
    // solve prints nothing for a map it solves, or its message.
    if (said.empty()) {
      EXPECT_TRUE(solved.empty() || solved == "Zadanou mapu nelze projet!") << solved;
    } else {
      EXPECT_EQ(said, solved);
    }
  }
}

TEST(Game, SolvesTheRouteFileOfSolve) {
  TempDir dir;
  Game game;
  std::vector<std::string> maps = {crash_map()};
  for (const char* track : {"big.map", "blocks.map", "blocks-clean.map"}) {
    maps.push_back(source_dir() + "/tests/tracks/" + track);
  }
  for (const std::string& map : maps) {
    SCOPED_TRACE(map);
    std::string route = dir.file("want.route");
    expect_silent(run_program(built_solve_binary(), {map, route}));
    ASSERT_EQ(game.open_map(read_file(map)), "");
    std::string got;
    EXPECT_EQ(game.solve(got), "");
    EXPECT_EQ(got, read_file(route));
  }
  // A map with no way to the goal gets solve's message and no route.
  ASSERT_EQ(game.open_map("sxc\n"), "");
  std::string got = "old";
  EXPECT_EQ(game.solve(got), "Zadanou mapu nelze projet!");
  EXPECT_EQ(got, "");
}

TEST(Game, ChecksRoutesWithTheLineOfTest) {
  TempDir dir;
  Game game;
  std::string map = crash_map();
  ASSERT_EQ(game.open_map(read_file(map)), "");
  const std::string routes[] = {
      read_file(crash_route()), "", "1, 0\r\n", "1, 0\n2, 0\n", "a\n",
      "1,0 1,0 1,0 1,1 -1,-1 0,-1\n",
  };
  for (const std::string& route : routes) {
    SCOPED_TRACE(route);
    std::string file = dir.write("case.route", route);
    EXPECT_EQ(game.check(route), printed(run_program(built_test_binary(), {map, file})));
  }
}

TEST(Game, ReadsRoutesAsTestAndWritesThemAsSolve) {
  Game game;
  ASSERT_EQ(game.open_map(read_file(crash_map())), "");
  const std::string crash = read_file(crash_route());
  const Route route = game.read_route(crash);
  EXPECT_EQ(route.size(), 6u);
  EXPECT_EQ(game.route_file(route), crash);
  // Steps on one line with signs; the steps before a refused one; none.
  EXPECT_EQ(game.route_file(game.read_route("1,0 +1,-0")), "1, 0\r\n1, 0\r\n");
  EXPECT_EQ(game.route_file(game.read_route("0, 1\n2, 0\n1, 1\n")), "0, 1\r\n");
  EXPECT_EQ(game.route_file(game.read_route("")), "");
  // Whether the reading stopped at a step test refuses.
  struct Case {
    std::string text;
    bool refused;
  };
  const Case cases[] = {{crash, false}, {"", false}, {"1, 0\n2, 0\n1, 1\n", true},
                        {"1, 0\n5, 0\n", true}, {"1, 0\n1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    bool refused = !c.refused;
    game.read_route(c.text, &refused);
    EXPECT_EQ(refused, c.refused);
  }
}

TEST(Game, StepsLeftFallByOneAlongTheRouteAndAfterACrash) {
  Game game;
  ASSERT_EQ(game.open_map(read_file(crash_map())), "");
  // The crash example's route in map axes: six steps, the fifth crashes at
  // (10, 1).
  const Acceleration route[] = {{1, 0}, {1, 0}, {1, 0}, {1, 1}, {-1, -1}, {0, 1}};
  Car car = start_car(game.map());
  bool crashed = false;
  for (int i = 0; i <= 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(game.steps_left(car_state(car.x, car.y, car.vx, car.vy, crashed)), 6 - i);
    if (i < 6) crashed = drive_step(game.map(), car, route[i]) || crashed;
  }
  // Off the free cells, out of the speed band, or with no way on.
  EXPECT_EQ(game.steps_left(car_state(0, 1, 0, 0, 0)), -1);
  EXPECT_EQ(game.steps_left(car_state(12, 0, 0, 0, 0)), -1);
  EXPECT_EQ(game.steps_left(car_state(1, 0, 6, 0, 1)), -1);
  ASSERT_EQ(game.open_map("s.x\nxxx\nxxc\n"), "");
  EXPECT_EQ(game.steps_left(car_state(0, 0, 0, 0, 0)), -1);
}

// The number of a car's state: equal for cars that differ only in whether
// their last step crashed, different where any of the cell, the velocity
// (up to the fastest a car gets on the largest map, 22 cells a step) or the
// crashed flag differs.
TEST(Game, StateKeysTellTheStatesOfTheSearchApart) {
  const DrivenCar cars[] = {
      {Car{0, 0, 0, 0}, false, false},     {Car{1, 0, 0, 0}, false, false},
      {Car{0, 1, 0, 0}, false, false},     {Car{0, 0, 1, 0}, false, false},
      {Car{0, 0, 0, 1}, false, false},     {Car{0, 0, 0, 0}, false, true},
      {Car{0, 0, -1, 0}, false, false},    {Car{0, 0, 0, -1}, false, false},
      {Car{254, 254, 22, 22}, false, true}, {Car{254, 254, -22, -22}, false, true},
      {Car{254, 254, 22, -22}, false, false}, {Car{0, 254, 0, 0}, false, false},
      {Car{254, 0, 0, 0}, false, false},
  };
  for (const DrivenCar& a : cars) {
    DrivenCar crashing = a;
    crashing.crash = true;
    EXPECT_EQ(state_key(a), state_key(crashing));
    for (const DrivenCar& b : cars) {
      if (&a == &b) continue;
      EXPECT_NE(state_key(a), state_key(b))
          << a.car.x << "," << a.car.y << "," << a.car.vx << "," << a.car.vy << " vs " << b.car.x
          << "," << b.car.y << "," << b.car.vx << "," << b.car.vy;
    }
  }
}

// Each keypad digit accelerates the way it lies from 5 on the keypad; no
// other character is an acceleration.
TEST(Game, KeypadDigitsAccelerateTheWayTheyPoint) {
  struct Case {
    char digit;
    int ax, ay;  // map axes: ay grows down the screen
  };
  const Case cases[] = {{'7', -1, -1}, {'8', 0, -1}, {'9', 1, -1}, {'4', -1, 0}, {'5', 0, 0},
                        {'6', 1, 0},   {'1', -1, 1}, {'2', 0, 1},  {'3', 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digit);
    const int index = acceleration_of_digit(c.digit);
    ASSERT_GE(index, 0);
    EXPECT_EQ(acceleration_ax(index), c.ax);
    EXPECT_EQ(acceleration_ay(index), c.ay);
    EXPECT_EQ(keypad_digit(index), c.digit);
  }
  for (char other : {'0', 'a', ' ', '\0', '+'}) {
    EXPECT_EQ(acceleration_of_digit(other), -1) << other;
  }
  EXPECT_EQ(keypad_digit(-1), '\0');
  EXPECT_EQ(keypad_digit(9), '\0');
}

// A clicked cell is one of the nine next cells of the car, or none.
TEST(Game, ACellIsReachedByTheAccelerationThatLandsOnIt) {
  const Car car{5, 4, 2, -1};  // lands on (7, 3) with no acceleration
  struct Case {
    int x, y;
    int index;
  };
  const Case cases[] = {
      {6, 2, acceleration_index(-1, -1)}, {7, 3, acceleration_index(0, 0)},
      {8, 4, acceleration_index(1, 1)},   {8, 2, acceleration_index(1, -1)},
      {5, 4, -1},                         {9, 3, -1},
      {7, 5, -1},                         {-2147483647, 3, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(acceleration_to_cell(car, c.x, c.y), c.index);
  }
}

// Along the crash example's route the car keeps that it has crashed after
// the step that crashed, which alone has the crash.
TEST(Game, DrivenCarsKeepThatTheyHaveCrashed) {
  Game game;
  ASSERT_EQ(game.open_map(read_file(crash_map())), "");
  const Acceleration route[] = {{1, 0}, {1, 0}, {1, 0}, {1, 1}, {-1, -1}, {0, 1}};
  DrivenCar driven{start_car(game.map())};
  Car car = start_car(game.map());
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    driven = drive(game.map(), driven, acceleration_index(route[i].ax, route[i].ay));
    const bool crash = drive_step(game.map(), car, route[i]);
    EXPECT_EQ(driven.crash, crash);
    EXPECT_EQ(driven.crash, i == 4);
    EXPECT_EQ(driven.crashed, i >= 4);
    EXPECT_EQ(std::vector<int>({driven.car.x, driven.car.y, driven.car.vx, driven.car.vy}),
              std::vector<int>({car.x, car.y, car.vx, car.vy}));
  }
  EXPECT_TRUE(on_goal(game.map(), driven.car));
}

// The cars of a race are told apart on the track: four colours, player 1's
// the picture's route, none another's, a cell's, the crash mark's or the car
// dot's.
TEST(Game, TheCarsOfARaceHaveColoursOfTheirOwn) {
  EXPECT_EQ(kRaceColours[0], kRouteColour);
  const std::uint32_t others[] = {kWallColour, kFreeColour, kStartColour, kGoalColour, kGridColour,
                                  kCrashColour, kCarColour, kGoodEndColour, kBadEndColour};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    for (int j = 0; j < i; ++j) EXPECT_NE(kRaceColours[i], kRaceColours[j]);
    for (std::uint32_t other : others) EXPECT_NE(kRaceColours[i], other);
  }
}

}  // namespace
}  // namespace racetrack::testing

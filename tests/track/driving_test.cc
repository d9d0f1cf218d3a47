// The driving rule of one step, and judging whole routes by the goal rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "checker/route_checker.h"
#include "tests/support/track_maps.h"
#include "track/route.h"
#include "track/track_map.h"

namespace racetrack {

// Used by the test framework to print a car when a comparison fails. It stands in the car's own
// namespace because the framework's templates find it there by argument-dependent lookup, not from
// the test namespace below.
std::ostream& operator<<(std::ostream& os, const Car& car) {
  return os << "at (" << car.x << ", " << car.y << ") moving (" << car.vx << ", " << car.vy << ")";
}
// EXPECT_EQ on two cars needs this operator. It compares velocity as well as position, so a crash
// that leaves the car in place but keeps its speed still fails a test.
bool operator==(const Car& a, const Car& b) {
  return a.x == b.x && a.y == b.y && a.vx == b.vx && a.vy == b.vy;
}

namespace testing {
namespace {

// Loads the rows as a map and fills every cell off the map with a goal cell,
// so that reading the grid off the map would change the outcome.
std::unique_ptr<TrackMap> map_of(const std::vector<std::string>& rows) {
  // The rows go through the real loader, so they must form a valid map with exactly one start
  // cell.
  std::unique_ptr<TrackMap> map = loaded_map(lines(rows));
  for (int x = 0; x < kMaxMapSide; ++x) {
    for (int y = 0; y < kMaxMapSide; ++y) {
      // Cells lie column by column with a fixed stride, whatever the map's height. For the one-row
      // map "sc", the position (0, 1) below the start is index 1 and becomes a goal, so a step
      // downwards that skipped the edge test would seem to win.
      if (!map->on_map(x, y)) map->cells[x * kMaxMapSide + y] = kGoalCell;
    }
  }
  return map;
}

// ---------------------------------------------------------------------------
// One step.

const std::vector<std::string> kYard = {
    "s.x.c",
    "..:..",
    "x...c",
};
// The wall is right beside the start: from rest, an acceleration of 1 lands on it, while a
// velocity of 2 carries the car past it to x = 2.
const std::vector<std::string> kWallRow = {"sx.c"};

// One step with the expected outcome. In a crash case the expected position equals the one before
// the step, and the expected velocity is zero.
struct StepCase {
  // Becomes part of the test's name, so it must be unique within its suite and made of letters,
  // digits or underscores.
  const char* name;
  // Points at one of the constant maps above, which outlive the test run; the case does not own
  // it.
  const std::vector<std::string>* rows;
  Car before;
  Acceleration step;
  Car after;
  bool crashed;
};

// Without this the framework would dump the raw bytes of the struct in its messages.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class DrivesStep : public ::testing::TestWithParam<StepCase> {};

// The acceleration is added to the velocity first, then the new velocity to the position. In
// LandsOnWallMoving the velocity (-2, 0) plus (-1, 1) gives (-3, 1), which takes the car from (3,
// 1) to the wall at (0, 2); it therefore stays at (3, 1) with velocity (0, 0).
TEST_P(DrivesStep, CarAfterStep) {
  const StepCase& c = GetParam();
  auto map = map_of(*c.rows);
  // A copy, because drive_step changes the car it is given and the parameter is constant.
  Car car = c.before;
  // The return value tells whether the step crashed. This call must come before the comparison
  // below, which looks at the car it has moved.
  EXPECT_EQ(drive_step(*map, car, c.step), c.crashed);
  EXPECT_EQ(car, c.after);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, DrivesStep,
    ::testing::Values(
        StepCase{"StartsMoving", &kYard, {0, 0, 0, 0}, {1, 1}, {1, 1, 1, 1}, false},
        StepCase{"KeepsVelocity", &kYard, {0, 1, 1, 0}, {0, 0}, {1, 1, 1, 0}, false},
        StepCase{"Brakes", &kYard, {1, 1, 1, 0}, {-1, 0}, {1, 1, 0, 0}, false},
        StepCase{"MovesLeftAndUp", &kYard, {4, 2, -1, 0}, {-1, -1}, {2, 1, -2, -1}, false},
        StepCase{"LandsOnColonCell", &kYard, {1, 1, 0, 0}, {1, 0}, {2, 1, 1, 0}, false},
        StepCase{"LandsOnStartCell", &kYard, {1, 0, 0, 0}, {-1, 0}, {0, 0, -1, 0}, false},
        StepCase{"LandsOnGoalCell", &kYard, {3, 1, 0, 0}, {1, -1}, {4, 0, 1, -1}, false},
        StepCase{"LandsOnLastColumnAndRow", &kYard, {3, 1, 1, 0}, {0, 1}, {4, 2, 1, 1}, false},
        StepCase{"JumpsOverWall", &kWallRow, {0, 0, 1, 0}, {1, 0}, {2, 0, 2, 0}, false},
        StepCase{"PassesWallCornerDiagonally", &kYard, {1, 1, 1, -1}, {1, 0}, {3, 0, 2, -1}, false},
        StepCase{"LandsOnWall", &kWallRow, {0, 0, 0, 0}, {1, 0}, {0, 0, 0, 0}, true},
        StepCase{"LandsOnWallMoving", &kYard, {3, 1, -2, 0}, {-1, 1}, {3, 1, 0, 0}, true},
        StepCase{"LeavesLeftEdge", &kYard, {0, 0, 0, 0}, {-1, 0}, {0, 0, 0, 0}, true},
        StepCase{"LeavesTopEdge", &kYard, {1, 0, 0, 0}, {0, -1}, {1, 0, 0, 0}, true},
        StepCase{"LeavesRightEdge", &kYard, {3, 1, 1, 0}, {1, 0}, {3, 1, 0, 0}, true},
        StepCase{"LeavesBottomEdge", &kYard, {1, 2, 0, 0}, {0, 1}, {1, 2, 0, 0}, true},
        StepCase{"LeavesLeftEdgeFast", &kYard, {1, 1, -1, 0}, {-1, 0}, {1, 1, 0, 0}, true},
        StepCase{"LeavesCorner", &kYard, {4, 2, 0, 0}, {1, 1}, {4, 2, 0, 0}, true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---------------------------------------------------------------------------
// Whole routes.

struct RouteCase {
  const char* name;
  // Held by value, unlike in StepCase, since nearly every route has a small map of its own.
  std::vector<std::string> rows;
  std::vector<Acceleration> steps;
  // Empty for a route that reaches the goal, otherwise the message of the failure.
  Failure result;
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class ChecksRoute : public ::testing::TestWithParam<RouteCase> {};

// The car's cell after the last step decides, and a crash does not end the route. In
// CrashesThenReachesGoal on "s.c", the first step leaves the map, so the car stays at x = 0 at
// rest; the next two take it to 1 and 2, the goal. In JumpsOverGoal on "s.c..", velocities 1 and 2
// take it to 1 and 3, so the goal at 2 does not count.
TEST_P(ChecksRoute, Verdict) {
  auto map = map_of(GetParam().rows);
  Route route;
  for (const Acceleration& a : GetParam().steps) route.push_back(a);
  EXPECT_EQ(check_route(*map, route), GetParam().result);
}

constexpr Failure kGood = std::nullopt;
constexpr Failure kNotInGoal = msg::kNotInGoal;
constexpr Failure kRange = msg::kBadAcceleration;
// The extreme values show that the range test sees the full 32 bits: cut down to a signed byte,
// this one would become -1 and the minimum 0, both of which are allowed.
constexpr std::int32_t kMax = INT32_MAX;
constexpr std::int32_t kMin = INT32_MIN;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Goal, ChecksRoute,
    ::testing::Values(
        RouteCase{"EmptyRouteStaysOnStart", {"sc"}, {}, kNotInGoal},
        RouteCase{"EndsOnGoal", {"s..c"}, {{1, 0}, {0, 0}, {0, 0}}, kGood},
        RouteCase{"EndsOnGoalAfterSevenSteps",
                  {"s......c"},
                  {{1, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
                  kGood},
        RouteCase{"StopsShortOfGoal", {"s..c"}, {{1, 0}, {0, 0}}, kNotInGoal},
        RouteCase{"PassesGoalAndDrivesOn", {"s.c.."}, {{1, 0}, {0, 0}, {0, 0}}, kNotInGoal},
        RouteCase{"JumpsOverGoal", {"s.c.."}, {{1, 0}, {1, 0}}, kNotInGoal},
        RouteCase{"JumpsOverWallOntoGoal", {"s.xc"}, {{1, 0}, {1, 0}}, kGood},
        RouteCase{"ReachesGoalDownwards", {"s", ".", "c"}, {{0, 1}, {0, 0}}, kGood},
        RouteCase{"CrashesThenReachesGoal", {"s.c"}, {{-1, 0}, {1, 0}, {0, 0}}, kGood},
        RouteCase{"CrashesOnEverySideThenReachesGoal",
                  {"sc"},
                  {{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {0, 0}},
                  kGood},
        RouteCase{"LastStepCrashesOnGoal", {"sc"}, {{1, 0}, {0, 0}}, kGood},
        RouteCase{"LastStepCrashesIntoWallOnGoal", {"sc", ".x"}, {{1, 0}, {-1, 1}}, kGood},
        RouteCase{"CrashKeepsCarOffGoal", {"s.", "xc"}, {{0, 1}}, kNotInGoal},
        RouteCase{"LandsOnGoalThenLeavesIt", {"scx", "..."}, {{1, 0}, {-1, 1}}, kNotInGoal},
        RouteCase{"StartMidRowLastStepOverrunsEdgeOnGoal",
                  {"..s.c"},
                  {{1, 0}, {0, 0}, {0, 0}},
                  kGood}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A step outside -1..1 ends the judgement at once: no further step and no goal
// test.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Range, ChecksRoute,
    ::testing::Values(
        RouteCase{"AxTwo", {"s.c"}, {{2, 0}}, kRange},
        RouteCase{"AxMinusTwo", {"s.c"}, {{-2, 0}}, kRange},
        RouteCase{"AyTwo", {"s.c"}, {{0, 2}}, kRange},
        RouteCase{"AyMinusTwo", {"s.c"}, {{0, -2}}, kRange},
        RouteCase{"AxMax", {"s.c"}, {{kMax, 0}}, kRange},
        RouteCase{"AyMin", {"s.c"}, {{0, kMin}}, kRange},
        RouteCase{"BadStepAfterGoalReached", {"sc"}, {{1, 0}, {0, 5}}, kRange},
        RouteCase{"BadStepBeforeGoodSteps", {"s.c"}, {{0, 3}, {1, 0}, {0, 0}}, kRange},
        RouteCase{"BadStepThatWouldLandOnGoal", {"s.c"}, {{2, 0}}, kRange},
        RouteCase{"BadLastStepOfLongRoute",
                  {"s..c"},
                  {{1, 0}, {0, 0}, {0, 0}, {-1, -1}, {0, 0}, {1, -7}},
                  kRange}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(OnGoal, OnlyGoalCellsCount) {
  // Holds free, colon and goal cells in the first row, and a second goal at (3, 1) for the case
  // with a row other than 0.
  auto map = map_of({"s.:c", "xxxc"});
  EXPECT_FALSE(on_goal(*map, Car{0, 0, 0, 0}));
  EXPECT_FALSE(on_goal(*map, Car{1, 0, 0, 0}));
  EXPECT_FALSE(on_goal(*map, Car{2, 0, 0, 0}));
  EXPECT_TRUE(on_goal(*map, Car{3, 0, 0, 0}));
  // The velocity plays no part: a car need not stop on the goal, it only has to stand there.
  EXPECT_TRUE(on_goal(*map, Car{3, 1, 5, -5}));
}

TEST(StartCar, StandsOnStartCell) {
  // The start is in a column and row that differ, so swapped coordinates would show, and its
  // upper-case letter has to count as a start too.
  auto map = map_of({"...", "..S"});
  EXPECT_EQ(start_car(*map), (Car{2, 1, 0, 0}));
}

}  // namespace
}  // namespace testing
}  // namespace racetrack

// The speed bands of the search: a route that needs a velocity beyond the
// band of its layer, before or after the first crash, is not found, and one
// at the band's edge is. Every search runs in a child process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "checker/route_checker.h"
#include "tests/support/search_child.h"
#include "tests/support/search_tables.h"
#include "base/messages.h"

namespace racetrack::testing {
namespace {

struct SpeedCase {
  const char* name;
  Rows rows;
  std::size_t steps;  // 0 when no route may be found
};

Rows long_jump_row(int walls) {
  // A run-up of 121 cells reaches velocity 15 exactly at its last cell; the
  // wall block is then jumped with velocity walls + 1.
  return {"s" + std::string(120, '.') + std::string(static_cast<std::size_t>(walls), 'x') + "c"};
}

// The map turned round left to right and top to bottom, so that the
// velocities of the route change sign.
Rows turned(Rows rows) {
  std::reverse(rows.begin(), rows.end());
  for (auto& row : rows) std::reverse(row.begin(), row.end());
  return rows;
}

Rows shaft_after_crash(int walls) {
  // Column 5 is reached only by a jump with velocity 2 or more along x, so
  // the car has to crash there to go down. Below, 15 free rows and then a
  // wall block jumped with velocity walls + 1 along y, after the crash.
  Rows rows{"s...x."};
  for (int i = 0; i < 15; ++i) rows.push_back("xxxxx.");
  for (int i = 0; i < walls; ++i) rows.push_back("xxxxxx");
  rows.push_back("xxxxxc");
  return rows;
}

class SpeedBands : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SpeedBands, RouteNeedingMoreThanTheBandIsNotFound) {
  const SpeedCase& c = GetParam();
  auto map = map_from_rows(c.rows);
  const SearchOutcome got = search_in_child(*map);
  if (c.steps == 0) {
    EXPECT_FALSE(got.found) << route_text(got.route);
    EXPECT_EQ(got.message, msg::kNoRoute);
  } else {
    ASSERT_TRUE(got.found) << got.message;
    EXPECT_EQ(got.route.size(), c.steps) << route_text(got.route);
    EXPECT_EQ(check_route(*map, got.route), std::nullopt);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SpeedBands,
    ::testing::Values(SpeedCase{"Velocity15BeforeCrash", long_jump_row(14), 16},
                      SpeedCase{"Velocity16BeforeCrash", long_jump_row(15), 0},
                      SpeedCase{"Velocity5AfterCrash", shaft_after_crash(4), 10},
                      SpeedCase{"Velocity6AfterCrash", shaft_after_crash(5), 0},
                      SpeedCase{"VelocityMinus15BeforeCrash", turned(long_jump_row(14)), 16},
                      SpeedCase{"VelocityMinus16BeforeCrash", turned(long_jump_row(15)), 0},
                      SpeedCase{"VelocityMinus5AfterCrash", turned(shaft_after_crash(4)), 10},
                      SpeedCase{"VelocityMinus6AfterCrash", turned(shaft_after_crash(5)), 0}),
    [](const ::testing::TestParamInfo<SpeedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace racetrack::testing

// The shipped crash example, end to end: solve writes the six-step route and
// test accepts it.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

TEST(CrashExample, SolveWritesSixStepsAndTestAcceptsThem) {
  TempDir dir;
  std::string map = crash_map();
  std::string route = dir.file("crash.route");
  RunResult solved = run_program(solve_binary(), {map, route});
  EXPECT_EQ(solved.out, "");
  EXPECT_EQ(solved.err, "");
  EXPECT_EQ(solved.status, 0);
  EXPECT_EQ(read_file(route), "1, 0\r\n1, 0\r\n1, 0\r\n1, -1\r\n-1, 1\r\n0, -1\r\n");
  EXPECT_EQ(read_file(route), read_file(crash_route()));

  RunResult checked = run_program(test_binary(), {map, route});
  EXPECT_EQ(checked.out, "Trasa je v poradku, ma 6 kroku.\r\n");
  EXPECT_EQ(checked.err, "");
  EXPECT_EQ(checked.status, 0);
}

}  // namespace
}  // namespace racetrack::testing

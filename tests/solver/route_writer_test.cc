// write_route on its own: the written form of every step, the empty route and
// the two ways writing can fail.
#include "solver/route_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "base/messages.h"
#include "tests/support/test_support.h"
#include "track/route.h"

namespace racetrack::testing {
namespace {

TEST(WriteRoute, EveryAccelerationHasItsLine) {
  Route route;
  for (int ax = -1; ax <= 1; ++ax) {
    for (int ay = -1; ay <= 1; ++ay) route.push_back(Acceleration{ax, ay});
  }
  TempDir dir;
  const std::string path = dir.file("all.route");
  EXPECT_EQ(write_route(route, path.c_str()), std::nullopt);
  // ax first, then the negated ay; CR LF after each line.
  EXPECT_EQ(read_file(path),
            "-1, 1\r\n-1, 0\r\n-1, -1\r\n0, 1\r\n0, 0\r\n0, -1\r\n1, 1\r\n1, 0\r\n1, -1\r\n");
}

TEST(WriteRoute, EmptyRouteLeavesAnEmptyFile) {
  TempDir dir;
  const std::string fresh = dir.file("fresh.route");
  EXPECT_EQ(write_route(Route{}, fresh.c_str()), std::nullopt);
  ASSERT_TRUE(file_exists(fresh));
  EXPECT_EQ(read_file(fresh), "");

  const std::string old = dir.write("old.route", "1, 0\r\n1, 0\r\n");
  EXPECT_EQ(write_route(Route{}, old.c_str()), std::nullopt);
  EXPECT_EQ(read_file(old), "");
}

TEST(WriteRoute, FileThatCannotBeOpened) {
  TempDir dir;
  Route route;
  route.push_back(Acceleration{1, 0});
  EXPECT_EQ(write_route(route, dir.file("missing/x.route").c_str()), msg::kRouteCreate);
  EXPECT_EQ(write_route(route, dir.path().c_str()), msg::kRouteCreate);
}

TEST(WriteRoute, FileThatCannotBeWritten) {
  if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  Route route;
  route.push_back(Acceleration{1, 0});
  EXPECT_EQ(write_route(route, "/dev/full"), msg::kRouteWrite);
  // Also when the lines fill more than one buffer before the close.
  for (int i = 0; i < 100000; ++i) route.push_back(Acceleration{-1, 1});
  EXPECT_EQ(write_route(route, "/dev/full"), msg::kRouteWrite);
}

}  // namespace
}  // namespace racetrack::testing

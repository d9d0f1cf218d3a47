// The draw program under an address-space limit (POSIX rlimits, so not among
// the end-to-end suites that also run the Windows build under wine): running
// out of memory prints the message and leaves the picture alone.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

constexpr char kOldPicture[] = "an older picture";

TEST(DrawMemory, RunningOutOfMemoryPrintsTheMessageAndWritesNoPicture) {
  if (!address_space_limits_work()) GTEST_SKIP() << "address-space limits do not work under ASan";
  TempDir dir;
  std::string route_text;
  for (int i = 0; i < 1'000'000; ++i) route_text += "0,0 ";
  std::string map = dir.write("tiny.map", "sc\n");
  std::string route = dir.write("long.route", route_text);
  std::string picture = dir.write("long.svg", kOldPicture);
  RunOptions options;
  options.address_space_limit = 32ull << 20;
  expect_printed(run_program(draw_binary(), {map, route, picture}, options), "Nedostatek pameti!");
  EXPECT_EQ(read_file(picture), kOldPicture);
}

}  // namespace
}  // namespace racetrack::testing

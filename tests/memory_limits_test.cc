// The programs under an address-space limit (a POSIX rlimit, so not among the
// end-to-end suites that also run the Windows build under wine): draw running
// out of memory prints the message and leaves the picture alone; test checks
// a route of any length in constant memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/test_support.h"
#include "tests/support/track_maps.h"

namespace racetrack::testing {
namespace {

constexpr char kOldPicture[] = "an older picture";

TEST(DrawMemory, RunningOutOfMemoryPrintsTheMessageAndWritesNoPicture) {
  if (!address_space_limits_work()) GTEST_SKIP() << "address-space limits do not work under ASan";
  TempDir dir;
  // The picture of this route is tiny; holding its four million steps is not.
  std::string route_text;
  for (int i = 0; i < 4'000'000; ++i) route_text += "0,0 ";
  std::string map = dir.write("tiny.map", "sc\n");
  std::string route = dir.write("long.route", route_text);
  std::string picture = dir.write("long.svg", kOldPicture);
  RunOptions options;
  options.address_space_limit = 32ull << 20;
  expect_printed(run_program(draw_binary(), {map, route, picture}, options), "Nedostatek pameti!");
  EXPECT_EQ(read_file(picture), kOldPicture);
}

// A route of a hundred million steps (650 MB) is checked in 32 MiB of address
// space, far less than its steps would take to hold. It rocks between the
// start and the goal and ends on the goal.
TEST(TestProgramOnALongRoute, HundredMillionStepsIn32MiB) {
  constexpr long long kSteps = 100'000'000;
  const std::string kFour = "1, 0\r\n-1, 0\r\n-1, 0\r\n1, 0\r\n";
  // Onto the goal, then three crashes into the edge beyond it.
  const std::string kLast = "1, 0\r\n0, 0\r\n0, 0\r\n0, 0\r\n";
  TempDir dir;
  std::string map = dir.write("track.map", "sc\n");
  std::string route = dir.file("long.route");
  {
    std::FILE* out = std::fopen(route.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const long long kPerBlock = 1 << 16;  // steps in one block of kFour
    const std::string block = repeat(kFour, kPerBlock / 4);
    bool ok = true;
    for (long long written = 0; written < kSteps - 4; written += kPerBlock) {
      std::size_t n = static_cast<std::size_t>(std::min(kPerBlock, kSteps - 4 - written)) / 4;
      ok = ok && std::fwrite(block.data(), kFour.size(), n, out) == n;
    }
    ok = ok && std::fwrite(kLast.data(), 1, kLast.size(), out) == kLast.size();
    ASSERT_EQ(std::fclose(out), 0);
    ASSERT_TRUE(ok) << "writing " << route << " failed (650 MB are needed)";
  }
  ASSERT_EQ(std::filesystem::file_size(route), (kSteps - 4) / 4 * kFour.size() + kLast.size());
  RunOptions options;
  options.address_space_limit = address_space_limits_work() ? 32ull << 20 : 0;
  options.timeout_seconds = 300;
  expect_printed(run_program(test_binary(), {map, route}, options), "Trasa je v poradku, ma 100000000 kroku.");
}

}  // namespace
}  // namespace racetrack::testing

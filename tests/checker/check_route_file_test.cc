// Checking a route file while it is read: the verdict line of check_route_file
// wherever the chunks of the file end, the same line from the bytes in memory,
// and the same line as reading the whole route first and judging it.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "checker/route_checker.h"
#include "checker/route_reader.h"
#include "tests/support/program_lines.h"
#include "tests/support/test_support.h"
#include "tests/support/track_maps.h"
#include "track/route.h"

namespace racetrack::testing {
namespace {

using line::good;
using line::kNotInGoal;
using line::kRouteOpen;
const std::string& kRange = line::kBadAcceleration;

// Start and goal side by side.
const std::string kPair = "sc\n";
// On kPair: four steps that go onto the goal and back to the start, standing,
// `times` times.
std::string rocking(std::size_t times) {
  return repeat("1, 0\r\n-1, 0\r\n-1, 0\r\n1, 0\r\n", times);
}
// On kPair: a route of exactly `steps` steps (at least 1) that ends on the
// goal; its last steps crash into the edge beyond the goal.
std::string to_goal(std::size_t steps) {
  return rocking((steps - 1) / 4) + "1, 0\r\n" + repeat("0, 0\r\n", (steps - 1) % 4);
}

struct FileCase {
  const char* name;
  std::string map;
  std::string route;
  std::string line;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

// The chunk sizes that put the end of a chunk at every place of a file of
// this size, and the size the programs use.
std::vector<std::size_t> chunk_sizes_for(std::size_t file_size) {
  std::vector<std::size_t> sizes = {kRouteChunkSize};
  for (std::size_t size = 1; size <= file_size + 1; ++size) sizes.push_back(size);
  return sizes;
}

class ChecksRouteFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(ChecksRouteFile, SameLineWhereverTheChunksEnd) {
  const FileCase& c = GetParam();
  LoadedMap loaded = load_map_bytes(c.map);
  ASSERT_EQ(loaded.result, std::nullopt);
  TempDir dir;
  std::string path = dir.write("track.route", c.route);
  for (std::size_t chunk_size : chunk_sizes_for(c.route.size())) {
    EXPECT_EQ(check_route_file(*loaded.map, path.c_str(), chunk_size), c.line)
        << "chunks of " << chunk_size;
    EXPECT_EQ(check_route_bytes(*loaded.map, c.route, chunk_size), c.line)
        << "from memory in chunks of " << chunk_size;
  }
}

// The checker takes steps from the scanner in batches of 64, so routes of 63
// to 129 steps and faults at those steps cross a batch's end.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Verdicts, ChecksRouteFile,
    ::testing::Values(
        FileCase{"OneStep", kPair, "1, 0\r\n", good(1)},
        FileCase{"Empty", kPair, "", kNotInGoal},
        FileCase{"CrashExample", lines({"s..........x", "xxxxxxxxxx.x", "xxxxxxxxxxcx"}),
                 "1, 0\r\n1, 0\r\n1, 0\r\n1, -1\r\n-1, 1\r\n0, -1\r\n", good(6)},
        FileCase{"DrivesOnPastGoal", "sc.\n", "1, 0\r\n0, 0\r\n", kNotInGoal},
        FileCase{"OutOfRangeAfterGoalReached", kPair, "1, 0\r\n0, 0\r\n0, 2\r\n", kRange},
        FileCase{"OutOfRangeAfterRouteEnded", kPair, "1, 0\r\n-2, 0\r\n0, 2\r\n", good(1)},
        FileCase{"MinusTwoWithOutOfRangeSecond", kPair, "1, 0\r\n-2, 7\r\n", good(1)},
        FileCase{"CtrlZBeforeOutOfRange", kPair, "1, 0\r\n" + kCtrlZ + "0, 2\r\n", good(1)},
        FileCase{"NulByteEndsTheRoute", kPair, std::string("1, 0\r\n\0" "0, 2\r\n", 13), good(1)},
        FileCase{"MissingSecondNumbersAcrossLines", "s\n.\n.\nc\n", "0,\r\n-1\r\n0\r\n", good(2)},
        FileCase{"HugeNumberAfterGoal", kPair, "1, 0\r\n0, " + std::string(300, '0') + "1\r\n"
                 "0, 1" + std::string(300, '0') + "\r\n", kRange},
        FileCase{"SixtyThreeSteps", kPair, to_goal(63), good(63)},
        FileCase{"SixtyFourSteps", kPair, to_goal(64), good(64)},
        FileCase{"SixtyFiveSteps", kPair, to_goal(65), good(65)},
        FileCase{"OneHundredTwentyEightSteps", kPair, to_goal(128), good(128)},
        FileCase{"OneHundredTwentyNineStepsEndOffGoal", kPair, rocking(32) + "0, 0\r\n",
                 kNotInGoal},
        FileCase{"OutOfRangeAtStepSixtyFour", kPair, repeat("0, 0\r\n", 63) + "0, 9\r\n", kRange},
        FileCase{"OutOfRangeAtStepSixtyFive", kPair, to_goal(64) + "9, 0\r\n", kRange},
        FileCase{"MinusTwoAtStepSixtyFive", kPair, to_goal(64) + "-2, 9\r\n", good(64)}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(CheckRouteFile, FileThatCannotBeReadIsTheOpenFailure) {
  LoadedMap loaded = load_map_bytes(kPair);
  TempDir dir;
  std::filesystem::create_directory(dir.file("directory.route"));
  for (std::size_t chunk_size : {std::size_t{1}, kRouteChunkSize}) {
    EXPECT_EQ(check_route_file(*loaded.map, dir.file("missing.route").c_str(), chunk_size),
              kRouteOpen);
    EXPECT_EQ(check_route_file(*loaded.map, dir.file("directory.route").c_str(), chunk_size),
              kRouteOpen);
  }
}

// Random route files: mostly steps of -1, 0 and 1 in the forms the scanner
// accepts (signs, leading zeros, line breaks after the comma, a missing second
// number), now and then something that ends the route or makes it bad.
std::string random_route_file(std::mt19937& random) {
  auto pick = [&](const std::vector<std::string>& options) {
    return options[random() % options.size()];
  };
  auto number = [&] {
    return pick({"", "", "", "+", "-"}) + pick({"", "", "", "0", "00"}) + pick({"0", "1", "1"});
  };
  std::string file;
  std::size_t steps = random() % 200;
  for (std::size_t i = 0; i < steps; ++i) {
    if (random() % 150 == 0)
      file += pick({"x", "-2, 5", kCtrlZ, "2, 0", "+", ",", "0, 3", " ,", std::string(1, '\0')});
    file += number();
    file += pick({",", ",", ",", ",", ",", ",", ",", ",", ",", ""});
    file += pick({" ", " ", "", "\r\n", "\t"});
    file += number();
    file += pick({"\r\n", "\r\n", "\r\n", "\n", " ", "\r", "\n\r"});
  }
  return file;
}

// Driving while reading gives the line that reading the whole route and then
// judging it gives, for chunks of many sizes.
TEST(CheckRouteFile, AgreesWithReadingTheWholeRouteFirst) {
  LoadedMap loaded = load_map_bytes(lines({"s..x.", ".x..c", "...cx"}));
  ASSERT_EQ(loaded.result, std::nullopt);
  std::mt19937 random(13);
  TempDir dir;
  std::string path = dir.file("track.route");
  for (int file = 0; file < 400; ++file) {
    std::string bytes = random_route_file(random);
    write_file(path, bytes);
    Route route;
    Failure read = read_route(route, path.c_str());
    std::string want = read ? std::string(*read) : verdict_line(*loaded.map, route);
    for (std::size_t chunk_size : {1, 2, 3, 5, 8, 64, 4096}) {
      EXPECT_EQ(check_route_file(*loaded.map, path.c_str(), chunk_size), want)
          << "chunks of " << chunk_size << " of the file \"" << bytes << "\"";
      EXPECT_EQ(check_route_bytes(*loaded.map, bytes, chunk_size), want)
          << "chunks of " << chunk_size << " of the bytes \"" << bytes << "\"";
    }
  }
}

}  // namespace
}  // namespace racetrack::testing

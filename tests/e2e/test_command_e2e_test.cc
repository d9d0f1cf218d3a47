// The built test program, end to end: every line it can print, byte for byte,
// with nothing on standard error and exit status 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/program_lines.h"
#include "tests/support/test_support.h"
#include "tests/support/track_maps.h"

namespace racetrack::testing {
namespace {

// What stands at a file name given to the program.
struct FileArg {
  // Only kBytes uses the bytes field; place ignores it for the other two kinds.
  enum Kind { kBytes, kMissing, kDirectory };
  Kind kind;
  std::string bytes;
};

FileArg file(std::string bytes) { return {FileArg::kBytes, std::move(bytes)}; }
const FileArg kNoFile{FileArg::kMissing, ""};
const FileArg kDirectory{FileArg::kDirectory, ""};

// Creates what the argument describes under the name and returns its path.
std::string place(const TempDir& dir, const std::string& name, const FileArg& arg) {
  // For kMissing nothing is created, but the path is still returned, so the program gets a
  // plausible name in an existing directory.
  std::string path = dir.file(name);
  if (arg.kind == FileArg::kBytes) write_file(path, arg.bytes);
  if (arg.kind == FileArg::kDirectory) std::filesystem::create_directory(path);
  return path;
}

// The last two fields have defaults, so a case that gives both files and no more arguments can
// stop after the line.
struct RunCase {
  const char* name;
  // The size cases sit at 256: TooWide has 2 + 254 columns and TooTall 1 + 255 rows, and both are
  // refused.
  FileArg map;
  // Reading may stop before the end of the bytes: at a word, at a first number of -2 or at Ctrl-Z,
  // and the steps before that still count. A missing second number keeps its last value: in
  // SecondNumberKeptFromStepBefore, "0, -1" moves the car down 1 row, then "0" speeds it up to 2
  // rows, from row 1 to the goal in row 3.
  FileArg route;
  std::string line;                     // standard output without its CR LF
  std::vector<std::string> extra = {};  // arguments after the route file
  // 0 passes neither file, 1 only the map, 2 both. The files are created in any case.
  int file_args = 2;                    // how many of map and route are given
};

// googletest finds this function by its argument type and shows the case name in place of a dump
// of the bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// The position after the last step decides. On "sc." the route "1, 0", "0, 0" reaches the goal and
// drives on to column 2, so it fails; on "sc" the same route would leave the map, the car crashes
// on the goal and the route is good with 2 steps. Crashed steps count as well: 999 of them and one
// good step give 1000.
class TestProgram : public ::testing::TestWithParam<RunCase> {};

// Cases with two faults fix the order of the checks: a bad map is reported even when the route
// file is missing too, and an empty map gives the missing-start line although the route is a
// directory.
TEST_P(TestProgram, PrintsOneLine) {
  const RunCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> args = {place(dir, "track.map", c.map),
                                   place(dir, "track.route", c.route)};
  // Cuts from the end, so the route goes first. This has to come before the extra arguments are
  // added, or they would be cut instead.
  args.resize(static_cast<std::size_t>(c.file_args));
  args.insert(args.end(), c.extra.begin(), c.extra.end());
  RunResult run = run_program(test_binary(), args);
  EXPECT_EQ(run.out, c.line + "\r\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

// The crash example: the only way down runs through column 10, and the fifth
// step stops the car there by a crash.
const std::vector<std::string> kCrashRows = {"s..........x", "xxxxxxxxxx.x", "xxxxxxxxxxcx"};
// With kCrashRoute the car goes through columns 1, 3 and 6 of the top row, then by 4 right and 1
// down to column 10 of the middle row. The fifth step would take it 3 further right, off the map,
// so it stays there with no speed, and "0, -1" then drops it onto the goal.
const std::string kCrashMap = lines(kCrashRows);
// The same rows with CR LF endings, paired below with a route that has bare LF endings, so the two
// files need not agree.
const std::string kCrashMapCrLf = lines(kCrashRows, "\r\n");
// Start and goal side by side: one step to the right reaches the goal.
const std::string kPair = "sc\n";

using line::good;
using line::kMapOpen;
using line::kNotInGoal;
using line::kRouteOpen;
const std::string& kUsage = line::kTestUsage;
// Expected even when the goal was reached before the bad step, and for 4294967297, which would
// pass as 1 if it were cut to 32 bits.
const std::string& kRange = line::kBadAcceleration;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Usage, TestProgram,
    ::testing::Values(
        RunCase{"NoArguments", file(kPair), file("1, 0"), kUsage, {}, 0},
        RunCase{"OnlyMapFile", file(kPair), file("1, 0"), kUsage, {}, 1},
        RunCase{"OnlyMissingMapFile", kNoFile, kNoFile, kUsage, {}, 1},
        RunCase{"ThirdArgumentIgnored", file(kPair), file("1, 0"), good(1), {"no-such-file"}},
        RunCase{"FurtherArgumentsIgnored", file(kPair), file("1, 0"), good(1),
                {"", "-x", "/"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Map, TestProgram,
    ::testing::Values(
        RunCase{"Missing", kNoFile, file(kCrashRoute), kMapOpen},
        RunCase{"NeitherFileExists", kNoFile, kNoFile, kMapOpen},
        RunCase{"Directory", kDirectory, file(kCrashRoute), kMapOpen},
        RunCase{"UnknownChar", file("s?\n"), kNoFile, "Neznamy znak v mape!"},
        RunCase{"TwoStarts", file("s.\n.S\n"), kNoFile, "Vic nez jeden start!"},
        RunCase{"TwoStartsWithGoodRoute", file("sS\n"), file("1, 0"), "Vic nez jeden start!"},
        RunCase{"TooWide", file("sc" + std::string(254, '.') + "\n"), kNoFile,
                "Mapa je moc velka!"},
        RunCase{"TooTall", file(kPair + repeat("..\n", 255)), kNoFile, "Mapa je moc velka!"},
        RunCase{"NotRectangular", file("s.\n...\n"), kNoFile, "Mapa neni obdelnikova!"},
        RunCase{"NoStart", file("..\n.c\n"), kNoFile, "Chybi start!"},
        RunCase{"Empty", file(""), kDirectory, "Chybi start!"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Route, TestProgram,
    ::testing::Values(
        RunCase{"Missing", file(kCrashMap), kNoFile, kRouteOpen},
        RunCase{"Directory", file(kCrashMap), kDirectory, kRouteOpen},
        RunCase{"FirstNumberOutOfRange", file(kPair), file("1, 0\r\n2, 0\r\n"), kRange},
        RunCase{"SecondNumberOutOfRange", file(kPair), file("1, 5\r\n"), kRange},
        RunCase{"OutOfRangeAfterGoalReached", file(kPair), file("1, 0\r\n0, -2\r\n"), kRange},
        RunCase{"NumberBeyond32Bits", file(kPair), file("4294967297, 0\r\n"), kRange},
        RunCase{"EmptyRoute", file(kPair), file(""), kNotInGoal},
        RunCase{"NoReadableStep", file(kPair), file("go\r\n1, 0\r\n"), kNotInGoal},
        RunCase{"StopsShortOfGoal", file(kCrashMap),
                file(kCrashRoute.substr(0, kCrashRoute.rfind("0, -1"))), kNotInGoal},
        RunCase{"DrivesOnPastGoal", file("sc.\n"), file("1, 0\r\n0, 0\r\n"), kNotInGoal}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Good, TestProgram,
    ::testing::Values(
        RunCase{"CrashExample", file(kCrashMap), file(kCrashRoute), good(6)},
        RunCase{"CrLfMapLfRoute", file(kCrashMapCrLf),
                file("1, 0\n1, 0\n1, 0\n1, -1\n-1, 1\n0, -1\n"), good(6)},
        RunCase{"StepsOnOneLine", file(kCrashMap), file("1,0 1,0 1,0 1,-1 -1,1 0,-1"), good(6)},
        RunCase{"SevenStepsLastReachesGoal", file("s......c\n"),
                file("1, 0\r\n" + repeat("0, 0\r\n", 6)), good(7)},
        RunCase{"CrashedStepsCount", file(kPair), file(repeat("-1, 0\r\n", 999) + "1, 0\r\n"),
                good(1000)},
        RunCase{"LastStepCrashesOnGoal", file(kPair), file("1, 0\r\n0, 0\r\n"), good(2)},
        RunCase{"RouteEndsAtWord", file(kPair), file("1, 0\r\nend\r\n2, 0\r\n"), good(1)},
        RunCase{"RouteEndsAtMinusTwo", file(kPair), file("1, 0\r\n-2, 7\r\n1, 0\r\n"), good(1)},
        RunCase{"RouteEndsAtCtrlZ", file(kPair), file("1, 0\r\n" + kCtrlZ + "9, 9\r\n"), good(1)},
        RunCase{"MapEndsAtCtrlZ", file(kPair + kCtrlZ + "junk\n"), file("1, 0"), good(1)},
        RunCase{"SecondNumberKeptFromStepBefore", file("s\n.\n.\nc\n"), file("0, -1\r\n0\r\n"),
                good(2)}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Routes written by solve for a map are accepted with as many steps as lines.
TEST(TestProgramOnSolvedMaps, AcceptsTheRoutesSolveWrote) {
  // No expected route is given for these maps, so the test asks only that the two programs agree,
  // not which route solve picks.
  const std::vector<std::string> maps = {
      read_file(examples_dir() + "/room.map"),
      kCrashMap,
      lines({"s.x.....", "..x.xx..", "....x..c"}),
  };
  for (const std::string& map_bytes : maps) {
    SCOPED_TRACE(map_bytes);
    TempDir dir;
    std::string map = dir.write("track.map", map_bytes);
    std::string route = dir.file("track.route");
    // solve prints nothing when it writes a route. Any message ends the test here, before a file
    // that may not exist is read.
    ASSERT_EQ(run_program(solve_binary(), {map, route}).out, "");
    std::string written = read_file(route);
    // solve ends each step with a line break, so the LF count is the number of steps.
    int steps = static_cast<int>(std::count(written.begin(), written.end(), '\n'));
    RunResult run = run_program(test_binary(), {map, route});
    EXPECT_EQ(run.out, good(steps) + "\r\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}

}  // namespace
}  // namespace racetrack::testing

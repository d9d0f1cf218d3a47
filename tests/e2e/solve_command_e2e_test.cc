// The built solve program, run as a user runs it: the bytes it writes to the
// route file and to the console, its exit status, what it leaves alone when it
// fails, and the built test program accepting every route it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

namespace fs = std::filesystem;

// Counts LF bytes, so text after the last LF does not count as a line. "1, 0\r\n0, 0\r\n" gives 2,
// which is the number of steps the test program has to report for that route.
std::size_t count_lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Every line of the file is one of the nine lines solve can write.
bool only_written_lines(const std::string& text) {
  // The three values -1, 0 and 1 for each of the two numbers, with one space after the comma and
  // no plus sign. Built once, on the first call.
  static const std::set<std::string> lines = {"-1, 1", "-1, 0", "-1, -1", "0, 1", "0, 0",
                                              "0, -1", "1, 1",  "1, 0",   "1, -1"};
  // An empty text skips the loop and passes, so a caller that needs at least one step has to check
  // that separately.
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    // A last line without CR LF fails here. A bare LF fails too, because it stays inside the piece
    // that is looked up in the set.
    if (end == std::string::npos || lines.count(text.substr(at, end - at)) == 0) return false;
    at = end + 2;
  }
  return true;
}

// The expected route serves twice: as the exact bytes of the file, and through count_lines as the
// step count test must print.
struct RouteCase {
  const char* name;
  const char* map;
  const char* route;  // the route file's bytes
};

class WritesRoute : public ::testing::TestWithParam<RouteCase> {};

TEST_P(WritesRoute, RouteFileBytesAreExactAndTestAcceptsThem) {
  const RouteCase& c = GetParam();
  TempDir dir;
  const std::string map = dir.write("track.map", c.map);
  const std::string route = dir.file("track.route");
  expect_silent(run_program(solve_binary(), {map, route}));
  // Ends the test here when there is no route file, since the steps below read it and pass it to
  // the test program.
  ASSERT_TRUE(file_exists(route));
  EXPECT_EQ(read_file(route), c.route);
  expect_printed(run_program(test_binary(), {map, route}),
                 "Trasa je v poradku, ma " + std::to_string(count_lines(c.route)) + " kroku.");
}

// Some maps have several shortest routes, and the exact bytes fix which one solve picks:
// TwoGoalsCrLfMap has goals to the right and below, and expects the one below. In WallJump the car
// moves 1 cell, then 2, and so passes over the wall in column 2. In CrashBeforeGoal it reaches
// columns 1, 3 and 6; the fourth step would land in column 8 one row above the map, so the car
// stays in column 6 with no speed, and the last step takes it to the goal in column 7.
INSTANTIATE_TEST_SUITE_P(
    SmallMaps, WritesRoute,
    ::testing::Values(RouteCase{"OneStep", "sc\n", "1, 0\r\n"},
                      RouteCase{"StartFreeGoal", "s.c\n", "1, 0\r\n0, 0\r\n"},
                      // A negative x-acceleration keeps its minus sign; a y-acceleration of
                      // 0 is written 0.
                      RouteCase{"GoalToTheLeft", "cs", "-1, 0\r\n"},
                      // In the file the second number points up.
                      RouteCase{"GoalAbove", "c\ns\n", "0, 1\r\n"},
                      RouteCase{"GoalBelow", "s\nc\n", "0, -1\r\n"},
                      RouteCase{"TwoGoalsCrLfMap", "sc\r\nc.\r\n", "0, -1\r\n"},
                      RouteCase{"WallJump", "s.xc\n", "1, 0\r\n1, 0\r\n"},
                      RouteCase{"CrashBeforeGoal", "s...xx.c.\n",
                                "1, 0\r\n1, 0\r\n1, 0\r\n-1, 1\r\n1, 0\r\n"},
                      RouteCase{"CrashMap", "s..........x\nxxxxxxxxxx.x\nxxxxxxxxxxcx\n",
                                "1, 0\r\n1, 0\r\n1, 0\r\n1, -1\r\n-1, 1\r\n0, -1\r\n"}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return info.param.name; });

TEST(SolveCommand, CrashExampleGivesItsSixLines) {
  TempDir dir;
  const std::string map = crash_map();
  const std::string route = dir.file("crash.route");
  expect_silent(run_program(solve_binary(), {map, route}));
  EXPECT_EQ(read_file(route), "1, 0\r\n1, 0\r\n1, 0\r\n1, -1\r\n-1, 1\r\n0, -1\r\n");
  expect_printed(run_program(test_binary(), {map, route}), "Trasa je v poradku, ma 6 kroku.");
}

TEST(SolveCommand, ReplacesALongerRouteFileWhole) {
  TempDir dir;
  const std::string map = dir.write("track.map", "s.c\n");
  // The old file has 5001 bytes and the new route only 12, so a file opened without being cut to
  // zero length would still end in sevens.
  const std::string route = dir.write("track.route", std::string(5000, '7') + "\n");
  expect_silent(run_program(solve_binary(), {map, route}));
  EXPECT_EQ(read_file(route), "1, 0\r\n0, 0\r\n");
}

TEST(SolveCommand, FewerThanTwoArgumentsPrintUsageAndTouchNothing) {
  TempDir dir;
  const std::string map = dir.write("track.map", "sc\n");
  expect_printed(run_program(solve_binary(), {}), msg::kSolveUsage);
  expect_printed(run_program(solve_binary(), {map}), msg::kSolveUsage);
  // The map is still the only entry, so neither run created a file under any name in this
  // directory.
  EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"track.map"});
}

TEST(SolveCommand, ArgumentsAfterTheSecondAreIgnored) {
  TempDir dir;
  const std::string map = dir.write("track.map", "s.c\n");
  const std::string route = dir.file("track.route");
  const std::string other = dir.write("other.route", "keep\n");
  // The extra arguments are an existing file, a name that does not exist and a word shaped like an
  // option. The checks below show that the first keeps its bytes and the second is not created.
  expect_silent(run_program(solve_binary(), {map, route, other, dir.file("third.route"), "-x"}));
  EXPECT_EQ(read_file(route), "1, 0\r\n0, 0\r\n");
  EXPECT_EQ(read_file(other), "keep\n");
  EXPECT_EQ(directory_entries(dir.path()),
            (std::vector<std::string>{"other.route", "track.map", "track.route"}));
}

// The map is an owning string because the TooWide case builds its text at run time. The message is
// only a view, so it has to refer to text that outlives the test parameters; a temporary string
// would not do.
struct FailureCase {
  const char* name;
  std::optional<std::string> map;  // none: no map file at all
  std::string_view message;
};

class FailsBeforeWriting : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailsBeforeWriting, PrintsTheMessageAndLeavesTheRouteFileAsItWas) {
  const FailureCase& c = GetParam();
  TempDir dir;
  // Without map bytes the path names a file that is never created, in a directory that does exist.
  const std::string map = c.map ? dir.write("track.map", *c.map) : dir.file("missing.map");
  // The file has contents of its own, so a solve that opened its output before it had a route
  // would be caught by the emptied file.
  const std::string old_route = "1, 0\r\nold route\n";
  const std::string route = dir.write("old.route", old_route);
  expect_printed(run_program(solve_binary(), {map, route}), c.message);
  EXPECT_EQ(read_file(route), old_route);

  // A route file that does not exist is not created.
  const std::string fresh = dir.file("fresh.route");
  expect_printed(run_program(solve_binary(), {map, fresh}), c.message);
  EXPECT_FALSE(file_exists(fresh));
}

// TooWide is 1 + 255 + 1 = 257 columns. In GoalBehindWall the first step from rest covers at most
// one cell, so the wall right beside the start cannot be jumped, unlike "s.xc", where a free cell
// lets the car gain speed 2. BoxedInStart has walls in all eight cells around the start. A map
// with no goal at all gets the no-route message, not one of its own.
INSTANTIATE_TEST_SUITE_P(
    Messages, FailsBeforeWriting,
    ::testing::Values(FailureCase{"MissingMap", std::nullopt, msg::kMapOpen},
                      FailureCase{"UnknownCharacter", "s?c\n", msg::kUnknownChar},
                      FailureCase{"TwoStarts", "scs\n", msg::kTwoStarts},
                      FailureCase{"TooWide", "s" + std::string(255, '.') + "c\n", msg::kMapTooBig},
                      FailureCase{"NotRectangular", "s.c\n....\n", msg::kNotRectangular},
                      FailureCase{"NoStart", "..c\n", msg::kNoStart},
                      FailureCase{"GoalBehindWall", "sxc\n", msg::kNoRoute},
                      FailureCase{"NoGoal", "s..\n...\n", msg::kNoRoute},
                      FailureCase{"BoxedInStart", "xxxxc\nxsx..\nxxxxx\n", msg::kNoRoute}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(SolveCommand, RouteFileThatCannotBeOpened) {
  TempDir dir;
  const std::string map = dir.write("track.map", "sc\n");
  expect_printed(run_program(solve_binary(), {map, dir.file("no/such/dir/track.route")}),
                 msg::kRouteCreate);
  // A directory in place of the route file.
  fs::create_directory(dir.file("taken"));
  expect_printed(run_program(solve_binary(), {map, dir.file("taken")}), msg::kRouteCreate);
  // The missing parent directories were not created on the way, and the directory named as the
  // route is still there.
  EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"taken", "track.map"}));
}

TEST(SolveCommand, RouteFileThatCannotBeWritten) {
  // On Linux this device opens normally and then fails every write with "no space left", which
  // separates the write error from the create error. Systems without it skip the test.
  if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TempDir dir;
  const std::string map = dir.write("track.map", "s..........x\nxxxxxxxxxx.x\nxxxxxxxxxxcx\n");
  expect_printed(run_program(solve_binary(), {map, "/dev/full"}), msg::kRouteWrite);
}

// A route written over its own map would lose the map: the open-for-writing
// line instead, and the map byte for byte as it was.
TEST(SolveCommand, RouteFileThatIsTheMapItselfLeavesTheMapAlone) {
  TempDir dir;
  const std::string text = "s..........x\nxxxxxxxxxx.x\nxxxxxxxxxxcx\n";
  const std::string map = dir.write("track.map", text);
  // The second name reaches the same file by another spelling, so comparing the two arguments as
  // text would not notice that they match. The map is checked after each run, since both rounds
  // use it.
  for (const std::string& route : {map, dir.path() + "/./track.map"}) {
    SCOPED_TRACE(route);
    expect_printed(run_program(solve_binary(), {map, route}), msg::kRouteCreate);
    EXPECT_EQ(read_file(map), text);
    EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"track.map"}));
  }
}

// solve, then test, on a map file: a route file that test accepts with as
// many steps as it has lines, or the no-route message and no route file.
void solve_and_check(const std::string& map, TempDir& dir) {
  SCOPED_TRACE(map);
  // Callers pass one TempDir for many maps. The map's stem keeps the routes apart, so the check
  // that no route file exists cannot meet one left by an earlier map.
  const std::string route = dir.file(fs::path(map).stem().string() + ".route");
  const RunResult solved = run_program(solve_binary(), {map, route});
  EXPECT_EQ(solved.err, "");
  EXPECT_EQ(solved.status, 0);
  // Any output means that solve found no route, and then it must be exactly that message. Both
  // outcomes exit with status 0.
  if (!solved.out.empty()) {
    EXPECT_EQ(solved.out, std::string(msg::kNoRoute) + "\r\n");
    EXPECT_FALSE(file_exists(route));
    return;
  }
  // A failed ASSERT leaves only this function, so the caller's loop still goes on to the next map.
  ASSERT_TRUE(file_exists(route));
  const std::string written = read_file(route);
  EXPECT_TRUE(only_written_lines(written)) << written;
  // Needed beside the check above, which an empty file would pass.
  EXPECT_GT(count_lines(written), 0u);
  expect_printed(run_program(test_binary(), {map, route}),
                 "Trasa je v poradku, ma " + std::to_string(count_lines(written)) + " kroku.");
}

std::vector<std::string> maps_in(const std::string& dir) {
  std::vector<std::string> maps;
  // Looks at this directory only, not below it. The iteration order is unspecified, so the sort
  // gives the maps the same order in every run.
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".map") maps.push_back(e.path().string());
  }
  std::sort(maps.begin(), maps.end());
  return maps;
}

TEST(SolveThenTest, EveryExampleMap) {
  TempDir dir;
  const std::vector<std::string> maps = maps_in(examples_dir());
  // Without this, a directory with no maps would pass with nothing checked.
  ASSERT_FALSE(maps.empty());
  for (const std::string& map : maps) solve_and_check(map, dir);
}

// The real tracks: the directory named by RACETRACK_TRACKS_DIR, or else the
// tracks shipped with the tests.
std::string real_tracks_dir() {
  // A directory named by the variable is returned unchecked: a wrong path makes the directory
  // iterator throw and the test fail, while a missing shipped directory gives an empty name and a
  // skip. A variable set to nothing also skips.
  if (const char* env = std::getenv("RACETRACK_TRACKS_DIR")) return env;
  const std::string shipped = tracks_dir();
  return fs::is_directory(shipped) ? shipped : "";
}

TEST(SolveThenTest, EveryRealTrack) {
  const std::string dir_name = real_tracks_dir();
  if (dir_name.empty()) GTEST_SKIP() << "no directory of tracks";
  const std::vector<std::string> maps = maps_in(dir_name);
  ASSERT_FALSE(maps.empty()) << dir_name;
  TempDir dir;
  for (const std::string& map : maps) solve_and_check(map, dir);
}

}  // namespace
}  // namespace racetrack::testing

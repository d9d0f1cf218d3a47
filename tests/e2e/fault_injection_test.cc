// The built programs when the machine works against them: a full device, a
// directory or a missing file where a file was expected, an empty file name,
// endless devices, too little memory. Each run must end with one of the
// programs' lines on standard output, nothing on standard error and exit
// status 0, and solve must not touch a route file it did not write.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "solver/route_writer.h"
#include "tests/support/program_lines.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

constexpr unsigned long long kMiB = 1024 * 1024;

using line::kBadAcceleration;
using line::kMapOpen;
using line::kMapTooBig;
using line::kNoRoute;
using line::kNoStart;
using line::kNotInGoal;
using line::kNotRectangular;
using line::kOutOfMemory;
using line::kRouteCreate;
using line::kRouteOpen;
using line::kRouteWrite;
using line::kSolveUsage;
using line::kTwoStarts;
using line::kUnknownChar;

// What an earlier run left in a route file; unusual bytes show any rewrite.
const std::string kOldRoute = "0, 1\r\n-1, 0\n\x1a\xff\r";

// An open 255 x 255 map, start in the top left corner and the goal in the
// bottom right one: its search queue grows to tens of megabytes.
std::string open_full_size_map() {
  std::string row(255, '.');
  std::string text;
  for (int y = 0; y < 255; ++y) {
    std::string line = row;
    if (y == 0) line[0] = 's';
    if (y == 254) line[254] = 'c';
    text += line + "\n";
  }
  return text;
}

// The smallest address-space limit, to within 256 KiB, under which the
// program still does its work on small files, found by bisection. The
// programs' static tables make up most of it, so it is measured, not assumed.
unsigned long long smallest_working_limit(const std::function<bool(unsigned long long)>& works) {
  unsigned long long low = 1 * kMiB;      // fails
  unsigned long long high = 4096 * kMiB;  // works
  if (!works(high)) ADD_FAILURE() << "the program fails even with 4 GiB of address space";
  while (high - low > kMiB / 4) {
    unsigned long long mid = low + (high - low) / 2;
    (works(mid) ? high : low) = mid;
  }
  return high;
}

unsigned long long solve_limit(const TempDir& dir) {
  static unsigned long long limit = 0;
  if (limit == 0) {
    std::string map = crash_map();
    std::string route = dir.file("probe.route");
    limit = smallest_working_limit([&](unsigned long long bytes) {
      std::filesystem::remove(route);
      RunResult r = run_program(solve_binary(), {map, route}, {bytes, 10});
      return r.status == 0 && r.out.empty() && r.err.empty() && file_exists(route) &&
             read_file(route) == kCrashRoute;
    });
    std::filesystem::remove(route);
  }
  return limit;
}

unsigned long long test_limit() {
  static unsigned long long limit = 0;
  if (limit == 0) {
    std::string map = crash_map();
    std::string route = crash_route();
    limit = smallest_working_limit([&](unsigned long long bytes) {
      RunResult r = run_program(test_binary(), {map, route}, {bytes, 10});
      return r.status == 0 && r.err.empty() && r.out == "Trasa je v poradku, ma 6 kroku.\r\n";
    });
  }
  return limit;
}

TEST(FullDevice, SolveReportsTheFailedWrite) {
  RunResult r = run_program(solve_binary(), {crash_map(), "/dev/full"});
  expect_printed(r, kRouteWrite);
}

// A route longer than the output buffer fails while its lines are written,
// not only when the file is closed.
TEST(FullDevice, WriteRouteReportsAFailedWriteOfALongRoute) {
  Route route;
  for (int i = 0; i < 5000; ++i) route.push_back(Acceleration{-1, 1});
  EXPECT_EQ(write_route(route, "/dev/full"), msg::kRouteWrite);
}

TEST(UnusableFileNames, MapAndRouteFileNamesThatNameNoReadableFile) {
  TempDir dir;
  std::string map = crash_map();
  std::string route = dir.write("good.route", kCrashRoute);
  std::string old = dir.write("old.route", kOldRoute);
  std::string subdir = dir.file("a directory");
  std::filesystem::create_directory(subdir);
  std::string gone_dir = dir.file("gone");
  std::filesystem::create_directory(gone_dir);
  std::string gone = gone_dir + "/file";
  write_file(gone, kCrashRoute);
  std::filesystem::remove_all(gone_dir);  // the file and its directory vanish
  std::string missing = dir.file("missing.map");

  struct Case {
    const char* what;
    std::string program;
    std::string map;
    std::string route;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"test, directory as map", test_binary(), subdir, route, kMapOpen},
      {"test, missing map", test_binary(), missing, route, kMapOpen},
      {"test, vanished map", test_binary(), gone, route, kMapOpen},
      {"test, empty map name", test_binary(), "", route, kMapOpen},
      {"test, directory as route", test_binary(), map, subdir, kRouteOpen},
      {"test, missing route", test_binary(), map, dir.file("missing.route"), kRouteOpen},
      {"test, vanished route", test_binary(), map, gone, kRouteOpen},
      {"test, empty route name", test_binary(), map, "", kRouteOpen},
      {"solve, directory as map", solve_binary(), subdir, old, kMapOpen},
      {"solve, missing map", solve_binary(), missing, old, kMapOpen},
      {"solve, vanished map", solve_binary(), gone, old, kMapOpen},
      {"solve, empty map name", solve_binary(), "", old, kMapOpen},
      {"solve, directory as route", solve_binary(), map, subdir, kRouteCreate},
      {"solve, route in a vanished directory", solve_binary(), map, gone, kRouteCreate},
      {"solve, empty route name", solve_binary(), map, "", kRouteCreate},
  };
  const std::vector<std::string> before = directory_entries(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_printed(run_program(c.program, {c.map, c.route}), c.line);
    EXPECT_EQ(directory_entries(dir.path()), before);
    EXPECT_TRUE(std::filesystem::is_empty(subdir));
    EXPECT_EQ(read_file(old), kOldRoute);
  }
}

// Every failure of solve before the route is ready leaves a route file that
// was there before byte for byte as it was, and creates nothing.
TEST(SolveEarlyFailures, LeaveAnExistingRouteFileAsItWas) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string map_text;  // empty: no map file
    std::string line;
  };
  const std::vector<Case> cases = {
      {"missing map", "", kMapOpen},
      {"unknown character", "s.q\n...\n", kUnknownChar},
      {"two starts", "s..\n..S\n", kTwoStarts},
      {"too wide", "s" + std::string(255, '.') + "\n", kMapTooBig},
      {"not rectangular", "s.c\n....\n", kNotRectangular},
      {"no start", "..c\n...\n", kNoStart},
      {"no route", "xxx\nxsx\nxxx\nc..\n", kNoRoute},
  };
  std::string route = dir.write("old.route", kOldRoute);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string map = dir.file("case.map");
    std::filesystem::remove(map);
    if (!c.map_text.empty()) write_file(map, c.map_text);
    const std::vector<std::string> before = directory_entries(dir.path());
    expect_printed(run_program(solve_binary(), {map, route}), c.line);
    EXPECT_EQ(read_file(route), kOldRoute);
    EXPECT_EQ(directory_entries(dir.path()), before);
  }

  SCOPED_TRACE("usage: the one argument is taken for the map");
  expect_printed(run_program(solve_binary(), {route}), kSolveUsage);
  EXPECT_EQ(read_file(route), kOldRoute);
}

TEST(OutOfMemory, SolveReportsItWhenTheSearchDoesNotFit) {
  if (!address_space_limits_work()) GTEST_SKIP() << "address-space limits do not work under ASan";
  TempDir dir;
  const unsigned long long limit = solve_limit(dir) + 4 * kMiB;
  std::string map = dir.write("open.map", open_full_size_map());

  // No route file is left behind...
  std::string fresh = dir.file("fresh.route");
  expect_printed(run_program(solve_binary(), {map, fresh}, {limit, 120}), kOutOfMemory);
  EXPECT_FALSE(file_exists(fresh));

  // ...and one that was there is untouched.
  std::string old = dir.write("old.route", kOldRoute);
  expect_printed(run_program(solve_binary(), {map, old}, {limit, 120}), kOutOfMemory);
  EXPECT_EQ(read_file(old), kOldRoute);
  EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"old.route", "open.map"}));
}

// test drives each step as it reads it, so a route far too long to hold in
// the memory at hand still gets its verdict.
TEST(OutOfMemory, TestJudgesARouteTooLongToHold) {
  if (!address_space_limits_work()) GTEST_SKIP() << "address-space limits do not work under ASan";
  TempDir dir;
  const unsigned long long limit = test_limit() + 4 * kMiB;
  // Four million steps would take far more than 4 MiB to hold.
  std::string path = dir.file("long.route");
  {
    std::ofstream out(path, std::ios::binary);
    std::string chunk;
    for (int i = 0; i < 4096; ++i) chunk += "0,0\n";
    for (int i = 0; i < 1024; ++i) out << chunk;
    ASSERT_TRUE(out.good());
  }
  RunResult r = run_program(test_binary(), {crash_map(), path}, {limit, 120});
  expect_printed(r, kNotInGoal);
}

// The first line is judged when it ends, so the whole line is read; it must
// be read in bounded memory, whatever its length.
TEST(HugeMap, AFirstLineOfAHundredMillionCellsIsTooBig) {
  TempDir dir;
  std::string map = dir.file("huge.map");
  {
    std::ofstream out(map, std::ios::binary);
    std::string chunk(1000 * 1000, '.');
    chunk[0] = 's';
    out << chunk;
    chunk[0] = '.';
    for (int i = 1; i < 100; ++i) out << chunk;
    out << "\n";
    ASSERT_TRUE(out.good());
  }
  std::string route = dir.write("old.route", kOldRoute);
  unsigned long long solve_bytes = 0, test_bytes = 0;
  if (address_space_limits_work()) {
    solve_bytes = solve_limit(dir) + 4 * kMiB;
    test_bytes = test_limit() + 4 * kMiB;
  }
  expect_printed(run_program(test_binary(), {map, route}, {test_bytes, 120}), kMapTooBig);
  expect_printed(run_program(solve_binary(), {map, route}, {solve_bytes, 120}), kMapTooBig);
  EXPECT_EQ(read_file(route), kOldRoute);
}

// Endless devices: each program stops at the first byte that settles the
// matter and prints its line.
TEST(EndlessDevices, ZeroAndRandomBytesAsMapOrRoute) {
  std::set<std::string> map_lines;
  for (const std::string& line :
       {kMapOpen, kUnknownChar, kTwoStarts, kMapTooBig, kNotRectangular, kNoStart}) {
    map_lines.insert(line + "\r\n");
  }
  const std::string map = crash_map();
  const std::string route = crash_route();
  RunOptions bounded;
  bounded.timeout_seconds = 20;

  expect_printed(run_program(test_binary(), {"/dev/zero", route}, bounded), kUnknownChar);
  expect_printed(run_program(solve_binary(), {"/dev/zero", "/dev/null"}, bounded), kUnknownChar);
  // A zero byte cannot begin a step: the route is empty.
  expect_printed(run_program(test_binary(), {map, "/dev/zero"}, bounded), kNotInGoal);

  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE("random bytes, run " + std::to_string(i));
    for (const std::string& program : {test_binary(), solve_binary()}) {
      RunResult r = run_program(program, {"/dev/urandom", "/dev/null"}, bounded);
      EXPECT_EQ(map_lines.count(r.out), 1u) << r.out;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
    }
    RunResult r = run_program(test_binary(), {map, "/dev/urandom"}, bounded);
    EXPECT_TRUE(r.out == kNotInGoal + "\r\n" || r.out == kBadAcceleration + "\r\n") << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }

  // solve writes into a device like into a file.
  for (const char* device : {"/dev/zero", "/dev/null"}) {
    SCOPED_TRACE(device);
    expect_silent(run_program(solve_binary(), {map, device}, bounded));
  }
}

}  // namespace
}  // namespace racetrack::testing

// The programs of another build (the Windows ones under wine) against this
// build's own: on every shipped map and on a few hundred generated maps and
// route files, good and bad, both print the same bytes and write the same
// route files and pictures, byte for byte.
//
// Each side runs in a folder of its own holding the same files, with the
// same relative names on the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/map_gen.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

namespace fs = std::filesystem;

// One side of the comparison: its programs, its null device and its folder.
struct Side {
  std::string solve, test, draw, null_device;
  TempDir dir;
};

Side built_side() {
  return {built_solve_binary(), built_test_binary(), built_draw_binary(), built_null_device(), {}};
}
Side other_side() { return {solve_binary(), test_binary(), draw_binary(), null_device(), {}}; }

// What one run left behind: its output and the bytes of the files it may
// have written ("" for a file that is not there).
struct Outcome {
  RunResult run;
  std::vector<std::string> files;
};

std::string bytes_or_nothing(const std::string& path) {
  return fs::is_regular_file(path) ? "file:" + read_file(path) : "no file";
}

// The name "@null" on a command line stands for each side's null device.
Outcome run_on(const Side& side, const std::string& program, std::vector<std::string> args,
               const std::vector<std::string>& written) {
  for (std::string& a : args) {
    if (a == "@null") a = side.null_device;
  }
  RunOptions options;
  options.working_directory = side.dir.path();
  Outcome o{run_program(program, args, options), {}};
  for (const std::string& name : written) o.files.push_back(bytes_or_nothing(side.dir.file(name)));
  return o;
}

// Puts the same files into both folders.
void place(Side& a, Side& b, const std::string& name, const std::string& bytes) {
  a.dir.write(name, bytes);
  b.dir.write(name, bytes);
}

enum Program { kSolve, kTest, kDraw };

// Runs one program on both sides and expects the same bytes everywhere.
void expect_same(Side& built, Side& other, Program program, const std::vector<std::string>& args,
                 const std::vector<std::string>& written = {}) {
  auto pick = [&](const Side& s) {
    return program == kSolve ? s.solve : program == kTest ? s.test : s.draw;
  };
  std::string trace = program == kSolve ? "solve" : program == kTest ? "test" : "draw";
  for (const std::string& a : args) trace += " '" + a + "'";
  SCOPED_TRACE(trace);
  const Outcome want = run_on(built, pick(built), args, written);
  const Outcome got = run_on(other, pick(other), args, written);
  EXPECT_EQ(got.run.out, want.run.out);
  EXPECT_EQ(got.run.err, "");
  EXPECT_EQ(got.run.status, 0);
  EXPECT_EQ(want.run.err, "");
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(got.files[i], want.files[i]) << written[i];
  }
}

// Solves the map on both sides, then checks and draws each side's route.
void compare_map(const std::string& map_bytes, const std::string& route_bytes) {
  Side built = built_side(), other = other_side();
  place(built, other, "track.map", map_bytes);
  place(built, other, "given.route", route_bytes);
  expect_same(built, other, kSolve, {"track.map", "solved.route"}, {"solved.route"});
  expect_same(built, other, kTest, {"track.map", "given.route"});
  expect_same(built, other, kDraw, {"track.map", "given.route", "given.svg"}, {"given.svg"});
  if (fs::exists(built.dir.file("solved.route"))) {
    expect_same(built, other, kTest, {"track.map", "solved.route"});
    expect_same(built, other, kDraw, {"track.map", "solved.route", "solved.svg"}, {"solved.svg"});
  }
}

std::vector<std::string> shipped_maps() {
  std::vector<std::string> maps;
  for (const std::string& dir : {examples_dir(), tracks_dir()}) {
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().extension() == ".map") maps.push_back(e.path().string());
    }
  }
  std::sort(maps.begin(), maps.end());
  return maps;
}

// The shipped maps and the generated cases are split into this many shards,
// which ctest runs side by side.
constexpr int kShards = 8;

class ShippedMaps : public ::testing::TestWithParam<int> {};

TEST_P(ShippedMaps, SameBytes) {
  const std::vector<std::string> maps = shipped_maps();
  ASSERT_GT(maps.size(), 50u);
  for (std::size_t i = static_cast<std::size_t>(GetParam()); i < maps.size(); i += kShards) {
    SCOPED_TRACE(maps[i]);
    const std::string route = fs::path(maps[i]).replace_extension(".route");
    compare_map(read_file(maps[i]), fs::exists(route) ? read_file(route) : "");
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, ShippedMaps, ::testing::Range(0, kShards));

// A map of the random generator, sometimes spoilt the way map files go
// wrong: CR LF or lone CR line ends, a byte 26 and junk after it, a stray
// byte, upper case, blanks, no start, a second start, a ragged row, no final
// line end.
std::string generated_map(std::uint64_t seed, MapRandom& rnd) {
  std::string map = random_map(seed, 24);
  auto anywhere = [&]() {
    return static_cast<std::size_t>(rnd.below(static_cast<int>(map.size())));
  };
  switch (rnd.below(12)) {
    case 0: {
      std::string crlf;
      for (char c : map) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
      map = crlf;
      break;
    }
    case 1:
      map.insert(anywhere(), "\r");
      break;
    case 2:
      map.insert(anywhere(), std::string(1, '\x1a') + "xx?\n");
      break;
    case 3:
      map[anywhere()] = static_cast<char>(rnd.below(256));
      break;
    case 4:
      std::transform(map.begin(), map.end(), map.begin(),
                     [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
      break;
    case 5:
      map.insert(anywhere(), rnd.below(2) ? " " : "\t");
      break;
    case 6:
      std::replace(map.begin(), map.end(), 's', '.');
      break;
    case 7:
      map.insert(anywhere(), "s");
      break;
    case 8:
      map.insert(map.find('\n'), ".");
      break;
    case 9:
      if (map.back() == '\n') map.pop_back();
      break;
    default:
      break;
  }
  return map;
}

// A route file of the random generator: steps in the forms the reader
// accepts (signs, leading zeros, blanks, several steps on a line, CR LF),
// and sometimes a fault or an end: a number out of range, a huge number, -2,
// a word, a byte 26, a lone CR.
std::string generated_route(MapRandom& rnd) {
  static const char* kNumbers[] = {"-1", "0", "1", "+1", "-0", "01", "+0"};
  static const char* kSeparators[] = {"\n", "\r\n", " ", "\n\n", "\t", "\r\n "};
  static const char* kSpoilers[] = {"2",  "-5", "99999999999999999999", "-2", "stop", "\x1a",
                                    "\r", "1,"};
  std::string route;
  const int steps = rnd.below(40);
  for (int i = 0; i < steps; ++i) {
    route += kNumbers[rnd.below(7)];
    route += rnd.below(4) == 0 ? " , " : ", ";
    route += kNumbers[rnd.below(7)];
    route += kSeparators[rnd.below(6)];
    if (rnd.below(30) == 0) route += kSpoilers[rnd.below(8)];
  }
  return route;
}

// How many generated maps and route files each shard compares.
constexpr int kCasesPerShard = 40;

class GeneratedCases : public ::testing::TestWithParam<int> {};

TEST_P(GeneratedCases, SameBytes) {
  for (int i = 0; i < kCasesPerShard; ++i) {
    const std::uint64_t seed = static_cast<std::uint64_t>(i * kShards + GetParam());
    SCOPED_TRACE("seed " + std::to_string(seed));
    MapRandom rnd(seed ^ 0x5EEDull);
    const std::string map = generated_map(seed, rnd);
    compare_map(map, generated_route(rnd));
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, GeneratedCases, ::testing::Range(0, kShards));

// The open map with its goal in the far corner, solved again and again: on a
// machine of three CPUs or more its large levels are shared among threads,
// whose meeting at the end of each level once hung the Windows programs now
// and then, and which hand work to each other all through a level now.
// Every run must end, with the same route.
TEST(SharedLevels, EveryRunEndsWithTheSameRoute) {
  Side built = built_side(), other = other_side();
  place(built, other, "open.map", open_map(255, 255, true));
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    expect_same(built, other, kSolve, {"open.map", "open.route"}, {"open.route"});
  }
}

// File names that name no readable file, or no file that can be written:
// missing, a folder, in a missing folder, the null device, too few
// arguments.
TEST(FileNames, SameMessages) {
  Side built = built_side(), other = other_side();
  const std::string map = read_file(crash_map());
  place(built, other, "crash.map", map);
  place(built, other, "crash.route", read_file(crash_route()));
  fs::create_directory(built.dir.file("folder"));
  fs::create_directory(other.dir.file("folder"));
  const std::vector<std::string> names = {"missing", "folder", "no/such/folder/file", "@null"};
  for (const std::string& name : names) {
    expect_same(built, other, kSolve, {name, "out.route"}, {"out.route"});
    expect_same(built, other, kSolve, {"crash.map", name});
    expect_same(built, other, kTest, {name, "crash.route"});
    expect_same(built, other, kTest, {"crash.map", name});
    expect_same(built, other, kDraw, {name, "crash.route", "out.svg"}, {"out.svg"});
    expect_same(built, other, kDraw, {"crash.map", name, "out.svg"}, {"out.svg"});
    expect_same(built, other, kDraw, {"crash.map", "crash.route", name});
  }
  for (Program p : {kSolve, kTest, kDraw}) {
    expect_same(built, other, p, {});
    expect_same(built, other, p, {"crash.map"});
  }
  expect_same(built, other, kDraw, {"crash.map", "crash.route"});
  expect_same(built, other, kSolve, {"crash.map", "out.route", "extra"}, {"out.route", "extra"});
}

}  // namespace
}  // namespace racetrack::testing

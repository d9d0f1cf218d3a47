// Regression guard for solve's results: for every real track, for a set of
// large generated maps and for a few thousand seeded random maps, the bytes
// that solve prints and writes must stay exactly what the recorded solver
// produced. Each result is the standard output followed by the route file (a
// run that prints a message writes no route file).
//
// Recording: RACETRACK_RECORD_GOLDEN=1 makes the tests write tests/golden/
// instead of comparing, and RACETRACK_GOLDEN_SOLVE names the solve binary to
// record with (default: the one built here). tests/golden/record does both
// for the solver of a given commit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/map_gen.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

bool recording() {
  const char* v = std::getenv("RACETRACK_RECORD_GOLDEN");
  return v != nullptr && std::string(v) == "1";
}

std::string golden_solve() {
  const char* v = std::getenv("RACETRACK_GOLDEN_SOLVE");
  return v != nullptr && *v != '\0' ? std::string(v) : solve_binary();
}

std::string golden_dir() { return source_dir() + "/tests/golden"; }

// What solve prints for the map, followed by the route file it wrote; with
// threads, its plane levels shared among that many threads, however small,
// whatever CPUs this machine has; with planes, every level of that many
// states or more expanded as planes ("0": every level). A run that hangs is
// killed well before the test's own time is up, so that the failure shows
// where its threads stood.
std::string solve_result(const TempDir& dir, const std::string& map_path, int threads = 0,
                         const char* planes = "-1") {
  const std::string route = dir.file("result.route");
  std::filesystem::remove(route);
  RunResult run = threads == 0 ? run_program(golden_solve(), {map_path, route}, RunOptions{0, 300})
                               : run_program(RACETRACK_FORCED_SEARCH_BINARY,
                                             {std::to_string(threads), planes, map_path, route},
                                             RunOptions{0, 300});
  EXPECT_EQ(run.err, "") << map_path;
  EXPECT_EQ(run.status, 0) << map_path;
  std::string result = run.out;
  if (file_exists(route)) result += read_file(route);
  return result;
}

void check_or_record(const std::string& golden_path, const std::string& actual,
                     const std::string& what) {
  if (recording()) {
    std::filesystem::create_directories(std::filesystem::path(golden_path).parent_path());
    write_file(golden_path, actual);
    return;
  }
  ASSERT_TRUE(file_exists(golden_path)) << "no recorded result " << golden_path;
  EXPECT_EQ(actual, read_file(golden_path)) << what;
}

// The real tracks shipped in tests/tracks.
std::vector<std::string> track_names() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(tracks_dir())) {
    if (entry.path().extension() == ".map") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(GoldenRoutes, RealTracks) {
  TempDir dir;
  const std::vector<std::string> names = track_names();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    std::string map = source_dir() + "/tests/tracks/" + name + ".map";
    check_or_record(golden_dir() + "/tracks/" + name + ".out", solve_result(dir, map), name);
  }
}

// Large maps: the whole state space of an open map, the band edges at full
// speed, long corridors and scattered walls, and maps as wide or as high as
// allowed.
struct GeneratedMap {
  const char* name;
  std::string text;
};

std::vector<GeneratedMap> generated_maps() {
  return {
      {"open-255-nogoal", open_map(255, 255, false)},
      {"open-255-goal", open_map(255, 255, true)},
      {"row-255", open_map(255, 1, true)},
      {"column-255", open_map(1, 255, true)},
      {"serpentine-255", serpentine_map(255, 5, 3)},
      {"scatter-255", scatter_map(255, 20, 7, true)},
      {"scatter-255-dense", scatter_map(255, 45, 11, true)},
      {"open-200x90-goal", open_map(200, 90, true)},
  };
}

class GoldenGenerated : public ::testing::TestWithParam<int> {};

TEST_P(GoldenGenerated, MatchesRecordedResult) {
  const GeneratedMap m = generated_maps()[static_cast<std::size_t>(GetParam())];
  TempDir dir;
  std::string map = dir.write("map.map", m.text);
  check_or_record(golden_dir() + "/generated/" + m.name + ".out", solve_result(dir, map), m.name);
}

INSTANTIATE_TEST_SUITE_P(Maps, GoldenGenerated,
                         ::testing::Range(0, static_cast<int>(generated_maps().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                           std::string name =
                               generated_maps()[static_cast<std::size_t>(info.param)].name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// Every real track and every large map above gives the recorded bytes with
// its plane levels on one thread or shared among 2, 3, 4, 8 or 15 threads;
// and the real tracks, whose levels mostly stay on the queue, with every
// level expanded as planes.
class GoldenAtThreads : public ::testing::TestWithParam<int> {};

TEST_P(GoldenAtThreads, RealTracksAndLargeMaps) {
  if (recording()) GTEST_SKIP() << "recorded by the other tests";
  const int threads = GetParam();
  TempDir dir;
  for (const std::string& name : track_names()) {
    const std::string map = source_dir() + "/tests/tracks/" + name + ".map";
    const std::string golden = golden_dir() + "/tracks/" + name + ".out";
    check_or_record(golden, solve_result(dir, map, threads), name);
    check_or_record(golden, solve_result(dir, map, threads, "0"), name + " as planes");
  }
  for (const GeneratedMap& m : generated_maps()) {
    const std::string map = dir.write("map.map", m.text);
    check_or_record(golden_dir() + "/generated/" + m.name + ".out", solve_result(dir, map, threads),
                    m.name);
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, GoldenAtThreads, ::testing::Values(1, 2, 3, 4, 8, 15),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param);
                         });

// Seeded random maps, in shards so that they run side by side. The recorded
// file has one line per map: seed, size and the FNV-1a 64 digest of its
// result; a mismatch names the seed and shows the map.
constexpr int kShards = 4;
constexpr int kSmallMapsPerShard = 800;  // up to 30 x 30
constexpr int kLargerMapsPerShard = 50;  // up to 120 x 120

struct RandomCase {
  std::uint64_t seed;
  int max_side;
};

std::vector<RandomCase> shard_cases(int shard) {
  std::vector<RandomCase> cases;
  for (int i = 0; i < kSmallMapsPerShard; ++i) {
    cases.push_back({static_cast<std::uint64_t>(shard * kSmallMapsPerShard + i), 30});
  }
  for (int i = 0; i < kLargerMapsPerShard; ++i) {
    cases.push_back({static_cast<std::uint64_t>(1000000 + shard * kLargerMapsPerShard + i), 120});
  }
  return cases;
}

std::string digest_line(const RandomCase& c, const std::string& result) {
  char line[96];
  std::snprintf(line, sizeof line, "%" PRIu64 " %d %016" PRIx64 "\n", c.seed, c.max_side,
                fnv1a64(result));
  return line;
}

class GoldenRandom : public ::testing::TestWithParam<int> {};

TEST_P(GoldenRandom, MatchesRecordedDigests) {
  const int shard = GetParam();
  const std::string golden_path = golden_dir() + "/random/shard-" + std::to_string(shard) + ".txt";
  TempDir dir;
  std::string actual;
  std::vector<std::string> maps;
  for (const RandomCase& c : shard_cases(shard)) {
    std::string text = random_map(c.seed, c.max_side);
    std::string map = dir.write("map.map", text);
    actual += digest_line(c, solve_result(dir, map));
    maps.push_back(text);
  }
  if (recording()) {
    check_or_record(golden_path, actual, "");
    return;
  }
  ASSERT_TRUE(file_exists(golden_path)) << "no recorded digests " << golden_path;
  std::istringstream want(read_file(golden_path));
  std::istringstream got(actual);
  std::string want_line, got_line;
  int mismatches = 0;
  for (std::size_t i = 0; i < maps.size(); ++i) {
    std::getline(want, want_line);
    std::getline(got, got_line);
    if (want_line != got_line && mismatches++ < 3) {
      ADD_FAILURE() << "random map " << got_line << " (recorded " << want_line << "):\n" << maps[i];
    }
  }
  EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Shards, GoldenRandom, ::testing::Range(0, kShards));

}  // namespace
}  // namespace racetrack::testing

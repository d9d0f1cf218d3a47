// File names as users give them: relative and absolute, with spaces, with
// letters outside ASCII (Czech, Japanese, and one beyond the 16-bit range),
// in folders named the same way; and the system's null device. The three
// programs open, write and read them all alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

namespace fs = std::filesystem;

struct NameCase {
  const char* name;
  const char* folder;  // "" for the run's own folder
  const char* stem;    // of the map, route and picture names
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class FileNames : public ::testing::TestWithParam<NameCase> {};

// Solves, checks and draws the crash example under the given names, first by
// names relative to the run's folder, then by absolute names.
TEST_P(FileNames, SolveTestAndDrawOpenAndWriteThem) {
  const NameCase& c = GetParam();
  for (bool absolute : {false, true}) {
    SCOPED_TRACE(absolute ? "absolute names" : "relative names");
    TempDir dir;
    const std::string folder = std::string(c.folder).empty() ? "" : std::string(c.folder) + "/";
    fs::create_directories(dir.file(folder));
    const std::string on_disk = dir.file(folder + c.stem);
    const std::string stem = absolute ? on_disk : folder + c.stem;
    const std::string map = stem + ".map", route = stem + ".route", picture = stem + ".svg";
    write_file(on_disk + ".map", read_file(crash_map()));
    RunOptions options;
    options.working_directory = dir.path();

    expect_silent(run_program(solve_binary(), {map, route}, options));
    EXPECT_EQ(read_file(on_disk + ".route"), kCrashRoute);
    expect_printed(run_program(test_binary(), {map, route}, options),
                   "Trasa je v poradku, ma 6 kroku.");
    expect_silent(run_program(draw_binary(), {map, route, picture}, options));
    EXPECT_EQ(read_file(on_disk + ".svg").rfind("<?xml", 0), 0u);

    // Nothing else appeared, under these names or mangled ones.
    std::vector<std::string> made;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
      if (e.is_regular_file()) made.push_back(e.path().string().substr(dir.path().size() + 1));
    }
    std::sort(made.begin(), made.end());
    const std::string s = folder + c.stem;
    EXPECT_EQ(made, (std::vector<std::string>{s + ".map", s + ".route", s + ".svg"}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, FileNames,
    ::testing::Values(NameCase{"Plain", "", "crash"},
                      NameCase{"Spaces", "my maps", "the crash map"},
                      NameCase{"Czech", "mapy", "zatáčka řeka ůžas"},
                      NameCase{"Japanese", "地図", "衝突"},
                      NameCase{"BeyondSixteenBits", "😀 folder", "crash 😀"},
                      NameCase{"Mixed", "dráhy a mapy/podsložka", "Škoda 1 €"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.name; });

// The null device reads as an empty file and swallows what is written to it.
TEST(NullDevice, ReadsEmptyAndTakesAnyWrite) {
  TempDir dir;
  RunOptions options;
  options.working_directory = dir.path();
  const std::string map = crash_map();
  const std::string route = crash_route();
  const std::string null = null_device();
  expect_silent(run_program(solve_binary(), {map, null}, options));
  expect_silent(run_program(draw_binary(), {map, route, null}, options));
  expect_printed(run_program(test_binary(), {map, null}, options), msg::kNotInGoal);
  expect_printed(run_program(test_binary(), {null, route}, options), msg::kNoStart);
  expect_printed(run_program(solve_binary(), {null, dir.file("x.route")}, options), msg::kNoStart);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace racetrack::testing

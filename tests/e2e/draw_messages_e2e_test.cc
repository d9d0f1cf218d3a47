// The draw program end to end: every message it prints, byte for byte, and
// that a picture file is written only once the map and the route have been
// read.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

constexpr char kOldPicture[] = "an older picture";

struct InputCase {
  const char* name;
  std::optional<std::string> map;    // no file at all when empty
  std::optional<std::string> route;  // no file at all when empty
  const char* message;
};

// draw reads the map and the route as the route checker does: the same faults
// give the same message, and the first fault wins.
const InputCase kInputCases[] = {
    {"MissingMap", std::nullopt, "1, 0\n", "Nemohu otevrit soubor s mapou pro cteni!"},
    {"MissingMapAndRoute", std::nullopt, std::nullopt, "Nemohu otevrit soubor s mapou pro cteni!"},
    {"StrayByteInMap", "s.\n.7\n", "1, 0\n", "Neznamy znak v mape!"},
    {"TwoStarts", "s.\n.S\n", "1, 0\n", "Vic nez jeden start!"},
    {"WideMap", "s" + std::string(255, '.') + "\n", "1, 0\n", "Mapa je moc velka!"},
    {"RaggedMap", "s.\n..x\n", "1, 0\n", "Mapa neni obdelnikova!"},
    {"NoStart", "..\nc.\n", "1, 0\n", "Chybi start!"},
    {"BadMapBeforeMissingRoute", "..\n", std::nullopt, "Chybi start!"},
    {"MissingRoute", "sc\n", std::nullopt, "Nemohu otevrit soubor s trasou pro cteni!"},
    {"FirstNumberTooLarge", "sc\n", "1, 0\n2, 0\n",
     "V trase nesmi byt zmeny rychlosti vetsi nez 1!"},
    {"SecondNumberTooLarge", "sc\n", "1, -5\n", "V trase nesmi byt zmeny rychlosti vetsi nez 1!"},
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class DrawInputFault : public ::testing::TestWithParam<InputCase> {};

TEST_P(DrawInputFault, PrintsTheCheckersMessageAndLeavesThePictureAlone) {
  const InputCase& c = GetParam();
  TempDir dir;
  std::string map = c.map ? dir.write("track.map", *c.map) : dir.file("missing.map");
  std::string route = c.route ? dir.write("track.route", *c.route) : dir.file("missing.route");
  std::string picture = dir.write("track.svg", kOldPicture);

  RunResult drawn = run_program(draw_binary(), {map, route, picture});
  expect_printed(drawn, c.message);
  EXPECT_EQ(read_file(picture), kOldPicture);

  RunResult checked = run_program(test_binary(), {map, route});
  EXPECT_EQ(drawn.out, checked.out);
}

INSTANTIATE_TEST_SUITE_P(Inputs, DrawInputFault, ::testing::ValuesIn(kInputCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DrawCommandLine, FewerThanThreeArgumentsPrintUsageAndOpenNothing) {
  TempDir dir;
  // Neither file exists, so opening either would print its own message.
  std::string map = dir.file("missing.map");
  std::string route = dir.file("missing.route");
  const std::vector<std::vector<std::string>> cases = {{}, {map}, {map, route}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size());
    expect_printed(run_program(draw_binary(), args),
                   "Pouziti: draw soubor_mapy soubor_trasy soubor_obrazku!");
  }
}

TEST(DrawCommandLine, ExtraArgumentsAreIgnored) {
  TempDir dir;
  std::string picture = dir.file("crash.svg");
  RunResult run =
      run_program(draw_binary(), {crash_map(), crash_route(),
                                  picture, "more", dir.file("other.svg")});
  expect_silent(run);
  EXPECT_TRUE(file_exists(picture));
  EXPECT_FALSE(file_exists(dir.file("other.svg")));
}

TEST(DrawSuccess, GoodAndBadRoutesAreBothDrawnSilentlyOverAnOlderPicture) {
  TempDir dir;
  std::string map = crash_map();
  for (const char* route_text : {"1, 0\n1, 0\n1, 0\n1, -1\n-1, 1\n0, -1\n", "1, 0\n", ""}) {
    SCOPED_TRACE(route_text);
    std::string route = dir.write("crash.route", route_text);
    std::string picture = dir.write("crash.svg", kOldPicture);
    expect_silent(run_program(draw_binary(), {map, route, picture}));
    std::string svg = read_file(picture);
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("</svg>\r\n"), std::string::npos);
  }
}

TEST(DrawPictureFile, UnwritablePicturePrintsTheMessage) {
  TempDir dir;
  std::string map = crash_map();
  std::string route = crash_route();
  // A directory and a file in a missing directory cannot be opened; on a full
  // device the write or the close fails.
  for (const std::string& picture :
       {dir.path(), dir.file("no/such/dir.svg"), std::string("/dev/full")}) {
    SCOPED_TRACE(picture);
    expect_printed(run_program(draw_binary(), {map, route, picture}),
                   "Nemohu zapsat soubor s obrazkem!");
  }
}

// A picture drawn over the map or the route would lose it: the picture line
// instead, and both inputs byte for byte as they were.
TEST(DrawPictureFile, PictureThatIsAnInputLeavesBothAlone) {
  TempDir dir;
  const std::string map_text = read_file(crash_map());
  const std::string route_text = read_file(crash_route());
  std::string map = dir.write("crash.map", map_text);
  std::string route = dir.write("crash.route", route_text);
  for (const std::string& picture : {map, route, dir.path() + "/./crash.route"}) {
    SCOPED_TRACE(picture);
    expect_printed(run_program(draw_binary(), {map, route, picture}),
                   "Nemohu zapsat soubor s obrazkem!");
    EXPECT_EQ(read_file(map), map_text);
    EXPECT_EQ(read_file(route), route_text);
  }
}

}  // namespace
}  // namespace racetrack::testing

// The page that draw writes for a name ending in .html, as a file: its bytes,
// the name that chooses it, and the faults that leave an older page alone.
// No browser is needed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/draw_page_e2e_test/drawn_page.h"
#include "tests/support/map_gen.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

TEST(DrawPageFile, IsStandaloneWithCrLfLineEnds) {
  TempDir dir;
  std::string track = source_dir() + "/docs/known-barto-big.map";
  std::string solved = dir.file("track.route");
  expect_silent(run_program(solve_binary(), {track, solved}));
  struct Case {
    std::string name;
    std::string map;
    std::string route;
  };
  const Case cases[] = {
      {"crash.html", crash_map(), crash_route()},
      {"track.html", track, solved},
      {"largest.html", dir.write("largest.map", largest_map()),
       dir.write("largest.route", random_route(5000))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = read_file(draw_page(dir, c.map, c.route, c.name));
    EXPECT_EQ(bytes.rfind("<!DOCTYPE html>\r\n<html", 0), 0u);
    EXPECT_EQ(bytes.substr(bytes.size() - 9), "</html>\r\n");
    for (std::size_t i = bytes.find('\n'); i != std::string::npos; i = bytes.find('\n', i + 1)) {
      ASSERT_EQ(bytes[i - 1], '\r') << "bare line feed at byte " << i;
    }
    // Nothing is fetched from anywhere: no address, no linked file.
    for (const char* reference : {"http:", "https:", "src=", "href=", "url(", "@import"}) {
      EXPECT_EQ(bytes.find(reference), std::string::npos) << reference;
    }
  }
  // The largest map with a long route stays a page of a few megabytes.
  EXPECT_LT(read_file(dir.file("largest.html")).size(), 5u << 20);
}

TEST(DrawPageFile, NameChoosesBetweenPageAndPicture) {
  TempDir dir;
  struct Case {
    std::string name;
    bool page;
  };
  const Case cases[] = {
      {"a.html", true},      {"b.HTML", true}, {"c.HtMl", true},  {".html", true}, {"d.svg", false},
      {"e.html.svg", false}, {"f.htm", false}, {"g_html", false}, {"html", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = read_file(draw_page(dir, crash_map(), crash_route(), c.name));
    EXPECT_EQ(bytes.rfind(c.page ? "<!DOCTYPE html>" : "<?xml", 0), 0u);
  }
}

TEST(DrawPageFile, FaultsPrintTheirMessageAndLeaveAnOlderPageAlone) {
  TempDir dir;
  constexpr char kOldPage[] = "an older page";
  struct Case {
    std::string map;
    std::string route;
    std::string page;
    std::string message;
  };
  const Case cases[] = {
      {dir.file("missing.map"), crash_route(), "old.html",
       "Nemohu otevrit soubor s mapou pro cteni!"},
      {crash_map(), dir.file("missing.route"), "old.HTML",
       "Nemohu otevrit soubor s trasou pro cteni!"},
      {crash_map(), dir.write("bad.route", "1, 0\n0, 2\n"), "old.html",
       "V trase nesmi byt zmeny rychlosti vetsi nez 1!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string page = dir.write(c.page, kOldPage);
    expect_printed(run_program(draw_binary(), {c.map, c.route, page}), c.message);
    EXPECT_EQ(read_file(page), kOldPage);
  }
  // A directory of that name, and a file in a missing directory.
  std::filesystem::create_directory(dir.file("taken.html"));
  for (const std::string& page : {dir.file("taken.html"), dir.file("no/such/dir.html")}) {
    SCOPED_TRACE(page);
    expect_printed(run_program(draw_binary(), {crash_map(), crash_route(), page}),
                   "Nemohu zapsat soubor s obrazkem!");
  }
}

}  // namespace
}  // namespace racetrack::testing

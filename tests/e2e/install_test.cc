// What a user gets from cmake --install: the three programs under their
// installed names (none of them test), their manual pages and the documents,
// and nothing else; each installed program runs from any folder. The manual
// pages render without a warning and name every line their program prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

namespace fs = std::filesystem;

// Installs this build tree under the prefix.
void install_into(const std::string& prefix) {
  RunResult run =
      run_program(RACETRACK_CMAKE_COMMAND, {"--install", RACETRACK_BUILD_DIR, "--prefix", prefix});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  ASSERT_EQ(run.err, "");
}

// Every file under the folder, as paths relative to it.
std::set<std::string> files_under(const std::string& folder) {
  std::set<std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), folder).string());
  }
  return files;
}

TEST(InstalledTree, HoldsTheProgramsTheirPagesAndTheDocuments) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(install_into(dir.path()));
  std::set<std::string> expected = {
      "bin/racetrack-draw",
      "bin/racetrack-solve",
      "bin/racetrack-test",
      "share/doc/racetrack/LICENSE-mdp-lib.txt",
      "share/doc/racetrack/README.md",
      "share/man/man1/racetrack-draw.1",
      "share/man/man1/racetrack-solve.1",
      "share/man/man1/racetrack-test.1",
  };
  // The game page, where the build was told to carry one (as the package
  // check does).
  if (std::string(RACETRACK_PACKAGE_GAME_PAGE) != "") {
    expected.insert("share/racetrack/racetrack.html");
  }
  EXPECT_EQ(files_under(dir.path()), expected);
  for (const char* program : {"racetrack-draw", "racetrack-solve", "racetrack-test"}) {
    fs::perms perms = fs::status(dir.file("bin/") + program).permissions();
    EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none) << program;
  }
}

TEST(InstalledTree, EachProgramPrintsItsUsageFromAnotherFolder) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(install_into(dir.file("prefix")));
  TempDir elsewhere;
  struct Case {
    const char* program;
    std::string_view usage;
  };
  for (const Case& c :
       {Case{"racetrack-solve", msg::kSolveUsage}, Case{"racetrack-test", msg::kTestUsage},
        Case{"racetrack-draw", msg::kDrawUsage}}) {
    SCOPED_TRACE(c.program);
    // The shell only changes the folder; the program replaces it.
    std::string program = dir.file("prefix/bin/") + c.program;
    expect_printed(
        run_program("/bin/sh", {"-c", "cd \"$0\" && exec \"$1\"", elsewhere.path(), program}),
        c.usage);
  }
  EXPECT_TRUE(files_under(elsewhere.path()).empty());
}

// The page as man shows it, with every run of white space made one space.
std::string rendered(const std::string& page) {
  std::string man = find_program("man");
  if (man.empty()) {
    ADD_FAILURE() << "man not found: install the Debian package man-db (tools/install-deps test)";
    return "";
  }
  // A fixed locale that every system has: an unknown one in the test's
  // environment would make man warn about it.
  RunResult run = run_program("/usr/bin/env", {"LC_ALL=C.UTF-8", man, "--warnings", "-l", page});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "") << "man --warnings -l " << page;
  std::string text;
  for (char c : run.out) {
    bool space = c == ' ' || c == '\n' || c == '\t';
    if (!space) {
      text += c;
    } else if (!text.empty() && text.back() != ' ') {
      text += ' ';
    }
  }
  return text;
}

// The lines each program can print; the good route's count shows as N.
const std::vector<std::string_view> kMapMessages = {
    msg::kMapOpen,   msg::kUnknownChar,    msg::kTwoStarts,
    msg::kMapTooBig, msg::kNotRectangular, msg::kNoStart,
};

std::vector<std::string_view> with_map_messages(std::vector<std::string_view> own) {
  own.insert(own.end(), kMapMessages.begin(), kMapMessages.end());
  own.push_back(msg::kOutOfMemory);
  return own;
}

TEST(ManualPages, RenderWithoutWarningsAndNameEveryMessage) {
  struct Page {
    const char* name;
    std::vector<std::string_view> messages;
  };
  std::string_view pattern = msg::kRouteGoodPattern;
  std::size_t count = pattern.find("%d");
  std::string good =
      std::string(pattern.substr(0, count)) + "N" + std::string(pattern.substr(count + 2));
  const std::vector<Page> pages = {
      {"racetrack-solve",
       with_map_messages({msg::kSolveUsage, msg::kNoRoute, msg::kRouteCreate, msg::kRouteWrite})},
      {"racetrack-test", with_map_messages({msg::kTestUsage, msg::kRouteOpen, msg::kBadAcceleration,
                                            msg::kNotInGoal, good})},
      {"racetrack-draw", with_map_messages({msg::kDrawUsage, msg::kRouteOpen, msg::kBadAcceleration,
                                            msg::kPictureWrite})},
  };
  std::set<std::string> names;
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    std::string file = std::string(page.name) + ".1";
    names.insert(file);
    std::string text = rendered(source_dir() + "/docs/man/" + file);
    EXPECT_NE(text.find(std::string("NAME ") + page.name + " "), std::string::npos) << text;
    for (std::string_view message : page.messages) {
      EXPECT_NE(text.find(message), std::string::npos) << "not on the page: " << message;
    }
  }
  // No page is left out of the table above.
  EXPECT_EQ(files_under(source_dir() + "/docs/man"), names);
}

}  // namespace
}  // namespace racetrack::testing

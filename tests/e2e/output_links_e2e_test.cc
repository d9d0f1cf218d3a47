// Output files reached through symbolic links, for every build of the
// programs (the Windows one under wine, which shows a Linux link as a plain
// file): the link stays a link, the file it leads to gets the new content,
// and neither folder gets anything else. A link that leads nowhere yet is
// written through as a plain open for writing does: the file it names is
// made where its folder exists, and the output cannot be opened where not.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/messages.h"
#include "tests/support/output_writers.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kOld[] = "the old file\r\n";

// Where a symbolic link leads; empty when the name is no link (any more).
std::string leads_to(const std::string& link) {
  std::error_code error;
  return fs::read_symlink(link, error).string();
}

// The file's bytes; empty when there is no such file.
std::string bytes_of(const std::string& path) {
  return file_exists(path) ? read_file(path) : std::string();
}

TEST(SymbolicLinks, AnOutputThroughALinkReplacesTheFileItLeadsTo) {
  for (const OutputWriter& w : output_writers()) {
    for (bool relative : {false, true}) {
      SCOPED_TRACE(std::string(w.what) + (relative ? ", a relative link" : ", an absolute link"));
      TempDir top;
      fs::create_directories(top.file("links"));
      fs::create_directories(top.file("targets"));
      const std::string name = std::string("out") + w.ending;
      const std::string target = top.write("targets/" + name, kOld);
      const std::string link = top.file("links/" + name);
      const std::string points_to = relative ? "../targets/" + name : target;
      fs::create_symlink(points_to, link);
      const std::string fresh = top.file("fresh" + std::string(w.ending));

      expect_silent(w.run(link));
      expect_silent(w.run(fresh));
      EXPECT_TRUE(fs::is_symlink(link));
      EXPECT_EQ(fs::read_symlink(link), points_to);
      EXPECT_EQ(read_file(target), read_file(fresh));
      EXPECT_NE(read_file(target), kOld);
      EXPECT_EQ(directory_entries(top.file("links")), (std::vector<std::string>{name}));
      EXPECT_EQ(directory_entries(top.file("targets")), (std::vector<std::string>{name}));
    }
  }
}

TEST(SymbolicLinks, AnOutputThroughADanglingLinkIsMadeWhereTheLinkLeads) {
  for (const OutputWriter& w : output_writers()) {
    for (bool relative : {false, true}) {
      SCOPED_TRACE(std::string(w.what) + (relative ? ", a relative link" : ", an absolute link"));
      TempDir top;
      fs::create_directories(top.file("links"));
      fs::create_directories(top.file("targets"));
      const std::string name = std::string("out") + w.ending;
      const std::string link = top.file("links/" + name);
      const std::string points_to = relative ? "../targets/" + name : top.file("targets/" + name);
      fs::create_symlink(points_to, link);
      const std::string fresh = top.file("fresh" + std::string(w.ending));

      expect_silent(w.run(link));
      expect_silent(w.run(fresh));
      EXPECT_EQ(leads_to(link), points_to);
      EXPECT_EQ(bytes_of(top.file("targets/" + name)), read_file(fresh));
      EXPECT_EQ(directory_entries(top.file("links")), (std::vector<std::string>{name}));
      EXPECT_EQ(directory_entries(top.file("targets")), (std::vector<std::string>{name}));
    }
  }
}

TEST(SymbolicLinks, ADanglingLinkIntoAMissingFolderCannotBeOpened) {
  for (const OutputWriter& w : output_writers()) {
    for (bool relative : {false, true}) {
      SCOPED_TRACE(std::string(w.what) + (relative ? ", a relative link" : ", an absolute link"));
      TempDir top;
      fs::create_directories(top.file("links"));
      const std::string name = std::string("out") + w.ending;
      const std::string link = top.file("links/" + name);
      const std::string points_to = relative ? "../gone/" + name : top.file("gone/" + name);
      fs::create_symlink(points_to, link);

      expect_printed(w.run(link), w.open_line);
      EXPECT_EQ(leads_to(link), points_to);
      EXPECT_EQ(directory_entries(top.file("links")), (std::vector<std::string>{name}));
      EXPECT_EQ(directory_entries(top.path()), (std::vector<std::string>{"links"}));
    }
  }
}

}  // namespace
}  // namespace racetrack::testing

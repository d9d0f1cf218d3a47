// Output files as careful editors write them: a replaced file keeps its
// owner, group and permission bits, and loses the special bits and
// capabilities that were given for the old content; where a user may not
// give the new file to the old one's owner, it is written in place. Each
// case runs the built programs as other users where it matters (any user and
// group numbers do: no accounts are needed) and compares exact bytes, the
// exit status, the file's facts and the folder's listing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/output_files_test/output_files.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

TEST(Owners, RootReplacingAUsersFileKeepsItsOwnerGroupAndMode) {
  REQUIRE_ROOT();
  for (const OutputWriter& w : writers()) {
    SCOPED_TRACE(w.what);
    OpenFolder dir;
    const std::string out = old_file(output_in(dir.path(), w), kAlice, kAlice, 0600);
    const ino_t before = facts_of(out).st_ino;
    expect_silent(w.run(out));
    EXPECT_EQ(read_file(out), w.expected());
    const struct stat st = facts_of(out);
    EXPECT_EQ(st.st_uid, kAlice);
    EXPECT_EQ(st.st_gid, kAlice);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_NE(st.st_ino, before) << "replaced, so a failed write would have kept it";
    EXPECT_EQ(directory_entries(dir.path()).size(), 1u);
  }
}

TEST(Owners, AUsersOwnFileOfAnotherGroupKeepsTheGroup) {
  REQUIRE_ROOT();
  struct Case {
    const char* what;
    RunAs as;
    bool replaced;  // a member of the group can give the new file that group
  };
  for (const Case& c : {Case{"a member of the group", kAsAliceInTeam, true},
                        Case{"no longer a member", kAsAlice, false}}) {
    for (const OutputWriter& w : writers()) {
      SCOPED_TRACE(std::string(c.what) + ", " + w.what);
      OpenFolder dir;
      const std::string out = old_file(output_in(dir.path(), w), kAlice, kTeam, 0660);
      const ino_t before = facts_of(out).st_ino;
      RunOptions options;
      options.run_as = c.as;
      expect_silent(w.run(out, options));
      EXPECT_EQ(read_file(out), w.expected());
      const struct stat st = facts_of(out);
      EXPECT_EQ(st.st_uid, kAlice);
      EXPECT_EQ(st.st_gid, kTeam);
      EXPECT_EQ(st.st_mode & 07777, 0660u);
      EXPECT_EQ(st.st_ino != before, c.replaced);
      EXPECT_EQ(directory_entries(dir.path()).size(), 1u);
    }
  }
}

// Bob may write Alice's group-writable file but cannot give a file to her:
// the file is written in place and stays hers.
TEST(Owners, AnotherUsersGroupWritableFileIsWrittenInPlace) {
  REQUIRE_ROOT();
  for (const OutputWriter& w : writers()) {
    SCOPED_TRACE(w.what);
    OpenFolder dir;
    const std::string out = old_file(output_in(dir.path(), w), kAlice, kTeam, 0664);
    const ino_t before = facts_of(out).st_ino;
    RunOptions options;
    options.run_as = kAsBobInTeam;
    expect_silent(w.run(out, options));
    EXPECT_EQ(read_file(out), w.expected());
    const struct stat st = facts_of(out);
    EXPECT_EQ(st.st_uid, kAlice);
    EXPECT_EQ(st.st_gid, kTeam);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(st.st_ino, before);
    EXPECT_EQ(directory_entries(dir.path()).size(), 1u);
  }
}

// Replacing a file drops the set-user-ID, set-group-ID and sticky bits and a
// file capability: the new content is not what they were given for.
TEST(Permissions, AReplacedFileLosesItsSpecialBitsAndCapabilities) {
  REQUIRE_ROOT();
  for (const OutputWriter& w : writers()) {
    SCOPED_TRACE(w.what);
    OpenFolder dir;
    for (unsigned mode : {04755u, 02755u, 06755u, 01755u}) {
      SCOPED_TRACE(mode);
      const std::string out = old_file(output_in(dir.path(), w), kAlice, kTeam, mode);
      // cap_net_raw, permitted (a version 2 capability: magic, then the
      // permitted and inheritable sets, two words each).
      tool("setfattr",
           {"-n", "security.capability", "-v", "0x0000000200200000000000000000000000000000", out});
      tool("setfattr", {"-n", "user.tag", "-v", "kept", out});
      expect_silent(w.run(out));
      EXPECT_EQ(read_file(out), w.expected());
      const struct stat st = facts_of(out);
      EXPECT_EQ(st.st_mode & 07777, 0755u);
      EXPECT_EQ(st.st_uid, kAlice);
      EXPECT_EQ(st.st_gid, kTeam);
      EXPECT_EQ(tool("getfattr", {"-d", "-m", "-", "--absolute-names", out}),
                "# file: " + out + "\nuser.tag=\"kept\"\n\n");
    }
  }
}

// Written in place (a second name keeps the file from being replaced), even
// by root, a file loses its set-ID bits as it does when anyone else writes
// it.
TEST(Permissions, AFileWrittenInPlaceLosesItsSetIdBits) {
  REQUIRE_ROOT();
  for (const OutputWriter& w : writers()) {
    SCOPED_TRACE(w.what);
    OpenFolder dir;
    for (unsigned mode : {04755u, 02755u, 06755u, 06644u}) {
      SCOPED_TRACE(mode);
      const std::string out = old_file(output_in(dir.path(), w), kAlice, kTeam, mode);
      const std::string other_name = dir.file("other name");
      ASSERT_EQ(link(out.c_str(), other_name.c_str()), 0);
      const ino_t before = facts_of(out).st_ino;
      expect_silent(w.run(out));
      EXPECT_EQ(read_file(other_name), w.expected());
      const struct stat st = facts_of(out);
      EXPECT_EQ(st.st_ino, before);
      EXPECT_EQ(st.st_mode & 07777, mode & 0777);
      EXPECT_EQ(st.st_uid, kAlice);
      ASSERT_EQ(unlink(other_name.c_str()), 0);
    }
  }
}

}  // namespace
}  // namespace racetrack::testing

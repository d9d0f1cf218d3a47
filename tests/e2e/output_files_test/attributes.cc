// Output files keep their ACLs, extended attributes and file flags when they
// are replaced, and a new file takes what any new file in its folder takes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/output_files_test/output_files.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

TEST(Attributes, AnAclAndAnExtendedAttributeAreKept) {
  REQUIRE_ROOT();
  for (const OutputWriter& w : writers()) {
    SCOPED_TRACE(w.what);
    OpenFolder dir;
    const std::string out = old_file(output_in(dir.path(), w), kAlice, kAlice, 0600);
    tool("setfacl", {"-m", "u:" + std::to_string(kBob) + ":rw", out});
    tool("setfattr", {"-n", "user.tag", "-v", "hello", out});
    const std::string acl = tool("getfacl", {"-c", "-n", out});
    const std::string attributes = tool("getfattr", {"-d", "-m", "-", "--absolute-names", out});
    ASSERT_NE(acl.find("user:" + std::to_string(kBob) + ":rw-"), std::string::npos) << acl;
    ASSERT_NE(attributes.find("user.tag=\"hello\""), std::string::npos) << attributes;
    const ino_t before = facts_of(out).st_ino;

    expect_silent(w.run(out));
    EXPECT_EQ(read_file(out), w.expected());
    EXPECT_NE(facts_of(out).st_ino, before);
    EXPECT_EQ(tool("getfacl", {"-c", "-n", out}), acl);
    EXPECT_EQ(tool("getfattr", {"-d", "-m", "-", "--absolute-names", out}), attributes);
    EXPECT_EQ(facts_of(out).st_mode & 07777, 0660u) << "the ACL's mask is the group bits";

    // Alice, the owner, rewrites it herself.
    RunOptions as_alice;
    as_alice.run_as = kAsAlice;
    expect_silent(w.run(out, as_alice));
    EXPECT_EQ(tool("getfacl", {"-c", "-n", out}), acl);
    EXPECT_EQ(tool("getfattr", {"-d", "-m", "-", "--absolute-names", out}), attributes);
    EXPECT_EQ(directory_entries(dir.path()).size(), 1u);
  }
}

// A new file gets what any new file gets in its folder: there the default
// ACL, not the umask, sets its permissions.
TEST(Attributes, ANewFileTakesTheFoldersDefaultAcl) {
  REQUIRE_ROOT();
  const mode_t saved = umask(022);
  for (const OutputWriter& w : writers()) {
    SCOPED_TRACE(w.what);
    OpenFolder dir;
    tool("setfacl", {"-d", "-m", "u:" + std::to_string(kAlice) + ":rw", dir.path()});
    const std::string reference = dir.file("reference");
    const int fd = open(reference.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string acl = tool("getfacl", {"-c", "-n", reference});
    ASSERT_NE(acl.find("mask::rw-"), std::string::npos) << acl;

    const std::string out = output_in(dir.path(), w, "new");
    expect_silent(w.run(out));
    EXPECT_EQ(read_file(out), w.expected());
    EXPECT_EQ(tool("getfacl", {"-c", "-n", out}), acl);
    EXPECT_EQ(facts_of(out).st_mode, facts_of(reference).st_mode);
    EXPECT_EQ(directory_entries(dir.path()).size(), 2u);
  }
  umask(saved);
}

// The flags a file's owner sets with chattr, as root's lsattr shows them.
std::string flags_of(const std::string& path) {
  const std::string shown = tool("lsattr", {"-d", path});
  return shown.substr(0, shown.find(' '));
}

// A replaced file keeps the flags set on it (no dump, no access times,
// synchronous writes), whoever writes it; it does not take those of its
// folder that the old file lacks, while a new file takes them as any new
// file there does.
TEST(Attributes, TheFileFlagsAreKept) {
  REQUIRE_ROOT();
  for (const OutputWriter& w : writers()) {
    SCOPED_TRACE(w.what);
    OpenFolder dir;
    const std::string out = old_file(output_in(dir.path(), w), kAlice, kAlice, 0644);
    tool("chattr", {"+d", "+A", "+S", out});
    const std::string flags = flags_of(out);
    ASSERT_NE(flags.find("S---dA"), std::string::npos) << flags;
    for (const auto& [who, options] :
         {std::pair{"root", RunOptions{}}, {"the owner", RunOptions{.run_as = kAsAlice}}}) {
      SCOPED_TRACE(who);
      const ino_t before = facts_of(out).st_ino;
      expect_silent(w.run(out, options));
      EXPECT_EQ(read_file(out), w.expected());
      EXPECT_NE(facts_of(out).st_ino, before);
      EXPECT_EQ(flags_of(out), flags);
    }

    const std::string plain = old_file(output_in(dir.path(), w, "plain"), kAlice, kAlice, 0644);
    const std::string plain_flags = flags_of(plain);
    tool("chattr", {"+d", "+S", dir.path()});
    const std::string fresh = output_in(dir.path(), w, "new");
    write_file(dir.file("reference"), "");
    expect_silent(w.run(plain));
    expect_silent(w.run(fresh));
    EXPECT_EQ(flags_of(plain), plain_flags);
    EXPECT_EQ(flags_of(fresh), flags_of(dir.file("reference")));
    EXPECT_NE(flags_of(fresh), plain_flags);
    EXPECT_EQ(directory_entries(dir.path()).size(), 4u);
  }
}

}  // namespace
}  // namespace racetrack::testing

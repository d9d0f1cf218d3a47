// Output files in folders that would not let a temporary file beside them be
// made, renamed or removed (sticky, not writable, append-only, names at the
// longest), and behind a bind mount: the file is written in place, and the
// folder gets nothing else.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/output_files_test/output_files.h"
#include "tests/support/test_support.h"
#include "base/messages.h"

namespace racetrack::testing {
namespace {

// Bob may write Alice's 0666 file in a sticky folder, but not rename over
// it: it is written in place.
TEST(Folders, AnotherUsersFileInAStickyFolderIsWrittenInPlace) {
  REQUIRE_ROOT();
  for (const OutputWriter& w : writers()) {
    SCOPED_TRACE(w.what);
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(01777));
    const std::string out = old_file(output_in(dir.path(), w), kAlice, kAlice, 0666);
    const ino_t before = facts_of(out).st_ino;
    RunOptions options;
    options.run_as = kAsBob;
    expect_silent(w.run(out, options));
    EXPECT_EQ(read_file(out), w.expected());
    EXPECT_EQ(facts_of(out).st_ino, before);
    EXPECT_EQ(facts_of(out).st_uid, kAlice);
    EXPECT_EQ(directory_entries(dir.path()).size(), 1u);
  }
}

// A name so long that a temporary file beside it would pass the longest
// name the folder takes: the file is written in place, a new one made as it
// is.
TEST(Folders, ANameTooLongForATemporaryFileIsWrittenInPlace) {
  for (const OutputWriter& w : writers()) {
    SCOPED_TRACE(w.what);
    TempDir dir;
    const std::string old = output_in(dir.path(), w, std::string(250 - 5, 'o'));
    const std::string fresh = output_in(dir.path(), w, std::string(250 - 5, 'n'));
    write_file(old, kOld);
    const ino_t before = facts_of(old).st_ino;
    expect_silent(w.run(old));
    expect_silent(w.run(fresh));
    EXPECT_EQ(read_file(old), w.expected());
    EXPECT_EQ(read_file(fresh), w.expected());
    EXPECT_EQ(facts_of(old).st_ino, before);
    EXPECT_EQ(directory_entries(dir.path()).size(), 2u);
  }
}

// Alice's file in a folder she may not add to: no temporary file can be
// made beside it, so it is written in place; a new name there cannot be made
// at all.
TEST(Folders, AFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
  REQUIRE_ROOT();
  RunOptions as_alice;
  as_alice.run_as = kAsAlice;
  for (const OutputWriter& w : writers()) {
    SCOPED_TRACE(w.what);
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    const std::string out = old_file(output_in(dir.path(), w), kAlice, kAlice, 0644);
    const ino_t before = facts_of(out).st_ino;
    expect_silent(w.run(out, as_alice));
    EXPECT_EQ(read_file(out), w.expected());
    EXPECT_EQ(facts_of(out).st_ino, before);
    expect_printed(w.run(output_in(dir.path(), w, "new"), as_alice), w.open_line);
    EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{fs::path(out).filename()}));
  }
}

// chattr +a for the life of the object.
class AppendOnly {
 public:
  explicit AppendOnly(std::string path) : path_(std::move(path)) { tool("chattr", {"+a", path_}); }
  ~AppendOnly() { tool("chattr", {"-a", path_}); }
  AppendOnly(const AppendOnly&) = delete;
  AppendOnly& operator=(const AppendOnly&) = delete;

 private:
  std::string path_;
};

// A folder that keeps every name it gets: a temporary file could never be
// renamed or removed, so both an old and a new file are written in place.
TEST(Folders, AnAppendOnlyFolderHasItsFilesWrittenInPlace) {
  REQUIRE_ROOT();
  for (const OutputWriter& w : writers()) {
    SCOPED_TRACE(w.what);
    TempDir dir;
    const std::string old = output_in(dir.path(), w);
    write_file(old, kOld);
    const std::string fresh = output_in(dir.path(), w, "new");
    {
      AppendOnly pinned(dir.path());
      expect_silent(w.run(old));
      expect_silent(w.run(fresh));
      EXPECT_EQ(directory_entries(dir.path()),
                (std::vector<std::string>{fs::path(fresh).filename(), fs::path(old).filename()}));
    }
    EXPECT_EQ(read_file(old), w.expected());
    EXPECT_EQ(read_file(fresh), w.expected());
  }
}

// An append-only file cannot be opened to be written from its start: the
// message of a file that cannot be opened for writing, and the file as it was.
TEST(Folders, AnAppendOnlyFileCannotBeOpenedForWriting) {
  REQUIRE_ROOT();
  for (const OutputWriter& w : writers()) {
    SCOPED_TRACE(w.what);
    TempDir dir;
    const std::string out = output_in(dir.path(), w);
    write_file(out, kOld);
    {
      AppendOnly pinned(out);
      expect_printed(w.run(out), w.open_line);
      EXPECT_EQ(directory_entries(dir.path()).size(), 1u);
    }
    EXPECT_EQ(read_file(out), kOld);
  }
}

// A bind mount for the life of the object.
class BindMount {
 public:
  BindMount(const std::string& from, std::string to) : to_(std::move(to)) {
    ok_ = mount(from.c_str(), to_.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~BindMount() {
    if (ok_) umount2(to_.c_str(), MNT_DETACH);
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string to_;
  bool ok_ = false;
};

// A file bind-mounted over another name cannot be renamed over: the content
// goes into the mounted file, and the folder gets nothing else.
TEST(Mounts, ABindMountedFileIsWrittenInPlace) {
  REQUIRE_ROOT();
  for (const OutputWriter& w : writers()) {
    SCOPED_TRACE(w.what);
    TempDir source_dir, dir;
    const std::string source = source_dir.write("source", kOld);
    const std::string out = output_in(dir.path(), w);
    write_file(out, "");
    RunResult r;
    std::vector<std::string> listing;
    {
      BindMount mounted(source, out);
      ASSERT_TRUE(mounted.ok());
      r = w.run(out);
      listing = directory_entries(dir.path());
    }
    expect_silent(r);
    EXPECT_EQ(read_file(source), w.expected());
    EXPECT_EQ(listing.size(), 1u);
    EXPECT_EQ(directory_entries(source_dir.path()), (std::vector<std::string>{"source"}));
  }
}

}  // namespace
}  // namespace racetrack::testing

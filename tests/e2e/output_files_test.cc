// Output files (route files, pictures and pages) written as careful editors
// write them: a replaced file keeps its owner, group, permission bits, ACLs
// and extended attributes; where the system would not let a new file take
// those on or take the name, the file is written in place; no temporary file
// is left behind, not even by a signal that ends the program; a failed flush
// to the disk keeps the old file. Each case runs the built programs as
// other users where it matters (any user and group numbers do: no accounts
// are needed) and compares exact bytes, the exit status, the file's facts
// and the folder's listing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"
#include "track/messages.h"

namespace racetrack::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kAlice = 1001;
constexpr uid_t kBob = 1002;
constexpr gid_t kTeam = 2000;
constexpr char kOld[] = "the old file\r\n";

const RunAs kAsAlice{kAlice, kAlice, {}};
const RunAs kAsAliceInTeam{kAlice, kAlice, {kTeam}};
const RunAs kAsBob{kBob, kBob, {}};
const RunAs kAsBobInTeam{kBob, kBob, {kTeam}};

// Owners, groups, mounts and file flags are root's to set.
#define REQUIRE_ROOT() \
  if (geteuid() != 0) GTEST_SKIP() << "sets owners, mounts and file flags: run as root"

struct stat facts_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// The programs, their inputs and a yardstick output, in a folder every user
// may read: the build tree and the test's own folders may be private.
class Shared {
 public:
  Shared() {
    fs::permissions(dir_.path(), fs::perms(0755));
    for (const auto& [from, to] : {std::pair{solve_binary(), "solve"},
                                   {draw_binary(), "draw"},
                                   {examples_dir() + "/crash.map", "crash.map"},
                                   {examples_dir() + "/crash.route", "crash.route"}}) {
      fs::copy_file(from, dir_.file(to));
    }
  }
  static const Shared& get() {
    static const Shared shared;
    return shared;
  }
  std::string file(const std::string& name) const { return dir_.file(name); }

 private:
  TempDir dir_;
};

struct Writer {
  const char* what;
  std::string program;  // in the shared folder
  std::vector<std::string> inputs;
  const char* ending;      // of the output's name
  std::string open_line;   // the output cannot be opened for writing
  std::string write_line;  // writing it failed

  RunResult run(const std::string& output, const RunOptions& options = {}) const {
    std::vector<std::string> args;
    for (const std::string& input : inputs) args.push_back(Shared::get().file(input));
    args.push_back(output);
    return run_program(Shared::get().file(program), args, options);
  }
  // What an unhindered run writes.
  std::string expected() const {
    TempDir dir;
    const std::string out = dir.file(std::string("out") + ending);
    expect_silent(run(out));
    return read_file(out);
  }
};

std::vector<Writer> writers() {
  return {
      {"solve",
       "solve",
       {"crash.map"},
       ".route",
       std::string(msg::kRouteCreate),
       std::string(msg::kRouteWrite)},
      {"draw",
       "draw",
       {"crash.map", "crash.route"},
       ".svg",
       std::string(msg::kPictureWrite),
       std::string(msg::kPictureWrite)},
      {"draw, a page",
       "draw",
       {"crash.map", "crash.route"},
       ".html",
       std::string(msg::kPictureWrite),
       std::string(msg::kPictureWrite)},
  };
}

std::string output_in(const std::string& dir, const Writer& w, const std::string& stem = "old") {
  return dir + "/" + stem + w.ending;
}

// A folder anyone may write in, as a shared or a home folder would be for its
// users.
struct OpenFolder : TempDir {
  OpenFolder() { fs::permissions(path(), fs::perms(0777)); }
};

std::string old_file(const std::string& path, uid_t uid, gid_t gid, unsigned mode) {
  write_file(path, kOld);
  EXPECT_EQ(chown(path.c_str(), uid, gid), 0);
  EXPECT_EQ(chmod(path.c_str(), mode), 0);
  return path;
}

// Runs a tool the install script brings (acl, attr, e2fsprogs) and returns
// what it printed; the test fails when it is missing or fails.
std::string tool(const std::string& name, const std::vector<std::string>& args) {
  const std::string path = find_program(name);
  EXPECT_FALSE(path.empty()) << name << " is missing: tools/install-deps installs it";
  if (path.empty()) return "";
  RunResult r = run_program(path, args);
  EXPECT_EQ(r.status, 0) << name << ": " << r.err;
  return r.out;
}

TEST(Owners, RootReplacingAUsersFileKeepsItsOwnerGroupAndMode) {
  REQUIRE_ROOT();
  for (const Writer& w : writers()) {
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
    for (const Writer& w : writers()) {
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
  for (const Writer& w : writers()) {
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

TEST(Attributes, AnAclAndAnExtendedAttributeAreKept) {
  REQUIRE_ROOT();
  for (const Writer& w : writers()) {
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
  for (const Writer& w : writers()) {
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

// Replacing a file drops the set-user-ID, set-group-ID and sticky bits and a
// file capability: the new content is not what they were given for.
TEST(Permissions, AReplacedFileLosesItsSpecialBitsAndCapabilities) {
  REQUIRE_ROOT();
  for (const Writer& w : writers()) {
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
  for (const Writer& w : writers()) {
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
  for (const Writer& w : writers()) {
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

// Bob may write Alice's 0666 file in a sticky folder, but not rename over
// it: it is written in place.
TEST(Folders, AnotherUsersFileInAStickyFolderIsWrittenInPlace) {
  REQUIRE_ROOT();
  for (const Writer& w : writers()) {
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
  for (const Writer& w : writers()) {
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
  for (const Writer& w : writers()) {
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
  for (const Writer& w : writers()) {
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
  for (const Writer& w : writers()) {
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
  for (const Writer& w : writers()) {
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

// A small tmpfs for the life of the object.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& options) {
    ok_ = mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (ok_) umount2(dir_.path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool ok() const { return ok_; }
  std::string file(const std::string& name) const { return dir_.file(name); }
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  bool ok_ = false;
};

// Makes empty files until the disk has no inode left; returns how many.
int fill_inodes(const SmallDisk& disk) {
  int made = 0;
  for (;; ++made) {
    const int fd = open(disk.file("filler-" + std::to_string(made)).c_str(),
                        O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return made;
    close(fd);
  }
}

// Fills the disk's blocks with one file.
void fill_blocks(const SmallDisk& disk) {
  std::FILE* f = std::fopen(disk.file("filler-blocks").c_str(), "wb");
  if (f == nullptr) return;  // no inode left
  const std::string block(4096, 'x');
  while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
  }
  std::fclose(f);
}

// A disk that has no room for a temporary file beside the old one: the
// message of a failed write, and the old file whole (writing in place would
// cut it short); a new name is not made.
TEST(FullDisk, NoRoomForATemporaryFileKeepsTheOldFile) {
  REQUIRE_ROOT();
  struct Case {
    const char* what;
    bool no_block;  // as well as no inode
  };
  for (const Case& c : {Case{"no inode", false}, Case{"no inode and no block", true}}) {
    for (const Writer& w : writers()) {
      SCOPED_TRACE(std::string(c.what) + ", " + w.what);
      SmallDisk disk("size=256k,nr_inodes=64,mode=0777");
      ASSERT_TRUE(disk.ok());
      const std::string old =
          old_file(disk.file(std::string("old") + w.ending), kAlice, kAlice, 0644);
      if (c.no_block) fill_blocks(disk);
      ASSERT_GT(fill_inodes(disk), 0);
      const std::vector<std::string> listing = directory_entries(disk.path());
      for (const RunOptions& options : {RunOptions{}, RunOptions{.run_as = kAsAlice}}) {
        expect_printed(w.run(old, options), w.write_line);
        EXPECT_EQ(read_file(old), kOld);
        expect_printed(w.run(disk.file(std::string("new") + w.ending), options), w.write_line);
        EXPECT_EQ(directory_entries(disk.path()), listing);
      }
    }
  }
}

// The programs with fsync and rename of the preloaded fs_faults library.
RunOptions with_faults(const std::vector<std::string>& settings) {
  RunOptions options;
  options.environment = settings;
  options.environment.push_back(std::string("LD_PRELOAD=") + RACETRACK_FS_FAULTS_LIBRARY);
  // A sanitized build's runtime would ask to be loaded first.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                                ":verify_asan_link_order=0");
  return options;
}

TEST(FailingDisk, AFailedFlushToTheDiskKeepsTheOldFile) {
  const RunOptions failing = with_faults({"RACETRACK_FSYNC=fail"});
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.what);
    TempDir dir;
    const std::string old = output_in(dir.path(), w);
    write_file(old, kOld);
    expect_printed(w.run(old, failing), w.write_line);
    EXPECT_EQ(read_file(old), kOld);
    expect_printed(w.run(output_in(dir.path(), w, "new"), failing), w.write_line);
    EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{fs::path(old).filename()}));
  }
}

// Where the system refuses the rename only when it is asked (a file system
// that does not tell beforehand), the content is copied into the file.
TEST(FailingDisk, ARefusedRenameWritesTheFileInPlace) {
  const RunOptions refusing = with_faults({"RACETRACK_RENAME=EBUSY"});
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.what);
    TempDir dir;
    const std::string old = output_in(dir.path(), w);
    write_file(old, kOld);
    const ino_t before = facts_of(old).st_ino;
    expect_silent(w.run(old, refusing));
    EXPECT_EQ(read_file(old), w.expected());
    EXPECT_EQ(facts_of(old).st_ino, before);
    const std::string fresh = output_in(dir.path(), w, "new");
    expect_silent(w.run(fresh, refusing));
    EXPECT_EQ(read_file(fresh), w.expected());
    EXPECT_EQ(directory_entries(dir.path()),
              (std::vector<std::string>{fs::path(fresh).filename(), fs::path(old).filename()}));
  }
}

// Sends `sig` to the program once a second name shows in the folder (its
// temporary file, complete and waiting for the disk), or after ten seconds.
std::function<void(pid_t)> signal_when_temporary(const std::string& dir, std::size_t names,
                                                 int sig) {
  return [dir, names, sig](pid_t pid) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (directory_entries(dir).size() <= names && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, sig);
  };
}

TEST(Signals, AnEndingSignalRemovesTheTemporaryFileAndEndsTheProgram) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    for (const Writer& w : writers()) {
      SCOPED_TRACE(std::string(strsignal(sig)) + ", " + w.what);
      TempDir dir;
      const std::string old = output_in(dir.path(), w);
      write_file(old, kOld);
      RunOptions options = with_faults({"RACETRACK_FSYNC=wait:30"});
      options.while_running = signal_when_temporary(dir.path(), 1, sig);
      RunResult r = w.run(old, options);
      EXPECT_EQ(r.signal, sig);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(read_file(old), kOld);
      EXPECT_EQ(directory_entries(dir.path()),
                (std::vector<std::string>{fs::path(old).filename()}));

      // A new name is not made at all.
      options.while_running = signal_when_temporary(dir.path(), 1, sig);
      r = w.run(output_in(dir.path(), w, "new"), options);
      EXPECT_EQ(r.signal, sig);
      EXPECT_EQ(directory_entries(dir.path()),
                (std::vector<std::string>{fs::path(old).filename()}));
    }
  }
}

// A program started to ignore SIGHUP (nohup) goes on ignoring it.
TEST(Signals, AnIgnoredSignalStaysIgnored) {
  const std::string nohup = find_program("nohup");
  ASSERT_FALSE(nohup.empty());
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.what);
    TempDir dir;
    const std::string old = output_in(dir.path(), w);
    write_file(old, kOld);
    RunOptions options = with_faults({"RACETRACK_FSYNC=wait:1"});
    options.while_running = signal_when_temporary(dir.path(), 1, SIGHUP);
    std::vector<std::string> args = {Shared::get().file(w.program)};
    for (const std::string& input : w.inputs) args.push_back(Shared::get().file(input));
    args.push_back(old);
    expect_silent(run_program(nohup, args, options));
    EXPECT_EQ(read_file(old), w.expected());
    EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{fs::path(old).filename()}));
  }
}

}  // namespace
}  // namespace racetrack::testing

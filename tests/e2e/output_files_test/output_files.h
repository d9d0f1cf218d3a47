#ifndef RACETRACK_TESTS_E2E_OUTPUT_FILES_TEST_OUTPUT_FILES_H_
#define RACETRACK_TESTS_E2E_OUTPUT_FILES_TEST_OUTPUT_FILES_H_

// What the tests of output files share: the users and the old file, the
// programs in a folder every user may read, the writers (solve, draw and
// draw's page) and the tools the install script brings.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"
#include "track/messages.h"

namespace racetrack::testing {

namespace fs = std::filesystem;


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

inline struct stat facts_of(const std::string& path) {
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

inline std::vector<Writer> writers() {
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

inline std::string output_in(const std::string& dir, const Writer& w, const std::string& stem = "old") {
  return dir + "/" + stem + w.ending;
}

// A folder anyone may write in, as a shared or a home folder would be for its
// users.
struct OpenFolder : TempDir {
  OpenFolder() { fs::permissions(path(), fs::perms(0777)); }
};

inline std::string old_file(const std::string& path, uid_t uid, gid_t gid, unsigned mode) {
  write_file(path, kOld);
  EXPECT_EQ(chown(path.c_str(), uid, gid), 0);
  EXPECT_EQ(chmod(path.c_str(), mode), 0);
  return path;
}

// Runs a tool the install script brings (acl, attr, e2fsprogs) and returns
// what it printed; the test fails when it is missing or fails.
inline std::string tool(const std::string& name, const std::vector<std::string>& args) {
  const std::string path = find_program(name);
  EXPECT_FALSE(path.empty()) << name << " is missing: tools/install-deps installs it";
  if (path.empty()) return "";
  RunResult r = run_program(path, args);
  EXPECT_EQ(r.status, 0) << name << ": " << r.err;
  return r.out;
}

}  // namespace racetrack::testing

#endif  // RACETRACK_TESTS_E2E_OUTPUT_FILES_TEST_OUTPUT_FILES_H_

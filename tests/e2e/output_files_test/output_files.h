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

#include "tests/support/output_writers.h"
#include "tests/support/test_support.h"
#include "base/messages.h"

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
                                   {crash_map(), "crash.map"},
                                   {crash_route(), "crash.route"}}) {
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

// The writers, with their programs and inputs in the shared folder.
inline std::vector<OutputWriter> writers() {
  const Shared& shared = Shared::get();
  return output_writers(shared.file("solve"), shared.file("draw"), shared.file("crash.map"),
                        shared.file("crash.route"));
}

inline std::string output_in(const std::string& dir, const OutputWriter& w,
                             const std::string& stem = "old") {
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
  const std::string path = required_program(name);
  if (path.empty()) return "";
  RunResult r = run_program(path, args);
  EXPECT_EQ(r.status, 0) << name << ": " << r.err;
  return r.out;
}

}  // namespace racetrack::testing

#endif  // RACETRACK_TESTS_E2E_OUTPUT_FILES_TEST_OUTPUT_FILES_H_
